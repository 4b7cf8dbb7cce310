// Messages between the editor side and the processor side, the curve hand-off
// and the saved state.
#include <cmath>

#include "curve/GraphStateBlock.h"
#include "plugin/Ondulis.h"
#include "plugin/StateChunk.h"
#include "wdl/byteio.h"

namespace ondulis {

bool Ondulis::OnMessage(int msgTag, int, int dataSize, const void* pData) {
  switch (static_cast<EMessageTag>(msgTag)) {
    case EMessageTag::GraphStateToEditor:
    case EMessageTag::ModeChanged:
    case EMessageTag::Playhead:
    case EMessageTag::ShiftChanged:
      HandleEditorMessage(msgTag, dataSize, pData);
      break;
    case EMessageTag::GraphStateToProcessor:
      SetPendingGraphState(dataSize, pData);
      break;
    default:
      break;  // unknown tags change nothing
  }
  return true;
}

void Ondulis::HandleEditorMessage(int tag, int size, const void* data) {
  if (size < 0 || (size > 0 && !data)) return;
  // Not gated by the editor: the controller outlives it. An unsound block
  // changes nothing on either side. The Mode, Shift and playhead notices
  // find no control to show them in yet.
  if (static_cast<EMessageTag>(tag) == EMessageTag::GraphStateToEditor) {
    auto state = curve::ReadSoundGraphState(data, size);
    if (state) mController->SetGraphState(std::move(state));
  }
}

void Ondulis::SetPendingGraphState(int size, const void* data) {
  if (size < 0 || (size > 0 && !data)) return;
  // Parse and build on the sender's thread, outside the lock. A block that is
  // not sound, or whose table is not finite, is refused: the current pair and
  // any waiting one stay.
  std::unique_ptr<curve::GraphState> state = curve::ReadSoundGraphState(data, size);
  if (!state) return;
  std::unique_ptr<curve::GainTable> table = curve::BuildGainTable(*state);
  if (!table || !curve::IsFinite(*table)) return;

  {
    std::lock_guard lock(mStateMutex);
    std::swap(state, mPendingGraphState);
    std::swap(table, mPendingGainTable);
    mPendingReady.exchange(true);
  }
  // What the slots held before (an unadopted or a retired pair) goes here,
  // after unlocking: table first, then the set.
  table.reset();
  state.reset();
}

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

  {
    std::lock_guard lock(mStateMutex);
    // The restored set is active at once; its table arrives with the pending
    // pair that the chain below leaves, adopted by the next block.
    std::swap(mActiveGraphState, restored);
    // Hand the same bytes to the editor side while holding the lock; the
    // controller's notifier sends them back and re-enters the lock.
    OnMessage(static_cast<int>(EMessageTag::GraphStateToEditor), iplug::kNoTag, n, blockBytes);
  }
  restored.reset();  // the set that was active, freed after unlocking
  return UnserializeParams(chunk, paramsAt);
}

}  // namespace ondulis
