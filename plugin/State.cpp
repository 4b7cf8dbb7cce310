// The saved state: the active curve set's block and the parameter values
// (StateChunk.h), written by SaveState and checked whole by LoadState.
#include <cmath>

#include "curve/GraphStateBlock.h"
#include "plugin/Ondulis.h"
#include "plugin/StateChunk.h"
#include "wdl/byteio.h"

namespace ondulis {

bool Ondulis::SaveState(WDL_HeapBuf& chunk) {
  WDL_HeapBuf block(4096);
  {
    std::lock_guard lock(mStateMutex);
    if (!mActiveGraphState) return false;
    curve::WriteGraphState(*mActiveGraphState, block);
  }
  if (block.GetSize() == 0) return false;  // the block could not be written
  if (!AppendStateBlock(chunk, block.Get(), block.GetSize())) return false;
  return SerializeParams(chunk);
}

int Ondulis::LoadState(const WDL_HeapBuf& chunk, int startPos) {
  // A saved project is untrusted: check the whole chunk before changing
  // anything, and refuse it whole (result 0) when any part does not fit.
  const void* data = chunk.Get();
  const int length = chunk.GetSize();
  int pos = startPos;
  int32_t n = 0;
  if (!WDL_GetLE(data, length, pos, n) || n < 0 || n > length - pos) return 0;
  const unsigned char* blockBytes = static_cast<const unsigned char*>(data) + pos;
  const int paramsAt = pos + n;

  int p = paramsAt;
  for (int i = 0; i < NParams(); ++i) {
    double value = 0.0;
    if (!WDL_GetLE(data, length, p, value) || !std::isfinite(value)) return 0;
  }
  std::unique_ptr<curve::GraphState> restored = curve::ReadSoundGraphState(blockBytes, n);
  if (!restored) return 0;
  // The length field is the block's own: more bytes than the count's records
  // means the count was changed, and curves would be dropped at the next save.
  const int64_t blockSize = curve::kGraphStateHeaderSize +
                            static_cast<int64_t>(curve::kCurveRecordSize) * static_cast<int64_t>(restored->mCurves.size());
  if (n != blockSize) return 0;
  if (auto table = curve::BuildGainTable(*restored); !table || !curve::IsFinite(*table)) return 0;

  // The lock covers pointer exchanges only: the render thread must never wait
  // for this restore's parsing, building or freeing.
  std::unique_ptr<curve::GraphState> waitingState;
  std::unique_ptr<curve::GainTable> waitingTable;
  {
    std::lock_guard lock(mStateMutex);
    // The restored set is active at once; its table arrives with the pending
    // pair that the chain below leaves, adopted by the next block. A pair
    // still waiting is older than the restore: it goes, so that no block
    // adopts it over the restored set meanwhile.
    std::swap(mActiveGraphState, restored);
    std::swap(mPendingGraphState, waitingState);
    std::swap(mPendingGainTable, waitingTable);
    mPendingReady.exchange(false);
  }
  waitingTable.reset();
  waitingState.reset();
  restored.reset();  // the set that was active
  // Hand the same bytes to the editor side; the controller's notifier sends
  // them back as the new pending pair.
  OnMessage(static_cast<int>(EMessageTag::GraphStateToEditor), iplug::kNoTag, n, blockBytes);
  return UnserializeParams(chunk, paramsAt);
}

}  // namespace ondulis
