// Tests of the clocks: the system's wall clock, the local time now, the sleep's length.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace jumpbot::platform {
namespace {

TEST(ClockTest, UnixTimeIsTheSystemsWallClock) {
  const std::int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  const std::int64_t now = unixNanoseconds();
  const std::int64_t after = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  // The two clocks may differ in resolution, never by more than that.
  EXPECT_GE(now, before - 20'000'000);
  EXPECT_LE(now, after + 20'000'000);
}

TEST(ClockTest, LocalTimeNowIsTheLocalTimeOfTheCurrentSecond) {
  // Retried when the second changes between the two readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::int64_t second = unixNanoseconds() / 1'000'000'000;
    const LocalTime now = localTimeNow();
    const LocalTime expected = localTimeOf(second);
    // If the second has moved on, `now` and `expected` may describe different seconds, so the
    // attempt is dropped before anything is compared.
    if (unixNanoseconds() / 1'000'000'000 != second) continue;
    EXPECT_EQ(now.year, expected.year);
    EXPECT_EQ(now.month, expected.month);
    EXPECT_EQ(now.day, expected.day);
    EXPECT_EQ(now.hour, expected.hour);
    EXPECT_EQ(now.minute, expected.minute);
    EXPECT_EQ(now.second, expected.second);
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12) << now.month;
    EXPECT_TRUE(now.day >= 1 && now.day <= 31) << now.day;
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23) << now.hour;
    return;
  }
  // Reached only when all five attempts were dropped, since a compared attempt returns.
  FAIL() << "the second changed on every attempt";
}

TEST(ClockTest, SleepLastsAtLeastWhatWasAsked) {
  // steady_clock is not moved by adjustments of the wall clock, which could otherwise make the
  // sleep look shorter or longer.
  const auto start = std::chrono::steady_clock::now();
  sleepMilliseconds(50);
  const auto slept = std::chrono::steady_clock::now() - start;
  // duration_cast cuts off fractions, so 49.9 ms would count as 49 and fail.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(slept).count(), 50);
}

}  // namespace
}  // namespace jumpbot::platform
