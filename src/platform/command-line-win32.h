// Internal to the Windows platform layer: the command line of a child.
#pragma once

// Internal to the Windows platform layer: the command line of a child.

#include <string>
#include <vector>

namespace jumpbot::platform {

// The command line that makes a child's CommandLineToArgvW (and the C
// runtime's argument parser) read back `program` as its argv[0] and `args`
// as its further arguments, unchanged. The program's name is quoted as a
// whole (it cannot hold a quote); every argument that is empty or holds a
// blank or a quote is quoted, its quotes and the backslashes before them
// escaped.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace jumpbot::platform
