// The program's command-line arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace jumpbot::platform {

// The program's command-line arguments after its name, as UTF-8, from
// main's `argc` and `argv`: on POSIX argv's own bytes; on Windows the
// process's wide command line split as the C runtime splits it, so that
// arguments outside the ANSI code page (Chinese folder names) arrive whole.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace jumpbot::platform
