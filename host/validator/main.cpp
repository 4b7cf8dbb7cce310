// ondulis-validate: checks the plug-in module the way the strictest plug-in
// validators do, through its exported entry points only. Prints one line per
// failed check (every check with --verbose), the figures, and a closing
// "N passed, N failed" line; exits 1 when any check failed, 2 on a bad
// command line.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "host/Run.h"
#include "host/validator/Validator.h"

namespace {

using namespace ondulis::validator;

struct Group {
  const char* mName;
  void (*mRun)(const Options&, Report&);
  const char* mWhat;
};

// This table drives the usage text, the check of group names and the run itself, so a new group
// needs only a row here. Groups run in table order, whatever their order on the command line.
constexpr Group kGroups[] = {
    {"processing", &CheckProcessing, "sample rates, block sizes, transport, tempo and numerator extremes"},
    {"parameters", &CheckParameters, "random, out-of-range and non-finite parameter values"},
    {"states", &CheckStates, "save, restore, save: the same bytes"},
    {"invalid-states", &CheckInvalidStates, "empty, truncated, mutated, lying and garbage states"},
    {"threads", &CheckThreads, "parameters, restores and resets while another thread renders"},
    {"editor", &CheckEditor, "the editor opened, closed and edited with the mouse while another thread renders"},
};

void Usage(std::ostream& out) {
  out << "usage: ondulis-validate [--plugin PATH] [--seed N] [--scale N] [--exhaustive] [--verbose] [GROUP...]\n"
         "  --plugin PATH  the module (default ../Ondulis.bundle/Ondulis.so beside this program)\n"
         "  --seed N       the seed of every random choice (default 1)\n"
         "  --scale N      N times the blocks, states and cycles (default 1)\n"
         "  --exhaustive   every value of every byte of a real state\n"
         "  --verbose      list the checks that pass too\n"
         "groups (default all):\n";
  for (const Group& g : kGroups) out << "  " << g.mName << ": " << g.mWhat << "\n";
}

bool ParseCount(const std::string& text, uint64_t& out) {
  // Digits only, which keeps out the signs and spaces std::stoull would accept. Eighteen digits
  // always fit in 64 bits, so the conversion cannot throw. On refusal out is left unchanged.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  out = std::stoull(text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](uint64_t& out) {
      // Steps past the next argument even when that is not a number. The option then matches no
      // branch and ends as an unknown argument: "--seed abc" is reported as --seed, because arg
      // still holds the option's name.
      return i + 1 < argc && ParseCount(argv[++i], out);
    };
    uint64_t n = 0;
    if (arg == "--plugin" && i + 1 < argc) {
      options.mModule = argv[++i];
    } else if (arg == "--seed" && value(n)) {
      options.mSeed = n;
    } else if (arg == "--scale" && value(n) && n >= 1 && n <= 1000) {
      // The range of 1 to 1000 was tested on the 64-bit value, so the cast to int loses nothing.
      options.mScale = static_cast<int>(n);
    } else if (arg == "--exhaustive") {
      options.mExhaustive = true;
    } else if (arg == "--verbose") {
      options.mVerbose = true;
    } else if (arg == "--help") {
      Usage(std::cout);
      return 0;
    } else {
      bool known = false;
      // Anything that is not a complete option must be a group name, so an option with a missing
      // or bad value is turned down here too.
      for (const Group& g : kGroups) known = known || arg == g.mName;
      if (!known) {
        std::cerr << "ondulis-validate: unknown argument " << arg << "\n";
        Usage(std::cerr);
        return 2;
      }
      // A repeated name does no harm: the run loop goes over the table, so each group runs at most
      // once.
      options.mGroups.push_back(arg);
    }
  }
  if (options.mModule.empty()) options.mModule = ondulis::host::DefaultPluginPath();

  Report report(options.mVerbose);
  {
    // The inner block ends the check's life, and so records it, before the first group starts. A
    // failure here does not stop the run, but it does make the exit code 1.
    Check check(report, "the allocation and lock functions are interposed");
    check.Expect(rt::Active(), "the render thread's allocations could not be counted");
  }
  for (const Group& g : kGroups) {
    // With no names given, wanted starts true for every group.
    bool wanted = options.mGroups.empty();
    for (const std::string& name : options.mGroups) wanted = wanted || name == g.mName;
    if (wanted) g.mRun(options, report);
  }

  // Read after the groups have run, since they add to these figures through the shared report.
  const Figures& f = report.Totals();
  std::cout << "blocks processed: " << f.mBlocks << "\n"
            << "parameter values tried: " << f.mParameterValues << "\n"
            << "invalid states tried: " << f.mInvalidStates << ", refused: " << f.mRefusedStates << "\n"
            << "editor open/close cycles: " << f.mEditorCycles << "\n"
            << "render thread: " << f.mRenderThread.mAllocs << " allocations, " << f.mRenderThread.mFrees
            << " frees, " << f.mRenderThread.mWaits << " lock waits, " << f.mRenderThread.mLocks
            << " free locks taken, " << f.mRenderThread.mTryLocks << " try-locks\n";
  std::cout << report.Passed() << " passed, " << report.Failed() << " failed" << std::endl;
  return report.Failed() == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
