// The executable's directory and the diagnostics directory beside it (see archive.h).
#include "archive/archive.h"

#include "base/fault.h"
#include "platform/fs.h"

namespace jumpbot {

std::string executableDirectory() {
  std::string executable;
  const platform::Status found = platform::executablePath(&executable);
  if (!found.ok()) throw Fault(found);
  return platform::directoryOf(executable);
}

std::string diagnosticsDirectory(const std::string& basePath) { return basePath + "/debugger"; }

}  // namespace jumpbot
