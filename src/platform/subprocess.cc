// runProcess, the same on every platform: a Child run to its end, the start of its output kept.
#include "platform/subprocess.h"

#include <algorithm>
#include <string>

namespace jumpbot::platform {

namespace {

// Moves what fits of *fresh below kMaxKeptOutputBytes to the end of *kept,
// and empties *fresh.
void keepStart(std::string* fresh, std::string* kept) {
  const std::size_t room = kMaxKeptOutputBytes - std::min(kept->size(), kMaxKeptOutputBytes);
  kept->append(*fresh, 0, std::min(room, fresh->size()));
  fresh->clear();
}

}  // namespace

Status runProcess(const std::string& path, const std::vector<std::string>& args,
                  ProcessOutput* output, const std::function<void()>& started) {
  ProcessOutput discarded;
  ProcessOutput* sinks = output != nullptr ? output : &discarded;
  sinks->standardOutput.clear();
  sinks->standardError.clear();

  Child child;
  if (Status status = Child::start(path, args, {}, &child); !status.ok()) return status;
  if (started) started();
  // Both streams as they fill, until both reach their end; of each, only
  // the first kMaxKeptOutputBytes are kept.
  Status readStatus;
  ProcessOutput fresh;
  for (bool more = true; more && readStatus.ok();) {
    readStatus = child.readOutput(-1, &fresh, &more);
    keepStart(&fresh.standardOutput, &sinks->standardOutput);
    keepStart(&fresh.standardError, &sinks->standardError);
  }
  // After a failed read the child may be blocked on a full pipe: stopping
  // the reading lets its writes go through or fail, so that it can end and
  // be waited for.
  child.closeOutput();
  Status ended = child.wait();
  if (!readStatus.ok()) return readStatus;
  return ended;
}

}  // namespace jumpbot::platform
