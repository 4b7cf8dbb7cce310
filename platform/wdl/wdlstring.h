// WDL_String: an owned, growable text. Copies are deep; Get() is never null
// (an empty string reads as ""). Any single thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <string>

class WDL_String {
 public:
  WDL_String(const char* s = "") { Set(s); }
  WDL_String(const WDL_String&) = default;
  WDL_String(WDL_String&&) noexcept = default;
  WDL_String& operator=(const WDL_String&) = default;
  WDL_String& operator=(WDL_String&&) noexcept = default;

  const char* Get() const noexcept { return mText.c_str(); }
  int GetLength() const noexcept { return static_cast<int>(mText.size()); }
  void Set(const char* s) { mText.assign(s ? s : ""); }
  void Append(const char* s) {
    if (s) mText.append(s);
  }
  // printf-style formatting, at most maxLen characters are kept.
  void SetFormatted(int maxLen, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    va_list args;
    va_start(args, fmt);
    std::string out(maxLen > 0 ? static_cast<size_t>(maxLen) + 1 : 1, '\0');
    const int n = std::vsnprintf(out.data(), out.size(), fmt, args);
    va_end(args);
    out.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), out.size() - 1));
    mText = std::move(out);
  }
  void Clear() noexcept { mText.clear(); }

 private:
  std::string mText;
};
