// The piece and landing locators, their runs, the jump they locate and its log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "base/point.h"

namespace jumpbot {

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

// The last row of the band at the top of a reduced screenshot `height` rows
// high that both locators skip: they record runs only in rows below it. The
// game draws its score at the top left, in rows 137 to 191 of a 720 x 1280
// screen, so on such a screen and on every wider one the band ends at row
// 200. On a taller screen the game centres that layout vertically, which
// moves the score down by half the extra height, and the band grows by the
// same amount: 200 + (height - 1280) / 2, rounded down.
std::int64_t rowLimit(std::int64_t height);

// The runs of piece-coloured pixels in `image` that may be the piece, in scan
// order (rows top to bottom, left to right within a row). A run is a stretch
// of pixels matching the piece colour (54, 52, 92) within tolerance 20,
// closed by a non-matching pixel in the same row; it counts when it lies in a
// row below rowLimit(image.height), starts at column 11 or later and is at
// least 31 pixels long. Its x is the closing column minus half its length,
// rounded down. A run that is still open at the end of its row is dropped.
std::vector<PieceRun> scanPieceRuns(const Image& image);

// The longest run of `points`; of equally long runs the first. (0, 0, 0) when
// `points` is empty.
PieceRun selectPieceRun(const std::vector<PieceRun>& points);

// The piece's position in `image`: the centre and row of the longest piece
// run; nullopt when there is none. Logs nothing.
std::optional<Point> findJumpCube(const Image& image);

// The runs of `image` that may be the landing point, in scan order. In each
// row the pixel at column width - 10 is the row's background; a run is a
// stretch of pixels that differ from it (tolerance 10), closed by a pixel
// that matches it. A run counts when it lies in a row below
// rowLimit(image.height), starts at column 11 or later, is at least 36
// pixels long and its centre (closing column minus half its length, rounded
// down) lies more than 20 columns away from `jumpCube.x`. A run that is
// still open at the end of its row is dropped. An image narrower than 10
// pixels has no runs.
std::vector<LandingRun> scanLandingRuns(const Image& image, Point jumpCube);

// The chosen landing run of `possible`, which must not be empty: starting
// from the first, each run in order replaces the current choice when it ends
// further right and lies fewer than 6 rows below it.
LandingRun selectLandingRun(const std::vector<LandingRun>& possible);

// The landing point in `image` for the piece at `jumpCube`: the centre and
// row of the chosen landing run; nullopt when there is none. Logs nothing.
std::optional<Point> findTarget(const Image& image, Point jumpCube);

// The piece and the landing point of one screenshot.
struct JumpPoints {
  Point jumpCube;
  Point target;
};

// What locating gives for one screenshot: both points, or the not-found
// text of the one that is missing.
struct JumpLocation {
  std::optional<JumpPoints> points;  // nullopt when either is missing
  std::string_view notFound;         // then: the text for the user; else empty
};

// The one path from a reduced screenshot to the jump: findJumpCube, then
// findTarget for the piece it found. When the piece is missing, notFound is
// the piece's text ("找不到起点，…"); when the landing point is, the landing
// point's ("找不到落脚点，…"). Logs nothing: the caller decides. Runs on
// the calling thread alone.
JumpLocation locateJump(const Image& image);

// The message that a jump cycle logs for a screenshot located as
// `location`, with the coefficient `ratio`: the press line of both points
// and pressMilliseconds of them (see pressLine), or the not-found text.
std::string jumpLine(const JumpLocation& location, double ratio);

// Whether `message` is one that a jump cycle logs for its screenshot (a
// press line or either not-found text), as jumpLine gives them.
bool isJumpLine(std::string_view message);

// The most bytes locateJump allocates for an image of `width` x `height`
// pixels besides the image: the longer of its two candidate lists as it
// grows (it holds one at a time) and the one row buffer of the scan that
// builds it, a match mask or a row of colours.
std::int64_t locateJumpBytes(std::int64_t width, std::int64_t height);

}  // namespace jumpbot
