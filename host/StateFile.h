// The host's state file: the plug-in's class-info dictionary as text, so a
// user can keep it, look at it and hand it back.
//
//   ondulis-state 1
//   version 2
//   type 1635083896
//   subtype 1987208554
//   manufacturer 1262835282
//   name ""
//   data 3c040000...
//
// The first line names the format. Each further line is a key, one space and
// its value; version, type, subtype and manufacturer are decimal 32-bit
// signed numbers, name a string in double quotes (escapes \" \\ and \xHH,
// not \x00; no raw bytes below 0x20), data the bytes as hex digits (an even
// number of them, possibly none). Each key at most once, in any order; a key
// that is absent is left out of the dictionary, and the plug-in decides
// whether it takes the state without it. Blank lines and lines starting with
// '#' are ignored; a line may end in "\r\n". Anything else is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cf/CF.h"
#include "host/CFRef.h"

namespace ondulis::host {

struct StateFile {
  std::optional<int32_t> mVersion;
  std::optional<int32_t> mType;
  std::optional<int32_t> mSubtype;
  std::optional<int32_t> mManufacturer;
  std::optional<std::string> mName;
  std::optional<std::vector<uint8_t>> mData;

  bool operator==(const StateFile&) const = default;
};

// Bigger files are refused before they are read.
inline constexpr size_t kMaxStateFileBytes = 16u << 20;

std::string FormatStateFile(const StateFile& state);
// False with a message naming the line; out is untouched then.
bool ParseStateFile(std::string_view text, StateFile& out, std::string& error);

bool ReadStateFile(const std::string& path, StateFile& out, std::string& error);
bool WriteStateFile(const std::string& path, const StateFile& state, std::string& error);

// What a sound host restores: the plug-in's version and codes
// (plugin/Identity.h), an empty name, and data.
StateFile PluginStateFile(std::vector<uint8_t> data);

// What is wrong with a state the plug-in refused, where the host can tell
// by comparing it with a state the plug-in saved itself (`own`): a missing
// key, another type, subtype or manufacturer, or a chunk whose length field
// disagrees with its size (an int32 length, the curve set, 8 bytes per
// parameter); otherwise "the plug-in refused the state's contents".
std::string DescribeRefusedState(const StateFile& refused, const StateFile& own, size_t parameterCount);

// The six keys of the dictionary; a key whose value has another type is left out.
StateFile StateFromDictionary(const cf::Dictionary& dict);
CFRef<cf::Dictionary> DictionaryFromState(const StateFile& state);

}  // namespace ondulis::host
