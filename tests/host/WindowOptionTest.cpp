// --edit on the command line: what it needs with it, and the refusal without
// a display. The window itself is tested on an X server (EditorWindowTest).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>

#include "HostTestSupport.h"
#include "host/Options.h"
#include "host/Run.h"

namespace ondulis::host::test {
namespace {

// Exercises --edit in two steps: argument lists go through ParseOptions alone, then a whole
// command line runs with the display variables removed. NoDisplay clears those variables for as
// long as it lives, so the refusal does not depend on the machine the tests run on. The second
// test then checks the exit status, the message and that neither output file exists.
TEST(WindowOptions, EditMakesTheOutputOptionalButAnInputNeedsOne) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // An empty list fails while --edit alone passes, so the flag itself lifts the need for an
  // output; adding --in brings that need back.
  for (const Case& c : {Case{{"--edit"}, true}, Case{{"--edit", "--save-state", "a.state"}, true},
                        Case{{"--edit", "--out", "a.wav"}, true}, Case{{"--edit", "--in", "a.wav"}, false},
                        Case{{"--edit=yes"}, false}, Case{{"--edit", "--edit"}, false}, Case{{}, false}}) {
    HostOptions o;
    std::string error;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseOptions(c.args, o, error), c.ok) << joined << ": " << error;
    if (c.ok) {
      EXPECT_TRUE(o.mEdit);
    }
  }
}

// Takes the display away for one test and gives it back.
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : kNames) {
      const char* v = getenv(name);
      // The text is copied before unsetenv, which may invalidate the pointer from getenv. An empty
      // optional keeps "was not set" apart from "was set to nothing".
      mSaved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~NoDisplay() {
    // mSaved runs parallel to kNames. A variable that was not set before stays unset and is not
    // created empty.
    for (size_t i = 0; i < kNames.size(); ++i)
      if (mSaved[i]) setenv(kNames[i], mSaved[i]->c_str(), 1);
  }

 private:
  static constexpr std::array<const char*, 3> kNames{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::optional<std::string>> mSaved;
};

TEST(WindowOptions, WithoutADisplayEditIsRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  const std::string wav = dir.Path("out.wav"), state = dir.Path("out.state");
  NoDisplay none;
  std::ostringstream out, err;
  const int status = RunHostCommandLine(
      {"--plugin", kModulePath, "--edit", "--out", wav, "--save-state", state, "--seconds", "0.1"}, out, err);
  EXPECT_EQ(status, kExitUsage);
  EXPECT_NE(err.str().find("no display"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(wav));
  EXPECT_FALSE(std::filesystem::exists(state));
}

}  // namespace
}  // namespace ondulis::host::test
