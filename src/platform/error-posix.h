// Internal to the POSIX platform layer: errno as a Status.
#pragma once

// Internal to the POSIX platform layer: turning errno into a Status.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace jumpbot::platform {

// A failed Status for `op` on `path` with the system's reason for `code`.
// A path of "" leaves the path out of the message.
inline Status errnoStatus(std::string_view op, std::string_view path, int code) {
  return failedStatus(op, path, std::strerror(code), code == ENOENT || code == ENOTDIR);
}

}  // namespace jumpbot::platform
