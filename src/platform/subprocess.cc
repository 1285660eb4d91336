#include "platform/subprocess.h"

namespace jumpbot::platform {

Status runProcess(const std::string& path, const std::vector<std::string>& args,
                  ProcessOutput* output) {
  ProcessOutput discarded;
  ProcessOutput* sinks = output != nullptr ? output : &discarded;
  sinks->standardOutput.clear();
  sinks->standardError.clear();

  Child child;
  if (Status status = Child::start(path, args, {}, &child); !status.ok()) return status;
  // Both streams as they fill, until both reach their end.
  Status readStatus;
  for (bool more = true; more && readStatus.ok();) {
    readStatus = child.readOutput(-1, sinks, &more);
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
