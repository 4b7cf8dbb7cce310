// Plain value types the framework hands around: MIDI messages, the host's
// time information, the construction arguments of a plug-in. No state of
// their own; each object is used on one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace iplug {

// A four-character code with the first character in the most significant byte.
constexpr int FourCC(const char (&code)[5]) noexcept {
  return static_cast<int>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                          static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// One MIDI message: sample offset within the block, status and two data bytes.
struct IMidiMsg {
  enum EStatusMsg {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14
  };

  int mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  constexpr IMidiMsg() noexcept = default;
  constexpr IMidiMsg(int offset, uint8_t status, uint8_t data1, uint8_t data2) noexcept
      : mOffset(offset), mStatus(status), mData1(data1), mData2(data2) {}

  // channel 0 to 15; note and velocity are masked to 7 bits.
  void MakeNoteOnMsg(int noteNumber, int velocity, int offset, int channel = 0) noexcept {
    mOffset = offset;
    mStatus = static_cast<uint8_t>(0x90 | (channel & 0x0F));
    mData1 = static_cast<uint8_t>(noteNumber & 0x7F);
    mData2 = static_cast<uint8_t>(velocity & 0x7F);
  }
  void MakeNoteOffMsg(int noteNumber, int offset, int channel = 0) noexcept {
    mOffset = offset;
    mStatus = static_cast<uint8_t>(0x80 | (channel & 0x0F));
    mData1 = static_cast<uint8_t>(noteNumber & 0x7F);
    mData2 = 0;
  }
  // The upper four bits of the status byte; kNone for a data byte.
  constexpr EStatusMsg StatusMsg() const noexcept {
    const unsigned hi = static_cast<unsigned>(mStatus) >> 4;
    return hi >= kNoteOff ? static_cast<EStatusMsg>(hi) : kNone;
  }
  constexpr int Channel() const noexcept { return mStatus & 0x0F; }
  constexpr int NoteNumber() const noexcept { return mData1; }
  constexpr int Velocity() const noexcept { return mData2; }
  void Clear() noexcept { *this = IMidiMsg(); }
};
static_assert(sizeof(IMidiMsg) == 8, "the framework's MIDI message is 8 bytes");

// The host's time information for one block, as the wrapper fills it.
struct ITimeInfo {
  double mTempo = 120.0;      // beats per minute; 120 when the host reports none or <= 0
  double mSamplePos = -1.0;   // sample position at the block's start; -1 when none or <= 0
  int mNumerator = 4;         // time-signature numerator, truncated; 4 when none
  int mDenominator = 4;       // time-signature denominator; 4 when none
  bool mTransportIsRunning = false;
};

// Construction argument of a plug-in: the name of its view-factory class.
struct InstanceInfo {
  std::string mCocoaViewFactoryClassName;
};

// The compiled-in configuration a plug-in hands to the wrapper's constructor.
// The wrapper copies what it needs; the record need not outlive the call.
struct PluginConfig {
  int mParamCount = 0;
  int mPresetCount = 0;
  const char* mChannelIO = "";  // e.g. "2-2"; several configurations separated by spaces
  const char* mPluginName = "";
  const char* mProductName = "";
  const char* mMakerName = "";
  int mVendorVersion = 0;
  int mUniqueId = 0;  // Audio Unit subtype code
  int mMakerId = 0;   // Audio Unit manufacturer code
  int mLatency = 0;   // samples
  bool mMidiIn = false;
  bool mMidiOut = false;
  bool mMpe = false;
  bool mStateChunks = false;
  int mPluginType = 0;  // 0 effect
  bool mHasEditor = false;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  const char* mBundleId = "";
};

}  // namespace iplug
