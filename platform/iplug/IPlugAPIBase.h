// IPlugAPIBase: what every plug-in API wrapper shares: the queues between
// processor side and editor side and the 20 ms idle timer.
//
// Queues: editor-to-processor MIDI (pushed by SendMidiMsgFromUI on the main
// thread, drained by the wrapper's render call) and host-to-editor parameter
// values (pushed from any host thread, drained by the timer on the main
// thread). Both are lock-free and never allocate after construction.
// Timer: created by the wrapper last in its construction, stopped in its
// destructor; every tick (main thread) first hands the queued parameter
// values to the editor's controls, then calls OnIdle.
#pragma once

#include <atomic>
#include <memory>

#include "iplug/IPlugQueue.h"
#include "iplug/IPluginBase.h"
#include "iplug/RunLoop.h"

namespace iplug {

class IPlugAPIBase : public IPluginBase {
 public:
  static constexpr int kIdleTimerMs = 20;
  static constexpr int kMidiQueueSize = 1024;
  static constexpr int kParamQueueSize = 1024;

  explicit IPlugAPIBase(const PluginConfig& config);
  ~IPlugAPIBase() override;

  // Every tick of the 20 ms timer, editor open or not. Main thread.
  virtual void OnIdle();

  // Queued for the processor; dropped when the queue is full. Main thread.
  void SendMidiMsgFromUI(const IMidiMsg& msg) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

 protected:
  struct ParamTuple {
    int mIdx = -1;
    double mValue = 0.0;
  };

  // The wrapper's constructor calls this last.
  void CreateTimer();
  void StopTimer();
  // One tick: queued values to the editor, then OnIdle. Main thread.
  void OnTimer(Timer& timer);
  // Queues a host-made change for the editor. Any thread, lock-free; if the
  // queue overflows, the next tick refreshes every parameter instead.
  void EnqueueParamChangeForEditor(int paramIdx, double value) noexcept;

  IPlugQueue<IMidiMsg> mMidiMsgsFromEditor{kMidiQueueSize};
  IPlugQueue<ParamTuple> mParamChangeFromProcessor{kParamQueueSize};

 private:
  std::atomic<bool> mParamQueueOverflowed{false};
  std::unique_ptr<Timer> mTimer;
};

}  // namespace iplug
