// Internal to the Windows platform layer: a system error code as a Status.
#pragma once

// Internal to the Windows platform layer: turning a system error code into
// a Status.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace jumpbot::platform {

// The system's message for the error `code` (a GetLastError value), in
// English where the system has it, else in the user's language, without
// the line break that ends it.
std::string systemMessage(std::uint32_t code);

// A failed Status for `op` on `path` with the system's message for `code`,
// for example "open jump.png: The system cannot find the file specified."
// A path of "" leaves the path out. Absent when the code says that nothing
// is there: file not found, path not found or bad network path.
Status systemStatus(std::string_view op, std::string_view path, std::uint32_t code);

// systemStatus for the calling thread's last error (GetLastError).
Status lastErrorStatus(std::string_view op, std::string_view path);

}  // namespace jumpbot::platform
