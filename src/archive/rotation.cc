// The archive step: jump.png moved into debugger/ and its old entries removed (see archive.h).
#include <vector>

#include "archive/archive.h"
#include "base/fault.h"
#include "base/format.h"
#include "platform/fs.h"

namespace jumpbot {

void rotateScreenshots(const std::string& screenshot, const std::string& diagnosticsDir,
                       const std::function<std::int64_t()>& clock) {
  if (!platform::exists(screenshot)) return;
  const std::string prefix = diagnosticsDir + "/";
  // Best effort, as the removals below: the archive only helps the
  // developers, and the cycle goes on without it.
  (void)platform::renameReplacing(screenshot, prefix + decimalText(clock()) + ".png");

  std::vector<std::string> names;
  platform::Status listed = platform::listDirectory(prefix, &names);
  if (!listed.ok()) throw Fault(listed);
  for (const std::string& fname : names) {
    std::optional<std::int64_t> ts = archiveNumber(fname);
    if (!ts) continue;
    // The age wraps around like signed 64-bit arithmetic, so a number far
    // in the future or the past cannot overflow it.
    const auto age = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock()) -
                                               static_cast<std::uint64_t>(*ts));
    if (age > 10) (void)platform::removeEntry(prefix + fname);
  }
}

void debugger(const std::string& diagnosticsDir) {
  rotateScreenshots("jump.png", diagnosticsDir, timeStamp);
}

}  // namespace jumpbot
