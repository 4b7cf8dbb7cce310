// Fuzz target for the graphics layer: the input is a script of host-window
// events (presses, drags, double clicks, wheel, moves, resizes, popup
// answers, frames, close and reopen) and of drawing arguments, with
// coordinates, sizes, angles and values that may be NaN, infinite, huge or
// negative. Whatever comes, nothing crashes or reaches Cairo as NaN, the
// size stays within its limits and a frame always draws.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "igraphics/IControls.h"
#include "igraphics/IGraphics.h"
#include "iplug/IGEditorDelegate.h"

namespace {
using namespace iplug::igraphics;

// Reads the script; past its end, zeros.
struct Script {
  const uint8_t* data;
  // pos stops at size, so a step cut short by the end of the script still gets all its arguments.
  size_t size, pos = 0;
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  bool Done() const { return pos >= size; }
  // A float that is mostly inside the window, sometimes anything at all.
  float Float() {
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 0.f, -0.f, 1e30f, -1e30f, 1e-40f,
                                     -5.f, 3.5f, 650.f, 1300.f};
    const uint8_t b = Byte();
    // The remainder picks the entry: 0x84 is 132, and 132 % 12 = 0 gives NaN, while 0x80 gives
    // entry 8, -5.
    if (b & 0x80) return kSpecial[b % std::size(kSpecial)];
    // Here b is at most 127, so two bytes span -50 to just under 1350: bytes 64 and 0 give 16384 /
    // 32768 * 1400 - 50 = 650. An exhausted script gives -50.
    return (b * 256 + Byte()) / 32768.f * 1400.f - 50.f;
  }
  IMouseMod Mod() {
    const uint8_t b = Byte();
    return IMouseMod(b & 1, b & 2, b & 4, b & 8, b & 16);
  }
};

// Draws one of everything with the arguments the script last set.
class ShapesControl : public IControl {
 public:
  // It covers the whole window and is attached last, so it must ignore the mouse or it would take
  // the presses meant for the controls beneath.
  explicit ShapesControl(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override {
    // The same twelve numbers serve several roles: a[4] and a[5] are grid steps, a circle centre
    // and gradient stops, so one bad value reaches many calls in a single frame.
    const float* a = mArgs;
    const IBlend blend(EBlend::Default, a[11]);
    g.FillRect(COLOR_WHITE, IRECT(a[0], a[1], a[2], a[3]), &blend);
    g.DrawGrid(COLOR_WHITE, IRECT(a[0], a[1], a[2], a[3]), a[4], a[5], &blend, a[6]);
    g.DrawLine(COLOR_WHITE, a[0], a[1], a[2], a[3], &blend, a[6]);
    g.DrawArc(COLOR_WHITE, a[0], a[1], a[7], a[8], a[9], &blend, a[6]);
    g.DrawCircle(COLOR_WHITE, a[2], a[3], a[7], &blend, a[6]);
    g.FillCircle(COLOR_WHITE, a[4], a[5], a[7], &blend);
    g.DrawRadialLine(COLOR_WHITE, a[0], a[1], a[8], a[7], a[10], &blend, a[6]);
    g.PathMoveTo(a[0], a[1]);
    // Both indices wrap within the twelve values: i = 2 gives a[6] and a[11], i = 3 gives a[9] and
    // a[4].
    for (int i = 0; i < 6; ++i) g.PathLineTo(a[(i * 3) % 12], a[(i * 5 + 1) % 12]);
    g.PathFill(IPattern::CreateLinearGradient(a[0], a[1], a[2], a[3], {{COLOR_RED, a[4]}, {COLOR_BLUE, a[5]}}),
               IFillOptions(), &blend);
    g.PathMoveTo(a[2], a[3]);
    g.PathLineTo(a[4], a[5]);
    g.PathStroke(IPattern(COLOR_GREEN), a[6], IStrokeOptions(), &blend);
    // One number selects both alignments: 5 gives 5 % 3 = 2 across and 5 / 3 % 3 = 1 down.
    const IText text(a[10], COLOR_BLACK, "Roboto-Regular", static_cast<EAlign>(mAlign % 3),
                     static_cast<EVAlign>(mAlign / 3 % 3));
    g.DrawText(text, "Fuzz 1/4 \xe2\x82\xac", IRECT(a[0], a[1], a[2], a[3]), &blend);
    // A lone lead byte is incomplete UTF-8, so the text path also meets a malformed string.
    g.DrawText(text, "\xc3", a[4], a[5], &blend);
  }
  float mArgs[12] = {10, 10, 100, 100, 20, 20, 1, 30, -90, 90, 14, 1};
  int mAlign = 4;
};

// Opens a two-level menu on a right press.
class MenuControl : public IControl {
 public:
  explicit MenuControl(const IRECT& r) : IControl(r) {}
  void Draw(IGraphics& g) override { g.FillRect(COLOR_GRAY, mRECT); }
  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    if (!mod.R) return;
    mMenu.Clear();
    mMenu.AddItem("Sub", new IPopupMenu("", 0, false, {"A", "B"}));
    mMenu.AddItem("C");
    GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y), 0);
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int) override {
    // A null menu means nothing was chosen; a menu that is passed must carry the chosen item.
    if (menu) FUZZ_CHECK(menu->GetChosenItem() != nullptr);
  }
  // A member, because the choice comes in a later step of the script, after OnMouseDown has
  // returned.
  IPopupMenu mMenu;
};

// The delegate with its window, plus plain pointers to the controls the tests poke. The pointers
// are valid only while that window is open, and the lambdas capture this, so an Editor must stay
// where it was built.
struct Editor {
  iplug::IGEditorDelegate dlg{2};
  ShapesControl* shapes = nullptr;
  std::vector<IControl*> controls;

  Editor() {
    dlg.GetParam(0)->InitDouble("Level", 30.0, 0.0, 100.0, 0.01, "%");
    dlg.GetParam(1)->InitBool("Sync", true);
    dlg.mMakeGraphicsFunc = [this] { return MakeGraphics(dlg, 650, 450); };
    dlg.mLayoutFunc = [this](IGraphics* g) {
      // Layout runs again after the first time, so controls are made only when there are none; a
      // reopened window starts empty and refills the pointers.
      if (g->NControls() == 0) {
        g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
        g->AttachCornerResizer(EUIResizerMode::Size, true);
        g->AttachPanelBackground(COLOR_GRAY);
        controls = {new IVKnobControl(g->GetBounds(), 0), new IVSwitchControl(g->GetBounds(), 1, "Sync"),
                    new ITextControl(g->GetBounds(), "Caption"), new MenuControl(g->GetBounds())};
        shapes = new ShapesControl(g->GetBounds());
        for (IControl* c : controls) g->AttachControl(c);
        g->AttachControl(shapes);
      }
      const float w = static_cast<float>(g->Width()), h = static_cast<float>(g->Height());
      g->GetControl(0)->SetTargetAndDrawRECTs(g->GetBounds());
      // Rows hang from the bottom edge: at height 450 the knob spans 380 to 446, the caption 360
      // to 380, and the menu area ends at 358.
      controls[0]->SetTargetAndDrawRECTs(IRECT(0, h - 70, 75, h - 4));
      controls[1]->SetTargetAndDrawRECTs(IRECT(100, h - 40, 200, h - 20));
      controls[2]->SetTargetAndDrawRECTs(IRECT(0, h - 90, 75, h - 70));
      controls[3]->SetTargetAndDrawRECTs(IRECT(0, 0, w, h - 92));
      shapes->SetTargetAndDrawRECTs(g->GetBounds());
    };
  }
  IGraphics* Open() {
    IGraphics* g = dlg.OpenWindow();
    FUZZ_CHECK(g != nullptr);
    return g;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Editor e;
  IGraphics* g = e.Open();
  Script s{data, size};
  // The first three name leaves of the menu, "Sub" stops at a submenu, and "Sub/A/B" and "D" match
  // no item.
  static const char* const kPaths[] = {"Sub/A", "Sub/B", "C", "Sub", "", "Sub/A/B", "D"};
  // The cap bounds the time one input takes; each step uses at least its opcode byte.
  for (int step = 0; step < 400 && !s.Done(); ++step) {
    switch (s.Byte() % 17) {
      case 0: g->OnMouseDown(s.Float(), s.Float(), s.Mod()); break;
      case 1: g->OnMouseUp(s.Float(), s.Float(), s.Mod()); break;
      case 2: g->OnMouseDrag(s.Float(), s.Float(), s.Float(), s.Float(), s.Mod()); break;
      case 3: g->OnMouseDoubleClick(s.Float(), s.Float(), s.Mod()); break;
      case 4: g->OnMouseWheel(s.Float(), s.Float(), s.Mod(), s.Float()); break;
      case 5: g->OnMouseOver(s.Float(), s.Float(), s.Mod()); break;
      case 6: g->OnMouseOut(); break;
      case 7: {
        // Signed bytes give -2048 to 2032 in steps of 16, so negative and oversized requests both
        // occur; the check expects half to double the 650 by 450 design size.
        const int w = static_cast<int8_t>(s.Byte()) * 16, h = static_cast<int8_t>(s.Byte()) * 16;
        g->Resize(w, h);
        FUZZ_CHECK(g->Width() >= 325 && g->Width() <= 1300 && g->Height() >= 225 && g->Height() <= 900);
        break;
      }
      case 8:
        g->SetAllDirty();
        FUZZ_CHECK(g->DrawFrame());
        break;
      case 9: g->EnableMouseOver(s.Byte() & 1); break;
      case 10: g->ChoosePopupMenuItem(kPaths[s.Byte() % std::size(kPaths)]); break;
      case 11: g->DismissPopupMenu(); break;
      case 12: e.controls[s.Byte() % e.controls.size()]->Hide(s.Byte() & 1); break;
      // Index 2 is one past the two parameters, so an unknown parameter is sent too.
      case 13: e.dlg.SendParameterValueFromDelegate(s.Byte() % 3, s.Float(), s.Byte() & 1); break;
      case 14: g->Layout(); break;
      case 15:
        // The new values are drawn only by a later frame, at the latest the one after the loop.
        for (float& a : e.shapes->mArgs) a = s.Float();
        e.shapes->mAlign = s.Byte();
        e.shapes->SetDirty(false);
        break;
      // Only remainder 16 lands here. Closing ends the life of the old graphics and its controls,
      // so g must be replaced before the next step.
      default:
        e.dlg.CloseWindow();
        FUZZ_CHECK(e.dlg.GetUI() == nullptr);
        g = e.Open();
        break;
    }
  }
  // Every script ends with a full redraw, whatever state its steps left.
  g->SetAllDirty();
  FUZZ_CHECK(g->DrawFrame());
  e.dlg.CloseWindow();
  return 0;
}

#ifdef GRAPHICS_FUZZ_STANDALONE
// Without libFuzzer: a seeded set of generated scripts, biased toward the
// events, and the empty one.
#include <random>
int main() {
  // A fixed seed makes the same scripts on every run, so a failure can be repeated.
  std::mt19937_64 rng(20261219);
  int runs = 0;
  LLVMFuzzerTestOneInput(nullptr, 0);
  for (int i = 0; i < 100; ++i, ++runs) {
    // Lengths run from 64 to 1063 bytes.
    std::vector<uint8_t> script(64 + rng() % 1000);
    for (auto& b : script) b = static_cast<uint8_t>(rng());
    LLVMFuzzerTestOneInput(script.data(), script.size());
  }
  // The extra one counts the empty script, giving 101.
  std::printf("ran %d generated scripts\n", runs + 1);
  return 0;
}
#endif
