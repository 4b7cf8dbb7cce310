/*
 * Appends a curve block behind its int32 length, and after it the parameter values, and shrinks
 * the chunk back to its old size when a write fails.
 */
#include "plugin/StateChunk.h"

#include <cstdint>

#include "curve/GraphStateBlock.h"
#include "wdl/byteio.h"

namespace ondulis {

bool AppendStateBlock(WDL_HeapBuf& chunk, const void* block, int n) noexcept {
  if (n < 0 || (n > 0 && !block)) return false;
  const int at = chunk.GetSize();
  if (WDL_PutLE<int32_t>(chunk, n) && chunk.Append(block, n)) return true;
  chunk.Resize(at);  // shrinking cannot fail
  return false;
}

bool WriteStateChunk(const curve::GraphState& curves, const ParamValues& values, WDL_HeapBuf& chunk) {
  WDL_HeapBuf block(4096);
  curve::WriteGraphState(curves, block);
  if (block.GetSize() == 0) return false;  // the block could not be written
  const int at = chunk.GetSize();
  bool written = AppendStateBlock(chunk, block.Get(), block.GetSize());
  for (size_t i = 0; written && i < values.size(); ++i) written = WDL_PutLE(chunk, values[i]);
  // AppendStateBlock has already undone its own failure; this also drops a good block when a later
  // value cannot be written.
  if (!written) chunk.Resize(at);
  return written;
}

}  // namespace ondulis
