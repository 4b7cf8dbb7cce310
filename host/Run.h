// The host's flow, from parsed options to the written files: open the input
// (or the demo), load and open the plug-in, configure, initialise, restore a
// state, set parameters, reset, render, save the state, close.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/Options.h"

namespace ondulis::host {

enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// <folder of this executable>/../Ondulis.bundle/Ondulis.so
std::string DefaultPluginPath();

// Progress and the summary go to out (unless quiet), errors and warnings to err.
int RunHost(const HostOptions& options, std::ostream& out, std::ostream& err);

// Parses argv (without the program name) and runs.
int RunHostCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ondulis::host
