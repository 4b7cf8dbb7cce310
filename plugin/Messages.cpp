// The messages between the editor side and the processor side, each handled
// completely before the send returns, and the curve hand-off they carry.
#include "curve/GraphStateBlock.h"
#include "plugin/EditorSeam.h"
#include "plugin/Ondulis.h"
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
  const auto* bytes = static_cast<const unsigned char*>(data);
  switch (static_cast<EMessageTag>(tag)) {
    case EMessageTag::GraphStateToEditor: {
      // Not gated by the editor: the controller outlives it. An unsound block
      // changes nothing on either side.
      auto state = curve::ReadSoundGraphState(data, size);
      if (state) mController->SetGraphState(std::move(state));
      break;
    }
    // The notices below only store values in the editor's controls, so they
    // act while the controls exist; short payloads are dropped.
    case EMessageTag::ModeChanged:
      if (!mEditorBuilt || size < 1) return;
      UpdateFrequencyKnobs(bytes[0] != 0);
      break;
    case EMessageTag::Playhead:
      if (!mEditorBuilt || size < 17 || !mGraphControl) return;
      editor::ShowPlayhead(*mGraphControl, bytes[0] != 0, WDL_DecodeLE<double>(bytes + 1),
                           WDL_DecodeLE<double>(bytes + 9));
      break;
    case EMessageTag::ShiftChanged:
      if (!mEditorBuilt || size < 8 || !mGraphControl) return;
      editor::ShowShift(*mGraphControl, WDL_DecodeLE<double>(bytes));
      break;
    default:
      break;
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

}  // namespace ondulis
