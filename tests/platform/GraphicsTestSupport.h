// Shared pieces of the graphics tests: an editor delegate that records what
// the framework tells it, controls that record their hooks or draw a given
// function, and pixel helpers that read the rendered image as a person
// would look at it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "igraphics/IControls.h"
#include "igraphics/IGraphics.h"
#include "iplug/IGEditorDelegate.h"
#include "iplug/IPlugParameter.h"
#include "iplug/RunLoop.h"

namespace gfxtest {

using namespace iplug;
using namespace iplug::igraphics;

inline constexpr int kWidth = 650;
inline constexpr int kHeight = 450;

enum EParam { kGain = 0, kToggle, kNumParams };

// Records every hook it is given, as "Down 10,20 L" etc.
class RecordingControl : public IControl {
 public:
  static inline int sLive = 0;

  RecordingControl(const IRECT& r, std::vector<std::string>* log, std::string name, int paramIdx = kNoParameter)
      : IControl(r, paramIdx), mLog(log), mName(std::move(name)) {
    ++sLive;
  }
  ~RecordingControl() override {
    --sLive;
    if (mLog) mLog->push_back(mName + " deleted");
  }

  void Draw(IGraphics& g) override {
    ++mDraws;
    if (mFill.A > 0) g.FillRect(mFill, mRECT);
  }
  void OnMouseDown(float x, float y, const IMouseMod& m) override { Log("Down", x, y, &m); }
  void OnMouseUp(float x, float y, const IMouseMod& m) override { Log("Up", x, y, &m); }
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& m) override {
    Log("Drag", x, y, &m, " d" + Num(dX) + "," + Num(dY));
  }
  void OnMouseDoubleClick(float x, float y, const IMouseMod& m) override { Log("Double", x, y, &m); }
  void OnMouseWheel(float x, float y, const IMouseMod& m, float d) override { Log("Wheel", x, y, &m, " " + Num(d)); }
  void OnMouseOver(float x, float y, const IMouseMod&) override {
    Log("Over", x, y, nullptr, GetMouseIsOver() ? " flag" : " noflag");
  }
  void OnMouseOut() override { mLog->push_back(mName + " Out" + (GetMouseIsOver() ? " flag" : " noflag")); }
  void OnResize() override {
    mLog->push_back(mName + " Resize " + Num(mRECT.mL) + "," + Num(mRECT.mT) + " target " + Num(mTargetRECT.mL) +
                    (GetMouseIsOver() ? " flag" : " noflag"));
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override {
    mLog->push_back(mName + " Menu " + (menu ? std::to_string(menu->GetChosenItemIdx()) + " " +
                                                  menu->GetItemText(menu->GetChosenItemIdx())
                                            : std::string("none")) +
                    " v" + std::to_string(valIdx));
    mLastMenu = menu;
  }

  static std::string Num(float v) {
    if (v == std::floor(v)) return std::to_string(static_cast<int>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
  }

  IColor mFill = COLOR_TRANSPARENT;
  int mDraws = 0;
  IPopupMenu* mLastMenu = nullptr;

 private:
  void Log(const char* what, float x, float y, const IMouseMod* m, const std::string& extra = "") {
    std::string mods;
    if (m) {
      if (m->L) mods += 'L';
      if (m->R) mods += 'R';
      if (m->S) mods += 'S';
    }
    mLog->push_back(mName + " " + what + " " + Num(x) + "," + Num(y) + (mods.empty() ? "" : " " + mods) + extra);
  }
  std::vector<std::string>* mLog;
  std::string mName;
};

// Draws whatever function it is given.
class DrawControl : public IControl {
 public:
  DrawControl(const IRECT& r, std::function<void(IGraphics&)> draw) : IControl(r), mDraw(std::move(draw)) {
    SetIgnoreMouse(true);
  }
  void Draw(IGraphics& g) override { mDraw(g); }

 private:
  std::function<void(IGraphics&)> mDraw;
};

// An editor delegate with two parameters that records the framework's calls
// to it. The test sets the layout; the context is 650 x 450.
class SceneDelegate : public IGEditorDelegate {
 public:
  SceneDelegate() : IGEditorDelegate(kNumParams) {
    GetParam(kGain)->InitInt("Gain", 100, 0, 100, "%");
    GetParam(kToggle)->InitBool("Toggle", false, "", 0, "", "off", "on");
    mMakeGraphicsFunc = [this] { return MakeGraphics(*this, kWidth, kHeight, 60, 1.f); };
    mLayoutFunc = [this](IGraphics* g) {
      mLayoutSizes.push_back({g->Width(), g->Height()});
      if (mLayout) mLayout(g);
    };
  }

  void OnParamChange(int idx, EParamSource source, int) override {
    mLog.push_back("ParamChange " + std::to_string(idx) + (source == kUI ? " ui" : " other"));
  }
  void OnUIClose() override {
    mLog.push_back("UIClose controls " + std::to_string(GetUI() ? GetUI()->NControls() : -1));
  }

  std::function<void(IGraphics*)> mLayout;
  std::vector<std::pair<int, int>> mLayoutSizes;
  std::vector<std::string> mLog;

 protected:
  void InformHostOfParamChange(int idx, double normalized) override {
    mLog.push_back("Host value " + std::to_string(idx) + " " + RecordingControl::Num(static_cast<float>(normalized)));
  }
  void BeginInformHostOfParamChange(int idx) override { mLog.push_back("Host begin " + std::to_string(idx)); }
  void EndInformHostOfParamChange(int idx) override { mLog.push_back("Host end " + std::to_string(idx)); }
};

// The bounding box of the pixels in `area` that differ from `background`
// by more than `threshold` in any channel; empty when none do.
inline IRECT InkBox(const IGraphics& g, const IRECT& area, const IColor& background, int threshold = 24) {
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (int y = static_cast<int>(area.mT); y < static_cast<int>(area.mB); ++y)
    for (int x = static_cast<int>(area.mL); x < static_cast<int>(area.mR); ++x) {
      const IColor c = g.GetPixel(x, y);
      const int d = std::max({std::abs(c.R - background.R), std::abs(c.G - background.G), std::abs(c.B - background.B),
                              std::abs(c.A - background.A)});
      if (d > threshold) {
        l = std::min(l, static_cast<float>(x));
        t = std::min(t, static_cast<float>(y));
        r = std::max(r, static_cast<float>(x + 1));
        b = std::max(b, static_cast<float>(y + 1));
      }
    }
  return r < l ? IRECT() : IRECT(l, t, r, b);
}

inline void PrintTo(const IColor& c, std::ostream* os) {
  *os << "(" << c.A << ", " << c.R << ", " << c.G << ", " << c.B << ")";
}

// Channels within `tolerance` of each other.
inline ::testing::AssertionResult ColorNear(const IColor& actual, const IColor& expected, int tolerance = 1) {
  if (std::abs(actual.A - expected.A) <= tolerance && std::abs(actual.R - expected.R) <= tolerance &&
      std::abs(actual.G - expected.G) <= tolerance && std::abs(actual.B - expected.B) <= tolerance)
    return ::testing::AssertionSuccess();
  std::ostringstream os;
  os << "got (" << actual.A << ", " << actual.R << ", " << actual.G << ", " << actual.B << "), expected ("
     << expected.A << ", " << expected.R << ", " << expected.G << ", " << expected.B << ") within " << tolerance;
  return ::testing::AssertionFailure() << os.str();
}

// The fonts the build puts in Resources/ beside the test binary, where the
// layer finds them from its own module's path.
inline std::string FontDir() { return GFX_FONT_DIR; }

}  // namespace gfxtest
