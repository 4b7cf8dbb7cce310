// The text form of the class-info dictionary: exact round trips, a strict
// parser, bounded reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "HostTestSupport.h"
#include "host/StateFile.h"

namespace ondulis::host::test {
namespace {

// Checks that a StateFile comes through unchanged when it is written as text, turned into a
// dictionary or saved to disk, and that malformed text is refused with a message saying what was
// wrong. FullState supplies a value chosen to strain the conversions, and the round trips compare
// whole structs with it. The refusal table uses the same value as a marker: the result is filled
// before each parse, so a partial write would show as a difference. The last test goes through
// real files in a scratch folder.
StateFile FullState() {
  StateFile s = MakeStateFile({});
  // A quote, a backslash, a two-byte UTF-8 character and a tab, so the name needs escaping as well
  // as bytes above 127 kept intact.
  s.mName = "Pad \"wide\" \\ caf\xC3\xA9\ttab";
  // The lowest 32-bit value, spelled as a subtraction because 2147483648 does not fit an int
  // before the minus is applied.
  s.mVersion = -2147483647 - 1;
  std::vector<uint8_t> every(256);
  // Holds each byte value from 0 to 255 once, so a byte whose hex form goes wrong in either
  // direction breaks the comparison.
  for (int i = 0; i < 256; ++i) every[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  s.mData = every;
  return s;
}

TEST(StateFileText, FormatsAndParsesBackExactly) {
  const StateFile s = FullState();
  const std::string text = FormatStateFile(s);
  StateFile back;
  std::string error;
  ASSERT_TRUE(ParseStateFile(text, back, error)) << error;
  EXPECT_EQ(back, s);
  EXPECT_EQ(FormatStateFile(back), text);
}

TEST(StateFileText, AbsentKeysStayOutOfTheDictionary) {
  StateFile s;
  std::string error;
  // One text mixes both line endings, a comment and a blank line. The data key has a space but no
  // digits after it, which means present and empty, not absent.
  ASSERT_TRUE(ParseStateFile("ondulis-state 1\r\n# a comment\n\nversion 2\r\ndata \n", s, error)) << error;
  EXPECT_EQ(s.mVersion, 2);
  ASSERT_TRUE(s.mData);
  EXPECT_TRUE(s.mData->empty());
  EXPECT_FALSE(s.mType || s.mSubtype || s.mManufacturer || s.mName);

  CFRef<cf::Dictionary> dict = DictionaryFromState(s);
  // Only version and data were given; a field left unset must not turn into an entry holding zero
  // or an empty string.
  EXPECT_EQ(dict->Count(), 2);
  ASSERT_TRUE(dict->GetAs<cf::Number>("version"));
  EXPECT_EQ(dict->GetAs<cf::Number>("version")->GetSInt32(), 2);
  ASSERT_TRUE(dict->GetAs<cf::Data>("data"));
  EXPECT_FALSE(dict->Get("manufacturer"));
}

TEST(StateFileText, DictionaryRoundTripKeepsEveryKeyAndDropsWrongTypes) {
  const StateFile s = FullState();
  CFRef<cf::Dictionary> dict = DictionaryFromState(s);
  EXPECT_EQ(StateFromDictionary(*dict.Get()), s);

  cf::Dictionary* odd = cf::Dictionary::Create();
  CFRef<cf::Dictionary> held(odd);
  CFRef<cf::String> notANumber(cf::String::Create("2"));
  CFRef<cf::Number> notAString(cf::Number::Create(7));
  // Both keys are present but their types are swapped: a string under "version", a number under
  // "name". Getting a default StateFile back shows that the type is checked and that "2" is not
  // converted to a number.
  odd->Set("version", notANumber.Get());
  odd->Set("name", notAString.Get());
  EXPECT_EQ(StateFromDictionary(*odd), StateFile{});
}

struct BadText {
  const char* mWhat;
  std::string mText;
  const char* mMessage;
};

TEST(StateFileText, RefusesAnythingElseNamingTheLine) {
  const std::string head = "ondulis-state 1\n";
  // mMessage is only a fragment of the expected error, so a row may leave the line number out.
  // 2147483648 is one above the largest signed 32-bit number. In the source, "\x01" puts the raw
  // byte into the text, while "\\x00" puts in a backslash escape for the parser to decode.
  const BadText cases[] = {
      {"empty", "", "empty"},
      {"other format", "RIFF....WAVE\n", "line 1: not an Ondulis state file"},
      {"newer format", "ondulis-state 2\n", "line 1: not an Ondulis state file"},
      {"no final line break", head + "version 2", "line 2 does not end"},
      {"unknown key", head + "colour 3\n", "line 2: unknown key \"colour\""},
      {"key twice", head + "type 1\ntype 1\n", "line 3: \"type\" appears twice"},
      {"number too big", head + "type 2147483648\n", "line 2: \"type\" wants a decimal 32-bit number"},
      {"number with sign", head + "type +5\n", "decimal 32-bit number"},
      {"hex number", head + "subtype 0x7672656A\n", "decimal 32-bit number"},
      {"no value", head + "version\n", "decimal 32-bit number"},
      {"two spaces", head + "version  2\n", "decimal 32-bit number"},
      {"unquoted name", head + "name Pad\n", "line 2: \"name\" wants a string"},
      {"open quote", head + "name \"Pad\n", "\"name\" wants a string"},
      {"raw quote inside", head + "name \"a\"b\"\n", "\"name\" wants a string"},
      {"control byte", head + "name \"a\x01\"\n", "\"name\" wants a string"},
      {"zero byte escape", head + "name \"a\\x00\"\n", "\"name\" wants a string"},
      {"short escape", head + "name \"a\\x4\"\n", "\"name\" wants a string"},
      {"odd hex", head + "data abc\n", "line 2: \"data\" wants an even number of hex digits"},
      {"bad hex", head + "data 0g\n", "\"data\" wants an even number of hex digits"},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.mWhat);
    StateFile s = FullState();
    std::string error;
    EXPECT_FALSE(ParseStateFile(c.mText, s, error));
    EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    EXPECT_EQ(s, FullState()) << "a refused text leaves the result alone";
  }
}

TEST(StateFileIO, WritesAndReadsFilesAndBoundsTheRead) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("a.state"), FullState(), error)) << error;
  StateFile back;
  ASSERT_TRUE(ReadStateFile(dir.Path("a.state"), back, error)) << error;
  EXPECT_EQ(back, FullState());

  EXPECT_FALSE(ReadStateFile(dir.Path("missing.state"), back, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

  // A huge file is refused without being held in memory.
  const std::string big = dir.Path("big.state");
  FILE* f = std::fopen(big.c_str(), "wb");
  ASSERT_TRUE(f);
  // With a valid first line in place, the refusal below cannot be blamed on the format check.
  std::fputs("ondulis-state 1\n", f);
  // The header must be flushed to disk before the file is resized by name.
  std::fclose(f);
  // Here truncate makes the file longer: it ends exactly one byte above the limit, and the added
  // part reads as zeros.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxStateFileBytes) + 1), 0);
  EXPECT_FALSE(ReadStateFile(big, back, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;

  // On Linux a folder can be opened for reading and fails only at the first read, so this is a
  // different path from the missing file above.
  EXPECT_FALSE(ReadStateFile(dir.Path(""), back, error)) << "a folder is no state file";
}

}  // namespace
}  // namespace ondulis::host::test
