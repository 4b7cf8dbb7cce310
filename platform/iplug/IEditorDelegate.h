// IEditorDelegate: the plug-in as its editor sees it. Holds the parameter
// records and the hooks through which editor and plug-in talk.
//
// Threads: parameter records are declared on the main thread during
// construction; their values may be read and set from any thread. The editor
// calls (Send*FromUI, OnUIOpen, OnUIClose) come on the main thread.
// OnParamChange comes on the thread that made the change (see below).
#pragma once

#include <memory>
#include <vector>

#include "iplug/IPlugConstants.h"
#include "iplug/IPlugParameter.h"
#include "iplug/IPlugStructs.h"

namespace iplug {

class IEditorDelegate {
 public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Null when idx is out of range.
  IParam* GetParam(int idx) noexcept;
  const IParam* GetParam(int idx) const noexcept;
  int NParams() const noexcept { return static_cast<int>(mParams.size()); }

  // After every change of a parameter's value: from the host (the host's
  // thread, possibly the render thread), from an editor control (main), from
  // a state restore and from the host's initialise (main, every parameter in
  // index order). The value has been stored when it is called.
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  // A tagged message between editor side and plug-in; the sender's thread.
  // The payload belongs to the sender. Returns whether it was handled.
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* pData);
  // The editor has opened / is about to close (before its controls go). Main thread.
  virtual void OnUIOpen();
  virtual void OnUIClose();

  // Calls OnMessage at once, on the calling thread; nothing is queued.
  void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = kNoTag, int dataSize = 0, const void* pData = nullptr);
  // Hands a MIDI message to the processor (the wrapper queues it). Main thread.
  virtual void SendMidiMsgFromUI(const IMidiMsg& msg);
  // An editor control changed a value: stores it, calls
  // OnParamChange(idx, kUI, -1) and tells the host. Main thread.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // Frame a gesture (a knob drag) for the host. Main thread.
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx);
  // Shows a value in the controls bound to the parameter; does nothing while
  // no editor exists. Main thread.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

 protected:
  // How the host hears of changes made in the editor; the API wrapper
  // implements them. Main thread.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int paramIdx);
  virtual void EndInformHostOfParamChange(int paramIdx);

 private:
  std::vector<std::unique_ptr<IParam>> mParams;
};

}  // namespace iplug
