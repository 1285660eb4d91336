// The press duration of a jump, and the press and coefficient log lines with their readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/point.h"

namespace jumpbot {

// The press time in milliseconds for a jump from `jumpCube` to `target`: the
// straight-line distance between them times `ratio`, truncated toward zero.
// A product that is not a number, is infinite or does not fit in a signed
// 64-bit integer gives INT64_MIN.
std::int64_t pressMilliseconds(Point jumpCube, Point target, double ratio);

// pressMilliseconds(jumpCube, target, ratio), after logging its press line
// (pressLine) with both points and the result.
std::int64_t pressDuration(Point jumpCube, Point target, double ratio);

// The press line's message for a press of `ms` from `jumpCube` to
// `target`: "from:[x y] to:[x y] press:<ms>ms".
std::string pressLine(Point jumpCube, Point target, std::int64_t ms);

// Whether `message` is a press line exactly as pressLine writes it.
bool isPressLine(std::string_view message);

// The coefficient line's message for `ratio`: "当前跳跃系数为 " and the
// number in fixed point with six decimals ("+Inf", "-Inf", "NaN").
std::string coefficientLine(double ratio);

// The coefficient that the coefficient line `message` shows, as its six
// decimals give it (the value typed, rounded to them); nullopt when
// `message` is not exactly such a line.
std::optional<double> coefficientOfLine(std::string_view message);

}  // namespace jumpbot
