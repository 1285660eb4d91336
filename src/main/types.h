#pragma once

#include <array>
#include <cstdint>

namespace jumpbot {

// A position in pixels of the reduced screenshot: x is the column from 0 at
// the left edge, y the row from 0 at the top edge.
struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// The R, G and B channels of one pixel as getRGB reads them: 0 to 255 for the
// 8-bit models, 0 to 65535 for the 16-bit ones, (0, 0, 0) otherwise.
using Rgb = std::array<std::int64_t, 3>;

// A piece candidate: a run of piece-coloured pixels.
struct PieceRun {
  std::int64_t x = 0;       // centre column
  std::int64_t y = 0;       // row
  std::int64_t length = 0;  // pixels in the run

  friend bool operator==(const PieceRun&, const PieceRun&) = default;
};

// A landing candidate: a run of pixels that differ from the row's background.
struct LandingRun {
  std::int64_t x = 0;       // centre column
  std::int64_t y = 0;       // row
  std::int64_t length = 0;  // pixels in the run
  std::int64_t endX = 0;    // the background column that closed the run

  friend bool operator==(const LandingRun&, const LandingRun&) = default;
};

}  // namespace jumpbot
