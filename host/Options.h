// The host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Wav.h"

namespace ondulis::host {

struct HostOptions {
  std::string mPluginPath;  // empty: the bundle beside the executable's folder
  std::string mInPath;      // empty: the built-in demo
  std::string mOutPath;
  std::optional<double> mRate;
  int mBlock = 512;
  std::optional<double> mTempo;  // empty: the MIDI file's first tempo, or kDefaultTempo
  int mNumerator = 4;
  bool mTransportRunning = true;
  double mStartSample = 0.0;
  std::vector<std::string> mParams;  // "Name=value", in order
  std::string mLoadState;
  std::string mSaveState;
  std::optional<double> mSeconds;
  std::string mMidiPath;      // a Standard MIDI File whose notes are played in
  std::vector<double> mNotes; // Note On times in seconds, ascending
  OutputFormat mFormat = OutputFormat::Float32;
  std::string mEditorPng;     // empty: the editor is not opened
  int mEditorWidth = 0;       // 0: the editor's own size
  int mEditorHeight = 0;
  std::string mEditorScript;  // gestures replayed on the open editor
  bool mEdit = false;  // the editor in a window first; then --out is optional
  bool mQuiet = false;
  bool mHelp = false;
};

inline constexpr double kDefaultRate = 44100.0;
inline constexpr double kDefaultTempo = 120.0;
// The sample rates the host renders at, for --rate and for input files.
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 768000;
// The tempi the host reports, for --tempo and for a MIDI file's tempo.
inline constexpr double kMinTempo = 20.0;
inline constexpr double kMaxTempo = 999.0;
// Timeline positions are whole samples within a double's exact integers.
inline constexpr uint64_t kMaxStartSample = uint64_t{1} << 53;

// Options take their value as the next argument or after '='. False with a
// message for anything unknown, missing, repeated or out of range.
bool ParseOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);

// A finite decimal number filling the whole text (no spaces around it); a
// value too small for a double reads as the nearest one (0 or subnormal).
bool ParseFiniteNumber(const std::string& text, double& out);

// A whole number written in decimal digits only, from lo to hi, compared
// exactly (no rounding through a double).
bool ParseWholeNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& out);

std::string UsageText();

}  // namespace ondulis::host
