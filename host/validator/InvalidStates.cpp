// Invalid states: dictionaries with missing, mistyped or mismatched keys, and
// chunks that are empty, one byte, truncated at every offset of a real state,
// random garbage of 1 KB and 1 MB, lying counts and lengths, non-finite and
// out-of-range values, and every single-byte change of a real state.
//
// Each must be refused with -10851 and change nothing: the saved state stays
// the real one and the next blocks equal those of a twin that never saw the
// restore. Or it is taken, and then it is sound: saved back bit for bit (its
// curve block as given, its values in range, and that state again restores
// to the same bytes) and rendered finite and never louder than its curves
// allow.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "curve/GraphStateBlock.h"
#include "host/StateFile.h"
#include "host/validator/Validator.h"
#include "plugin/Identity.h"

namespace ondulis::validator {
namespace {

// Feeds broken saved states to a unit and judges what it does with each. CheckInvalidStates gets a
// pair of units from MakeTwins; DictionaryCases and ChunkCases build the states and hand them to
// Twins, which passes them to TryUntrustedState. That goes by the unit's answer: CheckUnchanged
// after a refusal, CheckTaken after an acceptance. No case says which answer it expects, so a
// harmless change passes either way. Before each case both units must hold the real state with the
// same render history, which is why Twins resyncs them once a state was taken.
constexpr UInt32 kFrames = 64;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Values no curve set or parameter holds, and some just outside.
constexpr double kHostile[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e6, -300.0, -1.0, 101.0, 100.000000001,
                               -1e-300, 4.9e-324, -0.0};

// Callers name T to fix the width written. The copy goes through memcpy because the chunk's fields
// are unaligned, such as the 64-bit index at offset 12. A write that would pass the end is dropped
// and leaves the bytes as they were.
template <typename T>
void Put(Bytes& b, size_t offset, T v) {
  if (offset + sizeof v <= b.size()) std::memcpy(b.data() + offset, &v, sizeof v);
}

}  // namespace

// Puts a unit at a known starting point: default transport, the real state, a reset, then one
// silent block. The block takes up whatever the restore leaves for the next render, so it is not
// charged to the first case, where CheckUnchanged accepts no lock.
void ResyncToState(Check& check, Unit& unit, const Bytes& real) {
  unit.Host().SetTransport(host::Transport{});
  if (unit.Restore(real) != noErr) check.Fail("the real state was refused");
  unit.Reset();
  StereoBuffers silence(kFrames);
  rt::Counts counts;
  unit.Render(silence.In(), silence.Out(), kFrames, counts);
  ++check.Totals().mBlocks;
}

namespace {

// Expects the unit and its twin to be in step, and leaves them so by rendering one block of the
// same input on each. The twin may be null; then the saved state, the render's answer and the
// locks are still checked.
void CheckUnchanged(Check& check, Unit& unit, Unit* twin, const Bytes& real, const std::string& what,
                    SignalMaker& signal) {
  if (unit.Save() != real) return check.Fail(what + ": refused, but the saved state changed");
  StereoBuffers io(kFrames), other(kFrames);
  signal.Fill(io.mInL.data(), io.mInR.data(), kFrames);
  // The input is copied rather than filled again, since a second Fill would move the signal on and
  // the two units would hear different blocks.
  other.mInL = io.mInL;
  other.mInR = io.mInR;
  rt::Counts counts, twinCounts;
  const OSStatus st = unit.Render(io.In(), io.Out(), kFrames, counts);
  ++check.Totals().mBlocks;
  check.Totals().mRenderThread += counts;
  if (!check.Expect(st == noErr, what + ": refused, but the next render was refused")) return;
  // A refused restore must hand nothing to the render thread, so even a try-lock counts as a
  // change.
  check.Expect(counts.mLocks + counts.mTryLocks == 0, what + ": refused, but the next block took a lock");
  if (!twin) return;
  const OSStatus stTwin = twin->Render(other.In(), other.Out(), kFrames, twinCounts);
  ++check.Totals().mBlocks;
  // The samples are compared exactly, with no tolerance. A NaN on either side fails too, as it
  // equals nothing.
  check.Expect(stTwin == noErr && io.mOutL == other.mOutL && io.mOutR == other.mOutR,
               what + ": refused, but the output differs from the twin's");
}

void CheckTaken(Check& check, Unit& unit, const std::string& what, const Bytes* data, SignalMaker& signal) {
  const Bytes saved = unit.Save();
  // Null when the case has no chunk to compare with, as for an array or a null class info. Only
  // the curve block is compared: the parameter values need only be in range, not equal to those
  // given.
  if (data) {
    const Bytes given = BlockPart(*data);
    check.Expect(!given.empty() && BlockPart(saved) == given,
                 what + ": taken, but its curve block is not saved back bit for bit");
  }
  std::string why;
  if (!SavedValuesAreSound(unit.Host(), saved, why)) check.Fail(what + ": taken, but " + why);
  if (!ValuesAreSound(unit.Host(), why)) check.Fail(what + ": taken, but " + why);
  // What the unit saves must be a fixed point: restoring it and saving again gives the same bytes,
  // even where the first restore adjusted a value.
  if (unit.Restore(saved) != noErr || unit.Save() != saved)
    check.Fail(what + ": taken, but its saved state does not restore to the same bytes");
  // Done before the blocks below, which are held to the unit's Ceiling(): the bound has to come
  // from the curves just taken, not from the real state.
  if (!unit.LearnCeiling(saved)) check.Fail(what + ": taken, but its curve set cannot be read back");
  StereoBuffers io(kFrames);
  for (int block = 0; block < 4; ++block) {
    signal.Fill(io.mInL.data(), io.mInR.data(), kFrames);
    Expectation e;
    e.mMix = unit.Mix();
    e.mCeiling = unit.Ceiling();
    rt::Counts counts;
    const OSStatus st = unit.Render(io.In(), io.Out(), kFrames, counts);
    ++check.Totals().mBlocks;
    check.Totals().mRenderThread += counts;
    if (!check.Expect(st == noErr, what + ": taken, but a render was refused")) return;
    if (!BlockIsSound(io.In(), io.Out(), kFrames, e, why)) return check.Fail(what + ": taken, but " + why);
  }
}

}  // namespace

// Returns true when the state was taken. The unit then no longer holds the real state and has
// rendered blocks its twin has not, so the caller must resync before the next case. After a
// refusal nothing needs doing.
bool TryUntrustedState(Check& check, Unit& unit, Unit* twin, const Bytes& real, const std::string& what,
                       const std::function<OSStatus(Unit&)>& restore, const Bytes* data, SignalMaker& signal) {
  Figures& f = check.Totals();
  ++f.mInvalidStates;
  const OSStatus st = restore(unit);
  if (st != noErr) {
    ++f.mRefusedStates;
    // A refusal with another code fails the case, but the check that nothing changed still runs.
    check.Expect(st == kAudioUnitErr_InvalidPropertyValue,
                 what + ": refused with " + std::to_string(st) + ", not -10851");
    CheckUnchanged(check, unit, twin, real, what, signal);
    return false;
  }
  CheckTaken(check, unit, what, data, signal);
  return true;
}

namespace {

// The twins: the unit under test and one that only ever holds the real
// state, both rendering the same input at the same places.
class Twins {
 public:
  // Unit a may have been through other states while MakeTwins looked for the real one, so both are
  // resynced before the first case. The Check is held by reference and must outlive this object.
  Twins(std::unique_ptr<Unit> a, std::unique_ptr<Unit> b, Bytes real, Check& check)
      : mA(std::move(a)), mB(std::move(b)), mReal(std::move(real)), mCheck(check) {
    Resync();
  }

  void Try(const std::string& what, const std::function<OSStatus(Unit&)>& restore, const Bytes* data) {
    // Both units are resynced although only mA took the state: CheckTaken rendered on mA alone,
    // and the twin has to go through the same restore, reset and block to stay comparable.
    if (TryUntrustedState(mCheck, *mA, mB.get(), mReal, what, restore, data, mSignal)) Resync();
  }
  void TryData(const std::string& what, const Bytes& data) {
    Try(what, [&](Unit& u) { return u.Restore(data); }, &data);
  }
  const Bytes& Real() const { return mReal; }

 private:
  void Resync() {
    ResyncToState(mCheck, *mA, mReal);
    ResyncToState(mCheck, *mB, mReal);
  }

  std::unique_ptr<Unit> mA, mB;
  Bytes mReal;
  Check& mCheck;
  // One signal runs on through all cases, so successive cases get successive stretches of it, the
  // same in every run.
  SignalMaker mSignal{99};
};

Bytes Noise(size_t n, std::mt19937_64& rng) {
  Bytes b(n);
  for (auto& byte : b) byte = static_cast<uint8_t>(rng());
  return b;
}

// Returns null once a failure is reported, and the callers then skip their cases. The second unit
// is opened only if the first was, so the message is that of the first failure.
std::unique_ptr<Twins> MakeTwins(const Options& options, Check& check) {
  std::string error;
  auto a = Unit::Open(options.mModule, UnitSetup{}, error);
  auto b = a ? Unit::Open(options.mModule, UnitSetup{}, error) : nullptr;
  if (!check.Expect(a && b, error)) return nullptr;
  // A real state of three curves or more.
  Bytes real;
  // Three curves need at least 4 + 8 + 3 * 1076 + 56 = 3296 bytes: length field, block header,
  // records, parameter values. The last state that is large enough wins.
  for (const Bytes& s : MakeRealStates(*a, 16, options.mSeed * 3 + 1))
    if (s.size() >= 4 + 8 + 3 * curve::kCurveRecordSize + 56) real = s;
  if (!check.Expect(!real.empty(), "no shaped state of three curves was made")) return nullptr;
  return std::make_unique<Twins>(std::move(a), std::move(b), real, check);
}

// The dictionary around a real chunk, with one thing wrong.
void DictionaryCases(Twins& twins) {
  // Each case below starts from a fresh copy of this, so faults do not add up.
  const host::StateFile good = host::PluginStateFile(twins.Real());
  auto tryState = [&](const std::string& what, const host::StateFile& s) {
    const auto dict = host::DictionaryFromState(s);
    // The chunk inside is the real one, so if the unit takes the dictionary it must save the real
    // curve block back.
    twins.Try(what, [&](Unit& u) { return u.RestoreDictionary(*dict.Get()); }, &twins.Real());
  };
  // Takes a pointer to one of the optional members and empties it, which leaves that key out of
  // the dictionary.
  auto without = [&](const char* key, auto member) {
    host::StateFile s = good;
    (s.*member).reset();
    tryState(std::string("a dictionary without \"") + key + "\"", s);
  };
  without("version", &host::StateFile::mVersion);
  without("type", &host::StateFile::mType);
  without("subtype", &host::StateFile::mSubtype);
  without("manufacturer", &host::StateFile::mManufacturer);
  without("name", &host::StateFile::mName);
  without("data", &host::StateFile::mData);
  for (int32_t type : {0, -1, static_cast<int32_t>(iplug::FourCC("aumf"))}) {
    host::StateFile s = good;
    s.mType = type;
    tryState("type " + std::to_string(type), s);
  }
  // The ^ 1 flips the lowest bit, giving the code nearest to the right one, which a loose
  // comparison would let through.
  for (int32_t code : {0, -1, kSubtype ^ 1, kManufacturer ^ 1}) {
    host::StateFile s = good;
    s.mSubtype = code;
    tryState("subtype " + std::to_string(code), s);
    s = good;
    s.mManufacturer = code;
    tryState("manufacturer " + std::to_string(code), s);
  }
  // Keys of the wrong type.
  for (const char* key : {"version", "type", "subtype", "manufacturer", "name", "data"}) {
    // The entries are copied into a new dictionary, because a StateFile's typed members cannot
    // hold a value of the wrong type.
    const auto dict = host::DictionaryFromState(good);
    cf::Dictionary* copy = cf::Dictionary::Create();
    for (const char* k : {"version", "type", "subtype", "manufacturer", "name", "data"})
      if (const cf::Object* v = dict->Get(k)) copy->Set(k, v);
    // The name is properly a string, so it gets a number; the other keys get a string.
    const cf::Object* wrong = std::strcmp(key, "name") == 0 ? static_cast<const cf::Object*>(cf::Number::Create(1))
                                                            : cf::String::Create("2");
    copy->Set(key, wrong);
    // Drops only this function's reference; the dictionary still needs the value for the restore
    // below.
    CFRelease(wrong);
    twins.Try(std::string("\"") + key + "\" of the wrong type", [&](Unit& u) { return u.RestoreDictionary(*copy); },
              &twins.Real());
    CFRelease(copy);
  }
  // Not a dictionary at all, and none.
  const cf::Array* array = cf::Array::Create();
  for (CFPropertyListRef plist : {static_cast<CFPropertyListRef>(array), static_cast<CFPropertyListRef>(nullptr)}) {
    // The property's data is the reference itself, so its address is passed with the size of a
    // pointer. In the null case the data pointer is valid and the reference it points to is null.
    twins.Try(plist ? "an array for the class info" : "a null class info", [&](Unit& u) {
      return u.Host().CallSetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, sizeof plist);
    }, nullptr);
  }
  CFRelease(array);
}

// Offsets below follow the chunk's layout: a 32-bit block length at 0, the colour index at 4, the
// curve count at 8, records of 1076 bytes from 12, and 56 bytes of parameter values at the end.
// The length counts the block only, not itself or the values: three curves give 8 + 3 * 1076 =
// 3236 in a chunk of 3296 bytes.
void ChunkCases(Twins& twins, const Options& options, std::mt19937_64& rng) {
  const Bytes& real = twins.Real();
  const size_t n = real.size();
  int32_t blockLength;
  std::memcpy(&blockLength, real.data(), 4);
  // At least 3, by the size MakeTwins asks for, so the r % count below never divides by zero.
  const int32_t count = (blockLength - curve::kGraphStateHeaderSize) / curve::kCurveRecordSize;

  twins.TryData("an empty chunk", {});
  twins.TryData("a one-byte chunk", {real[0]});
  for (size_t cut = 1; cut < n; ++cut) twins.TryData("the real state cut to " + std::to_string(cut) + " bytes",
                                                       Bytes(real.begin(), real.begin() + static_cast<long>(cut)));
  for (int i = 0; i < 8 * options.mScale; ++i) twins.TryData("1 KB of garbage", Noise(1024, rng));

  // 1 MB three ways: noise; noise under a length field that fits; the real
  // records repeated with their indexes, so the block reads as sound.
  const size_t mb = 1u << 20;
  twins.TryData("1 MB of garbage", Noise(mb, rng));
  Bytes fitting = Noise(mb, rng);
  // Length 1048576 - 60 = 1048516 ends the block just before the last 56 bytes; the count is
  // rounded down to whole records, 974.
  Put<int32_t>(fitting, 0, static_cast<int32_t>(mb - 4 - 56));
  Put<int32_t>(fitting, 8, static_cast<int32_t>((mb - 4 - 56 - 8) / curve::kCurveRecordSize));
  twins.TryData("1 MB of garbage under a fitting length", fitting);
  {
    const int32_t records = static_cast<int32_t>((mb - 4 - 8 - 56) / curve::kCurveRecordSize);
    Bytes big(real.begin(), real.begin() + 12);
    for (int32_t r = 0; r < records; ++r) {
      // Record r repeats real record r % count: with three curves, record 4 is a copy of record 1.
      // Its index is then overwritten with r, as copies would otherwise repeat the indexes 0 to 2.
      const auto from = real.begin() + 12 + static_cast<long>((r % count) * curve::kCurveRecordSize);
      big.insert(big.end(), from, from + curve::kCurveRecordSize);
      Put<int64_t>(big, big.size() - curve::kCurveRecordSize, r);
    }
    // Set before the values are appended, while the size less 4 is exactly the block: 8 + 974 *
    // 1076 = 1048032.
    Put<int32_t>(big, 0, static_cast<int32_t>(big.size() - 4));
    Put<int32_t>(big, 8, records);
    big.insert(big.end(), real.end() - 56, real.end());
    twins.TryData("1 MB of real records, repeated", big);
  }

  // Lying lengths and counts.
  for (int32_t v : {0, -1, INT_MIN, INT_MAX, blockLength - 1, blockLength + 1, blockLength - 1076, blockLength + 1076,
                    static_cast<int32_t>(n) - 4, static_cast<int32_t>(n), 8, 4}) {
    // Only the length field changes, so a unit that believed it would look for the parameter
    // values in the wrong place, one byte or one whole record off, or far outside the chunk.
    Bytes b = real;
    Put<int32_t>(b, 0, v);
    twins.TryData("length field " + std::to_string(v), b);
  }
  for (int32_t v : {0, -1, 1, 2, count - 1, count + 1, 1 << 28, INT_MAX, INT_MIN}) {
    Bytes b = real;
    Put<int32_t>(b, 8, v);
    twins.TryData("curve count " + std::to_string(v), b);
    // The length made to agree with the lying count.
    Bytes agreeing = b;
    // Worked out in 64 bits, because INT_MAX * 1076 is far beyond 32.
    const int64_t claimed = 8 + int64_t{1076} * v;
    // Only counts whose records are present can be made to agree. With three curves, 2 claims 2160
    // bytes: the third record is cut out and the values move up behind the second. A count of -1
    // or count + 1 is skipped.
    if (claimed >= 0 && claimed <= blockLength) {
      agreeing.erase(agreeing.begin() + 4 + claimed, agreeing.begin() + 4 + blockLength);
      Put<int32_t>(agreeing, 0, static_cast<int32_t>(claimed));
      twins.TryData("curve count " + std::to_string(v) + " with an agreeing length", agreeing);
    }
  }
  for (int32_t v : {-1, 5, INT_MAX, INT_MIN}) {
    Bytes b = real;
    Put<int32_t>(b, 4, v);
    twins.TryData("colour index " + std::to_string(v), b);
  }
  for (int32_t r = 0; r < count; ++r) {
    const size_t at = 12 + static_cast<size_t>(r) * curve::kCurveRecordSize;
    // r + 1 is the index of the next record, so it makes a duplicate, except in the last record,
    // where it is one past the end.
    for (int64_t index : {int64_t{-1}, int64_t{r} + 1, INT64_MAX}) {
      Bytes b = real;
      Put<int64_t>(b, at, index);
      twins.TryData("record " + std::to_string(r) + " index " + std::to_string(index), b);
    }
    // A record starts with its 8-byte index, then three points of 20 bytes: a 32-bit id and two
    // doubles. The ids are thus at 8, 28 and 48.
    for (size_t id : {8u, 28u, 48u}) {
      for (int32_t v : {-1, 3, 7}) {
        Bytes b = real;
        Put<int32_t>(b, at + id, v);
        twins.TryData("record " + std::to_string(r) + " point id " + std::to_string(v), b);
      }
    }
    // Every double of the record: the points' coordinates, then everything from the samples on.
    std::vector<size_t> fields = {12, 20, 32, 40, 52, 60};
    // The points end at 8 + 3 * 20 = 68, and the rest of the record is read as doubles, 126 of
    // them in 1076 bytes.
    for (size_t f = 68; f < static_cast<size_t>(curve::kCurveRecordSize); f += 8) fields.push_back(f);
    for (size_t f : fields) {
      for (double v : kHostile) {
        Bytes b = real;
        Put<double>(b, at + f, v);
        twins.TryData("record " + std::to_string(r) + " field at " + std::to_string(f) + " = " + std::to_string(v), b);
      }
    }
  }
  // Seven doubles fill the last 56 bytes, so value p starts at n - 56 + 8 * p.
  for (size_t p = 0; p < 7; ++p) {
    for (double v : kHostile) {
      Bytes b = real;
      Put<double>(b, n - 56 + 8 * p, v);
      twins.TryData("parameter value " + std::to_string(p) + " = " + std::to_string(v), b);
    }
  }

  // Every single-byte change: a few values per byte, or all of them.
  for (size_t at = 0; at < n; ++at) {
    const uint8_t was = real[at];
    std::vector<uint8_t> values;
    if (options.mExhaustive) {
      for (int v = 0; v < 256; ++v)
        if (v != was) values.push_back(static_cast<uint8_t>(v));
    } else {
      // Flips the lowest bit, the highest bit and all bits, then adds one, which wraps 255 to 0.
      // For an even byte the first and last give the same value, and that case simply runs twice.
      values = {static_cast<uint8_t>(was ^ 0x01), static_cast<uint8_t>(was ^ 0x80), static_cast<uint8_t>(was ^ 0xFF),
                static_cast<uint8_t>(was + 1)};
      // The mask is 1 to 255, never 0, so the byte always changes. A scale of 1 adds no random
      // values.
      for (int i = 1; i < options.mScale; ++i) values.push_back(static_cast<uint8_t>(was ^ (1 + rng() % 255)));
    }
    for (uint8_t v : values) {
      Bytes b = real;
      b[at] = v;
      twins.TryData("byte " + std::to_string(at) + " set to " + std::to_string(v), b);
    }
  }
}

}  // namespace

// Each check gets its own pair of units, so nothing the dictionary cases did can carry over into
// the chunk cases. The random values derive from the seed alone, so a run can be repeated.
void CheckInvalidStates(const Options& options, Report& report) {
  std::mt19937_64 rng(options.mSeed * 17 + 3);
  {
    Check check(report, "invalid states: dictionaries with a key missing, mistyped or mismatched");
    if (auto twins = MakeTwins(options, check)) DictionaryCases(*twins);
  }
  {
    Check check(report, "invalid states: broken, lying, mutated and garbage chunks");
    if (auto twins = MakeTwins(options, check)) ChunkCases(*twins, options, rng);
  }
}

}  // namespace ondulis::validator
