// Byte images and bit equality, shared by the tests, the benchmark and the
// fuzz targets: what a writer produced as a vector of bytes, and doubles
// compared by their bits (so that a NaN or a -0 counts too). Header-only.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "curve/GraphState.h"
#include "curve/GraphStateBlock.h"
#include "wdl/heapbuf.h"

namespace ondulis::test {

inline bool SameBits(double a, double b) noexcept { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

inline std::vector<uint8_t> Bytes(const WDL_HeapBuf& buf) {
  const auto* p = static_cast<const uint8_t*>(buf.Get());
  return std::vector<uint8_t>(p, p + buf.GetSize());
}

// The GraphStateBlock of a curve set.
inline std::vector<uint8_t> Bytes(const curve::GraphState& state) {
  WDL_HeapBuf buf;
  curve::WriteGraphState(state, buf);
  return Bytes(buf);
}

// The record of one segment.
inline std::vector<uint8_t> Bytes(const curve::RationalBezierCurve& curve) {
  WDL_HeapBuf buf;
  curve::WriteCurve(curve, buf);
  return Bytes(buf);
}

}  // namespace ondulis::test
