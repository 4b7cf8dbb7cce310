// The host's command line.
#pragma once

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
  double mTempo = 120.0;
  int mNumerator = 4;
  bool mTransportRunning = true;
  double mStartSample = 0.0;
  std::vector<std::string> mParams;  // "Name=value", in order
  std::string mLoadState;
  std::string mSaveState;
  std::optional<double> mSeconds;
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

// Options take their value as the next argument or after '='. False with a
// message for anything unknown, missing, repeated or out of range.
bool ParseOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);

// A finite decimal number filling the whole text (no spaces around it).
bool ParseFiniteNumber(const std::string& text, double& out);

std::string UsageText();

}  // namespace ondulis::host
