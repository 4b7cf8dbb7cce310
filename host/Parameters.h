// The plug-in's parameters as the host learns them from ParameterInfo and
// ParameterValueStrings, and the resolving of a command line's Name=value.
#pragma once

#include <string>
#include <vector>

#include "au/AUTypes.h"

namespace ondulis::host {

struct ParameterDesc {
  AudioUnitParameterID mID = 0;
  std::string mName;
  std::string mUnitName;
  UInt32 mUnit = kAudioUnitParameterUnit_Generic;
  float mMin = 0.0f;
  float mMax = 0.0f;
  float mDefault = 0.0f;
  // For indexed and boolean parameters: the text of each value from mMin up.
  std::vector<std::string> mValueStrings;

  bool IsStepped() const {
    return mUnit == kAudioUnitParameterUnit_Indexed || mUnit == kAudioUnitParameterUnit_Boolean;
  }
};

struct ParameterSetting {
  AudioUnitParameterID mID = 0;
  float mValue = 0.0f;
};

// Splits "Name=value" at its first '=' and finds the parameter by its exact
// name; the value is a number within the range (a whole one for stepped
// parameters) or one of the value strings. False with a message that lists
// the valid names or values.
bool ResolveParameter(const std::vector<ParameterDesc>& params, const std::string& assignment,
                      ParameterSetting& out, std::string& error);

// "Mix (0 to 100 %)", "Mode (Hz, Sync)": one line per parameter for --help.
std::string DescribeParameters(const std::vector<ParameterDesc>& params);

}  // namespace ondulis::host
