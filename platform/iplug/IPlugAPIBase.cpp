/*
 * Links editor and processor through two queues and a timer. Editor MIDI goes into one queue,
 * while parameter changes from the host wait in the other until OnTimer shows them in the editor.
 * Parameter calls from the editor assert the main thread and go on to the base class.
 */
#include "iplug/IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const PluginConfig& config) : IPluginBase(config) {}

// The timer's callback captures this, so it is stopped before the members go.
IPlugAPIBase::~IPlugAPIBase() { StopTimer(); }

void IPlugAPIBase::OnIdle() {}

void IPlugAPIBase::SendMidiMsgFromUI(const IMidiMsg& msg) { mMidiMsgsFromEditor.Push(msg); }

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IPLUG_ASSERT_MAIN_THREAD();
  IPluginBase::SendParameterValueFromUI(paramIdx, normalizedValue);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  IPLUG_ASSERT_MAIN_THREAD();
  IPluginBase::BeginInformHostOfParamChangeFromUI(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx) {
  IPLUG_ASSERT_MAIN_THREAD();
  IPluginBase::EndInformHostOfParamChangeFromUI(paramIdx);
}

void IPlugAPIBase::CreateTimer() {
  if (!mTimer) mTimer = Timer::Create([this](Timer& t) { OnTimer(t); }, kIdleTimerMs);
}

void IPlugAPIBase::StopTimer() {
  if (mTimer) mTimer->Stop();
  mTimer.reset();
}

void IPlugAPIBase::OnTimer(Timer&) {
  ParamTuple change;
  // The flag is cleared before the refresh, so an overflow during it is kept for the next tick.
  // Queued values are discarded because the records already hold current ones.
  if (mParamQueueOverflowed.exchange(false, std::memory_order_acq_rel)) {
    // Some changes were lost: show every current value instead.
    while (mParamChangeFromProcessor.Pop(change)) {
    }
    for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->Value(), false);
  } else {
    while (mParamChangeFromProcessor.Pop(change)) SendParameterValueFromDelegate(change.mIdx, change.mValue, false);
  }
  OnIdle();
}

void IPlugAPIBase::EnqueueParamChangeForEditor(int paramIdx, double value) noexcept {
  // A failed push loses this value, and the flag makes the next tick reread them all.
  if (!mParamChangeFromProcessor.Push(ParamTuple{paramIdx, value}))
    mParamQueueOverflowed.store(true, std::memory_order_release);
}

}  // namespace iplug
