// The validator: drives the plug-in module through its exported factory and
// the handlers its lookup returns, as hostile hosts, projects and users do,
// and checks what comes back. Checks are grouped; each check passes or fails
// as a whole and says why. The figures add up what was tried.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/AudioUnitHost.h"
#include "host/StateFile.h"
#include "host/validator/RealtimeProbe.h"

namespace ondulis::validator {

using Bytes = std::vector<uint8_t>;

struct Options {
  std::string mModule;
  uint64_t mSeed = 1;
  int mScale = 1;             // more blocks, states and cycles
  bool mExhaustive = false;   // every value of every byte of a real state
  std::vector<std::string> mGroups;  // empty: all
  bool mVerbose = false;
};

struct Figures {
  long mBlocks = 0;
  long mParameterValues = 0;
  long mInvalidStates = 0;
  long mRefusedStates = 0;
  long mEditorCycles = 0;
  rt::Counts mRenderThread;  // inside render calls and render-thread parameter calls
};

class Report {
 public:
  explicit Report(bool verbose) : mVerbose(verbose) {}
  void Record(const std::string& name, long failures, const std::vector<std::string>& messages);
  bool Verbose() const { return mVerbose; }
  int Passed() const { return mPassed; }
  int Failed() const { return mFailed; }
  Figures& Totals() { return mFigures; }

 private:
  bool mVerbose;
  int mPassed = 0;
  int mFailed = 0;
  Figures mFigures;
};

// One named check: any number of expectations, passed when none failed.
// Records itself in the report when it goes. One thread at a time.
class Check {
 public:
  Check(Report& report, std::string name) : mReport(report), mName(std::move(name)) {}
  ~Check() { mReport.Record(mName, mFailures, mMessages); }
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;

  // Keeps the first few messages; returns ok.
  bool Expect(bool ok, const std::string& message) {
    if (!ok) Fail(message);
    return ok;
  }
  void Fail(const std::string& message);
  bool Ok() const { return mFailures == 0; }
  Figures& Totals() { return mReport.Totals(); }

 private:
  Report& mReport;
  std::string mName;
  long mFailures = 0;
  std::vector<std::string> mMessages;
};

// ---- the unit under test ---------------------------------------------------------

struct UnitSetup {
  double mRate = 44100.0;
  UInt32 mMaxFrames = 4096;
  bool mHostTime = true;  // false: the unit gets no host callbacks at all
};

// What the output of one block must satisfy beyond being finite and normal.
struct Expectation {
  double mMix = -1.0;      // Mix / 100 during the block, or -1 when it may change meanwhile
  double mCeiling = 1.0;   // the highest gain the smoothers can have reached, 0 to 1
};

// One open, configured, initialised and reset instance, and what the
// validator knows of it: the ceiling of the gains its curve sets since the
// last reset allow.
class Unit {
 public:
  static std::unique_ptr<Unit> Open(const std::string& module, const UnitSetup& setup, std::string& error);
  // A plug-in linked into this program.
  static std::unique_ptr<Unit> Open(AudioComponentFactoryFunction factory, const UnitSetup& setup,
                                    std::string& error);

  host::AudioUnitHost& Host() { return *mHost; }
  const UnitSetup& Setup() const { return mSetup; }

  // The class info's "data", or empty when the unit gave none.
  Bytes Save();
  // Restores data inside an otherwise sound dictionary; the unit's answer.
  OSStatus Restore(const Bytes& data);
  OSStatus RestoreDictionary(const cf::Dictionary& dict);
  // Resets and forgets the gains of earlier curve sets.
  OSStatus Reset();

  // Mix / 100 as the unit holds it.
  double Mix();
  double Ceiling() const { return mCeiling; }
  // Adds the ceiling of the curve set in data (saved by this unit) to what
  // the smoothers can reach; false when data holds no readable curve set.
  bool LearnCeiling(const Bytes& data);

  // Renders and counts what the unit did on this thread meanwhile.
  OSStatus Render(const float* const in[2], float* const out[2], UInt32 frames, rt::Counts& counts);

 private:
  explicit Unit(const UnitSetup& setup) : mSetup(setup) {}
  static std::unique_ptr<Unit> Prepare(std::unique_ptr<host::AudioUnitHost> opened, const UnitSetup& setup,
                                       std::string& error);
  UnitSetup mSetup;
  std::unique_ptr<host::AudioUnitHost> mHost;
  double mCeiling = 0.5;  // the default curve set
};

// The highest gain (0 to 1) the curve set of a saved state allows: its
// table's highest entry, clamped to 100 %. Negative when unreadable.
double CeilingOf(const Bytes& data);
// A state's parts: the curve block (with its length field) and the values.
Bytes BlockPart(const Bytes& data);
Bytes ValuesPart(const Bytes& data);

// Checks one rendered block; returns false with the first fault in why.
bool BlockIsSound(const float* const in[2], const float* const out[2], UInt32 frames, const Expectation& e,
                  std::string& why);

// Test signals: per block one of silence, noise, a sine, full scale, steps,
// small values and impulses; never a subnormal number.
class SignalMaker {
 public:
  explicit SignalMaker(uint64_t seed) : mRng(seed) {}
  void Fill(float* left, float* right, UInt32 frames);

 private:
  std::mt19937_64 mRng;
  double mPhase = 0.0;
};

// A block, its input and output, of up to capacity frames.
struct StereoBuffers {
  explicit StereoBuffers(size_t capacity) : mInL(capacity), mInR(capacity), mOutL(capacity), mOutR(capacity) {}
  std::vector<float> mInL, mInR, mOutL, mOutR;
  const float* const* In() {
    mIn[0] = mInL.data();
    mIn[1] = mInR.data();
    return mIn;
  }
  float* const* Out() {
    mOut[0] = mOutL.data();
    mOut[1] = mOutR.data();
    return mOut;
  }

 private:
  const float* mIn[2] = {};
  float* mOut[2] = {};
};

// ---- states -----------------------------------------------------------------------

// Real saved states of shaped curve sets: a unit restores a chunk made of a
// set edited by a seeded gesture run, with random parameter values, and the
// state is what it saves back. Index 0 is the default set.
std::vector<Bytes> MakeRealStates(Unit& unit, int count, uint64_t seed);

// ---- parameters -------------------------------------------------------------------

// Every stored value finite, in range and, when stepped, whole; names the
// first that is not.
bool ValuesAreSound(host::AudioUnitHost& h, std::string& why);
// The same of the values in a saved state.
bool SavedValuesAreSound(host::AudioUnitHost& h, const Bytes& data, std::string& why);
// Edges, values beyond the range, subnormals, infinities, NaNs, random values
// inside and around the range and random bit patterns.
std::vector<float> HostileValues(const host::ParameterDesc& p, std::mt19937_64& rng, int randomCount);

// ---- untrusted states -------------------------------------------------------------

// Restores through `restore` into unit, which holds the real state with its
// hand-offs adopted, and checks what must follow. Refused: -10851, the saved
// state still the real one, no lock taken by the next block and, with a twin
// that holds the real state beside it, the twin's output. Taken: the curve
// block of data saved back bit for bit, the values in range, the saved state
// restoring to the same bytes, and sound blocks. True when it was taken.
bool TryUntrustedState(Check& check, Unit& unit, Unit* twin, const Bytes& real, const std::string& what,
                       const std::function<OSStatus(Unit&)>& restore, const Bytes* data, SignalMaker& signal);
// Back to the real state, at the timeline's start, with fresh smoothers and
// the hand-offs adopted.
void ResyncToState(Check& check, Unit& unit, const Bytes& real);

// ---- the groups ---------------------------------------------------------------------

void CheckProcessing(const Options& options, Report& report);
void CheckParameters(const Options& options, Report& report);
void CheckStates(const Options& options, Report& report);
void CheckInvalidStates(const Options& options, Report& report);
void CheckThreads(const Options& options, Report& report);
void CheckEditor(const Options& options, Report& report);

}  // namespace ondulis::validator
