// The editor: opened through the Cocoa-view property and the view-factory
// class it names, as a host opens it (AudioUnitHost::OpenEditor). Opened and closed a hundred times
// while another thread renders; edited through mouse events while another
// thread renders; random edits through it before save, restore, save.
#include <atomic>
#include <thread>

#include "au/AUCocoaView.h"
#include "host/validator/Validator.h"

namespace ondulis::validator {
namespace {

// Two checks share one pattern: the main thread drives the editor while a BackgroundRender thread
// renders the same unit, and CheckBackground then stops that thread and puts its faults and counts
// into the report. CheckEditor runs both: the first opens, draws and closes a view in each cycle,
// the second keeps one view open, sends it gestures and compares saved states. The main thread
// waits on the block counter, so editing and rendering stay interleaved. Faults and counts are
// plain data, to be read only once the thread is joined.
constexpr UInt32 kMaxFrames = 512;

// Renders without a pause on its own thread and checks every block.
class BackgroundRender {
 public:
  // The thread starts here and keeps a reference to the unit, so the unit must outlive this
  // object.
  BackgroundRender(Unit& unit, double ceiling, uint64_t seed)
      : mThread([this, &unit, ceiling, seed] { Loop(unit, ceiling, seed); }) {}
  ~BackgroundRender() { Stop(); }
  // The first call joins; a later one, such as the destructor's after CheckBackground, finds
  // nothing joinable and returns.
  void Stop() {
    if (!mThread.joinable()) return;
    mStop.store(true, std::memory_order_release);
    mThread.join();
  }
  long Blocks() const { return mBlocks.load(std::memory_order_acquire); }
  // After Stop.
  const std::vector<std::string>& Faults() const { return mFaults; }
  const rt::Counts& Counts() const { return mCounts; }

 private:
  void Loop(Unit& unit, double ceiling, uint64_t seed) {
    std::mt19937_64 rng(seed);
    SignalMaker signal(seed);
    StereoBuffers io(kMaxFrames);
    mFaults.reserve(8);
    std::string why;
    while (!mStop.load(std::memory_order_acquire)) {
      const UInt32 n = 1 + static_cast<UInt32>(rng() % kMaxFrames);
      signal.Fill(io.mInL.data(), io.mInR.data(), n);
      Expectation e;
      e.mCeiling = ceiling;
      rt::Counts counts;
      const OSStatus st = unit.Render(io.In(), io.Out(), n, counts);
      if (st != noErr && mFaults.size() < 8) mFaults.push_back("a render was refused with " + std::to_string(st));
      if (st == noErr && !BlockIsSound(io.In(), io.Out(), n, e, why) && mFaults.size() < 8) mFaults.push_back(why);
      // One lock in a block is accepted while edits arrive from the main thread; a second, or any
      // allocation, free or wait, is a fault. The list stops at eight, so a unit that fails every
      // block cannot grow it.
      if ((counts.mAllocs || counts.mFrees || counts.mWaits || counts.mLocks > 1) && mFaults.size() < 8)
        mFaults.push_back("a block allocated " + std::to_string(counts.mAllocs) + ", freed " +
                          std::to_string(counts.mFrees) + ", waited " + std::to_string(counts.mWaits) +
                          " and took " + std::to_string(counts.mLocks) + " locks");
      mCounts += counts;
      // Counted even when the render was refused, so the main thread's wait for a number of blocks
      // still ends.
      mBlocks.fetch_add(1, std::memory_order_release);
    }
  }

  std::atomic<bool> mStop{false};
  std::atomic<long> mBlocks{0};
  std::vector<std::string> mFaults;
  rt::Counts mCounts;
  // Declared last so that it is constructed last: Loop starts at once and uses the members above,
  // which must exist by then.
  std::thread mThread;
};

// Mouse gestures on the graph: presses, drags with and without Shift,
// double-clicks and wheel steps, anywhere in the window.
void Gesture(iplug::IAUCocoaView& view, std::mt19937_64& rng) {
  using iplug::igraphics::IMouseMod;
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const float w = static_cast<float>(view.Width()), h = static_cast<float>(view.Height());
  // The start lies in the upper three quarters of the window; the drags below are not clamped and
  // may leave it.
  float x = real(0, w), y = real(0, h * 0.75f);
  const IMouseMod left(true), shift(true, false, true);
  // Draws 2 and 3 both fall to default, so about half the gestures are drags.
  switch (rng() % 4) {
    case 0:  // a double click: press, release, the second press, release
      view.MouseDown(x, y, left);
      view.MouseUp(x, y, left);
      view.MouseDoubleClick(x, y, left);
      view.MouseUp(x, y, left);
      break;
    case 1:
      view.MouseWheel(x, y, IMouseMod(), real(-3, 3));
      break;
    default: {
      const IMouseMod& mod = rng() % 4 ? left : shift;
      view.MouseDown(x, y, mod);
      for (int i = 1 + static_cast<int>(rng() % 6); i > 0; --i) {
        const float dx = real(-30, 30), dy = real(-30, 30);
        x += dx;
        y += dy;
        view.MouseDrag(x, y, dx, dy, mod);
      }
      view.MouseUp(x, y, mod);
      break;
    }
  }
  // A popup menu left open by the gesture is dismissed, so that none carries over into the next
  // gesture or the close.
  if (view.PendingPopupMenu()) view.DismissPopupMenu();
}

void CheckBackground(Check& check, BackgroundRender& render) {
  render.Stop();
  for (const std::string& f : render.Faults()) check.Fail("render thread: " + f);
  check.Totals().mBlocks += render.Blocks();
  check.Totals().mRenderThread += render.Counts();
}

}  // namespace

void CheckEditor(const Options& options, Report& report) {
  std::string error;
  UnitSetup setup;
  setup.mMaxFrames = kMaxFrames;
  std::mt19937_64 rng(options.mSeed * 19 + 1);
  const int cycles = 100 * options.mScale;
  {
    Check check(report, "editor: opened and closed " + std::to_string(cycles) + " times while rendering");
    auto unit = Unit::Open(options.mModule, setup, error);
    if (!check.Expect(unit != nullptr, error)) return;
    // Declared after the unit, so on every way out the destructor joins the thread before the unit
    // is destroyed.
    BackgroundRender render(*unit, 1.0, options.mSeed);
    // Cycle i waits for i finished blocks: cycle 99 opens its view after at least 99, however fast
    // the editor is.
    for (int i = 0; i < cycles; ++i) {
      while (render.Blocks() < i) std::this_thread::yield();
      auto view = unit->Host().OpenEditor(0, 0, error);
      // Leaves the loop, not the function, so the render thread's faults still reach the report
      // through CheckBackground.
      if (!check.Expect(view != nullptr, "cycle " + std::to_string(i) + ": " + error)) break;
      view->DrawFrame();
      if (i % 4 == 0) Gesture(*view, rng);
      host::AudioUnitHost::Pump(1 + rng() % 40);  // redraws and idle ticks
      view->Close();
      check.Expect(!view->IsOpen(), "cycle " + std::to_string(i) + ": the editor stayed open");
      ++check.Totals().mEditorCycles;
    }
    CheckBackground(check, render);
  }
  {
    Check check(report, "editor: mouse edits while rendering, then save, restore, save gives the same bytes");
    auto unit = Unit::Open(options.mModule, setup, error);
    if (!check.Expect(unit != nullptr, error)) return;
    const Bytes before = unit->Save();
    auto view = unit->Host().OpenEditor(0, 0, error);
    if (!check.Expect(view != nullptr, error)) return;
    BackgroundRender render(*unit, 1.0, options.mSeed + 1);
    for (int i = 0; i < 300 * options.mScale; ++i) {
      while (render.Blocks() < i) std::this_thread::yield();
      Gesture(*view, rng);
      if (i % 8 == 0) host::AudioUnitHost::Pump(17);
    }
    // The thread is joined first, so no background render can fall between the two saves compared
    // below.
    CheckBackground(check, render);
    // Quiet: the edits adopted by a block, then the round trip.
    StereoBuffers io(kMaxFrames);
    rt::Counts counts;
    unit->Render(io.In(), io.Out(), kMaxFrames, counts);
    const Bytes saved = unit->Save();
    check.Expect(CeilingOf(saved) >= 0.0, "the edited state holds no readable curve set");
    // Had no gesture changed a curve, the round trip below would prove nothing about edited
    // states.
    check.Expect(BlockPart(saved) != BlockPart(before), "the mouse edits changed no curve");
    // The && runs Restore before the second Save, so the comparison sees the restored state, with
    // the view still open.
    check.Expect(unit->Restore(saved) == noErr && unit->Save() == saved,
                 "after editing, save, restore, save gives other bytes");
    view->Close();
  }
}

}  // namespace ondulis::validator
