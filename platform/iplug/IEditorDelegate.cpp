/*
 * Owns the parameter records and supplies the default paths between editor and plug-in. A change
 * made in the editor is stored, announced to the plug-in through OnParamChange and then passed to
 * the host hook. The hooks do nothing here, so a derived class overrides those it needs.
 */
#include "iplug/IEditorDelegate.h"


namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams) {
  // A negative count would become huge as size_t, so it reserves nothing and the loop adds no
  // records.
  mParams.reserve(static_cast<size_t>(nParams > 0 ? nParams : 0));
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int idx) noexcept {
  return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr;
}

const IParam* IEditorDelegate::GetParam(int idx) const noexcept {
  return idx >= 0 && idx < NParams() ? mParams[static_cast<size_t>(idx)].get() : nullptr;
}

void IEditorDelegate::OnParamChange(int, EParamSource, int) {}
bool IEditorDelegate::OnMessage(int, int, int, const void*) { return false; }
void IEditorDelegate::OnUIOpen() {}
void IEditorDelegate::OnUIClose() {}

void IEditorDelegate::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* pData) {
  OnMessage(msgTag, ctrlTag, dataSize, pData);
}

void IEditorDelegate::SendMidiMsgFromUI(const IMidiMsg&) {}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  // Stored first, so OnParamChange can read the new value. The host gets the value read back
  // afterwards, not the caller's argument.
  param->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
}

void IEditorDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  // An index without a parameter never reaches the host hook.
  if (GetParam(paramIdx)) BeginInformHostOfParamChange(paramIdx);
}

void IEditorDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (GetParam(paramIdx)) EndInformHostOfParamChange(paramIdx);
}

void IEditorDelegate::SendParameterValueFromDelegate(int, double, bool) {}
void IEditorDelegate::InformHostOfParamChange(int, double) {}
void IEditorDelegate::BeginInformHostOfParamChange(int) {}
void IEditorDelegate::EndInformHostOfParamChange(int) {}

}  // namespace iplug
