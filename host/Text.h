// Text from files and the command line, made safe to echo to a terminal:
// bytes that are not printable (control characters, C1 controls, broken
// UTF-8) become \xHH, a backslash becomes \\, and a long value is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ondulis::host {

// Values longer than this many bytes are cut there and marked with their length.
inline constexpr size_t kShownBytes = 160;

std::string Printable(std::string_view text, size_t maxBytes = kShownBytes);

// Printable text in double quotes.
std::string Quoted(std::string_view text, size_t maxBytes = kShownBytes);

}  // namespace ondulis::host
