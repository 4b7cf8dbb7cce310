// Ondulis: the plug-in class. Shapes a stereo signal's level with a periodic
// gain curve; the framework's Audio Unit wrapper is its one base.
// Threads: construction, destruction, state, messages and editor hooks on the
// main thread; ProcessBlock and OnMidiMsg on the render thread; OnParamChange
// on whichever thread changed the parameter. Each member says who writes and
// who reads it. Ondulis.cpp holds construction, parameters and notices;
// Messages.cpp the messages and the curve hand-off; State.cpp the saved
// state; Render.cpp the render stages and reset around the engine (Engine.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "au/IPlugAU.h"
#include "curve/GraphControlController.h"
#include "curve/GraphState.h"
#include "plugin/Engine.h"
#include "plugin/GainSmoother.h"
#include "plugin/Identity.h"
#include "plugin/MidiQueue.h"

namespace iplug::igraphics {
class IGraphics;
class ITextControl;
}  // namespace iplug::igraphics

namespace ondulis {

class Ondulis;

namespace editor {
class BezierGraphControl;
class CustomIVKnobControl;
class CustomIVSwitchControl;
void LayoutEditor(Ondulis& plugin, iplug::igraphics::IGraphics* g);
}  // namespace editor

// Tags of the byte messages between the editor side and the processor side.
enum class EMessageTag : int {
  GraphStateToEditor = 0,
  GraphStateToProcessor = 1,
  ModeChanged = 2,
  Playhead = 3,
  ShiftChanged = 4,
};

class Ondulis final : public iplug::IPlugAU {
 public:
  explicit Ondulis(const iplug::InstanceInfo& info);
  ~Ondulis() override;

  // [any thread] after every change of a parameter's value.
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
  // [sender's thread] handled completely before it returns; always true.
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* pData) override;
  // [main thread]
  bool SaveState(WDL_HeapBuf& chunk) override;
  // [main thread] returns the position after the chunk, -1 when its parameter
  // part is short, or 0 when the chunk is refused and nothing changed.
  int LoadState(const WDL_HeapBuf& chunk, int startPos) override;
  // [main thread] every 20 ms.
  void OnIdle() override;
  // [render thread]
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // [main thread] caches the sample rate and hands a new smoother list over.
  void OnReset() override;
  // [render thread]
  void OnMidiMsg(const iplug::IMidiMsg& msg) override;
  // [main thread] the editor is about to close.
  void OnUIClose() override;

  // [main thread] the editor side's handling of the messages it receives.
  void HandleEditorMessage(int tag, int size, const void* data);
  // [main thread] parse and build outside the lock, exchange under it.
  void SetPendingGraphState(int size, const void* data);

  // [main thread] the editor's layout, defined with the editor: places every
  // control for the context's current size and sets the text styles.
  void PositionControls(iplug::igraphics::IGraphics& g);
  // [main thread] the first knob bound to paramIdx, or null.
  editor::CustomIVKnobControl* GetKnobForParam(int paramIdx) const;
  // [main thread] shows the SyncedFrequency knob when synced, else the
  // HzFrequency knob, and hides the other.
  void UpdateFrequencyKnobs(bool synced);

  // [main thread] the editor side's curve set; shared with the graph control.
  const std::shared_ptr<curve::GraphControlController>& GetController() const { return mController; }

  // Read-only views for the editor, tests and tools. [any thread]
  double GetPhase() const { return mPhase.load(std::memory_order_relaxed); }
  double GetShiftedPhase() const { return mShiftedPhase.load(std::memory_order_relaxed); }

 private:
  friend struct OndulisInspector;  // tests look inside
  friend void editor::LayoutEditor(Ondulis& plugin, iplug::igraphics::IGraphics* g);

  // [main thread] creates and attaches the controls of a new context.
  void BuildEditorControls(iplug::igraphics::IGraphics& g);
  // [main thread] empties the control lists and sets every reference to none.
  void ForgetEditorControls();

  void AdoptPending();                      // [render thread] only when the lock is free
  static void RecomputeCoefficients(std::vector<std::unique_ptr<GainSmoother>>& list, double smoothMs);
  void ApplySmooth();                       // [under the lock] both lists take Smooth's value
  uint64_t CycleLength() const;             // [render thread]
  void SendModeChanged(bool synced);        // [main thread]
  void SendShiftChanged(double shift);      // [main thread]

  // Processor side's curve sets and tables. Written only under mStateMutex;
  // the render thread reads the active table after adopting.
  std::unique_ptr<curve::GraphState> mActiveGraphState;
  std::unique_ptr<curve::GraphState> mPendingGraphState;
  std::unique_ptr<curve::GainTable> mActiveGainTable;
  std::unique_ptr<curve::GainTable> mPendingGainTable;
  // The one lock of the plug-in, held for pointer exchanges (and a save's
  // write of the block), never for parsing, building or freeing; the render
  // thread only tries it to adopt. Recursive, so that a thread holding it can
  // still restore or hand a set off.
  std::recursive_mutex mStateMutex;
  // A pending pair waits. Set and cleared under the lock; tested without it.
  std::atomic<bool> mPendingReady{false};
  // Cached by OnReset [main, under the lock]; read by the render thread.
  // 0 until the first reset: no cycle runs then.
  std::atomic<double> mSampleRate{0.0};
  // Render thread only.
  uint64_t mSampleCounter = 0;
  // The smoothers the render thread uses: replaced only by adoption on the
  // render thread under the lock, never while a block reads them.
  std::vector<std::unique_ptr<GainSmoother>> mSmoothers;
  // Written by the render thread once per block; read by OnIdle.
  std::atomic<double> mShiftedPhase{0.0};
  std::atomic<double> mPhase{0.0};
  // Render thread only.
  MidiQueue mNoteOnQueue;
  // Render thread only. No Note On has been applied while it holds
  // kNeverTriggered: with it no sample lies inside a triggered cycle.
  static constexpr uint64_t kNeverTriggered = UINT64_MAX;
  uint64_t mTriggerStart = kNeverTriggered;
  // Main thread; the graph control holds a second reference.
  std::shared_ptr<curve::GraphControlController> mController;

  // The editor's controls, owned by its graphics context. Main thread only,
  // read only while mEditorBuilt is set.
  iplug::igraphics::ITextControl* mTitleText = nullptr;
  iplug::igraphics::ITextControl* mFooterText = nullptr;
  editor::BezierGraphControl* mGraphControl = nullptr;
  editor::CustomIVSwitchControl* mSyncSwitch = nullptr;
  editor::CustomIVSwitchControl* mMidiTriggerSwitch = nullptr;
  std::vector<editor::CustomIVKnobControl*> mKnobs;
  std::vector<iplug::igraphics::ITextControl*> mKnobLabels;
  bool mEditorBuilt = false;

  // A smoother list built by OnReset [main, under the lock], adopted at the
  // start of the next block; after adoption it holds the retired list, which
  // the next OnReset frees on the main thread.
  std::vector<std::unique_ptr<GainSmoother>> mPendingSmoothers;
  std::atomic<bool> mSmoothersPending{false};
  // A Smooth change made off the main thread found the lock held [that
  // thread]; the next block that takes the lock applies it [render thread].
  std::atomic<bool> mSmoothChanged{false};
  // Render thread only: where the active table's entries lie in the cycle.
  engine::EntryMap mEntries;
  bool mTableChanged = false;
  // Mode and Shift as last sent to the editor side. Main thread only: a
  // change made on another thread is sent by the next idle tick.
  bool mShownSynced = true;
  double mShownShift = 0.0;
};

}  // namespace ondulis
