// What the plug-in's fuzz targets share: one instance opened through the
// factory linked into the target, a real shaped state it holds between
// inputs, and the seeds (real saved states) for the targets' corpora.
#pragma once

#include <cstdint>
#include <vector>

#include "host/validator/Validator.h"

namespace ondulis::fuzz {

using validator::Bytes;

struct PluginUnderFuzz {
  std::unique_ptr<validator::Unit> mUnit;
  Bytes mReal;                    // a real saved state of several curves
  std::vector<Bytes> mStates;     // real saved states, the default set first
};

// Opened once, on first use; aborts when the plug-in cannot be opened.
PluginUnderFuzz& Plugin();

// Aborts with the check's messages when it failed.
void AbortOnFailure(validator::Report& report);

}  // namespace ondulis::fuzz

// Each target's seeds: inputs built from real saved states.
std::vector<ondulis::fuzz::Bytes> FuzzSeeds();
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
