// Test support for jumpbot-review's tests: drawn screenshots, runs, sheet readers.
#pragma once

// Test support for jumpbot-review's tests: screenshots drawn from
// rectangles, runs of the built program, and readers of its contact sheet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "frame.h"
#include "testing/child.h"

namespace jumpbot::review::test {

// A rectangle of one colour: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct Rect {
  std::int64_t x0, y0, x1, y1;
  Rgb8 rgb;
};

// The game's piece colour.
inline constexpr Rgb8 kPieceColour{54, 52, 92};

// The PNG bytes of a `width` x `height` truecolour screenshot (8 or 16
// bits a sample) of a background that changes from row to row, with
// `rects` drawn over it in order.
std::string screenshotPng(std::uint32_t width, std::uint32_t height,
                          const std::vector<Rect>& rects, int bitDepth = 8);

// A 720 x 1280 screenshot whose piece and landing point are found: the
// piece's colour in a column of rows, a platform up and to the right.
std::string foundScreenshot();

// Runs the built jumpbot-review with `args` in `workingDirectory`.
jumpbot::test::ChildResult runReview(const std::vector<std::string>& args,
                                     const std::string& workingDirectory);

// The contact sheet at `path` decoded; nullopt when it is not there.
std::optional<Image> readSheet(const std::string& path);

// The colour at (x, y) of the decoded sheet.
Rgb8 colourAt(const Image& sheet, std::int64_t x, std::int64_t y);

// Whether any pixel of columns [x0, x1) of rows [y0, y1) is `colour`.
bool holdsColour(const Image& sheet, Rgb8 colour, std::int64_t x0 = 0, std::int64_t y0 = 0,
                 std::int64_t x1 = INT64_MAX, std::int64_t y1 = INT64_MAX);

// Whether (x, y) of the sheet is the centre of a mark of `colour`: it and
// its four neighbours across take the colour (the cross's arms), its four
// neighbours along the diagonals the black outline. No other pixel of a
// mark looks so.
bool isMarkCentre(const Image& sheet, std::int64_t x, std::int64_t y, Rgb8 colour);

// A frame found on the sheet: its column's left edge and the rows of its
// caption.
struct SheetFrame {
  std::int64_t left = 0;
  std::int64_t captionTop = 0;
  std::int64_t captionBottom = 0;
};

// The frames on `sheet`, in order (row by row, left to right), found by
// their captions' ground.
std::vector<SheetFrame> sheetFrames(const Image& sheet);

// The screenshots' lines of standard output `text` (those with a tab),
// each split at its first tab into the path and the rest.
std::vector<std::pair<std::string, std::string>> reviewLines(const std::string& text);

// The other lines of `text`: those that name the sheets written.
std::vector<std::string> sheetLines(const std::string& text);

}  // namespace jumpbot::review::test
