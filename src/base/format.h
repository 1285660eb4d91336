// The formatter: %f, %v and %s verbs filled from a list of values, and decimal text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "base/point.h"

namespace jumpbot {

// One value to be formatted by formatString.
class FormatArg {
 public:
  FormatArg(double value) : value_(value) {}
  FormatArg(std::int64_t value) : value_(value) {}
  FormatArg(int value) : value_(std::int64_t{value}) {}
  FormatArg(Point value) : value_(value) {}
  FormatArg(std::string_view value) : value_(value) {}
  FormatArg(const std::string& value) : value_(std::string_view(value)) {}
  FormatArg(const char* value) : value_(std::string_view(value)) {}

  const auto& value() const { return value_; }

 private:
  std::variant<double, std::int64_t, Point, std::string_view> value_;
};

// Expands `format` with `args` in order. Verbs:
//   %f  a number in fixed point with six decimals (2.04 -> "2.040000");
//       infinities print as "+Inf" and "-Inf", not-a-number as "NaN";
//   %v  a value in its natural form: an integer in decimal with a leading
//       "-" when negative, a Point as "[x y]", a number as %f, a text as is;
//   %s  a text unchanged;
//   %%  a percent sign.
// A verb without a value left prints "%!v(MISSING)" (with its own letter).
std::string formatString(std::string_view format, std::initializer_list<FormatArg> args);

// The decimal text of `value`: digits without leading zeros, "-" in front
// when negative.
std::string decimalText(std::int64_t value);

}  // namespace jumpbot
