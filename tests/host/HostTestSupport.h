// Shared pieces of the host tests: the module under test, a scratch folder,
// the test signal, a state with a curve set of the test's own, and the
// per-sample rule the output is checked against.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "curve/GraphState.h"
#include "host/AudioUnitHost.h"
#include "host/StateFile.h"

namespace ondulis::host::test {

inline const std::string kModulePath = ONDULIS_MODULE_PATH;

// A fresh folder for one test, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return mDir + "/" + name; }

 private:
  std::string mDir;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Two different, non-periodic-looking channels within +-1.
MemorySignal TestSignal(size_t frames);

// Opens the module and configures, initialises it; fails the test otherwise.
std::unique_ptr<AudioUnitHost> OpenConfigured(double rate, UInt32 block, const Transport& transport);

// The plug-in's parameter values for a state chunk, by name.
struct StateParams {
  double mMix = 100.0, mSmooth = 30.0, mSyncedFrequency = 2.0, mHzFrequency = 1.0, mShift = 0.0, mMode = 1.0,
         mMidiTrigger = 0.0;
};

// Two straight segments: up from (0, 0) to (50, 100), down to (100, 20).
std::unique_ptr<curve::GraphState> RampCurveSet();
// The saved state of the curve set and the values, by the plug-in's writer.
std::vector<uint8_t> MakeStateChunk(const curve::GraphState& curves, const StateParams& params);
// The class-info keys of this plug-in (its identity) around a chunk.
StateFile MakeStateFile(std::vector<uint8_t> chunk);

// The engine's rule with Smooth 0 in free-rate mode: the gain of timeline
// sample p read from the table at the shifted phase, then the mix.
float ExpectedSample(float x, const curve::GainTable& table, uint64_t p, uint64_t cycle, double shift, double mix);

// True when a and b are at most `ulps` floats apart.
bool NearUlps(float a, float b, int ulps = 1);

}  // namespace ondulis::host::test
