// IPluginBase: identity, preset slots and the saved state of a plug-in.
// Identity is fixed at construction. The state calls (SaveState, LoadState,
// SerializeParams, UnserializeParams) and the preset calls come on the main
// thread.
#pragma once

#include <string>
#include <vector>

#include "iplug/IGEditorDelegate.h"
#include "wdl/heapbuf.h"

namespace iplug {

class IPluginBase : public IGEditorDelegate {
 public:
  explicit IPluginBase(const PluginConfig& config);
  ~IPluginBase() override;

  const char* GetPluginName() const noexcept { return mPluginName.c_str(); }
  const char* GetProductName() const noexcept { return mProductName.c_str(); }
  const char* GetMfrName() const noexcept { return mMfrName.c_str(); }
  const char* GetBundleID() const noexcept { return mBundleID.c_str(); }
  int GetPluginVersion() const noexcept { return mVersion; }
  int GetUniqueID() const noexcept { return mUniqueID; }
  int GetMfrID() const noexcept { return mMfrID; }
  bool DoesMIDIIn() const noexcept { return mMidiIn; }
  bool DoesMIDIOut() const noexcept { return mMidiOut; }
  bool DoesStateChunks() const noexcept { return mStateChunks; }
  int GetPluginType() const noexcept { return mPluginType; }
  bool HasEditor() const noexcept { return mHasEditor; }
  int GetEditorWidth() const noexcept { return mEditorWidth; }
  int GetEditorHeight() const noexcept { return mEditorHeight; }

  // Preset slots: as many as the configuration says, none filled at first.
  int NPresets() const noexcept { return static_cast<int>(mPresets.size()); }
  // "" when idx is out of range.
  const char* GetPresetName(int idx) const noexcept;
  // The name of the current preset, "" when there is none.
  const char* GetCurrentPresetName() const noexcept;
  // Drops every slot that was never filled.
  void PruneUninitializedPresets();

  // Appends the plug-in's state to chunk; returns success. The default
  // appends the parameter values.
  virtual bool SaveState(WDL_HeapBuf& chunk);
  // Reads a state from startPos; returns the position after it, or -1. The
  // default reads the parameter values.
  virtual int LoadState(const WDL_HeapBuf& chunk, int startPos);

  // Appends every parameter's value as a little-endian f64, in index order.
  // True when the chunk holds any bytes afterwards.
  bool SerializeParams(WDL_HeapBuf& chunk) const;
  // With startPos < 0 reads nothing. Otherwise reads one f64 per parameter in
  // index order by the bounded read, snaps it when the parameter is stepped,
  // clamps it and stores it; a parameter whose 8 bytes are missing gets 0
  // (snapped and clamped) and reading stops after it. An infinity clamps to
  // the range; NaN is not stored. Then calls OnParamChange(i, kPresetRecall, -1) for
  // every parameter in index order. Returns the position after the last value
  // read, or -1.
  int UnserializeParams(const WDL_HeapBuf& chunk, int startPos);

 private:
  struct Preset {
    std::string mName;
    bool mInitialized = false;
  };
  std::string mPluginName;
  std::string mProductName;
  std::string mMfrName;
  std::string mBundleID;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  bool mMidiIn;
  bool mMidiOut;
  bool mStateChunks;
  int mPluginType;
  bool mHasEditor;
  int mEditorWidth;
  int mEditorHeight;
  std::vector<Preset> mPresets;
  int mCurrentPreset = -1;
};

}  // namespace iplug
