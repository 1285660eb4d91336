// The clocks on Windows: wall clock, local time from the system's rules, sleep (see clock.h).
#include "platform/clock.h"

#include <windows.h>

namespace jumpbot::platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 (the FILETIME epoch) and
// 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000;

LocalTime fromSystemTime(const SYSTEMTIME& t) {
  LocalTime local;
  local.year = t.wYear;
  local.month = t.wMonth;
  local.day = t.wDay;
  local.hour = t.wHour;
  local.minute = t.wMinute;
  local.second = t.wSecond;
  return local;
}

// The UTC date and time of `unixSeconds` by arithmetic alone, for times the
// system's calendar calls do not cover (before 1601).
LocalTime utcByArithmetic(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400;
  std::int64_t rest = unixSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  LocalTime local;
  local.year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  local.month = static_cast<int>(month);
  local.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  local.hour = static_cast<int>(rest / 3600);
  local.minute = static_cast<int>(rest % 3600 / 60);
  local.second = static_cast<int>(rest % 60);
  return local;
}

}  // namespace

std::int64_t unixNanoseconds() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kEpochDifference) * 100;
}

LocalTime localTimeOf(std::int64_t unixSeconds) {
  // Seconds before 1601 or past the FILETIME range have no system calendar.
  constexpr std::int64_t kEarliest = -kEpochDifference / 10000000;
  constexpr std::int64_t kLatest = 910670515199;  // 30827-12-31 23:59:59, the calendar's end
  if (unixSeconds < kEarliest || unixSeconds > kLatest) return utcByArithmetic(unixSeconds);
  const std::uint64_t ticks = static_cast<std::uint64_t>(unixSeconds * 10000000 + kEpochDifference);
  FILETIME file;
  file.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  if (!::FileTimeToSystemTime(&file, &utc)) return utcByArithmetic(unixSeconds);
  // The machine's zone with its rules for the year in question, so that
  // past changes of the daylight-saving dates count too.
  SYSTEMTIME local;
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) &&
      ::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return fromSystemTime(local);
  }
  if (::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return fromSystemTime(local);
  return fromSystemTime(utc);
}

LocalTime localTimeNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return fromSystemTime(now);
}

void sleepMilliseconds(std::int64_t milliseconds) {
  // Sleep takes at most one step short of INFINITE at a time.
  constexpr std::int64_t kLongest = 0x7FFFFFFF;
  while (milliseconds > 0) {
    const std::int64_t step = milliseconds < kLongest ? milliseconds : kLongest;
    ::Sleep(static_cast<DWORD>(step));
    milliseconds -= step;
  }
}

}  // namespace jumpbot::platform
