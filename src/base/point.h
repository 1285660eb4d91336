// Point: a pixel position in the reduced screenshot.
#pragma once

#include <cstdint>

namespace jumpbot {

// A position in pixels of the reduced screenshot: x is the column from 0 at
// the left edge, y the row from 0 at the top edge.
struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace jumpbot
