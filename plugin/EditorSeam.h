// The seam between the plug-in core and its editor side: all the core knows
// of the editor. The editor builds on the plug-in's public face and defines
// these; the plug-in's entry points link the two.
#pragma once

#include "curve/GraphState.h"

namespace ondulis {
class Ondulis;
}

namespace iplug::igraphics {
class IGraphics;
}

namespace ondulis::editor {

// [main thread, or the restoring thread] writes the edited curve set as a
// block and sends it to the processor side.
void OnGraphStateChanged(Ondulis& plugin, const curve::GraphState& state);

class BezierGraphControl;

// [main thread] the editor factory: a 650 x 450 graphics context at 60 frames
// per second, owned by the framework from then on.
iplug::igraphics::IGraphics* MakeEditorGraphics(Ondulis& plugin);
// [main thread] builds the controls the first time it sees a context, places
// them on every call, and marks the editor as built.
void LayoutEditor(Ondulis& plugin, iplug::igraphics::IGraphics* g);

// [main thread] the processor side's notices reaching the graph; they store
// values and mark nothing dirty.
void ShowPlayhead(BezierGraphControl& graph, bool transportRunning, double phase, double shiftedPhase);
void ShowShift(BezierGraphControl& graph, double shift);

}  // namespace ondulis::editor
