#pragma once

#include <cstdint>

namespace jumpbot {

// The current Unix seconds: the wall clock's nanoseconds since 1970-01-01
// 00:00:00 UTC divided by 10^9, truncated toward zero.
std::int64_t timeStamp();

}  // namespace jumpbot
