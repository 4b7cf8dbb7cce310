// Little-endian, packed field I/O over byte ranges, the same on any host.
// WDL_EncodeLE and WDL_DecodeLE turn one field into bytes and back;
// WDL_PutLE appends one field to a WDL_HeapBuf; WDL_GetLE is the bounded read:
// n bytes at p are read only when p >= 0 and p + n <= length (a signed 32-bit
// sum); otherwise p becomes -1 and the field keeps its value. Any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "heapbuf.h"

namespace wdl_detail {
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
             std::conditional_t<sizeof(T) == 2, uint16_t,
             std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename U>
constexpr U ByteSwap(U v) noexcept {
  U r = 0;
  for (size_t i = 0; i < sizeof(U); ++i) r = static_cast<U>((r << 8) | ((v >> (8 * i)) & 0xff));
  return r;
}

}  // namespace wdl_detail

// Writes one field's sizeof(T) little-endian bytes to out.
template <typename T>
inline void WDL_EncodeLE(T value, unsigned char* out) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
  auto bits = std::bit_cast<wdl_detail::Bits<T>>(value);
  if constexpr (std::endian::native == std::endian::big) bits = wdl_detail::ByteSwap(bits);
  std::memcpy(out, &bits, sizeof(T));
}

// Reads one field from sizeof(T) little-endian bytes at in.
template <typename T>
inline T WDL_DecodeLE(const unsigned char* in) noexcept {
  wdl_detail::Bits<T> bits;
  std::memcpy(&bits, in, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) bits = wdl_detail::ByteSwap(bits);
  return std::bit_cast<T>(bits);
}

// The bounded read of n raw bytes.
inline bool WDL_GetBytes(const void* data, int length, int& pos, void* out, int n) noexcept {
  const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(n));
  if (pos < 0 || n < 0 || end < pos || end > length) {
    pos = -1;
    return false;
  }
  if (n) std::memcpy(out, static_cast<const unsigned char*>(data) + pos, static_cast<size_t>(n));
  pos = end;
  return true;
}

// The bounded read of one little-endian field.
template <typename T>
inline bool WDL_GetLE(const void* data, int length, int& pos, T& field) noexcept {
  unsigned char raw[sizeof(T)];
  if (!WDL_GetBytes(data, length, pos, raw, static_cast<int>(sizeof(T)))) return false;
  field = WDL_DecodeLE<T>(raw);
  return true;
}

// Appends one little-endian field: resize to L + n, then copy to offset L.
template <typename T>
inline bool WDL_PutLE(WDL_HeapBuf& out, T value) noexcept {
  unsigned char raw[sizeof(T)];
  WDL_EncodeLE(value, raw);
  return out.Append(raw, static_cast<int>(sizeof(T)));
}
