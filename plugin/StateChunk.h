// StateChunk: the plug-in's saved state, little-endian and packed: the int32
// length N of the active curve set's GraphStateBlock, its N bytes, then every
// parameter's plain value as an f64 in EParam order. The one writer of that
// layout: the plug-in's save, the demo-state tool and the tests use it.
// Writers append all or nothing. Any single thread.
#pragma once

#include <array>

#include "curve/GraphState.h"
#include "plugin/Identity.h"
#include "wdl/heapbuf.h"

namespace ondulis {

// Parameter values in EParam order.
using ParamValues = std::array<double, kNumParams>;

// Appends the length field and the n bytes of a written block.
bool AppendStateBlock(WDL_HeapBuf& chunk, const void* block, int n) noexcept;

// Appends a whole chunk for a curve set and parameter values; false when the
// block or the chunk could not be written.
bool WriteStateChunk(const curve::GraphState& curves, const ParamValues& values, WDL_HeapBuf& chunk);

}  // namespace ondulis
