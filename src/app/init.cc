/*
 * Prepares the log in a fixed order: base path, then the diagnostics directory, which must exist
 * before the log file can be opened inside it.
 */
#include "app/init.h"

#include "app/base_path.h"
#include "archive/archive.h"
#include "base/log.h"
#include "platform/fs.h"

namespace jumpbot {

void init() {
  setBasePath(executableDirectory());

  const std::string diagnostics = diagnosticsPath();
  if (!platform::exists(diagnostics)) platform::createDirectories(diagnostics);

  platform::Status opened;
  platform::File file =
      platform::File::openForAppend(diagnostics + "/" + std::string(kLogFileName), &opened);
  if (file.isOpen()) setLogFile(std::move(file));
}

}  // namespace jumpbot
