// The clocks on POSIX: wall clock, local time, sleep (see clock.h).
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace jumpbot::platform {

std::int64_t unixNanoseconds() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

LocalTime localTimeOf(std::int64_t unixSeconds) {
  // localtime_r need not consult TZ on its own; tzset makes a change of TZ
  // take effect.
  ::tzset();
  const time_t t = static_cast<time_t>(unixSeconds);
  tm parts{};
  ::localtime_r(&t, &parts);
  LocalTime local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

LocalTime localTimeNow() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return localTimeOf(ts.tv_sec);
}

void sleepMilliseconds(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  // 2500 ms becomes 2 s and 500000000 ns, which keeps the nanoseconds below one second.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000};
  // nanosleep stores the time left in `remaining`, so a signal resumes the wait instead of
  // restarting it.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace jumpbot::platform
