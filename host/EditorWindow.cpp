#include "host/EditorWindow.h"

#include <SDL.h>
#include <cairo.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "au/AUCocoaView.h"
#include "host/PopupMenuPanel.h"
#include "igraphics/IGraphicsConstants.h"
#include "igraphics/IGraphicsStructs.h"

namespace ondulis::host {

using iplug::igraphics::ECursor;
using iplug::igraphics::EMouseButton;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::MakeMouseMod;

namespace {

constexpr uint32_t kFrameMs = 16;  // the window's loop runs at about 60 Hz

// Starts SDL's video once for the process, on a display: SDL would fall back
// to drivers that show nothing (offscreen, dummy), which count only when
// SDL_VIDEODRIVER names them. It stays up until the process ends: quitting it
// unloads the X libraries SDL opened, and the system libraries keep caches
// that only process exit should take.
bool StartVideo(std::string& error) {
  static bool started = false;
  if (started) return true;
  auto noDisplay = [&](const std::string& why) {
    error = "--edit opens a window, but there is no display to open it on (" + why +
            "); set DISPLAY, or run under xvfb-run";
    return false;
  };
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (set("DISPLAY")) drivers = "x11";
    if (set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) return noDisplay("DISPLAY is not set");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // An editor window has no reason to hold off the screen saver (which SDL
  // would ask of the session bus).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return noDisplay(SDL_GetError());
  started = true;
  return true;
}

SDL_SystemCursor SystemCursor(int kind) {
  switch (static_cast<ECursor>(kind)) {
    case ECursor::IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case ECursor::WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case ECursor::CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case ECursor::SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case ECursor::SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case ECursor::SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case ECursor::SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case ECursor::SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case ECursor::INO: return SDL_SYSTEM_CURSOR_NO;
    case ECursor::HAND: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;  // arrow, and the up arrow SDL lacks
  }
}

struct Keys {
  bool shift, control, option, command;
};
Keys HeldKeys() {
  const SDL_Keymod m = SDL_GetModState();
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

IMouseMod ButtonMod(EMouseButton button) {
  const Keys k = HeldKeys();
  return MakeMouseMod(button, k.shift, k.control, k.option, k.command);
}

EMouseButton FromSdl(uint8_t button) {
  if (button == SDL_BUTTON_LEFT) return EMouseButton::Left;
  if (button == SDL_BUTTON_RIGHT) return EMouseButton::Right;
  return EMouseButton::None;
}

class Window {
 public:
  Window(iplug::IAUCocoaView& view, const std::string& menuFontPath, const WindowTickFunc& tick)
      : mView(view), mTick(tick), mMenuFont(iplug::igraphics::TrueTypeFont::Load(menuFontPath)) {}
  ~Window() {
    if (mRelative) SDL_SetRelativeMouseMode(SDL_FALSE);
    for (SDL_Cursor* c : mCursors)
      if (c) SDL_FreeCursor(c);
    FreeFrame();
    if (mWindow) SDL_DestroyWindow(mWindow);
  }

  bool Open(const std::string& title, std::string& error) {
    // The picture goes to the window's own framebuffer: SDL would otherwise
    // put a GL renderer behind it and, for that, make the window again
    // under a new id. Shown once its surface stands, so the window that
    // appears is the one that stays.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    mWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mView.Width(),
                               mView.Height(), SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!mWindow || !SDL_GetWindowSurface(mWindow)) {
      error = std::string("cannot open the editor window: ") + SDL_GetError();
      return false;
    }
    if (!MakeFrame(error)) return false;
    Present();
    SDL_ShowWindow(mWindow);
    return true;
  }

  bool Run(std::string& error) {
    auto last = std::chrono::steady_clock::now();
    while (!mQuit && mView.IsOpen()) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(kFrameMs))) {
        Handle(e);
        while (!mQuit && SDL_PollEvent(&e)) Handle(e);
      }
      const auto now = std::chrono::steady_clock::now();
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      if (ms > 0) {
        last += std::chrono::milliseconds(ms);
        if (!mTick(static_cast<uint64_t>(ms), error)) return false;
      }
      if (!mView.IsOpen()) break;
      SyncMenu();
      if (!SyncSize(error)) return false;
      SyncCursor();
      Present();
    }
    return true;
  }

 private:
  // ---- events ---------------------------------------------------------------
  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: mQuit = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(mWindow)) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) mQuit = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
            (e.window.data1 != mView.Width() || e.window.data2 != mView.Height()))
          mView.Resize(e.window.data1, e.window.data2);  // held within the editor's limits
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && mPressed == EMouseButton::None && !mMenu) mView.MouseOut();
        break;
      case SDL_MOUSEMOTION: Motion(e.motion); break;
      case SDL_MOUSEBUTTONDOWN: Press(e.button); break;
      case SDL_MOUSEBUTTONUP: Release(e.button); break;
      case SDL_MOUSEWHEEL:
        if (!mMenu && e.wheel.preciseY != 0.0f) {
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          const Keys k = HeldKeys();
          mView.MouseWheel(static_cast<float>(x), static_cast<float>(y),
                           IMouseMod(false, false, k.shift, k.control, k.option),
                           e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY);
        }
        break;
      case SDL_KEYDOWN:
        if (mMenu) MenuKey(e.key.keysym.sym);
        break;
      default: break;
    }
    // A press may have hidden and locked the pointer: the next motion event
    // must already be relative.
    SyncCursor();
  }

  void Motion(const SDL_MouseMotionEvent& m) {
    if (mMenu) {
      mMenuPointerMoved = true;
      mMenu->PointerMoved(m.x, m.y);
      return;
    }
    const auto dX = static_cast<float>(m.xrel), dY = static_cast<float>(m.yrel);
    if (mPressed != EMouseButton::None) {
      // While locked the pointer stays where it was hidden; the deltas carry the drag.
      const float x = mRelative ? static_cast<float>(mLockX) : static_cast<float>(m.x);
      const float y = mRelative ? static_cast<float>(mLockY) : static_cast<float>(m.y);
      mView.MouseDrag(x, y, dX, dY, ButtonMod(mPressed));
    } else {
      const Keys k = HeldKeys();
      mView.MouseMove(static_cast<float>(m.x), static_cast<float>(m.y),
                      IMouseMod(false, false, k.shift, k.control, k.option));
    }
  }

  void Press(const SDL_MouseButtonEvent& b) {
    if (mMenu) {
      if (mMenu->PointerPressed(b.x, b.y) == PopupMenuPanel::Outcome::Dismissed) CloseMenu(false);
      return;  // a press that dismisses a menu goes nowhere else
    }
    const EMouseButton button = FromSdl(b.button);
    if (button == EMouseButton::None || mPressed != EMouseButton::None) return;
    mPressed = button;
    const auto x = static_cast<float>(b.x), y = static_cast<float>(b.y);
    if (b.clicks >= 2 && button == EMouseButton::Left)
      mView.MouseDoubleClick(x, y, ButtonMod(button));
    else
      mView.MouseDown(x, y, ButtonMod(button));
    mPressX = b.x;
    mPressY = b.y;
    SyncMenu();
  }

  void Release(const SDL_MouseButtonEvent& b) {
    const EMouseButton button = FromSdl(b.button);
    if (button != EMouseButton::None && button == mPressed) {
      mPressed = EMouseButton::None;
      const float x = mRelative ? static_cast<float>(mLockX) : static_cast<float>(b.x);
      const float y = mRelative ? static_cast<float>(mLockY) : static_cast<float>(b.y);
      mView.MouseUp(x, y, ButtonMod(button));
      SyncMenu();
      // The release of the press that opened the menu chooses nothing
      // unless the pointer went to an item first.
      if (mMenu && !mMenuPointerMoved) return;
    }
    if (mMenu && mMenu->PointerReleased(b.x, b.y) == PopupMenuPanel::Outcome::Chosen) CloseMenu(true);
  }

  void MenuKey(SDL_Keycode key) {
    using Key = PopupMenuPanel::Key;
    Key k;
    switch (key) {
      case SDLK_ESCAPE: k = Key::Escape; break;
      case SDLK_UP: k = Key::Up; break;
      case SDLK_DOWN: k = Key::Down; break;
      case SDLK_LEFT: k = Key::Left; break;
      case SDLK_RIGHT: k = Key::Right; break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_SPACE: k = Key::Enter; break;
      default: return;
    }
    const PopupMenuPanel::Outcome o = mMenu->KeyPressed(k);
    if (o != PopupMenuPanel::Outcome::None) CloseMenu(o == PopupMenuPanel::Outcome::Chosen);
  }

  // ---- the popup menu -----------------------------------------------------------
  // Opens a panel for a menu the editor has just made pending; drops the
  // panel of one the editor has answered or replaced itself.
  void SyncMenu() {
    const IPopupMenu* pending = mView.PendingPopupMenu();
    if (mMenu && pending != mMenuSource) mMenu.reset();
    if (pending && !mMenu) {
      int x = mPressX, y = mPressY;
      if (mPressed == EMouseButton::None) SDL_GetMouseState(&x, &y);
      mMenu = std::make_unique<PopupMenuPanel>(*pending, mMenuFont.get(), x, y, mView.Width(), mView.Height());
      mMenuSource = pending;
      mMenuPointerMoved = false;
    }
  }

  void CloseMenu(bool chosen) {
    const std::string path = chosen ? mMenu->ChosenPath() : std::string();
    mMenu.reset();
    mMenuSource = nullptr;
    // An item the editor does not take ends the menu as a dismissal would.
    if (!chosen || !mView.ChoosePopupMenuItem(path.c_str()))
      if (mView.PendingPopupMenu()) mView.DismissPopupMenu();
  }

  // ---- cursor and size -------------------------------------------------------------
  void SyncCursor() {
    const int kind = mView.CursorKind();
    if (kind != mCursorKind) {
      const SDL_SystemCursor id = SystemCursor(kind);
      if (!mCursors[id]) mCursors[id] = SDL_CreateSystemCursor(id);
      if (mCursors[id]) SDL_SetCursor(mCursors[id]);
      mCursorKind = kind;
    }
    // Where the driver has no relative mode the pointer is only hidden; the
    // drag deltas then come from its moves.
    const bool lock = mView.CursorHidden() && mView.CursorLocked() && !mNoRelativeMode;
    if (lock && !mRelative) {
      SDL_GetMouseState(&mLockX, &mLockY);
      mRelative = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
      mNoRelativeMode = !mRelative;
    } else if (!lock && mRelative) {
      SDL_SetRelativeMouseMode(SDL_FALSE);
      SDL_WarpMouseInWindow(mWindow, mLockX, mLockY);  // shown again where it was hidden
      mRelative = false;
    }
    SDL_ShowCursor(mView.CursorHidden() ? SDL_DISABLE : SDL_ENABLE);
  }

  bool SyncSize(std::string& error) {
    const int w = mView.Width(), h = mView.Height();
    if (w == mFrameW && h == mFrameH) return true;
    SDL_SetWindowSize(mWindow, w, h);
    if (mMenu) {  // a menu laid out for the old size closes
      mMenu.reset();
      mMenuSource = nullptr;
      mView.DismissPopupMenu();
    }
    FreeFrame();
    return MakeFrame(error);
  }

  // ---- the picture -------------------------------------------------------------------
  bool MakeFrame(std::string& error) {
    mFrameW = mView.Width();
    mFrameH = mView.Height();
    mRGBA.assign(static_cast<size_t>(mFrameW) * static_cast<size_t>(mFrameH) * 4, 0);
    mFrame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mFrameW, mFrameH);
    if (cairo_surface_status(mFrame) != CAIRO_STATUS_SUCCESS) {
      error = "cannot make the editor window's picture";
      return false;
    }
    return true;
  }

  void FreeFrame() {
    if (mFrame) cairo_surface_destroy(mFrame);
    mFrame = nullptr;
  }

  void Present() {
    if (mFrameW <= 0 || mFrameH <= 0) return;
    mView.CopyRGBA(mRGBA.data());
    // The view's straight-alpha RGBA as Cairo's premultiplied native words.
    cairo_surface_flush(mFrame);
    unsigned char* data = cairo_image_surface_get_data(mFrame);
    const int stride = cairo_image_surface_get_stride(mFrame);
    for (int y = 0; y < mFrameH; ++y) {
      const uint8_t* src = &mRGBA[static_cast<size_t>(y) * static_cast<size_t>(mFrameW) * 4];
      auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < mFrameW; ++x, src += 4) {
        const uint32_t a = src[3];
        const auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
        dst[x] = (a << 24) | (pm(src[0]) << 16) | (pm(src[1]) << 8) | pm(src[2]);
      }
    }
    cairo_surface_mark_dirty(mFrame);
    if (mMenu) {
      cairo_t* cr = cairo_create(mFrame);
      mMenu->Draw(cr);
      cairo_destroy(cr);
      cairo_surface_flush(mFrame);
    }
    SDL_Surface* target = SDL_GetWindowSurface(mWindow);
    if (!target) return;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(data, mFrameW, mFrameH, 32, stride,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (picture) {
      SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(picture, nullptr, target, nullptr);
      SDL_FreeSurface(picture);
      SDL_UpdateWindowSurface(mWindow);
    }
  }

  iplug::IAUCocoaView& mView;
  const WindowTickFunc& mTick;
  SDL_Window* mWindow = nullptr;
  bool mQuit = false;

  EMouseButton mPressed = EMouseButton::None;  // the button whose press the editor got
  int mPressX = 0, mPressY = 0;

  std::unique_ptr<iplug::igraphics::TrueTypeFont> mMenuFont;
  std::unique_ptr<PopupMenuPanel> mMenu;
  const IPopupMenu* mMenuSource = nullptr;
  bool mMenuPointerMoved = false;

  int mCursorKind = -1;
  std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> mCursors{};
  bool mRelative = false;
  bool mNoRelativeMode = false;
  int mLockX = 0, mLockY = 0;

  int mFrameW = 0, mFrameH = 0;
  std::vector<uint8_t> mRGBA;
  cairo_surface_t* mFrame = nullptr;
};

}  // namespace

bool DesktopAvailable(std::string& error) {
  return StartVideo(error);
}

bool RunEditorWindow(iplug::IAUCocoaView& view, const std::string& title, const std::string& menuFontPath,
                     const WindowTickFunc& tick, std::string& error) {
  if (!StartVideo(error)) return false;
  bool ok;
  {
    Window window(view, menuFontPath, tick);
    ok = window.Open(title, error) && window.Run(error);
  }
  return ok;
}

}  // namespace ondulis::host
