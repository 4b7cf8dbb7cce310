// Construction, parameters, notices to the editor side and the idle tick.
#include "plugin/Ondulis.h"

#include <cstring>

#include "iplug/RunLoop.h"
#include "plugin/EditorSeam.h"
#include "plugin/PluginConfig.h"
#include "wdl/byteio.h"

namespace ondulis {

using iplug::EParamSource;
using iplug::IParam;

Ondulis::Ondulis(const iplug::InstanceInfo& info)
    : iplug::IPlugAU(info, MakeConfig()), mNoteOnQueue(512, 512) {
  GetParam(EParam::Mix)->InitInt("Mix", 100, 0, 100, "%");
  GetParam(EParam::Smooth)->InitDouble("Smooth", 30.0, 0.0, 100.0, 0.01, "%");
  GetParam(EParam::SyncedFrequency)
      ->InitEnum("SyncedFrequency", 2,
                 {"1/32", "1/16", "1/4", "1/2", "1 bar", "2 bars", "3 bars", "4 bars", "6 bars", "8 bars",
                  "10 bars", "12 bars", "14 bars", "16 bars"},
                 "bars");
  GetParam(EParam::HzFrequency)->InitDouble("HzFrequency", 1.0, 0.1, 30.0, 0.001, "Hz");
  GetParam(EParam::Shift)->InitDouble("Shift", 0.0, 0.0, 100.0, 0.01, "%");
  GetParam(EParam::Mode)->InitEnum("Mode", 1, {"Hz", "Sync"}, "");
  GetParam(EParam::MidiTrigger)->InitBool("MIDI trigger", false, "", 0, "", "off", "on");

  mPendingReady.store(false);

  mActiveGraphState = curve::MakeDefaultGraphState();
  mActiveGainTable = curve::BuildGainTable(*mActiveGraphState);

  mController = std::make_shared<curve::GraphControlController>(curve::MakeDefaultGraphState());

  mShownSynced = GetParam(EParam::Mode)->Value() >= 0.5;
  mShownShift = GetParam(EParam::Shift)->Value();

  mMakeGraphicsFunc = [this] { return editor::MakeEditorGraphics(*this); };
  mController->SetStateChangedFunc(
      [this](const curve::GraphState& state) { editor::OnGraphStateChanged(*this, state); });
  mLayoutFunc = [this](iplug::igraphics::IGraphics* g) { editor::LayoutEditor(*this, g); };
}

Ondulis::~Ondulis() {
  mController.reset();
  // The queue, smoothers, mutex and curve pointers go in reverse declaration
  // order with the members.
}

void Ondulis::OnParamChange(int paramIdx, EParamSource, int) {
  switch (paramIdx) {
    case EParam::Mode:
      // Editor controls are touched on the main thread only; a change from
      // another thread is sent by the next idle tick.
      if (iplug::IsMainThread()) SendModeChanged(GetParam(EParam::Mode)->Value() >= 0.5);
      break;
    case EParam::Shift:
      if (iplug::IsMainThread()) SendShiftChanged(GetParam(EParam::Shift)->Value());
      break;
    case EParam::Smooth: {
      // Under the lock, so no list is being handed over meanwhile (it is held
      // briefly, never for a parse, build or free). The render thread reads
      // each b1 without it, once per block. Off the main thread (a host
      // automating from its render thread) the lock is only tried: when it is
      // held, the next block applies the value.
      std::unique_lock lock(mStateMutex, std::defer_lock);
      if (iplug::IsMainThread())
        lock.lock();
      else if (!lock.try_lock()) {
        mSmoothChanged.store(true);
        break;
      }
      ApplySmooth();
      break;
    }
    default:
      break;  // the engine reads the others itself every block
  }
}

void Ondulis::ApplySmooth() {
  // Cleared first: a change made meanwhile sets it again.
  mSmoothChanged.store(false);
  const double smoothMs = GetParam(EParam::Smooth)->Value();
  RecomputeCoefficients(mSmoothers, smoothMs);
  RecomputeCoefficients(mPendingSmoothers, smoothMs);
}

void Ondulis::RecomputeCoefficients(std::vector<std::unique_ptr<GainSmoother>>& list, double smoothMs) {
  for (auto& smoother : list) smoother->SetSmoothing(smoothMs);
}

void Ondulis::SendModeChanged(bool synced) {
  mShownSynced = synced;
  const uint8_t byte = synced ? 1 : 0;
  OnMessage(static_cast<int>(EMessageTag::ModeChanged), iplug::kNoTag, 1, &byte);
}

void Ondulis::SendShiftChanged(double shift) {
  mShownShift = shift;
  unsigned char payload[8];
  WDL_EncodeLE(shift, payload);
  OnMessage(static_cast<int>(EMessageTag::ShiftChanged), iplug::kNoTag, 8, payload);
}

void Ondulis::OnIdle() {
  // Catch up with Mode and Shift changes made off the main thread.
  const bool synced = GetParam(EParam::Mode)->Value() >= 0.5;
  if (synced != mShownSynced) SendModeChanged(synced);
  const double shift = GetParam(EParam::Shift)->Value();
  if (std::memcmp(&shift, &mShownShift, sizeof shift) != 0) SendShiftChanged(shift);

  unsigned char payload[17];
  payload[0] = GetTransportIsRunning() ? 1 : 0;
  WDL_EncodeLE(GetPhase(), payload + 1);
  WDL_EncodeLE(GetShiftedPhase(), payload + 9);
  OnMessage(static_cast<int>(EMessageTag::Playhead), iplug::kNoTag, 17, payload);
}

void Ondulis::OnUIClose() {
  // The controls go with the graphics context right after this.
  mEditorBuilt = false;
  ForgetEditorControls();
}

void Ondulis::ForgetEditorControls() {
  mKnobs.clear();
  mKnobLabels.clear();
  mTitleText = nullptr;
  mFooterText = nullptr;
  mGraphControl = nullptr;
  mSyncSwitch = nullptr;
  mMidiTriggerSwitch = nullptr;
}

void Ondulis::OnMidiMsg(const iplug::IMidiMsg& msg) {
  if (!(GetParam(EParam::MidiTrigger)->Value() >= 0.5)) return;
  if ((msg.mStatus & 0xF0) == 0x90) mNoteOnQueue.Add(msg);  // velocity 0 counts too
}

}  // namespace ondulis
