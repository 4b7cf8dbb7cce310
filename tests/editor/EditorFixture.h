// Helpers shared by the editor tests: a plug-in with its editor open through
// the framework, pointer gestures through the graphics context's event path
// (what a host window calls), frames and pixels, and the graph's mapping at
// the creation size written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "editor/BezierGraphControl.h"
#include "editor/CustomIVKnobControl.h"
#include "editor/CustomIVSwitchControl.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "plugin/Ondulis.h"

namespace ondulis {

using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

// Positions in the control list, the drawing order.
enum EControlIndex : int {
  kPanelIdx = 0,
  kGraphIdx = 1,
  kTitleIdx = 2,
  kFooterIdx = 3,
  kFirstKnobIdx = 4,   // Mix, Smooth, Shift, SyncedFrequency, HzFrequency
  kFirstCaptionIdx = 9,  // Mix, Smooth, Shift, Frequency
  kSyncSwitchIdx = 13,
  kMidiSwitchIdx = 14,
  kNumEditorControls = 15,
};

inline constexpr IMouseMod kLeft{true};
inline constexpr IMouseMod kRight{false, true};
inline constexpr IMouseMod kLeftShift{true, false, true};
inline constexpr IMouseMod kLeftCommand{true, true};
inline constexpr IMouseMod kNoButton{false};

// The graph area at 650 x 450: (10, 10, 640, 348), 630 x 338 pixels.
inline float GraphX(double gx) { return static_cast<float>(10.0 + 630.0 * gx / 100.0); }
inline float GraphY(double gy) { return static_cast<float>(10.0 + 338.0 * (100.0 - gy) / 100.0); }

struct EditorTest : ::testing::Test {
  std::unique_ptr<Ondulis> plugin = MakeOndulis();
  IGraphics* g = nullptr;

  void SetUp() override { Open(); }
  void TearDown() override { plugin->CloseWindow(); }

  void Open() {
    g = plugin->OpenWindow();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->NControls(), kNumEditorControls);
  }
  void Close() {
    plugin->CloseWindow();
    g = nullptr;
  }

  IControl& Control(int idx) { return *g->GetControl(idx); }
  editor::BezierGraphControl& Graph() { return *static_cast<editor::BezierGraphControl*>(g->GetControl(kGraphIdx)); }
  editor::CustomIVKnobControl& Knob(int param) { return *plugin->GetKnobForParam(param); }
  curve::GraphControlController& Controller() { return *plugin->GetController(); }
  curve::GraphUIState& UI() { return Controller().GetUIState(); }
  curve::GraphState& EditorState() { return *UI().mGraphState; }

  // A full frame, as the redraw draws it after opening or a resize.
  void Frame() {
    g->SetAllDirty();
    g->DrawFrame();
  }
  IColor Pixel(int x, int y) const { return g->GetPixel(x, y); }

  // Gestures.
  void Move(float x, float y) { g->OnMouseOver(x, y, kNoButton); }
  void Press(float x, float y, const IMouseMod& mod = kLeft) { g->OnMouseDown(x, y, mod); }
  void Release(float x, float y, const IMouseMod& mod = kLeft) { g->OnMouseUp(x, y, mod); }
  // A drag from (x, y) by (dx, dy), in `steps` equal drag events.
  void Drag(float x, float y, float dx, float dy, int steps = 1, const IMouseMod& mod = kLeft) {
    for (int i = 1; i <= steps; ++i)
      g->OnMouseDrag(x + dx * static_cast<float>(i) / steps, y + dy * static_cast<float>(i) / steps,
                     dx / static_cast<float>(steps), dy / static_cast<float>(steps), mod);
  }
  void DoubleClick(float x, float y, const IMouseMod& mod = kLeft) {
    Press(x, y, mod);
    Release(x, y, mod);
    g->OnMouseDoubleClick(x, y, mod);
    Release(x, y, mod);
  }
  void RightClickMenu(float x, float y) {
    Press(x, y, kRight);
    Release(x, y, kRight);
  }
  // The pending menu's item at a path such as "Graph Color/Orange".
  const IPopupMenu::Item* MenuItem(const char* path) {
    IPopupMenu* menu = g->GetPendingPopupMenu();
    return menu ? menu->FindItem(path) : nullptr;
  }
  // The checked items of one sub-menu of the pending menu.
  std::vector<std::string> Checked(const char* submenu) {
    std::vector<std::string> out;
    const IPopupMenu::Item* item = MenuItem(submenu);
    if (!item || !item->GetSubmenu()) return out;
    const IPopupMenu& sub = *item->GetSubmenu();
    for (int i = 0; i < sub.NItems(); ++i)
      if (sub.GetItem(i)->GetChecked()) out.emplace_back(sub.GetItem(i)->GetText());
    return out;
  }
  bool Choose(const char* path) {
    RightClickMenu(GraphX(50), GraphY(90));
    return g->ChoosePopupMenuItem(path);
  }

  // The processor side: prepares it and adopts what the editor sent.
  void PrepareProcessor() {
    OndulisInspector::Prepare(*plugin, 44100.0);
    plugin->OnReset();
  }
  std::vector<double> Render(int frames = 512) {
    const std::vector<std::vector<double>> in(2, std::vector<double>(static_cast<size_t>(frames), 1.0));
    return Process(*plugin, in)[0];
  }
};

inline int Gray(const IColor& c) { return (c.R + c.G + c.B) / 3; }

}  // namespace ondulis
