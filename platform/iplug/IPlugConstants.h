// Constants and small enumerations of the framework layer. Header-only, no
// state; usable from any thread.
#pragma once

namespace iplug {

inline constexpr int kNoParameter = -1;  // "no parameter" as a parameter index
inline constexpr int kNoTag = -1;        // "no tag" as a control or message tag
inline constexpr int kNoValIdx = -1;     // "every value" of a multi-value control

// Who changed a parameter's value; passed to OnParamChange.
enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kUnknown };

// Direction of an audio route.
enum ERoute { kInput = 0, kOutput = 1 };

}  // namespace iplug
