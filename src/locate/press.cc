#include "locate/press.h"

#include <cmath>
#include <limits>

#include "locate/texts.h"
#include "locate/absolute_difference.h"
#include "base/log.h"

namespace jumpbot {

namespace {

// `value` truncated toward zero, or INT64_MIN when that is not a signed
// 64-bit integer.
std::int64_t truncateToInt64(double value) {
  constexpr std::int64_t kInvalid = std::numeric_limits<std::int64_t>::min();
  // -2^63 and 2^63 are exact doubles; the valid integer parts are those in
  // [-2^63, 2^63).
  constexpr double kLowest = -9223372036854775808.0;
  constexpr double kBeyondHighest = 9223372036854775808.0;
  // Written so that not-a-number fails the test too; infinities fall
  // outside the range.
  const double whole = std::trunc(value);
  if (!(whole >= kLowest && whole < kBeyondHighest)) return kInvalid;
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t pressMilliseconds(Point jumpCube, Point target, double ratio) {
  // Differences formed without overflow; only their squares are used.
  const double dx = absoluteDifference(jumpCube.x, target.x);
  const double dy = absoluteDifference(jumpCube.y, target.y);
  const double distance = std::sqrt(dx * dx + dy * dy);
  return truncateToInt64(distance * ratio);
}

std::int64_t pressDuration(Point jumpCube, Point target, double ratio) {
  const std::int64_t ms = pressMilliseconds(jumpCube, target, ratio);
  logPrintf(kPressLineFormat, {jumpCube, target, ms});
  return ms;
}

}  // namespace jumpbot
