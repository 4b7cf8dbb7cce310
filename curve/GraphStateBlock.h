// The byte form of a curve set: a GraphStateBlock is the int32 colour index,
// the int32 curve count and one 1076-byte CurveRecord per curve, little-endian
// and packed, without the snap step. Blocks can come from a host's saved
// project, so the readers are bounded and report whether a block is sound.
// No shared state; any single thread (never the audio thread: they allocate).
#pragma once

#include <memory>

#include "curve/GraphState.h"
#include "wdl/heapbuf.h"

namespace ondulis::curve {

inline constexpr int kGraphStateHeaderSize = 8;
inline constexpr int kCurveRecordSize = 1076;

// The writers append a whole record or block, or nothing at all when the
// buffer cannot grow.

// Appends one CurveRecord (1076 bytes) to out.
void WriteCurve(const RationalBezierCurve& curve, WDL_HeapBuf& out);

// Appends one GraphStateBlock: colour index, count, then every curve.
void WriteGraphState(const GraphState& state, WDL_HeapBuf& out);

// Reads one CurveRecord at position and advances it past the record, or sets
// it to -1 when the data run short; fields after the break keep the presets.
// Nothing is recomputed, clamped or validated.
std::unique_ptr<RationalBezierCurve> ReadCurve(const void* data, int length, int& position);

// What ReadGraphState found. mSound: the block holds a colour index 0..4, a
// count of at least 1 and that many complete records, each with the point ids
// 0, 1, 2, its own position as index, only finite values, and its points,
// samples, control polygon and handle percents within 0..100 (give or take
// the rounding of an edit).
struct ReadReport {
  int mPosition = 0;  // after the last record read, or -1 when the data ran short
  bool mSound = false;
};

// Reads a GraphStateBlock from offset 0, keeping every field as stored and
// setting the snap step to 1.0. Curves are made only for the counted records
// that begin inside the data, so no count makes it allocate beyond the length.
// Bytes after the last record are ignored.
std::unique_ptr<GraphState> ReadGraphState(const void* data, int length, ReadReport* report = nullptr);

// ReadGraphState for untrusted blocks: nullptr unless the block is sound.
std::unique_ptr<GraphState> ReadSoundGraphState(const void* data, int length);

}  // namespace ondulis::curve
