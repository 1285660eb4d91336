#pragma once

#include <string>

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

}  // namespace jumpbot::platform
