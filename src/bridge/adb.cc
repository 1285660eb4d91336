// Running adb: found on the search path, run with separate arguments, output dropped.
#include "bridge/adb.h"

#include "platform/subprocess.h"

namespace jumpbot {

platform::Status runAdb(const std::vector<std::string>& args,
                        const std::function<void()>& started) {
  std::string path;
  if (platform::Status found = platform::findProgram("adb", &path); !found.ok()) return found;
  // Needed by runProcess, but dropped on return.
  platform::ProcessOutput output;
  return platform::runProcess(path, args, &output, started);
}

}  // namespace jumpbot
