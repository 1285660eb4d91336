#include "app/init.h"

#include "app/base_path.h"
#include "base/fault.h"
#include "base/log.h"
#include "platform/fs.h"

namespace jumpbot {

void init() {
  std::string executable;
  const platform::Status found = platform::executablePath(&executable);
  if (!found.ok()) throw Fault(found);
  setBasePath(platform::directoryOf(executable));

  const std::string diagnostics = diagnosticsPath();
  if (!platform::exists(diagnostics)) platform::createDirectories(diagnostics);

  platform::Status opened;
  platform::File file = platform::File::openForAppend(diagnostics + "/debug.log", &opened);
  if (file.isOpen()) setLogFile(std::move(file));
}

}  // namespace jumpbot
