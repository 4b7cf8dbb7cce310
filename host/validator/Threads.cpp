// The threaded part: one thread renders blocks of random sizes without a
// pause, checks every block and sets parameters to hostile values from the
// render thread, while the main thread sets parameters, restores real and
// broken states, saves, resets, flips bypass, pokes the block size and the
// sample rate, and runs the main run loop. Run under ThreadSanitizer in CI.
#include <atomic>
#include <thread>

#include "curve/GraphStateBlock.h"
#include "host/validator/Validator.h"
#include "iplug/RunLoop.h"

namespace ondulis::validator {
namespace {

// The largest block the render thread asks for. The main thread sets the unit's maximum to this or
// to twice this, so a rendered size never exceeds either setting.
constexpr UInt32 kMaxFrames = 512;

// Plain fields suffice because the two threads never use them at once: the render thread alone
// writes them, and the join orders those writes before the main thread's reads.
struct RenderSide {
  std::vector<std::string> mFaults;  // filled on the render thread, read after join
  long mBlocks = 0;
  long mParameterValues = 0;
  rt::Counts mCounts;
  // Kept beside the sum because the sum alone could hide two locks in one block behind other
  // blocks that took none.
  long mMostLocksInABlock = 0;
};

// Renders until stop is set, reporting through side and publishing progress through blocks. The
// hostile list is shared with the main thread without a lock, so it must not change while this
// runs.
void RenderLoop(Unit& unit, const std::vector<std::pair<UInt32, float>>& hostile, double ceiling, uint64_t seed,
                const std::atomic<bool>& stop, std::atomic<long>& blocks, RenderSide& side) {
  // This thread has its own generator, since a shared one would be a data race.
  std::mt19937_64 rng(seed);
  SignalMaker signal(seed + 1);
  StereoBuffers io(kMaxFrames);
  // At most 8 faults are kept, so the vector never has to grow after this.
  side.mFaults.reserve(16);
  host::Transport transport;
  size_t next = 0;
  std::string why;
  while (!stop.load(std::memory_order_acquire)) {
    if (rng() % 64 == 0) {
      transport.mRunning = rng() % 3 != 0;
      transport.mStartSample = static_cast<double>(rng() % 100000000);
      transport.mTempo = 40.0 + static_cast<double>(rng() % 200);
      unit.Host().SetTransport(transport);
    }
    const UInt32 n = 1 + static_cast<UInt32>(rng() % kMaxFrames);
    signal.Fill(io.mInL.data(), io.mInR.data(), n);
    Expectation e;
    // The ceiling is the highest of all the real states, because this thread cannot tell which set
    // is active during a block.
    e.mCeiling = ceiling;  // Mix may change meanwhile
    rt::Counts counts;
    const OSStatus st = unit.Render(io.In(), io.Out(), n, counts);
    if (st != noErr) {
      if (side.mFaults.size() < 8) side.mFaults.push_back("a render was refused with " + std::to_string(st));
    } else if (!BlockIsSound(io.In(), io.Out(), n, e, why) && side.mFaults.size() < 8) {
      side.mFaults.push_back("block " + std::to_string(side.mBlocks) + ": " + why);
    }
    // Automation from the render thread, counted like the render.
    if (rng() % 4 == 0 && !hostile.empty()) {
      // Walks the list in order and wraps round, so a long enough run reaches every entry.
      const auto [id, value] = hostile[next++ % hostile.size()];
      rt::Scope scope;
      unit.Host().CallSetParameter(id, value);
      // Added to the block's own counts, so a lock taken by the parameter call also counts towards
      // the most locks in a block.
      counts += scope.Get();
      ++side.mParameterValues;
    }
    side.mCounts += counts;
    side.mMostLocksInABlock = std::max(side.mMostLocksInABlock, counts.mLocks);
    ++side.mBlocks;
    // Comes last and also runs after a refused render; otherwise the main thread, which waits on
    // this count, could wait forever.
    blocks.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace

// Prepares all shared inputs, starts the render thread, takes random steps beside it, then joins
// and judges the counts. Nothing may return between the start and the join: destroying a joinable
// thread ends the program, and the thread holds references to these locals.
void CheckThreads(const Options& options, Report& report) {
  Check check(report, "threads: parameters, restores, saves and resets while another thread renders");
  std::string error;
  UnitSetup setup;
  setup.mMaxFrames = kMaxFrames;
  auto unit = Unit::Open(options.mModule, setup, error);
  if (!check.Expect(unit != nullptr, error)) return;
  host::AudioUnitHost& h = unit->Host();

  std::mt19937_64 rng(options.mSeed * 13 + 5);
  const std::vector<Bytes> states = MakeRealStates(*unit, 10, options.mSeed * 11);
  // Ends as the largest ceiling of the states but at least 0.5: ceilings of 0.3 and 0.8 give 0.8,
  // while 0.2 and 0.3 give 0.5.
  double ceiling = 0.5;
  for (const Bytes& s : states) ceiling = std::max(ceiling, CeilingOf(s));
  // Broken states: single-byte changes of a real one, and cuts.
  std::vector<Bytes> broken;
  const Bytes& real = states.back();
  for (int i = 0; i < 40; ++i) {
    Bytes b = real;
    // The mask is 1 to 255, never 0, so the chosen byte really changes.
    b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    broken.push_back(b);
    // The cut keeps 0 to size - 1 bytes, so it is always shorter than the real state and may be
    // empty.
    broken.push_back(Bytes(real.begin(), real.begin() + static_cast<long>(rng() % real.size())));
  }
  std::vector<std::pair<UInt32, float>> hostile;
  for (const host::ParameterDesc& p : h.Parameters())
    for (float v : HostileValues(p, rng, 40)) hostile.emplace_back(p.mID, v);
  // The list is built parameter by parameter; shuffling stops the render thread's in-order walk
  // from staying on one parameter.
  std::shuffle(hostile.begin(), hostile.end(), rng);

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  RenderSide side;
  std::thread render(RenderLoop, std::ref(*unit), std::cref(hostile), ceiling, options.mSeed, std::cref(stop),
                     std::ref(blocks), std::ref(side));

  iplug::MainRunLoop& loop = iplug::MainRunLoop::Get();
  Bytes active = BlockPart(states.front());
  // An upper bound on the locks the render thread may take, raised by each step that can hand
  // something over.
  long handOffs = 0;
  long parameterValues = 0;
  const int iterations = 400 * options.mScale;
  std::string why;
  for (int i = 0; i < iterations; ++i) {
    // Every step overlaps a block: wait for the render thread to move on.
    while (blocks.load(std::memory_order_acquire) < i) std::this_thread::yield();
    switch (rng() % 9) {
      case 0:
      case 1: {
        const auto& [id, value] = hostile[rng() % hostile.size()];
        h.CallSetParameter(id, value);
        ++parameterValues;
        break;
      }
      case 2: {
        const Bytes& s = states[rng() % states.size()];
        if (check.Expect(unit->Restore(s) == noErr, "a real state was refused while rendering")) {
          active = BlockPart(s);
          ++handOffs;
        }
        break;
      }
      case 3: {
        // Either answer is acceptable, as a changed byte can still leave a usable state. A refusal
        // leaves active alone, so a later save also shows whether the old set survived.
        const Bytes& s = broken[rng() % broken.size()];
        ++check.Totals().mInvalidStates;
        if (unit->Restore(s) == noErr) {
          // Taken: then it is the active set.
          active = BlockPart(s);
          ++handOffs;
          check.Expect(CeilingOf(s) <= ceiling || CeilingOf(s) <= 1.0, "a taken state allows gains above 100 %");
        } else {
          ++check.Totals().mRefusedStates;
        }
        break;
      }
      case 4:
        check.Expect(BlockPart(unit->Save()) == active, "step " + std::to_string(i) +
                                                            ": the saved curve block is not the one restored last");
        break;
      case 5:
        h.CallReset();
        ++handOffs;
        break;
      case 6: {
        // Properties the render reads, set while it renders: taken safely or refused.
        const UInt32 bypass = rng() % 2;
        h.CallSetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, sizeof bypass);
        const UInt32 frames = rng() % 2 ? kMaxFrames : kMaxFrames * 2;
        h.CallSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                          sizeof frames);
        // Writes back the rate from the unit's setup, so the property path is exercised while the
        // expected rate stays the same.
        const Float64 rate = unit->Setup().mRate;
        h.CallSetProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, sizeof rate);
        handOffs += 3;  // each may reset
        break;
      }
      default:
        loop.Advance(20);
        break;
    }
    if (!ValuesAreSound(h, why)) check.Fail("step " + std::to_string(i) + ": " + why);
  }
  stop.store(true, std::memory_order_release);
  // The faults and counts in side may be read only after this.
  render.join();
  const UInt32 off = 0;
  // The random steps may have left bypass on.
  h.CallSetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, sizeof off);

  for (const std::string& f : side.mFaults) check.Fail("render thread: " + f);
  const rt::Counts& c = side.mCounts;
  check.Expect(c.mAllocs == 0 && c.mFrees == 0, "the render thread allocated " + std::to_string(c.mAllocs) +
                                                    " and freed " + std::to_string(c.mFrees) + " times");
  check.Expect(c.mWaits == 0, "the render thread waited for a lock " + std::to_string(c.mWaits) + " times");
  // For example, three taken restores, one reset and one property step allow 3 + 1 + 3 = 7 locks.
  check.Expect(c.mLocks <= handOffs, "the render thread took " + std::to_string(c.mLocks) + " locks for " +
                                         std::to_string(handOffs) + " hand-offs");
  check.Expect(side.mMostLocksInABlock <= 1,
               "a block took " + std::to_string(side.mMostLocksInABlock) + " locks");
  check.Expect(side.mBlocks >= iterations, "the render thread rendered only " + std::to_string(side.mBlocks) +
                                                " blocks");
  // Quiet again: save, restore, save gives the same bytes.
  const Bytes saved = unit->Save();
  // With the render thread gone, nothing else changes the unit between the two saves, so they can
  // be compared byte for byte.
  check.Expect(unit->Restore(saved) == noErr && unit->Save() == saved,
               "after the threaded run, save, restore, save gives other bytes");
  Figures& f = check.Totals();
  f.mBlocks += side.mBlocks;
  f.mParameterValues += parameterValues + side.mParameterValues;
  f.mRenderThread += c;
}

}  // namespace ondulis::validator
