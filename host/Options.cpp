/*
 * Turns the command line into a HostOptions, or into a message about the first thing wrong with
 * it. ParseOptions walks the arguments once, checking each value as it is met and storing it in a
 * local copy. Rules that span several options wait until the loop is done, since options may come
 * in any order. The caller's options are replaced only after both stages pass. The number parsers
 * accept a text only as a whole, and leave their output alone when they refuse it.
 */
#include "host/Options.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "host/EditorScript.h"
#include "host/Text.h"

namespace ondulis::host {

bool ParseFiniteNumber(const std::string& text, double& out) {
  // strtod skips leading white space by itself, so " 5" has to be refused here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  // strtod sets errno on a range error but does not clear it on success; a leftover ERANGE would
  // make a good number look like an overflow.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end must be the end of the string, which refuses "1.5x" and a text with a NUL inside.
  // "inf", "nan" and an overflow such as "1e400" parse, but are not finite. "1e-400" underflows to
  // about 0 and is accepted.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  // strtod reports an underflow as a range error too; only an overflow is one.
  if (errno == ERANGE && std::fabs(v) > DBL_MIN) return false;
  out = v;
  return true;
}

// Takes digits only, so a sign, a space or a decimal point is refused; lo and hi are both allowed.
// Leading zeros count towards the 19 characters.
bool ParseWholeNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;  // 19 digits never overflow 64 bits
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // "512" builds up as 5, 51, 512.
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

namespace {

// Seconds as a user reads them: up to six significant digits.
std::string ShortNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.6g", v);
  return buf;
}

// "0,1.5,3": finite times of 0 or more, in ascending order.
bool ParseTimes(const std::string& text, std::vector<double>& out) {
  // Filled apart from out, so a list that goes wrong halfway changes nothing.
  std::vector<double> times;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // An empty text or a trailing comma, as in "1,", yields an empty item, which ParseFiniteNumber
    // refuses. A list that passes therefore holds at least one time, and ParseOptions can read an
    // empty mNotes as --notes not given.
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double t = 0.0;
    // Equal neighbours pass, so "1,1" gives two notes at the same time.
    if (!ParseFiniteNumber(item, t) || t < 0.0 || (!times.empty() && t < times.back())) return false;
    times.push_back(t);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out = std::move(times);
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  HostOptions o;
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Unset means no "=" was written, which differs from an empty value: "--out=" is refused for
    // its empty path and does not take the next argument instead.
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        // Only the first "=" splits, so "--param=Mix=50" gives the name --param and the value
        // Mix=50.
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
    }
    // For options without a value: "--quiet=1" is refused rather than having its value ignored.
    auto flag = [&]() {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      return true;
    };
    // Gives the value after "=", or else consumes the next argument by moving the loop's own i.
    // That argument is taken whatever it looks like: "--out --quiet" names a file called --quiet.
    // Call it at most once per option, or a second argument is swallowed.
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
    // The result is false in every case, so a branch can set the message and leave with one
    // return.
    auto bad = [&](const std::string& v, const std::string& want) {
      error = name + " wants " + want + ", got " + Quoted(v);
      return false;
    };

    // The name is compared without its value, so "--rate=48000 --rate 44100" counts as twice.
    // --param is exempt because it is repeatable, and -h because it has no double dash.
    if (name != "--param" && name.rfind("--", 0) == 0 && !seen.insert(name).second) {
      error = Printable(name) + " is given twice";
      return false;
    }
    std::string v;
    double d = 0.0;
    uint64_t whole = 0;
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
      // Path options refuse an empty value, which lets the checks after the loop take an empty
      // path to mean the option was not given.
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
      if (!ParseWholeNumber(v, kMinRate, kMaxRate, whole))
        return bad(v, "a whole number of Hz from " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate));
      o.mRate = static_cast<double>(whole);
    } else if (name == "--block") {
      if (!value(v)) return false;
      if (!ParseWholeNumber(v, 1, 8192, whole)) return bad(v, "a whole number of frames from 1 to 8192");
      o.mBlock = static_cast<int>(whole);
    } else if (name == "--tempo") {
      if (!value(v)) return false;
      // The message writes the bounds out, so it must change together with kMinTempo and
      // kMaxTempo.
      if (!ParseFiniteNumber(v, d) || d < kMinTempo || d > kMaxTempo) return bad(v, "beats per minute from 20 to 999");
      o.mTempo = d;
    } else if (name == "--numerator") {
      if (!value(v)) return false;
      if (!ParseWholeNumber(v, 1, 32, whole)) return bad(v, "a whole number from 1 to 32");
      o.mNumerator = static_cast<int>(whole);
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
      if (!ParseWholeNumber(v, 0, kMaxStartSample, whole))
        return bad(v, "a whole number of samples in digits, from 0 to " + std::to_string(kMaxStartSample));
      // The usage text puts the top at 9007199254740992, which is 2 to the power 53; up to there a
      // double holds each whole number exactly.
      o.mStartSample = static_cast<double>(whole);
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
    } else if (name == "--midi") {
      if (!value(v)) return false;
      if (v.empty()) return bad(v, "a path");
      o.mMidiPath = v;
    } else if (name == "--notes") {
      if (!value(v)) return false;
      if (!ParseTimes(v, o.mNotes)) return bad(v, "times in seconds, 0 or more, ascending and separated by commas");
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
      // Arguments without dashes end up here too. No value has been consumed on this path, so
      // args[i] is still the argument as typed, with any "=value" part.
      error = "unknown option " + Quoted(args[i]) + " (see --help)";
      return false;
    }
  }

  // Asking for help lifts the rules on combinations, so --help works without --out. The checks
  // inside the loop still apply: "--help --block 0" fails.
  if (!o.mHelp) {
    if (o.mOutPath.empty() && !o.mEdit) {
      error = "--out FILE is required (see --help)";
      return false;
    }
    // Getting here without --out means --edit was given, as the check above let it through.
    if (o.mOutPath.empty() && !o.mInPath.empty()) {
      error = "--in needs --out: the file is rendered after the editor closes";
      return false;
    }
    // A width above 0 stands for --editor-size having been given.
    if (o.mEditorPng.empty() && (o.mEditorWidth > 0 || !o.mEditorScript.empty())) {
      error = "--editor-size and --editor-script act on the editor picture: give --editor-png FILE too";
      return false;
    }
    if (o.mSeconds && !o.mInPath.empty()) {
      error = "--seconds sets the length of the built-in demo and cannot be used with --in";
      return false;
    }
    // The demo renders at --rate or the default; it must hold one frame.
    const double rate = o.mRate.value_or(kDefaultRate);
    // The length is rounded to the nearest frame. At 44100 Hz, 0.00001 s is 0.441 frames and
    // rounds to 0, so it is refused; 0.00002 s is 0.882 frames, rounds to 1 and passes.
    if (o.mSeconds && std::llround(*o.mSeconds * rate) < 1) {
      error = "--seconds " + ShortNumber(*o.mSeconds) + " gives no frame at " +
              std::to_string(static_cast<long long>(rate)) + " Hz, where one frame lasts " + ShortNumber(1.0 / rate) +
              " s";
      return false;
    }
    if (!o.mMidiPath.empty() && !o.mNotes.empty()) {
      error = "--midi and --notes both give the notes; choose one";
      return false;
    }
  }
  out = std::move(o);
  return true;
}

// The limits and defaults in this text are typed by hand, so a change to a range in ParseOptions
// has to be repeated here.
std::string UsageText() {
  // A raw string: line breaks and quotes appear as written, and the first closing parenthesis
  // followed directly by a double quote ends it, so the text itself must not contain that pair.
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
  --tempo BPM           the host's tempo, 20 to 999 (default the --midi
                        file's first tempo, or 120)
  --numerator N         time-signature numerator, 1 to 32 (default 4)
  --transport MODE      running or stopped (default running)
  --start SAMPLES       timeline position of the first frame, in digits, up
                        to 9007199254740992 (default 0)
  --param NAME=VALUE    set a parameter by its name, to a number or one of its
                        value texts (repeatable; e.g. Mix=50, Mode=Hz,
                        SyncedFrequency=1/16, "MIDI trigger=on")
  --load-state FILE     restore a state file before rendering
  --save-state FILE     write the plug-in's state after rendering
  --seconds S           length of the demo, at least one frame, up to 3600
  --midi FILE           play the notes of a Standard MIDI File into the
                        plug-in, timed by the file's tempo map (with
                        --param "MIDI trigger=on" each Note On restarts the
                        cycle)
  --notes T1,T2,...     play Note Ons at these times in seconds instead
                        (both need a plug-in with a MIDI-event handler)
  --format F            float32 or pcm24 (default float32); an output beyond
                        what a WAV file holds (4 GiB) is written as RF64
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

No two of --in, --out, --load-state and --save-state may name the same file.

Exit status: 0 done, 1 a failure while rendering, 2 a bad command line (or
--edit without a display).
)";
}

}  // namespace ondulis::host
