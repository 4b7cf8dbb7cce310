// The host's editor options: the gesture script's parsing, the picture at
// the chosen size, and a scripted edit that reaches the saved state.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "HostTestSupport.h"
#include "curve/GraphStateBlock.h"
#include "host/EditorScript.h"
#include "host/Run.h"

namespace ondulis::host::test {
namespace {

// The fixed arguments go in front of the caller's, and the short --seconds value keeps each run
// brief. Normal output is dropped; the error text replaces the contents of err when one is given.
int RunHostWith(std::vector<std::string> args, std::string* err = nullptr) {
  args.insert(args.begin(), {"--plugin", kModulePath, "--seconds", "0.25", "--quiet"});
  std::ostringstream out, errors;
  const int status = RunHostCommandLine(args, out, errors);
  if (err) *err = errors.str();
  return status;
}

// Width and height from a PNG's header chunk (big-endian, after the signature).
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  // The 8-byte signature, then the chunk's 4-byte length and 4-byte type, put the width at 16 and
  // the height at 20, so 24 bytes are needed. Anything else yields 0 x 0, which no case expects.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    // Without the uint8_t step a signed char of 0x80 or more would be sign-extended over the
    // higher bytes. 650 is stored as 00 00 02 8A: 2 x 256 + 138.
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  return {be(16), be(20)};
}

TEST(EditorScript, ParsesEveryGesture) {
  std::vector<EditorGesture> g;
  std::string error;
  ASSERT_TRUE(ParseEditorScript("# a comment\n"
                                "move 100 50\n"
                                "press 10 179 shift command\n"
                                "drag 10.5 140 shift   # up\n"
                                "release 10.5 140\n"
                                "\n"
                                "doubleclick 200 200\n"
                                "wheel 300 100 -2.5\n"
                                "menu 300 100 Graph Color/Orange\n"
                                "menu 300 100 \"Snap to Grid/0.25 %\"\n"
                                "wait 250\n",
                                g, error))
      << error;
  // Eleven lines give nine gestures, as the comment line and the blank line yield none. ASSERT
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(g.size(), 9u);
  using Kind = EditorGesture::Kind;
  EXPECT_EQ(g[0].mKind, Kind::Move);
  EXPECT_TRUE(g[1].mShift && g[1].mCommand);
  EXPECT_EQ(g[2].mKind, Kind::Drag);
  EXPECT_EQ(g[2].mX, 10.5f);
  EXPECT_TRUE(g[2].mShift);
  EXPECT_EQ(g[4].mKind, Kind::DoubleClick);
  EXPECT_EQ(g[4].mLine, 7);
  EXPECT_EQ(g[5].mDelta, -2.5f);
  // An unquoted path runs to the end of its line, spaces included; the next check shows that
  // quotes are taken off.
  EXPECT_EQ(g[6].mPath, "Graph Color/Orange");
  EXPECT_EQ(g[7].mPath, "Snap to Grid/0.25 %");
  EXPECT_EQ(g[8].mKind, Kind::Wait);
  EXPECT_EQ(g[8].mDelta, 250.0f);
}

TEST(EditorScript, RefusesWhatItDoesNotUnderstand) {
  // Each message only has to occur within the error text. A coordinate that is not finite (nan) or
  // far too large (1e9) is answered like a missing one.
  const std::pair<const char*, const char*> bad[] = {
      {"click 1 2", "line 1: unknown gesture 'click'"},
      {"move 1\n", "line 1: move needs X Y"},
      {"move 1 2\npress 1 nan", "line 2: press needs X Y"},
      {"wheel 1 2", "wheel needs X Y DELTA"},
      {"menu 1 2", "menu needs X Y and an item path"},
      {"release 1 2 shift", "unexpected 'shift'"},
      {"wait -1", "wait needs milliseconds"},
      {"move 1e9 2", "move needs X Y"},
  };
  for (const auto& [text, message] : bad) {
    std::vector<EditorGesture> g;
    std::string error;
    EXPECT_FALSE(ParseEditorScript(text, g, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
  int w = 0, h = 0;
  EXPECT_TRUE(ParseEditorSize("1300x900", w, h));
  EXPECT_EQ(w, 1300);
  EXPECT_EQ(h, 900);
  for (const char* size : {"1300", "x900", "1300x", "0x900", "13.5x9", "-1x9", "1300x900x2", "999999x1"})
    EXPECT_FALSE(ParseEditorSize(size, w, h)) << size;
}

TEST(EditorOption, WritesThePictureAtTheChosenSize) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> mSize;
    uint32_t mWidth, mHeight;
  };
  // Each side is limited on its own: 100 is raised to 325 and 5000 lowered to 900, without keeping
  // the asked proportions.
  for (const Case& c : {Case{{}, 650, 450}, Case{{"--editor-size", "1300x900"}, 1300, 900},
                        Case{{"--editor-size", "100x5000"}, 325, 900}}) {
    std::vector<std::string> args{"--out", dir.Path("a.wav"), "--editor-png", dir.Path("editor.png")};
    args.insert(args.end(), c.mSize.begin(), c.mSize.end());
    std::string err;
    ASSERT_EQ(RunHostWith(args, &err), kExitOk) << err;
    EXPECT_EQ(PngSize(ReadFileBytes(dir.Path("editor.png"))), std::make_pair(c.mWidth, c.mHeight));
  }
}

TEST(EditorOption, AScriptedEditIsSaved) {
  ScratchDir dir;
  // The first point, at (10, 179) in a 650 x 450 editor, up to height 80;
  // then the orange fill.
  WriteFileBytes(dir.Path("edit.txt"),
                 "press 10 179\n"
                 "drag 10 112\n"
                 "release 10 112\n"
                 "menu 300 100 Graph Color/Orange\n");
  std::string err;
  ASSERT_EQ(RunHostWith({"--out", dir.Path("a.wav"), "--editor-png", dir.Path("e.png"), "--editor-script",
                         dir.Path("edit.txt"), "--save-state", dir.Path("s.state")},
                        &err),
            kExitOk)
      << err;
  StateFile saved;
  std::string error;
  ASSERT_TRUE(ReadStateFile(dir.Path("s.state"), saved, error)) << error;
  ASSERT_TRUE(saved.mData && saved.mData->size() > 4);
  const std::vector<uint8_t>& data = *saved.mData;
  // The state opens with the curve block's length in 4 bytes, least significant first. The block
  // starts at offset 4, which is why more than 4 bytes are required above.
  const int32_t length = int32_t(data[0]) | int32_t(data[1]) << 8 | int32_t(data[2]) << 16 | int32_t(data[3]) << 24;
  auto curves = curve::ReadSoundGraphState(data.data() + 4, length);
  ASSERT_TRUE(curves);
  EXPECT_EQ(curves->mColorIndex, 3);
  // Rounding to the nearest whole number would give 70, so the exact 69.0 pins the direction of
  // the snap.
  EXPECT_EQ(curves->mCurves.front()->GetStartPoint()->mY, 69.0) << "snapped down from 69.8";
}

TEST(EditorOption, AScriptThatCannotRunStopsTheRun) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("bad.txt"), "menu 300 100 Graph Color/Magenta\n");
  std::string err;
  // The script line is well formed and only the menu lacks the item, so this counts as a failed
  // run and not as a usage error.
  EXPECT_EQ(RunHostWith({"--out", dir.Path("a.wav"), "--editor-png", dir.Path("e.png"), "--editor-script",
                         dir.Path("bad.txt")},
                        &err),
            kExitFailure);
  EXPECT_NE(err.find("no item 'Graph Color/Magenta'"), std::string::npos) << err;
  EXPECT_TRUE(ReadFileBytes(dir.Path("a.wav")).empty()) << "no output is written";

  // Refused for the options themselves: a script without a picture, then a size that is no size.
  // Both give the usage status, unlike the run above.
  EXPECT_EQ(RunHostWith({"--out", dir.Path("a.wav"), "--editor-script", dir.Path("bad.txt")}, &err), kExitUsage);
  EXPECT_EQ(RunHostWith({"--out", dir.Path("a.wav"), "--editor-png", dir.Path("e.png"), "--editor-size", "big"}, &err),
            kExitUsage);
}

}  // namespace
}  // namespace ondulis::host::test
