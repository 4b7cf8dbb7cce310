// The unit under test, the block check, the test signals and the real states.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "curve/GraphControlController.h"
#include "curve/GraphStateBlock.h"
#include "host/StateFile.h"
#include "host/validator/Validator.h"
#include "plugin/Identity.h"
#include "plugin/StateChunk.h"
#include "wdl/byteio.h"

namespace ondulis::validator {

// ---- report -------------------------------------------------------------------------

void Check::Fail(const std::string& message) {
  // Counts each fault but keeps only the first 5 messages, or 200 when verbose. The increment
  // comes before the comparison, so the fifth message is kept and the sixth is only counted.
  // Report::Record later compares the count with the stored messages to see whether some were left
  // out.
  if (++mFailures <= (mReport.Verbose() ? 200 : 5)) mMessages.push_back(message);
}

// A check adds one to passed or failed however many expectations it held, so 300 faults in one
// check still count as one failed check.
void Report::Record(const std::string& name, long failures, const std::vector<std::string>& messages) {
  if (failures == 0) {
    ++mPassed;
    if (mVerbose) std::cout << "pass  " << name << "\n";
    return;
  }
  ++mFailed;
  std::cout << "FAIL  " << name << " (" << failures << " fault" << (failures == 1 ? "" : "s") << ")\n";
  for (const std::string& m : messages) std::cout << "        " << m << "\n";
  if (failures > static_cast<long>(messages.size())) std::cout << "        ...\n";
  // Flushed at once so that the fault is already visible if a later check brings the process down.
  std::cout.flush();
}

// ---- the unit -------------------------------------------------------------------------

std::unique_ptr<Unit> Unit::Open(const std::string& module, const UnitSetup& setup, std::string& error) {
  return Prepare(host::AudioUnitHost::Open(module, error), setup, error);
}

std::unique_ptr<Unit> Unit::Open(AudioComponentFactoryFunction factory, const UnitSetup& setup,
                                 std::string& error) {
  return Prepare(host::AudioUnitHost::OpenFactory(factory, error), setup, error);
}

// Takes the host through configure, optional removal of callbacks, initialise and reset, in that
// order. A step that fails returns null, and the unique_ptr then destroys the half-prepared unit
// with its host. The reset here is the host's own, not Unit::Reset, so mCeiling keeps its starting
// value.
std::unique_ptr<Unit> Unit::Prepare(std::unique_ptr<host::AudioUnitHost> opened, const UnitSetup& setup,
                                    std::string& error) {
  if (!opened) return nullptr;
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Unit> unit(new Unit(setup));
  unit->mHost = std::move(opened);
  host::AudioUnitHost& h = *unit->mHost;
  if (!h.Configure(setup.mRate, setup.mMaxFrames, host::Transport{}, error)) return nullptr;
  if (!setup.mHostTime) {
    // A value-initialised struct holds only null callbacks. It is sent after Configure, so it has
    // the last word, and before Initialize, so the unit never runs initialised with anything else.
    const HostCallbackInfo none{};
    if (h.CallSetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &none, sizeof none) !=
        noErr) {
      error = "the unit refused to go without host callbacks";
      return nullptr;
    }
  }
  if (!h.Initialize(error) || !h.Reset(error)) return nullptr;
  return unit;
}

Bytes Unit::Save() {
  std::string error;
  auto dict = mHost->CopyClassInfo(error);
  if (!dict) return {};
  const cf::Data* data = dict->GetAs<cf::Data>("data");
  if (!data) return {};
  // The bytes are copied out because the dictionary that holds them is released on return.
  const auto* p = static_cast<const uint8_t*>(data->Bytes());
  return Bytes(p, p + data->Length());
}

OSStatus Unit::RestoreDictionary(const cf::Dictionary& dict) {
  OSStatus status = noErr;
  std::string error;
  mHost->SetClassInfo(dict, status, error);
  return status;
}

OSStatus Unit::Restore(const Bytes& data) {
  const auto dict = host::DictionaryFromState(host::PluginStateFile(data));
  return RestoreDictionary(*dict.Get());
}

OSStatus Unit::Reset() {
  const OSStatus st = mHost->CallReset();
  // The ceiling is replaced here, where LearnCeiling can only raise it: after a reset only the
  // current curve set counts. It is read from a fresh save, and the -1 of an unreadable state
  // becomes 0, so Ceiling() is never negative.
  mCeiling = std::max(CeilingOf(Save()), 0.0);
  return st;
}

double Unit::Mix() {
  // If the call writes nothing, the result is -1, which Expectation takes as an unknown Mix, and
  // BlockIsSound then uses its wider bound. A held value of 50 gives 0.5.
  float mix = -100.0f;
  mHost->CallGetParameter(0, mix);
  return mix / 100.0;
}

bool Unit::LearnCeiling(const Bytes& data) {
  const double c = CeilingOf(data);
  if (c < 0.0) return false;
  // Keeps the larger value because the smoothers may still be coming down from an earlier, louder
  // curve set: 0.8 followed by 0.3 stays 0.8 until Reset.
  mCeiling = std::max(mCeiling, c);
  return true;
}

OSStatus Unit::Render(const float* const in[2], float* const out[2], UInt32 frames, rt::Counts& counts) {
  OSStatus st;
  {
    // The scope surrounds the render call alone, and its counts must be read before it ends.
    rt::Scope scope;
    st = mHost->RenderBlock(in, out, frames);
    counts = scope.Get();
  }
  return st;
}

// ---- states -----------------------------------------------------------------------------

Bytes BlockPart(const Bytes& data) {
  int pos = 0;
  int32_t n = 0;
  // The order of the tests matters: the length must have been read before size() - 4 is computed,
  // and a negative length is refused before the cast makes it huge. With 20 bytes of data, a
  // length of 10 gives a 14-byte block, while 17 is refused because only 16 bytes follow the
  // field.
  if (!WDL_GetLE(data.data(), static_cast<int>(data.size()), pos, n) || n < 0 ||
      static_cast<size_t>(n) > data.size() - 4)
    return {};
  return Bytes(data.begin(), data.begin() + 4 + n);
}

Bytes ValuesPart(const Bytes& data) {
  // A block that was read is at least 4 bytes long, even with length 0, so size 0 can only mean
  // unreadable. The result is also empty when nothing follows the block.
  const size_t block = BlockPart(data).size();
  return block ? Bytes(data.begin() + static_cast<std::ptrdiff_t>(block), data.end()) : Bytes{};
}

double CeilingOf(const Bytes& data) {
  const Bytes block = BlockPart(data);
  if (block.empty()) return -1.0;
  auto state = curve::ReadSoundGraphState(block.data() + 4, static_cast<int>(block.size() - 4));
  if (!state) return -1.0;
  auto table = curve::BuildGainTable(*state);
  if (!table) return -1.0;
  // Starting at 0 keeps the result for a readable set at 0 or above, which leaves negative values
  // free to mean unreadable. Entries are percentages: a highest entry of 80 gives 0.8, and 130 is
  // held at 1.
  double hi = 0.0;
  for (double g : *table) hi = std::max(hi, g);  // NaN entries are skipped by max
  return std::min(hi / 100.0, 1.0);
}

namespace {

// A seeded run of editing gestures on the controller, aimed at its points and
// segments, as a user drags, splits, removes and bends them.
void EditAtRandom(curve::GraphControlController& controller, std::mt19937_64& rng, int gestures) {
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  // Gives 0 to n - 1. n must be positive, so the curve list must not be empty.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  for (int g = 0; g < gestures; ++g) {
    // Fetched anew for each gesture, since the one before may have added or removed curves and
    // left older references dangling.
    curve::GraphUIState& ui = controller.GetUIState();
    const auto& curves = ui.mGraphState->mCurves;
    const auto& c = *curves[static_cast<size_t>(pick(static_cast<int>(curves.size())))];
    // Picks one of samples 10 to 39, away from the segment's start, so a curve needs at least 40
    // samples. The sample is copied because the gesture may change the curve it came from.
    const curve::GraphPoint onSegment = c.mSamples[static_cast<size_t>(10 + pick(30))];
    const auto point = pick(2) ? c.GetStartPoint() : c.GetEndPoint();
    switch (pick(5)) {
      case 0:  // split a segment
        controller.OnMouseDoubleClick(onSegment.x, onSegment.y);
        break;
      case 1:  // remove a point
        controller.OnMouseDoubleClick(point->mX, point->mY);
        break;
      case 2:  // bend a segment
        // Wheel steps run from -6 to 6, with 0 among them.
        controller.OnMouseWheel(onSegment.x, onSegment.y, pick(13) - 6);
        break;
      default: {  // drag a point or a segment
        // x and y are chosen separately, so the press can land on the point, on the segment, or at
        // the x of one and the y of the other.
        double x = pick(2) ? point->mX : onSegment.x, y = pick(2) ? point->mY : onSegment.y;
        controller.OnMouseDown(x, y);
        const bool shift = pick(4) == 0;
        // One to four moves per drag. The offsets add up without a clamp, so the pointer can
        // wander outside the graph.
        for (int i = 1 + pick(4); i > 0; --i) {
          const double dx = real(-20, 20), dy = real(-40, 40);
          x += dx;
          y += dy;
          controller.OnMouseDrag(shift, x, y, dx, dy);
        }
        // Clearing both flags ends the grab. Left set, they would carry the held point or segment
        // into the next gesture.
        ui.mPointActive = false;
        ui.mCurveActive = false;
        break;
      }
    }
  }
}

}  // namespace

std::vector<Bytes> MakeRealStates(Unit& unit, int count, uint64_t seed) {
  // Index 0 is whatever the unit holds now, so it is the default set only if the caller has not
  // changed the unit before.
  std::vector<Bytes> states{unit.Save()};
  std::mt19937_64 rng(seed);
  for (int i = 1; i < count; ++i) {
    auto controller = std::make_shared<curve::GraphControlController>(curve::MakeDefaultGraphState());
    // Later states get more edits: 7 gestures for i = 1, 10 for i = 2.
    EditAtRandom(*controller, rng, 4 + i * 3);
    ParamValues values{};
    values[EParam::Mix] = static_cast<double>(rng() % 101);
    values[EParam::Smooth] = static_cast<double>(rng() % 10001) / 100.0;
    values[EParam::SyncedFrequency] = static_cast<double>(rng() % 14);
    // Runs from 0.1 to 30.0 in steps of 0.001, as the largest remainder is 29900.
    values[EParam::HzFrequency] = 0.1 + static_cast<double>(rng() % 29901) / 1000.0;
    values[EParam::Shift] = static_cast<double>(rng() % 10001) / 100.0;
    values[EParam::Mode] = static_cast<double>(rng() % 2);
    values[EParam::MidiTrigger] = 0.0;
    WDL_HeapBuf chunk;
    // A set that cannot be written, or that the unit refuses below, is skipped, so the result can
    // be shorter than count.
    if (!WriteStateChunk(*controller->GetUIState().mGraphState, values, chunk)) continue;
    const auto* p = static_cast<const uint8_t*>(chunk.Get());
    if (unit.Restore(Bytes(p, p + chunk.GetSize())) == noErr) states.push_back(unit.Save());
  }
  // Puts the first state back for the caller. Restoring does not touch mCeiling.
  unit.Restore(states.front());
  return states;
}

// ---- the block check ---------------------------------------------------------------------

bool BlockIsSound(const float* const in[2], const float* const out[2], UInt32 frames, const Expectation& e,
                  std::string& why) {
  // Output = x * (dry + y * mix) with y between 0 and the ceiling; rounding
  // to float and the smoother's sums add a few units in the last place.
  constexpr double kRounding = 1e-6;
  // The gain is highest when y is at the ceiling: Mix 0.5 with ceiling 0.8 allows 0.5 + 0.5 * 0.8
  // = 0.9. With Mix unknown, the bound is the larger of the two ends, 1 at Mix 0 and the ceiling
  // at Mix 1, since the gain is linear in between.
  const double factor = e.mMix >= 0.0 ? (1.0 - e.mMix) + e.mMix * e.mCeiling : std::max(1.0, e.mCeiling);
  char text[200];
  for (int c = 0; c < 2; ++c) {
    for (UInt32 i = 0; i < frames; ++i) {
      const float x = in[c][i], y = out[c][i];
      const char* fault = nullptr;
      // Finiteness is tested first because a NaN would pass the loudness comparison at the end.
      // The silence and Mix 0 tests are exact, with no allowance for rounding.
      if (!std::isfinite(y))
        fault = "is not finite";
      else if (std::fpclassify(y) == FP_SUBNORMAL)
        fault = "is subnormal";
      else if (x == 0.0f && y != 0.0f)
        fault = "is not silent for silent input";
      else if (e.mMix == 0.0 && y != x)
        fault = "is not the input at Mix 0";
      else if (std::fabs(static_cast<double>(y)) > std::fabs(static_cast<double>(x)) * factor * (1.0 + kRounding))
        fault = "is louder than the curve allows";
      if (fault) {
        std::snprintf(text, sizeof text, "channel %d frame %u of %u: output %.9g %s (input %.9g, bound x %.9g)", c,
                      i, frames, static_cast<double>(y), fault, static_cast<double>(x), factor);
        why = text;
        return false;
      }
    }
  }
  return true;
}

// ---- signals ----------------------------------------------------------------------------------

void SignalMaker::Fill(float* left, float* right, UInt32 frames) {
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const int kind = static_cast<int>(mRng() % 8);
  // A phase step of 0.001 to 0.1009 radians per frame. It is drawn for every kind of signal, but
  // mPhase moves only in sine blocks, so the next sine goes on from where the last one stopped.
  const double step = 0.001 + static_cast<double>(mRng() % 1000) * 1e-4;
  for (UInt32 i = 0; i < frames; ++i) {
    float l = 0.0f, r = 0.0f;
    switch (kind) {
      case 0:  // silence
        break;
      case 1:
        l = noise(mRng);
        r = noise(mRng);
        break;
      case 2:
        mPhase += step;
        l = static_cast<float>(std::sin(mPhase));
        r = static_cast<float>(std::cos(mPhase));
        break;
      case 3:  // full scale
        l = 1.0f;
        r = -1.0f;
        break;
      case 4:  // steps with silent stretches in one channel
        // The left channel alternates 7 silent frames with 7 at 0.5; the right has 3 silent
        // frames, then 6 at -0.25.
        l = (i / 7) % 2 ? 0.5f : 0.0f;
        r = (i / 3) % 3 ? -0.25f : 0.0f;
        break;
      case 5:  // small, still normal
        l = 1e-30f * noise(mRng);
        r = 3e-7f;
        // Noise within about 1.2e-8 of zero would bring the product below the smallest normal
        // float, so it is replaced by true silence.
        if (std::fpclassify(l) == FP_SUBNORMAL) l = 0.0f;
        break;
      case 6:  // impulses
        l = mRng() % 64 == 0 ? 1.0f : 0.0f;
        r = mRng() % 97 == 0 ? -1.0f : 0.0f;
        break;
      default:  // one channel silent
        l = noise(mRng);
        break;
    }
    left[i] = l;
    right[i] = r;
  }
}

}  // namespace ondulis::validator
