// Parameters from the main thread: random values, values out of range,
// not-a-number and the infinities through the parameter selector. Whatever
// the unit answers, every stored value ends finite, in range and on its
// step, the saved state holds the same, and the output stays sound.
#include <cmath>
#include <cstring>
#include <limits>

#include "host/validator/Validator.h"

namespace ondulis::validator {

// The stored values: each finite, within the declared range and, for a
// stepped parameter, a whole number. Names the first one that is not.
bool ValuesAreSound(host::AudioUnitHost& h, std::string& why) {
  for (const host::ParameterDesc& p : h.Parameters()) {
    float v = 0.0f;
    const OSStatus st = h.CallGetParameter(p.mID, v);
    const bool sound = st == noErr && std::isfinite(v) && v >= p.mMin && v <= p.mMax &&
                       (!p.IsStepped() || v == std::nearbyint(v));
    if (!sound) {
      why = p.mName + " holds " + std::to_string(v) + " (range " + std::to_string(p.mMin) + " to " +
            std::to_string(p.mMax) + ", answer " + std::to_string(st) + ")";
      return false;
    }
  }
  return true;
}

// The values a saved state holds: finite and in range too.
bool SavedValuesAreSound(host::AudioUnitHost& h, const Bytes& data, std::string& why) {
  const Bytes values = ValuesPart(data);
  const auto& params = h.Parameters();
  if (values.size() != params.size() * sizeof(double)) {
    why = "the saved state holds " + std::to_string(values.size()) + " bytes of values";
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    double v;
    std::memcpy(&v, values.data() + i * sizeof v, sizeof v);
    // The range as the host is told it, in single precision.
    const float f = static_cast<float>(v);
    if (!std::isfinite(v) || f < params[i].mMin || f > params[i].mMax) {
      why = "the saved state holds " + std::to_string(v) + " for " + params[i].mName;
      return false;
    }
  }
  return true;
}

std::vector<float> HostileValues(const host::ParameterDesc& p, std::mt19937_64& rng, int randomCount) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float span = p.mMax - p.mMin;
  std::vector<float> v = {p.mMin,
                          p.mMax,
                          p.mDefault,
                          std::nextafter(p.mMin, -kInf),
                          std::nextafter(p.mMax, kInf),
                          p.mMin - 1.0f,
                          p.mMax + 1.0f,
                          p.mMin - span * 10.0f,
                          p.mMax + span * 10.0f,
                          0.5f,
                          -0.0f,
                          1e-40f,  // subnormal
                          -1e-40f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          kInf,
                          -kInf,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN()};
  std::uniform_real_distribution<float> inRange(p.mMin, p.mMax);
  std::uniform_real_distribution<float> wide(p.mMin - 2.0f * span, p.mMax + 2.0f * span);
  for (int i = 0; i < randomCount; ++i) v.push_back(i % 2 ? inRange(rng) : wide(rng));
  for (int i = 0; i < randomCount / 4; ++i) {  // any bit pattern
    const auto bits = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    v.push_back(f);
  }
  return v;
}

void CheckParameters(const Options& options, Report& report) {
  std::string error;
  auto unit = Unit::Open(options.mModule, UnitSetup{}, error);
  Check check(report, "parameters: random, out-of-range and non-finite values from the main thread");
  if (!check.Expect(unit != nullptr, error)) return;
  host::AudioUnitHost& h = unit->Host();
  check.Expect(h.Parameters().size() == 7, "the unit declares " + std::to_string(h.Parameters().size()) +
                                               " parameters, not 7");
  std::mt19937_64 rng(options.mSeed * 31 + 7);
  SignalMaker signal(options.mSeed);
  constexpr UInt32 kFrames = 64;
  StereoBuffers io(kFrames);
  std::string why;
  long tried = 0;
  for (const host::ParameterDesc& p : h.Parameters()) {
    for (float value : HostileValues(p, rng, 200 * options.mScale)) {
      h.CallSetParameter(p.mID, value);  // refused or taken: both are fine
      ++tried;
      if (!ValuesAreSound(h, why)) {
        check.Fail("after " + p.mName + " = " + std::to_string(value) + ": " + why);
        continue;
      }
      // The output after every value; now and then the saved values.
      signal.Fill(io.mInL.data(), io.mInR.data(), kFrames);
      Expectation e;
      e.mMix = unit->Mix();
      e.mCeiling = unit->Ceiling();
      rt::Counts counts;
      const OSStatus st = unit->Render(io.In(), io.Out(), kFrames, counts);
      ++check.Totals().mBlocks;
      if (check.Expect(st == noErr, "a render was refused") && !BlockIsSound(io.In(), io.Out(), kFrames, e, why))
        check.Fail("after " + p.mName + " = " + std::to_string(value) + ": " + why);
      if (tried % 16 == 0 && !SavedValuesAreSound(h, unit->Save(), why)) check.Fail(why);
    }
  }
  check.Totals().mParameterValues += tried;
}

}  // namespace ondulis::validator
