// The current Unix seconds, from the platform's wall clock (see archive.h).
#include "archive/archive.h"

#include "platform/clock.h"

namespace jumpbot {

std::int64_t timeStamp() { return platform::unixNanoseconds() / 1'000'000'000; }

}  // namespace jumpbot
