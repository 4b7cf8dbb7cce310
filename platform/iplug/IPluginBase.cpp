/*
 * Holds a plug-in's identity and preset slots, and turns its parameter values into bytes and back.
 * SaveState and LoadState default to SerializeParams and UnserializeParams, which walk the
 * parameters in the same index order. The bytes carry no count or parameter names, so reordering
 * parameters changes what a saved state means.
 */
#include "iplug/IPluginBase.h"

#include <cmath>

#include "wdl/byteio.h"

namespace iplug {

IPluginBase::IPluginBase(const PluginConfig& config)
    : IGEditorDelegate(config.mParamCount),
      mPluginName(config.mPluginName ? config.mPluginName : ""),
      mProductName(config.mProductName ? config.mProductName : ""),
      mMfrName(config.mMakerName ? config.mMakerName : ""),
      mBundleID(config.mBundleId ? config.mBundleId : ""),
      mVersion(config.mVendorVersion),
      mUniqueID(config.mUniqueId),
      mMfrID(config.mMakerId),
      mMidiIn(config.mMidiIn),
      mMidiOut(config.mMidiOut),
      mStateChunks(config.mStateChunks),
      mPluginType(config.mPluginType),
      mHasEditor(config.mHasEditor),
      mEditorWidth(config.mEditorWidth),
      mEditorHeight(config.mEditorHeight),
      mPresets(static_cast<size_t>(config.mPresetCount > 0 ? config.mPresetCount : 0)) {}

IPluginBase::~IPluginBase() = default;

const char* IPluginBase::GetPresetName(int idx) const noexcept {
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].mName.c_str() : "";
}

const char* IPluginBase::GetCurrentPresetName() const noexcept { return GetPresetName(mCurrentPreset); }

void IPluginBase::PruneUninitializedPresets() {
  std::erase_if(mPresets, [](const Preset& p) { return !p.mInitialized; });
  // An index past the shortened list becomes -1, which GetPresetName answers with an empty name.
  if (mCurrentPreset >= NPresets()) mCurrentPreset = -1;
}

bool IPluginBase::SaveState(WDL_HeapBuf& chunk) { return SerializeParams(chunk); }

int IPluginBase::LoadState(const WDL_HeapBuf& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

bool IPluginBase::SerializeParams(WDL_HeapBuf& chunk) const {
  for (int i = 0; i < NParams(); ++i)
    if (!WDL_PutLE(chunk, GetParam(i)->Value())) return false;
  return chunk.GetSize() > 0;
}

int IPluginBase::UnserializeParams(const WDL_HeapBuf& chunk, int startPos) {
  int pos = startPos < 0 ? -1 : startPos;
  if (pos >= 0) {
    for (int i = 0; i < NParams(); ++i) {
      IParam* param = GetParam(i);
      double v = 0.0;  // a value whose bytes are missing counts as 0
      WDL_GetLE(chunk.Get(), chunk.GetSize(), pos, v);
      // An infinity clamps to the range like any other value; Set then
      // snaps, clamps again and refuses only NaN.
      if (std::isinf(v)) v = v > 0 ? param->GetMax() : param->GetMin();
      param->Set(v);
      // The check follows the store, so the parameter whose bytes are missing still gets its 0.
      // With three parameters and 12 bytes read from 0, the first gets its value, the second 0
      // before clamping, and the third keeps what it had.
      if (pos < 0) break;
    }
  }
  // Runs after all the stores, so a handler sees the restored values together, and also runs when
  // nothing was read.
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, kPresetRecall, -1);
  return pos;
}

}  // namespace iplug
