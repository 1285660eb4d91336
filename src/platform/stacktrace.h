// The calls active in the current thread as the text of a trace.
#pragma once

#include <string>

#include "platform/compiler.h"

namespace jumpbot::platform {

// The calls active in the current thread as text, most recent first, one
// call per line naming its function and source file and line, down to the
// program's `main`; ends with a line feed. `skip` leaves out that many of the
// most recent frames above the caller of this function.
JUMPBOT_NOINLINE std::string currentStackTrace(int skip = 0);

}  // namespace jumpbot::platform
