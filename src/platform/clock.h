// The wall clock, local civil time, and sleeping.
#pragma once

#include <cstdint>

namespace jumpbot::platform {

// Nanoseconds since 1970-01-01 00:00:00 UTC by the system's wall clock.
std::int64_t unixNanoseconds();

// A civil date and time.
struct LocalTime {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};

// The local date and time of `unixSeconds` in the machine's time zone and
// daylight-saving rules (on POSIX the TZ variable as it is at the call).
LocalTime localTimeOf(std::int64_t unixSeconds);

// The current local date and time.
LocalTime localTimeNow();

// Blocks the calling thread for at least `milliseconds`.
void sleepMilliseconds(std::int64_t milliseconds);

}  // namespace jumpbot::platform
