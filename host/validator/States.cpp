// States: save, restore, save gives the same bytes, in the same instance and
// in a fresh one, for the default and for shaped curve sets.
#include "host/validator/Validator.h"

namespace ondulis::validator {

void CheckStates(const Options& options, Report& report) {
  std::string error;
  auto unit = Unit::Open(options.mModule, UnitSetup{}, error);
  auto fresh = unit ? Unit::Open(options.mModule, UnitSetup{}, error) : nullptr;
  Check check(report, "states: save, restore, save gives the same bytes");
  if (!check.Expect(unit && fresh, error)) return;

  const Bytes first = unit->Save();
  check.Expect(first.size() == 1144, "a new instance saves " + std::to_string(first.size()) + " bytes, not 1144");
  const std::vector<Bytes> states = MakeRealStates(*unit, 8 + 8 * options.mScale, options.mSeed * 5);
  check.Expect(states.size() == static_cast<size_t>(8 + 8 * options.mScale), "a shaped state was refused");
  StereoBuffers io(512);
  SignalMaker signal(options.mSeed);
  for (size_t i = 0; i < states.size(); ++i) {
    const Bytes& saved = states[i];
    const std::string which = "state " + std::to_string(i) + " (" + std::to_string(saved.size()) + " bytes)";
    for (Unit* u : {unit.get(), fresh.get()}) {
      if (!check.Expect(u->Restore(saved) == noErr, which + " was refused")) continue;
      check.Expect(u->Save() == saved, which + ": saved back differently" +
                                           (u == fresh.get() ? " by a fresh instance" : ""));
      // Rendering adopts the restored set; the state stays the same.
      signal.Fill(io.mInL.data(), io.mInR.data(), 512);
      rt::Counts counts;
      u->Render(io.In(), io.Out(), 512, counts);
      ++check.Totals().mBlocks;
      check.Expect(u->Save() == saved, which + ": saved differently after a block");
    }
  }
}

}  // namespace ondulis::validator
