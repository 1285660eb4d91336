// |a - b| of two 64-bit integers as a double, without overflow.
#pragma once

#include <cstdint>

namespace jumpbot {

// |a - b| as a double. The magnitude is formed in unsigned arithmetic so
// that no pair of values overflows; for every difference that fits in a
// signed 64-bit integer this equals fabs(double(a - b)). The colour match
// compares channels with it and the press duration measures distances.
inline double absoluteDifference(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  return static_cast<double>(a >= b ? ua - ub : ub - ua);
}

}  // namespace jumpbot
