// Drives one instance of an Audio Unit plug-in module through its exported
// factory and the handlers its lookup returns, nothing else: open, set the
// stream formats, rate, block size, host callbacks and input callback,
// initialise, reset, render block by block, save and restore the class info,
// uninitialise and close. Renders on the calling thread, which must be the
// process's main thread (the one that loaded the runtime library), and pumps
// the main run loop by each block's duration so the plug-in's timers run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "au/AUCocoaView.h"
#include "au/AUTypes.h"
#include "host/CFRef.h"
#include "host/Parameters.h"
#include "host/Signal.h"

namespace ondulis::host {

// What the host's callbacks report to the plug-in. Any values pass as they
// stand, also those no sound host reports (a tempo of 0, a NaN numerator).
struct Transport {
  double mTempo = 120.0;
  float mNumerator = 4.0f;  // the interface's type
  bool mRunning = true;
  // The timeline position of the first rendered frame. While the transport
  // runs the position advances with every block; while stopped it stays.
  double mStartSample = 0.0;
};

struct RenderStats {
  int64_t mFrames = 0;
  int64_t mBlocks = 0;
  float mPeakIn = 0.0f;
  float mPeakOut = 0.0f;
  int64_t mMidiSent = 0;  // MIDI messages delivered
};

// A MIDI message for the frame of the render it falls on (0 the first).
struct MidiEvent {
  int64_t mFrame = 0;
  uint8_t mStatus = 0x90;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
};

class AudioUnitHost {
 public:
  // Called after each block with the frames done and the source's total (-1
  // when unknown).
  using ProgressFunc = std::function<void(int64_t done, int64_t total)>;

  // dlopens the module, resolves its factory and opens one instance. Null
  // with a message when any step fails.
  static std::unique_ptr<AudioUnitHost> Open(const std::string& modulePath, std::string& error);
  // The same with a factory already at hand (a plug-in linked into this
  // program, as the fuzz targets do).
  static std::unique_ptr<AudioUnitHost> OpenFactory(AudioComponentFactoryFunction factory, std::string& error);
  ~AudioUnitHost();
  AudioUnitHost(const AudioUnitHost&) = delete;
  AudioUnitHost& operator=(const AudioUnitHost&) = delete;

  // Stereo float32 non-interleaved in and out at sampleRate, the block size,
  // the host callbacks and the input pull. Before Initialize.
  bool Configure(double sampleRate, UInt32 blockSize, const Transport& transport, std::string& error);
  bool Initialize(std::string& error);
  bool Reset(std::string& error);

  const std::vector<ParameterDesc>& Parameters() const { return mParams; }
  // Whether the instance's lookup gave a handler for the MIDI-event selector.
  bool TakesMidi() const;
  bool SetParameter(AudioUnitParameterID id, float value, std::string& error);
  bool GetParameter(AudioUnitParameterID id, float& value, std::string& error);

  // Get ClassInfo: the dictionary the plug-in hands over, owned by the caller.
  CFRef<cf::Dictionary> CopyClassInfo(std::string& error);
  // Set ClassInfo; the plug-in's answer is in status (-10851 for a refused state).
  bool SetClassInfo(const cf::Dictionary& dict, OSStatus& status, std::string& error);

  // Renders the whole source into the sink, block by block. Needs Configure,
  // Initialize and Reset first. The MIDI events (in frame order) go through
  // the MIDI-event selector before the render call of the block they fall
  // in, with their offset in that block; those past the end are not sent.
  bool Render(SignalSource& source, SignalSink& sink, const ProgressFunc& progress, RenderStats& stats,
              std::string& error, const std::vector<MidiEvent>& midi = {});

  // The unit's editor, made through the view-factory class its Cocoa-view
  // property names, resized to width x height when both are above 0 (the
  // editor holds the size within its limits). Null with a message when the
  // unit offers no editor. Delete the view before Close.
  std::unique_ptr<iplug::IAUCocoaView> OpenEditor(int width, int height, std::string& error);
  // Lets the main run loop's timers (the idle tick, the editor's redraw) run
  // for ms milliseconds.
  static void Pump(uint64_t ms);

  // Renders `frames` of silence at the current timeline position and drops
  // the output, as a host does while its editor is open and nothing plays;
  // the run loop is not pumped. Needs Configure, Initialize and Reset.
  bool RenderSilence(int64_t frames, std::string& error);
  // The next block renders at the first frame of the timeline again.
  void Rewind() { mFramesRendered = 0; }

  // ---- one block at a time, for a caller that runs its own render thread ----
  // What the host callbacks report from the next block on; that block lies at
  // transport.mStartSample. [the rendering thread, between blocks]
  void SetTransport(const Transport& transport);
  // Renders one block of frames from in to out through the render handler and
  // gives the unit's answer; a count the unit cannot take is passed on as it
  // stands. Allocates nothing and pumps no run loop. Needs Configure and
  // Initialize. [the rendering thread]
  OSStatus RenderBlock(const float* const in[2], float* const out[2], UInt32 frames);

  // The selectors as they stand: the unit's answer, no message, nothing
  // allocated here. Parameters from any thread, properties from the main one.
  OSStatus CallSetParameter(AudioUnitParameterID id, float value);
  OSStatus CallGetParameter(AudioUnitParameterID id, float& value);
  OSStatus CallSetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, const void* data,
                           UInt32 size);
  OSStatus CallGetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, void* data,
                           UInt32& size);
  OSStatus CallInitialize();
  OSStatus CallUninitialize();
  OSStatus CallReset();

  // Uninitialises (when initialised) and closes the instance; idempotent.
  void Close();

 private:
  struct Handlers;
  AudioUnitHost();

  bool LoadModule(const std::string& modulePath, AudioComponentFactoryFunction& factory, std::string& error);
  bool OpenInstance(AudioComponentFactoryFunction factory, std::string& error);
  bool QueryParameters(std::string& error);
  bool CheckChannelLayout(std::string& error);
  // RenderBlock with a message naming the frame when the unit refuses.
  bool RenderChecked(const float* const in[2], float* const out[2], UInt32 frames, std::string& error);
  bool SetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, const void* data, UInt32 size,
                   const char* what, std::string& error);

  // The host callbacks and the input pull; userData is this host.
  static OSStatus BeatAndTempo(void* userData, Float64* beat, Float64* tempo);
  static OSStatus MusicalTimeLocation(void* userData, UInt32* deltaToNextBeat, Float32* numerator,
                                      UInt32* denominator, Float64* measureDownBeat);
  static OSStatus TransportState(void* userData, Boolean* playing, Boolean* changed, Float64* sample,
                                 Boolean* cycling, Float64* cycleStart, Float64* cycleEnd);
  static OSStatus PullInput(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                            UInt32 bus, UInt32 frames, AudioBufferList* ioData);
  double TimelinePosition() const;
  double CurrentBeat() const;

  void* mModule = nullptr;        // dlopen handle
  void* mBlock = nullptr;         // the factory's instance block
  AudioComponentPlugInInterface* mInterface = nullptr;
  std::unique_ptr<Handlers> mHandlers;
  ComponentInstanceRecord mInstanceRecord{};  // our handle for the instance
  bool mInitialized = false;

  double mSampleRate = 44100.0;
  UInt32 mBlockSize = 512;
  Transport mTransport;
  bool mConfigured = false;
  std::vector<ParameterDesc> mParams;

  // Render state: the block the input pull hands out, and the frames done.
  const float* mPendingIn[2] = {nullptr, nullptr};
  UInt32 mPendingFrames = 0;
  int64_t mFramesRendered = 0;
};

}  // namespace ondulis::host
