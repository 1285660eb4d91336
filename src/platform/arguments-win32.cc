// The program's arguments on Windows: the wide command line split, as UTF-8 (see arguments.h).
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide-win32.h"

namespace jumpbot::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Without the wide command line, the C runtime's own arguments.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace jumpbot::platform
