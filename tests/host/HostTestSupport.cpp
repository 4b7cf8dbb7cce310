/*
 * Builds the inputs of the host tests and judges their output. A signal, a curve set and a state
 * chunk from the plug-in's own writer feed a render; ExpectedSample then works out a sample
 * independently and NearUlps compares the two. Failures caught here are recorded as non-fatal, so
 * the calling test runs on.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugin/Identity.h"
#include "plugin/StateChunk.h"

namespace ondulis::host::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ondulis-host-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern must be a writable string and is copied to
  // mDir only afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  mDir = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(mDir, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that can't be opened gives an empty string, just as an empty file does.
  s << f.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MemorySignal TestSignal(size_t frames) {
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    // The amplitudes add up to 0.9 here and 0.8 on the right, which keeps both within +-1.
    left[i] = static_cast<float>(0.7 * std::sin(0.0123 * t) + 0.2 * std::sin(0.377 * t));
    right[i] = static_cast<float>(0.5 * std::cos(0.0311 * t) - 0.3 * std::sin(1.13 * t));
  }
  return MemorySignal(std::move(left), std::move(right));
}

std::unique_ptr<AudioUnitHost> OpenConfigured(double rate, UInt32 block, const Transport& transport) {
  std::string error;
  auto host = AudioUnitHost::Open(kModulePath, error);
  if (!host) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  // Initialize runs only once Configure has succeeded, so error holds the message of the step that
  // failed.
  if (!host->Configure(rate, block, transport, error) || !host->Initialize(error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return host;
}

std::unique_ptr<curve::GraphState> RampCurveSet() {
  auto state = std::make_unique<curve::GraphState>();
  curve::InsertCurve(*state, 0, {0.0, 0.0}, {50.0, 100.0});
  curve::InsertCurve(*state, 1, {50.0, 100.0}, {100.0, 20.0});
  return state;
}

std::vector<uint8_t> MakeStateChunk(const curve::GraphState& curves, const StateParams& params) {
  ParamValues values{};
  values[EParam::Mix] = params.mMix;
  values[EParam::Smooth] = params.mSmooth;
  values[EParam::SyncedFrequency] = params.mSyncedFrequency;
  values[EParam::HzFrequency] = params.mHzFrequency;
  values[EParam::Shift] = params.mShift;
  values[EParam::Mode] = params.mMode;
  values[EParam::MidiTrigger] = params.mMidiTrigger;
  WDL_HeapBuf chunk;
  EXPECT_TRUE(WriteStateChunk(curves, values, chunk));
  const auto* bytes = static_cast<const uint8_t*>(chunk.Get());
  // Copied out because chunk frees its buffer on return.
  return std::vector<uint8_t>(bytes, bytes + chunk.GetSize());
}

StateFile MakeStateFile(std::vector<uint8_t> chunk) { return PluginStateFile(std::move(chunk)); }

float ExpectedSample(float x, const curve::GainTable& table, uint64_t p, uint64_t cycle, double shift, double mix) {
  const double length = static_cast<double>(cycle);
  const auto t = static_cast<uint64_t>(static_cast<int64_t>((shift / 100.0) * length));
  // The modulo keeps the phase below 1, so the index stops at 398; cycle must not be 0. With cycle
  // 3840 and shift 25, t is 960: p = 0 and p = 3840 both give phase 0.25 and entry 99.
  const double shifted = static_cast<double>(static_cast<int32_t>((p + t) % cycle)) / length;
  const double g = table[static_cast<size_t>(static_cast<int>(shifted * 399.0))] / 100.0;
  const double m = mix / 100.0;
  const double xd = x;
  return static_cast<float>(xd * (1.0 - m) + (g * xd) * m);
}

bool NearUlps(float a, float b, int ulps) {
  if (a == b) return true;
  // Bit distance means nothing across signs or for infinities and NaN; only tiny values either
  // side of zero pass.
  if (!std::isfinite(a) || !std::isfinite(b) || std::signbit(a) != std::signbit(b)) return std::fabs(a - b) < 1e-30f;
  // For finite floats of one sign, adjacent values have adjacent bit patterns, so the integer
  // difference counts the steps between them.
  const auto ia = std::bit_cast<int32_t>(std::fabs(a)), ib = std::bit_cast<int32_t>(std::fabs(b));
  return std::abs(ia - ib) <= ulps;
}

}  // namespace ondulis::host::test
