// Fuzz target for the restore through the class info: the input is the
// chunk under the "data" key of an otherwise sound dictionary. It must be
// refused with -10851 and change nothing, or be taken and then be sound:
// saved back bit for bit and rendered finite, never louder than its curves.
#include "fuzz/PluginFuzz.h"

using namespace ondulis;

std::vector<fuzz::Bytes> FuzzSeeds() { return fuzz::Plugin().mStates; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  fuzz::PluginUnderFuzz& p = fuzz::Plugin();
  validator::Report report(false);
  {
    validator::Check check(report, "restore through the class info");
    validator::SignalMaker signal(size);
    const fuzz::Bytes chunk(data, data + size);
    validator::ResyncToState(check, *p.mUnit, p.mReal);
    validator::TryUntrustedState(check, *p.mUnit, nullptr, p.mReal, "the input",
                                 [&](validator::Unit& u) { return u.Restore(chunk); }, &chunk, signal);
  }
  fuzz::AbortOnFailure(report);
  return 0;
}
