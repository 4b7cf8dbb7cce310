// Fuzz target for the message handler between the editor side and the
// processor side: the input's first four bytes are the tag (little-endian),
// the rest the payload. Any tag and payload is handled (the answer is true)
// and leaves the plug-in sound: blocks finite and never louder than its
// curve sets allow, and save, restore, save giving the same bytes.
#include <cstring>

#include "fuzz/PluginFuzz.h"
#include "plugin/Ondulis.h"

using namespace ondulis;

namespace {

Ondulis& PluginObject(validator::Unit& unit) {
  iplug::IPlugAU* object = nullptr;
  UInt32 size = sizeof object;
  unit.Host().CallGetProperty(kIPlugAUProperty_PlugInObject, kAudioUnitScope_Global, 0, &object, size);
  return *static_cast<Ondulis*>(object);
}

fuzz::Bytes Message(int32_t tag, const fuzz::Bytes& payload) {
  fuzz::Bytes m(4);
  std::memcpy(m.data(), &tag, 4);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

}  // namespace

std::vector<fuzz::Bytes> FuzzSeeds() {
  std::vector<fuzz::Bytes> seeds;
  for (const fuzz::Bytes& state : fuzz::Plugin().mStates) {
    const fuzz::Bytes block = validator::BlockPart(state);
    const fuzz::Bytes curves(block.begin() + 4, block.end());
    seeds.push_back(Message(static_cast<int32_t>(EMessageTag::GraphStateToProcessor), curves));
    seeds.push_back(Message(static_cast<int32_t>(EMessageTag::GraphStateToEditor), curves));
  }
  seeds.push_back(Message(static_cast<int32_t>(EMessageTag::ModeChanged), {1}));
  seeds.push_back(Message(static_cast<int32_t>(EMessageTag::Playhead), fuzz::Bytes(17, 0)));
  seeds.push_back(Message(static_cast<int32_t>(EMessageTag::ShiftChanged), fuzz::Bytes(8, 0)));
  seeds.push_back(Message(5, {}));
  seeds.push_back(Message(-1, {0xff}));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (4u << 20)) return 0;
  fuzz::PluginUnderFuzz& p = fuzz::Plugin();
  validator::Unit& unit = *p.mUnit;
  int32_t tag;
  std::memcpy(&tag, data, 4);
  const int payloadSize = static_cast<int>(size - 4);

  validator::Report report(false);
  {
    validator::Check check(report, "a message with tag " + std::to_string(tag));
    validator::ResyncToState(check, unit, p.mReal);
    const fuzz::Bytes payload(data + 4, data + size);  // owned here, like a sender's
    // A curve set in the payload may be adopted by the next block: its gains count.
    fuzz::Bytes asState(4);
    std::memcpy(asState.data(), &payloadSize, 4);
    asState.insert(asState.end(), payload.begin(), payload.end());
    unit.LearnCeiling(asState);
    check.Expect(PluginObject(unit).OnMessage(tag, -1, payloadSize, payload.data()), "the handler answered false");
    validator::SignalMaker signal(size);
    validator::StereoBuffers io(256);
    for (int block = 0; block < 3; ++block) {
      signal.Fill(io.mInL.data(), io.mInR.data(), 256);
      validator::Expectation e;
      e.mMix = unit.Mix();
      e.mCeiling = unit.Ceiling();
      validator::rt::Counts counts;
      std::string why;
      check.Expect(unit.Render(io.In(), io.Out(), 256, counts) == noErr, "a render was refused");
      if (!validator::BlockIsSound(io.In(), io.Out(), 256, e, why)) check.Fail(why);
    }
    const fuzz::Bytes saved = unit.Save();
    check.Expect(unit.Restore(saved) == noErr && unit.Save() == saved, "save, restore, save gives other bytes");
  }
  fuzz::AbortOnFailure(report);
  return 0;
}
