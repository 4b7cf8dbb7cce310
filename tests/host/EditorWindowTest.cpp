// The editor in a real window: an X server of the test's own (Xvfb), the
// host with --edit on it, the real X pointer driven with xdotool, the screen
// read back with ImageMagick's import. Where to point is asked of the editor
// itself, opened in this process at the same size: the graph's area, the Mix
// knob, and the popup menu laid out by the same panel code the window runs.
// The program exits 77 (skipped) with a message where Xvfb cannot start.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"
#include "PluginFixture.h"
#include "curve/GraphState.h"
#include "curve/GraphStateBlock.h"
#include "editor/BezierGraphControl.h"
#include "editor/CustomIVKnobControl.h"
#include "editor/EditorConstants.h"
#include "host/PopupMenuPanel.h"
#include "host/StateFile.h"
#include "host/Wav.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

// Last: their macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace ondulis::host::test {
namespace {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using namespace std::chrono_literals;

const std::string kHostPath = ONDULIS_HOST_PATH;
constexpr int kSkip = 77;
constexpr auto kStepTimeout = 10s;

// ---- processes ------------------------------------------------------------------

std::vector<std::string> EnvironmentWith(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0)
      continue;
    env.push_back(v);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

// Starts argv with the environment; stdout into outFd when >= 0, stderr
// kept. The child dies with this process, so that a test killed by its
// timeout leaves no X server or host behind. -1 when it cannot start; a
// program that is not there exits 127.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent went before the line above
  if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
  execvpe(a[0], a.data(), e.data());
  _exit(127);
}

// The exit status, or nullopt when the process is still running after the
// timeout (it is killed then) or died of a signal.
std::optional<int> Wait(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

struct Result {
  std::optional<int> mStatus;
  std::string mOut;
};

// Runs to the end (bounded), with stdout captured.
Result RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           std::chrono::milliseconds timeout = kStepTimeout) {
  Result r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  const pid_t pid = Spawn(argv, env, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return r;
  }
  const auto until = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;
    r.mOut.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  r.mStatus = Wait(pid, 2s);
  return r;
}

// ---- the X server -------------------------------------------------------------------

class XServer {
 public:
  // Starts Xvfb on a display number it picks itself; false with the reason.
  bool Start(std::string& why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      why = "no pipe for Xvfb";
      return false;
    }
    fcntl(fds[1], F_SETFD, 0);  // Xvfb writes its display number here
    mPid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  "-noreset"},
                 EnvironmentWith(""));
    close(fds[1]);
    if (mPid < 0) {
      close(fds[0]);
      why = "no process for Xvfb";
      return false;
    }
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      const std::optional<int> status = Wait(mPid, 2s);
      mPid = -1;
      why = status == std::optional<int>(127) ? "Xvfb is not installed (scripts/setup.sh installs it)"
                                              : "Xvfb did not start";
      return false;
    }
    mDisplay = ":" + number;
    return true;
  }
  void Stop() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      if (!Wait(mPid, 5s)) kill(mPid, SIGKILL);
    }
    mPid = -1;
  }
  const std::string& Display() const { return mDisplay; }

 private:
  pid_t mPid = -1;
  std::string mDisplay;
};

XServer gServer;

// ---- the screen ------------------------------------------------------------------------

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class Screenshot {
 public:
  explicit Screenshot(const std::string& path) : mSurface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Screenshot() { cairo_surface_destroy(mSurface); }
  bool Ok() const { return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS; }
  Rgb At(int x, int y) const {
    if (!Ok() || x < 0 || y < 0 || x >= cairo_image_surface_get_width(mSurface) ||
        y >= cairo_image_surface_get_height(mSurface))
      return {};
    const unsigned char* row =
        cairo_image_surface_get_data(mSurface) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(mSurface);
    uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    return {static_cast<int>((px >> 16) & 255), static_cast<int>((px >> 8) & 255), static_cast<int>(px & 255)};
  }

 private:
  cairo_surface_t* mSurface;
};

bool Orange(const Rgb& c) { return c.r > 150 && c.r > c.g + 20 && c.r > c.b + 50; }
bool MenuBackground(const Rgb& c) { return c.r > 235 && c.g > 235 && c.b > 235; }
bool Highlight(const Rgb& c) { return c.b > 180 && c.b > c.r + 100; }
bool Ink(const Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; }

// ---- what the editor looks like at its size, asked of the editor itself -------------------

struct Point {
  int x = 0, y = 0;
};

struct Layout {
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;  // the editor's limits
  IRECT area;  // the graph area, whole pixels wide and high
  Point mix;   // the Mix knob's centre
  double mixAfterDrag = 0.0;  // Mix after a drag of kKnobDrag pixels up from 50
  // The popup menu opened at menuAnchor.
  Point menuAnchor;
  Point graphColorItem, orangeItem;  // where to point at them
  Point menuBlank, orangeBlank;      // plain background of the root panel, of the Orange row
  Point checkedColorMark;  // inside the check mark of the colour the state holds
  Point outside;           // off both panels, on the graph

  Point ToPixels(double gx, double gy) const {
    return {static_cast<int>(std::lround(area.mL + std::floor(area.W()) * gx / 100.0)),
            static_cast<int>(std::lround(area.mT + std::floor(area.H()) * (100.0 - gy) / 100.0))};
  }
};

constexpr int kKnobDrag = 40;
constexpr int kKnobSteps = 4;

Point Centre(const PopupMenuPanel::Panel& panel, const char* text) {
  for (const PopupMenuPanel::Row& row : panel.rows)
    if (std::strcmp(row.item->GetText(), text) == 0)
      return {panel.rect.x + panel.rect.w / 2, panel.rect.y + row.top + row.height / 2};
  ADD_FAILURE() << "no menu item " << text;
  return {};
}

Layout AskTheEditor() {
  Layout l;
  auto plugin = MakeOndulis();
  SetParam(*plugin, EParam::Mix, 50.0);  // as in the state the window opens on
  IGraphics* g = plugin->OpenWindow();
  EXPECT_NE(g, nullptr);
  if (!g) return l;
  l.width = g->Width();
  l.height = g->Height();
  l.minWidth = g->GetMinWidth();
  l.minHeight = g->GetMinHeight();

  editor::BezierGraphControl* graph = nullptr;
  for (int i = 0; i < g->NControls() && !graph; ++i)
    graph = dynamic_cast<editor::BezierGraphControl*>(g->GetControl(i));
  EXPECT_NE(graph, nullptr);
  if (!graph) return l;
  const auto margin = static_cast<float>(editor::EditorGraphStyle.mMargin);
  const IRECT r = graph->GetRECT();
  l.area = IRECT(r.mL + margin, r.mT + margin, r.mR - margin, r.mB - margin);

  // The knob, and what the same drag does to it through the event path.
  const IRECT k = plugin->GetKnobForParam(EParam::Mix)->GetRECT();
  l.mix = {static_cast<int>(std::lround(k.MW())), static_cast<int>(std::lround(k.MH()))};
  const auto mx = static_cast<float>(l.mix.x), my = static_cast<float>(l.mix.y);
  g->DrawFrame();
  g->OnMouseOver(mx, my, IMouseMod());
  g->OnMouseDown(mx, my, IMouseMod(true));
  for (int i = 0; i < kKnobSteps; ++i)
    g->OnMouseDrag(mx, my, 0.0f, -static_cast<float>(kKnobDrag) / kKnobSteps, IMouseMod(true));
  g->OnMouseUp(mx, my, IMouseMod(true));
  l.mixAfterDrag = plugin->GetParam(EParam::Mix)->Value();

  // The menu, opened on an empty part of the graph, as the window lays it out.
  l.menuAnchor = l.ToPixels(70.0, 95.0);
  const auto ax = static_cast<float>(l.menuAnchor.x), ay = static_cast<float>(l.menuAnchor.y);
  g->OnMouseDown(ax, ay, IMouseMod(false, true));
  g->OnMouseUp(ax, ay, IMouseMod(false, true));
  const iplug::igraphics::IPopupMenu* menu = g->GetPendingPopupMenu();
  EXPECT_NE(menu, nullptr);
  if (!menu) return l;
  const auto font = iplug::igraphics::TrueTypeFont::Load(PopupMenuPanel::FontPath(ONDULIS_MODULE_PATH));
  EXPECT_NE(font, nullptr);
  PopupMenuPanel panel(*menu, font.get(), l.menuAnchor.x, l.menuAnchor.y, l.width, l.height);
  l.graphColorItem = Centre(panel.Panels()[0], "Graph Color");
  l.menuBlank = {panel.Panels()[0].rect.x + 4, l.graphColorItem.y};
  panel.PointerMoved(l.graphColorItem.x, l.graphColorItem.y);
  EXPECT_EQ(panel.Panels().size(), 2u);
  if (panel.Panels().size() != 2) return l;
  const PopupMenuPanel::Panel& colors = panel.Panels()[1];
  l.orangeItem = Centre(colors, "Orange");
  l.orangeBlank = {colors.rect.x + 4, l.orangeItem.y};
  const Point blue = Centre(colors, "Blue");  // the colour of the state the test loads
  l.checkedColorMark = {colors.rect.x + 11, blue.y + 3};
  l.outside = {panel.Panels()[0].rect.x - 30, l.menuAnchor.y};
  g->DismissPopupMenu();
  plugin->CloseWindow();
  return l;
}

// ---- the session -----------------------------------------------------------------------

class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { mEnv = EnvironmentWith(gServer.Display()); }
  void TearDown() override {
    if (mHost > 0) {
      kill(mHost, SIGKILL);
      Wait(mHost, 5s);
    }
  }

  // xdotool, bounded; fails the test when it does not succeed.
  std::string X(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const Result r = RunProcess(args, mEnv);
    EXPECT_EQ(r.mStatus, std::optional<int>(0)) << "xdotool " << args[1] << " failed";
    return r.mOut;
  }
  void Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }
  void MoveTo(Point p) { X({"mousemove", "--window", mWindow, std::to_string(p.x), std::to_string(p.y)}); }

  std::string Shoot() {
    const std::string path = mDir.Path("screen-" + std::to_string(mShots++) + ".png");
    const Result r = RunProcess({"import", "-window", "root", path}, mEnv);
    EXPECT_EQ(r.mStatus, std::optional<int>(0)) << "import failed";
    return path;
  }
  // Takes screenshots until the pixel at p (window pixels) passes, for at
  // most a few seconds; the last one's path in `shot`.
  bool WaitForPixel(Point p, const std::function<bool(const Rgb&)>& test, std::string& shot) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
      shot = Shoot();
      if (test(Screenshot(shot).At(mOrigin.x + p.x, mOrigin.y + p.y))) return true;
      Sleep(50ms);
    } while (std::chrono::steady_clock::now() < until);
    std::filesystem::copy_file(shot, "editor-window-failed.png", std::filesystem::copy_options::overwrite_existing);
    return false;
  }

  // The pointer's picture as the X server shows it: a fingerprint of its
  // pixels, and whether it shows anything at all.
  struct Cursor {
    uint64_t mPicture = 0;
    bool mVisible = false;
    bool operator==(const Cursor&) const = default;
  };
  Cursor CurrentCursor() {
    Cursor c;
    Display* d = XOpenDisplay(gServer.Display().c_str());
    if (!d) return c;
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
      c.mPicture = 1469598103934665603ull;
      for (size_t i = 0; i < size_t{image->width} * image->height; ++i) {
        const auto px = static_cast<uint32_t>(image->pixels[i]);
        c.mVisible = c.mVisible || (px >> 24) != 0;
        c.mPicture = (c.mPicture ^ px) * 1099511628211ull;
      }
      XFree(image);
    }
    XCloseDisplay(d);
    return c;
  }
  // Polls the pointer's picture until it passes, for at most a few seconds.
  bool WaitForCursor(const std::function<bool(const Cursor&)>& test) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
      if (test(CurrentCursor())) return true;
      Sleep(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  // What a window manager's close button sends.
  void CloseWindow() {
    Display* d = XOpenDisplay(gServer.Display().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = static_cast<Window>(std::stoul(mWindow));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
  }

  void StartHost(const std::vector<std::string>& options) {
    std::vector<std::string> argv{kHostPath, "--edit", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    mHost = Spawn(argv, mEnv);
    ASSERT_GT(mHost, 0);
    const Result found = RunProcess({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ondulis$"}, mEnv, 20s);
    ASSERT_EQ(found.mStatus, std::optional<int>(0)) << "the editor's window did not appear";
    mWindow = found.mOut.substr(0, found.mOut.find('\n'));
    ReadGeometry();
  }
  void ReadGeometry() {
    const std::string geometry = X({"getwindowgeometry", "--shell", mWindow});
    auto field = [&](const char* key) {
      const size_t at = geometry.find(std::string(key) + "=");
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(key) + 1);
    };
    mOrigin = {field("X"), field("Y")};
    mSize = {field("WIDTH"), field("HEIGHT")};
  }
  // Reads the window's size until it is w x h, for at most a few seconds.
  bool WaitForSize(int w, int h) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
      ReadGeometry();
      if (mSize.x == w && mSize.y == h) return true;
      Sleep(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  std::optional<int> WaitForHost() {
    const std::optional<int> status = Wait(mHost, 30s);
    mHost = -1;
    return status;
  }

  ScratchDir mDir;
  std::vector<std::string> mEnv;
  pid_t mHost = -1;
  std::string mWindow;
  Point mOrigin, mSize;
  int mShots = 0;
};

std::vector<float> ReadChannel(const std::string& path) {
  std::string error;
  auto reader = WavReader::Open(path, error);
  EXPECT_NE(reader, nullptr) << error;
  std::vector<float> all;
  if (!reader) return all;
  std::vector<float> l(4096), r(4096);
  int got = 0;
  while (reader->Read(l.data(), r.data(), 4096, got, error) && got > 0) {
    all.insert(all.end(), l.begin(), l.begin() + got);
    all.insert(all.end(), r.begin(), r.begin() + got);
  }
  return all;
}

// A user opens a saved state, drags the peak, tries the menu (Escape and a
// click outside leave it), chooses an orange fill, turns Mix up and closes
// the window: the saved state and the rendered audio hold all of it.
TEST_F(EditorWindowTest, PointMenuAndKnobEditsReachTheStateAndTheRender) {
  const Layout layout = AskTheEditor();
  ASSERT_GT(layout.width, 0);

  StateParams params;
  params.mMix = 50.0;
  std::string error;
  const std::string in = mDir.Path("in.state"), saved = mDir.Path("saved.state");
  ASSERT_TRUE(WriteStateFile(in, MakeStateFile(MakeStateChunk(*RampCurveSet(), params)), error)) << error;
  const std::string edited = mDir.Path("edited.wav"), reference = mDir.Path("reference.wav");
  ASSERT_NO_FATAL_FAILURE(
      StartHost({"--load-state", in, "--save-state", saved, "--out", edited, "--seconds", "1", "--transport", "running"}));
  EXPECT_EQ(mSize.x, layout.width);
  EXPECT_EQ(mSize.y, layout.height);
  std::string shot;

  // The loaded state's fill is not orange.
  const Point fill = layout.ToPixels(75.0, 10.0);
  ASSERT_TRUE(WaitForPixel(fill, [](const Rgb& c) { return c.r + c.g + c.b > 150 && !Orange(c); }, shot))
      << "the editor did not draw the loaded state (" << shot << ")";

  // Over an empty part of the graph the pointer is the arrow; a press on a
  // point makes it the crosshair, and the window shows the kind.
  MoveTo(layout.menuAnchor);
  ASSERT_TRUE(WaitForCursor([](const Cursor& c) { return c.mVisible; }));
  Sleep(100ms);
  const Cursor arrow = CurrentCursor();
  const Point peak = layout.ToPixels(50.0, 100.0), target = layout.ToPixels(30.0, 70.0);
  MoveTo(peak);
  X({"mousedown", "1"});
  EXPECT_TRUE(WaitForCursor([&](const Cursor& c) { return c.mVisible && !(c == arrow); }))
      << "the pointer's kind did not change on a point";

  // Drag the peak of the ramp from (50, 100) to (30, 70).
  for (int i = 1; i <= 8; ++i)
    MoveTo({peak.x + (target.x - peak.x) * i / 8, peak.y + (target.y - peak.y) * i / 8});
  X({"mouseup", "1"});

  // The menu opens where the right button went down; Escape dismisses it.
  MoveTo(layout.menuAnchor);
  X({"click", "3"});
  ASSERT_TRUE(WaitForPixel(layout.menuBlank, MenuBackground, shot)) << "no menu (" << shot << ")";
  X({"key", "Escape"});
  ASSERT_TRUE(WaitForPixel(layout.menuBlank, [](const Rgb& c) { return !MenuBackground(c); }, shot))
      << "Escape left the menu open (" << shot << ")";

  // A click outside dismisses it too, and goes nowhere else.
  X({"click", "3"});
  ASSERT_TRUE(WaitForPixel(layout.menuBlank, MenuBackground, shot)) << "no menu (" << shot << ")";
  MoveTo(layout.outside);
  X({"click", "1"});
  ASSERT_TRUE(WaitForPixel(layout.menuBlank, [](const Rgb& c) { return !MenuBackground(c); }, shot))
      << "a click outside left the menu open (" << shot << ")";

  // Graph Color opens its sub-menu, with a check mark at the state's colour;
  // the item under the pointer is highlighted.
  MoveTo(layout.menuAnchor);
  X({"click", "3"});
  ASSERT_TRUE(WaitForPixel(layout.menuBlank, MenuBackground, shot)) << "no menu (" << shot << ")";
  MoveTo(layout.graphColorItem);
  MoveTo({layout.orangeItem.x, layout.graphColorItem.y});
  MoveTo(layout.orangeItem);
  ASSERT_TRUE(WaitForPixel(layout.orangeBlank, Highlight, shot)) << "Orange is not highlighted (" << shot << ")";
  const std::string menuShot = shot;
  EXPECT_TRUE(Ink(Screenshot(shot).At(mOrigin.x + layout.checkedColorMark.x, mOrigin.y + layout.checkedColorMark.y)))
      << "no check mark at the state's colour (" << shot << ")";
  X({"click", "1"});
  ASSERT_TRUE(WaitForPixel(fill, Orange, shot)) << "the fill did not turn orange (" << shot << ")";

  // Mix up by a drag on its knob; the pointer is locked, so the moves are relative.
  MoveTo(layout.mix);
  Sleep(100ms);
  X({"mousedown", "1"});
  // The knob hides the pointer and the window locks it (relative mode).
  ASSERT_TRUE(WaitForCursor([](const Cursor& c) { return !c.mVisible; })) << "the pointer stayed visible";
  Sleep(50ms);
  for (int i = 0; i < kKnobSteps; ++i) {
    X({"mousemove_relative", "--", "0", std::to_string(-kKnobDrag / kKnobSteps)});
    Sleep(30ms);
  }
  X({"mouseup", "1"});
  EXPECT_TRUE(WaitForCursor([](const Cursor& c) { return c.mVisible; })) << "the pointer stayed hidden";
  const std::string location = X({"getmouselocation", "--shell"});
  EXPECT_NE(location.find("X=" + std::to_string(mOrigin.x + layout.mix.x) + "\n"), std::string::npos)
      << "the pointer did not come back where the drag began: " << location;

  const std::string last = Shoot();

  // A size given to the window goes to the editor, which holds it within
  // its limits, and the window follows; so it does after a drag of the
  // editor's corner resizer.
  X({"windowsize", mWindow, "100", "100"});
  EXPECT_TRUE(WaitForSize(layout.minWidth, layout.minHeight))
      << "the window is " << mSize.x << " x " << mSize.y << ", not the editor's smallest size";
  MoveTo({layout.minWidth - 4, layout.minHeight - 4});
  Sleep(100ms);
  X({"mousedown", "1"});
  for (int i = 1; i <= 5; ++i) MoveTo({layout.minWidth - 4 + 20 * i, layout.minHeight - 4 + 10 * i});
  X({"mouseup", "1"});
  EXPECT_TRUE(WaitForSize(layout.minWidth + 100, layout.minHeight + 50))
      << "after the corner drag the window is " << mSize.x << " x " << mSize.y;

  CloseWindow();
  ASSERT_EQ(WaitForHost(), std::optional<int>(0)) << "the host did not end well after the window closed";
  // Kept beside the test for a person to look at.
  std::filesystem::copy_file(menuShot, "editor-window-menu.png", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(last, "editor-window-edited.png", std::filesystem::copy_options::overwrite_existing);

  // The saved state: the moved point, orange, Mix as the knob drag makes it.
  StateFile state;
  ASSERT_TRUE(ReadStateFile(saved, state, error)) << error;
  ASSERT_TRUE(state.mData.has_value());
  const std::vector<uint8_t>& chunk = *state.mData;
  ASSERT_GE(chunk.size(), 4u);
  int32_t n = 0;
  std::memcpy(&n, chunk.data(), 4);
  ASSERT_EQ(chunk.size(), 4u + static_cast<size_t>(n) + kNumParams * sizeof(double));
  auto curves = curve::ReadSoundGraphState(chunk.data() + 4, n);
  ASSERT_NE(curves, nullptr);
  ASSERT_EQ(curves->mCurves.size(), 2u);
  const auto end = curves->mCurves[0]->GetEndPoint(), start = curves->mCurves[1]->GetStartPoint();
  const double px = 100.0 / std::floor(layout.area.W()), py = 100.0 / std::floor(layout.area.H());
  EXPECT_NEAR(end->mX, 30.0, 1.0 + px);
  EXPECT_NEAR(end->mY, 70.0, 1.0 + py);
  EXPECT_EQ(start->mX, end->mX);
  EXPECT_EQ(start->mY, end->mY);
  EXPECT_EQ(curves->mColorIndex, static_cast<int32_t>(curve::EGraphColor::Orange));
  double values[kNumParams];
  std::memcpy(values, chunk.data() + 4 + n, sizeof(values));
  EXPECT_GT(values[EParam::Mix], 50.0);
  EXPECT_NEAR(values[EParam::Mix], layout.mixAfterDrag, 0.5);
  const StateParams untouched;
  EXPECT_EQ(values[EParam::Smooth], untouched.mSmooth);
  EXPECT_EQ(values[EParam::Shift], untouched.mShift);

  // The render after the window went through the edited state from the
  // first frame: the same samples as a render of the saved state.
  const Result ref = RunProcess({kHostPath, "--quiet", "--load-state", saved, "--out", reference, "--seconds", "1",
                          "--transport", "running"},
                         EnvironmentWith(""), 30s);
  ASSERT_EQ(ref.mStatus, std::optional<int>(0));
  const std::vector<float> a = ReadChannel(edited), b = ReadChannel(reference);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the render after the window differs from a render of the saved state";
}

}  // namespace
}  // namespace ondulis::host::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!ondulis::host::test::gServer.Start(why)) {
    std::printf("SKIPPED: the editor-window test needs an X server of its own: %s\n", why.c_str());
    return ondulis::host::test::kSkip;
  }
  const int result = RUN_ALL_TESTS();
  ondulis::host::test::gServer.Stop();
  return result;
}
