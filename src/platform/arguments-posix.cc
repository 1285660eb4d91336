// The program's arguments on POSIX: argv's own bytes (see arguments.h).
#include "platform/arguments.h"

namespace jumpbot::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace jumpbot::platform
