// The seam between the plug-in core and its editor side: all the core knows
// of the editor. The editor builds on the plug-in's public face and defines
// these; the plug-in's entry points link the two.
#pragma once

#include "curve/GraphState.h"

namespace ondulis {
class Ondulis;
}

namespace ondulis::editor {

// [main thread, or the restoring thread] writes the edited curve set as a
// block and sends it to the processor side.
void OnGraphStateChanged(Ondulis& plugin, const curve::GraphState& state);

}  // namespace ondulis::editor
