#include "iplug/IGEditorDelegate.h"

#include "igraphics/IGraphics.h"
#include "iplug/IPlugParameter.h"
#include "iplug/RunLoop.h"

namespace iplug {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

// An editor still open here has outlived its plug-in's own part: its
// controls go without the close notice, which only the plug-in could hear.
IGEditorDelegate::~IGEditorDelegate() = default;

igraphics::IGraphics* IGEditorDelegate::OpenWindow() {
  if (!IsMainThread() || mClosing) return nullptr;
  if (mGraphics) return mGraphics.get();
  if (!mMakeGraphicsFunc) return nullptr;
  mGraphics.reset(mMakeGraphicsFunc());
  if (!mGraphics) return nullptr;
  // The remembered size applies before the first layout sees the context.
  if (mRememberedWidth > 0 && mRememberedHeight > 0) mGraphics->Resize(mRememberedWidth, mRememberedHeight);
  mGraphics->OpenWindow();
  OnUIOpen();
  return mGraphics.get();
}

void IGEditorDelegate::CloseWindow() {
  if (!IsMainThread() || !mGraphics || mClosing) return;
  mClosing = true;
  OnUIClose();
  mGraphics->CloseWindow();
  mRememberedWidth = mGraphics->Width();
  mRememberedHeight = mGraphics->Height();
  mGraphics.reset();
  mClosing = false;
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  if (!mGraphics) return;
  const IParam* param = GetParam(paramIdx);
  if (!param) return;
  mGraphics->SetControlValueAfterParamChange(paramIdx, normalized ? value : param->ToNormalized(value));
}

void IGEditorDelegate::LayoutUI(igraphics::IGraphics* pGraphics) {
  if (mLayoutFunc && pGraphics) mLayoutFunc(pGraphics);
}

}  // namespace iplug
