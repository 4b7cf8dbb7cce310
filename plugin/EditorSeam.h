// What the plug-in installs from the editor room at construction. The editor
// builds on the plug-in's public face; these are defined there.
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
