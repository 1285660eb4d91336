// The program's arguments on Windows: the wide command line split, as UTF-8 (see arguments.h).
#include "platform/arguments.h"

#include "platform/wide-win32.h"

// The C runtime's own splitter of the wide command line, which its start-up
// calls for a wmain program: msvcrt.dll exports it, so that reading the
// arguments wide costs no DLL beyond the runtime's (shell32's
// CommandLineToArgvW would). Without wildcard expansion.
namespace jumpbot::platform {
struct RuntimeStartupInfo {
  int newMode = 0;
};
}  // namespace jumpbot::platform
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              jumpbot::platform::RuntimeStartupInfo* startup);

namespace jumpbot::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  RuntimeStartupInfo startup;
  if (::__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) {
    // Without the wide command line, the C runtime's own arguments.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  // The runtime owns the array, as it owns the one main receives.
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
  return args;
}

}  // namespace jumpbot::platform
