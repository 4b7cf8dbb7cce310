#include "host/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "host/EditorScript.h"

namespace ondulis::host {

bool ParseFiniteNumber(const std::string& text, double& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

bool ParseWhole(const std::string& text, double lo, double hi, double& out) {
  double v = 0.0;
  if (!ParseFiniteNumber(text, v) || v != std::floor(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  HostOptions o;
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    }
    auto flag = [&]() {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      return true;
    };
    auto value = [&](std::string& v) {
      if (inlineValue) {
        v = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    auto bad = [&](const std::string& v, const std::string& want) {
      error = name + " wants " + want + ", got \"" + v + "\"";
      return false;
    };

    if (name != "--param" && name.rfind("--", 0) == 0 && !seen.insert(name).second) {
      error = name + " is given twice";
      return false;
    }
    std::string v;
    double d = 0.0;
    if (name == "--help" || name == "-h") {
      if (!flag()) return false;
      o.mHelp = true;
    } else if (name == "--edit") {
      if (!flag()) return false;
      o.mEdit = true;
    } else if (name == "--quiet") {
      if (!flag()) return false;
      o.mQuiet = true;
    } else if (name == "--plugin") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mPluginPath = v;
    } else if (name == "--in") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mInPath = v;
    } else if (name == "--out") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mOutPath = v;
    } else if (name == "--rate") {
      if (!value(v)) return false;
      if (!ParseWhole(v, 1000, 768000, d)) return bad(v, "a whole number of Hz from 1000 to 768000");
      o.mRate = d;
    } else if (name == "--block") {
      if (!value(v)) return false;
      if (!ParseWhole(v, 1, 8192, d)) return bad(v, "a whole number of frames from 1 to 8192");
      o.mBlock = static_cast<int>(d);
    } else if (name == "--tempo") {
      if (!value(v)) return false;
      if (!ParseFiniteNumber(v, d) || d < 20.0 || d > 999.0) return bad(v, "beats per minute from 20 to 999");
      o.mTempo = d;
    } else if (name == "--numerator") {
      if (!value(v)) return false;
      if (!ParseWhole(v, 1, 32, d)) return bad(v, "a whole number from 1 to 32");
      o.mNumerator = static_cast<int>(d);
    } else if (name == "--transport") {
      if (!value(v)) return false;
      if (v == "running")
        o.mTransportRunning = true;
      else if (v == "stopped")
        o.mTransportRunning = false;
      else
        return bad(v, "running or stopped");
    } else if (name == "--start") {
      if (!value(v)) return false;
      // Whole samples within a double's exact integers.
      if (!ParseWhole(v, 0, 9007199254740992.0, d)) return bad(v, "a whole number of samples, 0 or more");
      o.mStartSample = d;
    } else if (name == "--param") {
      if (!value(v)) return false;
      o.mParams.push_back(v);  // checked against the plug-in's own names once it is loaded
    } else if (name == "--load-state") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mLoadState = v;
    } else if (name == "--save-state") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mSaveState = v;
    } else if (name == "--seconds") {
      if (!value(v)) return false;
      if (!ParseFiniteNumber(v, d) || !(d > 0.0) || d > 3600.0) return bad(v, "a length in seconds above 0, up to 3600");
      o.mSeconds = d;
    } else if (name == "--format") {
      if (!value(v)) return false;
      if (v == "float32")
        o.mFormat = OutputFormat::Float32;
      else if (v == "pcm24")
        o.mFormat = OutputFormat::Pcm24;
      else
        return bad(v, "float32 or pcm24");
    } else if (name == "--editor-png") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mEditorPng = v;
    } else if (name == "--editor-size") {
      if (!value(v)) return false;
      if (!ParseEditorSize(v, o.mEditorWidth, o.mEditorHeight)) return bad(v, "WIDTHxHEIGHT in pixels, e.g. 1300x900");
    } else if (name == "--editor-script") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mEditorScript = v;
    } else {
      error = "unknown option \"" + args[i] + "\" (see --help)";
      return false;
    }
  }

  if (!o.mHelp) {
    if (o.mOutPath.empty() && !o.mEdit) {
      error = "--out FILE is required (see --help)";
      return false;
    }
    if (o.mOutPath.empty() && !o.mInPath.empty()) {
      error = "--in needs --out: the file is rendered after the editor closes";
      return false;
    }
    if (o.mEditorPng.empty() && (o.mEditorWidth > 0 || !o.mEditorScript.empty())) {
      error = "--editor-size and --editor-script act on the editor picture: give --editor-png FILE too";
      return false;
    }
    if (o.mSeconds && !o.mInPath.empty()) {
      error = "--seconds sets the length of the built-in demo and cannot be used with --in";
      return false;
    }
  }
  out = std::move(o);
  return true;
}

std::string UsageText() {
  return R"(Usage: ondulis-host --out FILE [options]
       ondulis-host --edit [--out FILE] [options]

Renders audio through the Ondulis plug-in, loaded from its module like an
Audio Unit host loads it. Without --in it renders a built-in demo: eight bars
of a soft chord at the chosen tempo.

  --out FILE            the WAV to write (required)
  --in FILE             the audio to render (WAV, AIFF, FLAC, ...; mono or stereo)
  --rate HZ             sample rate, 1000 to 768000 (default 44100, or the
                        input's rate; with --in it must match the input's)
  --block N             frames per render call, 1 to 8192 (default 512)
  --tempo BPM           the host's tempo, 20 to 999 (default 120)
  --numerator N         time-signature numerator, 1 to 32 (default 4)
  --transport MODE      running or stopped (default running)
  --start SAMPLES       timeline position of the first frame (default 0)
  --param NAME=VALUE    set a parameter by its name, to a number or one of its
                        value texts (repeatable; e.g. Mix=50, Mode=Hz,
                        SyncedFrequency=1/16, "MIDI trigger=on")
  --load-state FILE     restore a state file before rendering
  --save-state FILE     write the plug-in's state after rendering
  --seconds S           length of the demo, above 0 up to 3600
  --format F            float32 or pcm24 (default float32)
  --editor-png FILE     open the plug-in's editor after rendering, let it draw
                        and write its picture as a PNG
  --editor-size WxH     the editor's size for the picture (default 650x450;
                        held within 325x225 and 1300x900)
  --editor-script FILE  pointer gestures replayed on the editor before the
                        audio is rendered, one a line, in window pixels:
                          move X Y | press X Y [shift] [command] |
                          drag X Y [shift] | release X Y | doubleclick X Y |
                          wheel X Y DELTA | menu X Y Graph Color/Orange |
                          wait MS
                        their edits are heard, shown and saved
  --plugin PATH         the module (default ../Ondulis.bundle/Ondulis.so
                        beside the folder of this program)
  --edit                open the plug-in's editor in a window first (needs a
                        display); closing the window goes on with the render
                        (with --out) and --save-state, through what was edited
  --quiet               print errors only
  --help                this text, with the plug-in's parameters

Exit status: 0 done, 1 a failure while rendering, 2 a bad command line (or
--edit without a display).
)";
}

}  // namespace ondulis::host
