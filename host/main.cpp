// ondulis-host: renders audio through the Ondulis plug-in module.
#include <iostream>
#include <string>
#include <vector>

#include "host/Run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return ondulis::host::RunHostCommandLine(args, std::cout, std::cerr);
}
