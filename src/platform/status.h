#pragma once

#include <string>
#include <string_view>

namespace jumpbot::platform {

// The outcome of a platform call. A failure carries the system's message in
// the form "<operation> <path>: <reason>" (for example
// "open jump.png: No such file or directory") and tells whether it failed
// because nothing exists at the path.
struct Status {
  std::string error;    // empty on success
  bool absent = false;  // the failure means: no entry at the path

  bool ok() const { return error.empty(); }
};

// A failed Status for `op` on `path` with the system's `reason`, as
// "<op> <path>: <reason>"; a path of "" leaves the path out.
inline Status failedStatus(std::string_view op, std::string_view path, std::string_view reason,
                           bool absent) {
  Status s;
  s.error.assign(op);
  if (!path.empty()) {
    s.error += ' ';
    s.error += path;
  }
  s.error += ": ";
  s.error += reason;
  s.absent = absent;
  return s;
}

}  // namespace jumpbot::platform
