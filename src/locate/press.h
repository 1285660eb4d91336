#pragma once

#include <cstdint>

#include "base/point.h"

namespace jumpbot {

// The press time in milliseconds for a jump from `jumpCube` to `target`: the
// straight-line distance between them times `ratio`, truncated toward zero.
// A product that is not a number, is infinite or does not fit in a signed
// 64-bit integer gives INT64_MIN.
std::int64_t pressMilliseconds(Point jumpCube, Point target, double ratio);

// pressMilliseconds(jumpCube, target, ratio), after logging the line
// "from:[x y] to:[x y] press:<ms>ms" with both points and the result.
std::int64_t pressDuration(Point jumpCube, Point target, double ratio);

}  // namespace jumpbot
