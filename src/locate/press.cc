// The press duration and the press and coefficient lines, written and read back (see press.h).
#include "locate/press.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "locate/texts.h"
#include "locate/absolute_difference.h"
#include "base/format.h"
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

// Reads a signed decimal integer at the front of `text` and drops it from
// `text`; false when there is none.
bool takeInteger(std::string_view& text, std::int64_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Drops `prefix` from the front of `text`; false when it is not there.
bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool takePoint(std::string_view& text, Point* point) {
  return takePrefix(text, "[") && takeInteger(text, &point->x) && takePrefix(text, " ") &&
         takeInteger(text, &point->y) && takePrefix(text, "]");
}

// The coefficient line's text before its number.
std::string_view coefficientLinePrefix() {
  return kCoefficientLineFormat.substr(0, kCoefficientLineFormat.find('%'));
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
  logPrint(pressLine(jumpCube, target, ms));
  return ms;
}

std::string pressLine(Point jumpCube, Point target, std::int64_t ms) {
  return formatString(kPressLineFormat, {jumpCube, target, ms});
}

bool isPressLine(std::string_view message) {
  // The values are read in the format's order, and the line counts only
  // when writing them again gives it back byte for byte (no leading zeros,
  // no "+", nothing after "ms").
  std::string_view rest = message;
  Point jumpCube;
  Point target;
  std::int64_t ms = 0;
  const bool read = takePrefix(rest, "from:") && takePoint(rest, &jumpCube) &&
                    takePrefix(rest, " to:") && takePoint(rest, &target) &&
                    takePrefix(rest, " press:") && takeInteger(rest, &ms);
  return read && pressLine(jumpCube, target, ms) == message;
}

std::string coefficientLine(double ratio) {
  return formatString(kCoefficientLineFormat, {ratio});
}

std::optional<double> coefficientOfLine(std::string_view message) {
  std::string_view number = message;
  if (!takePrefix(number, coefficientLinePrefix())) return std::nullopt;
  double value = 0;
  if (number == "+Inf") {
    value = std::numeric_limits<double>::infinity();
  } else if (number == "-Inf") {
    value = -std::numeric_limits<double>::infinity();
  } else if (number == "NaN") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  }
  if (coefficientLine(value) != message) return std::nullopt;
  return value;
}

}  // namespace jumpbot
