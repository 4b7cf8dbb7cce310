/*
 * Opens the plug-in on the first call and hands the same object to each later one. The object is
 * never deleted, so no teardown runs at exit; a failed open or check ends in abort, which a fuzzer
 * takes for a crash.
 */
#include "fuzz/PluginFuzz.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/Entry.h"

namespace ondulis::fuzz {

PluginUnderFuzz& Plugin() {
  static PluginUnderFuzz* plugin = [] {
    auto* p = new PluginUnderFuzz;
    std::string error;
    p->mUnit = validator::Unit::Open(&Ondulis_Factory, validator::UnitSetup{}, error);
    if (!p->mUnit) {
      std::fprintf(stderr, "cannot open the plug-in: %s\n", error.c_str());
      std::abort();
    }
    p->mStates = validator::MakeRealStates(*p->mUnit, 12, 20240612);
    p->mReal = p->mStates.back();
    return p;
  }();
  return *plugin;
}

void AbortOnFailure(validator::Report& report) {
  if (report.Failed() > 0) std::abort();
}

}  // namespace ondulis::fuzz
