/*
 * Copies each well-formed printable UTF-8 sequence whole and escapes other bytes one at a time, so
 * decoding resumes right after a bad byte. Backslashes are doubled so that an escape in the output
 * cannot be mistaken for the same characters in the input.
 */
#include "host/Text.h"

namespace ondulis::host {

namespace {

constexpr const char* kHex = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence of a printable code point at
// the start of text, or 0.
size_t PrintableSequence(std::string_view text) {
  // The text must not be empty.
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 >= 0x20 && b0 < 0x7F) return 1;
  size_t n = 0;
  char32_t cp = 0;
  // C0 and C1 could only begin overlong two-byte forms, which is why the overlong test below
  // covers just three and four bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  const bool c1Control = cp < 0xA0;  // U+0080 to U+009F, which terminals may obey
  if (overlong || surrogate || c1Control || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string Printable(std::string_view text, size_t maxBytes) {
  const size_t total = text.size();
  const bool cut = total > maxBytes;
  // The cut counts bytes and may split a character; a lone first byte of a pair, such as C3, then
  // shows as \xc3.
  if (cut) text = text.substr(0, maxBytes);
  std::string out;
  out.reserve(text.size() + 16);
  while (!text.empty()) {
    if (text[0] == '\\') {
      out += "\\\\";
      text.remove_prefix(1);
      continue;
    }
    const size_t n = PrintableSequence(text);
    if (n > 0) {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
      continue;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
    text.remove_prefix(1);
  }
  if (cut) out += "... (" + std::to_string(total) + " bytes in all)";
  return out;
}

std::string Quoted(std::string_view text, size_t maxBytes) { return "\"" + Printable(text, maxBytes) + "\""; }

}  // namespace ondulis::host
