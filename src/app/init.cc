// Start-up: the base path, the debugger directory and the log file's sink.
#include "app/init.h"

#include "app/base_path.h"
#include "archive/archive.h"
#include "base/log.h"
#include "platform/fs.h"

namespace jumpbot {

void init() {
  setBasePath(executableDirectory());

  const std::string diagnostics = diagnosticsPath();
  // Best effort: when the directory cannot be made, the log file cannot be
  // opened either, and the log goes to the console alone.
  if (!platform::exists(diagnostics)) (void)platform::createDirectories(diagnostics);

  platform::Status opened;
  platform::File file =
      platform::File::openForAppend(diagnostics + "/" + std::string(kLogFileName), &opened);
  if (file.isOpen()) setLogFile(std::move(file));
}

}  // namespace jumpbot
