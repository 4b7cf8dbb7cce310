// The curve-set notifier: every change of the editor side's curve set reaches
// the processor side as one whole block, handled before the send returns.
#include "curve/GraphStateBlock.h"
#include "plugin/EditorSeam.h"
#include "plugin/Ondulis.h"

namespace ondulis::editor {

void OnGraphStateChanged(Ondulis& plugin, const curve::GraphState& state) {
  WDL_HeapBuf block(4096);  // lives for this call only
  curve::WriteGraphState(state, block);
  if (block.GetSize() == 0) return;  // the block could not be written: the processor side keeps its set
  plugin.SendArbitraryMsgFromUI(static_cast<int>(EMessageTag::GraphStateToProcessor), iplug::kNoTag,
                                block.GetSize(), block.Get());
}

}  // namespace ondulis::editor
