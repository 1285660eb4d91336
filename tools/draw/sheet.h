// A contact sheet made row by row, holding one row of pictures at a time.
#pragma once

// A contact sheet made row by row: pictures of one width laid left to
// right in rows on a ground, each pixel row of the sheet handed on as soon
// as it is whole, so that a sheet of many pictures holds one row of them.

#include <cstdint>
#include <functional>
#include <vector>

#include "draw/picture.h"

namespace jumpbot::draw {

// Where a sheet puts its pictures.
struct SheetLayout {
  std::int64_t maxColumns = 1;  // pictures a row at most
  std::int64_t cellWidth = 1;   // every picture's width
  std::int64_t margin = 0;      // around the sheet
  std::int64_t gap = 0;         // between pictures, across and down
  Rgb8 ground{0, 0, 0};
};

// The width of a sheet of `pictures` pictures laid out by `layout`.
std::int64_t sheetWidth(const SheetLayout& layout, std::int64_t pictures);

// Takes the pictures of a sheet in order and hands on its pixel rows, top
// to bottom: the margin, then each row of pictures (as high as its tallest,
// the ground below the shorter ones), the gap between rows and the margin
// after the last.
class SheetRows {
 public:
  // Receives one pixel row, width() pixels of R, G, B.
  using RowSink = std::function<void(const std::uint8_t* rgb)>;

  // A sheet of `pictures` pictures (at least 1), in rows of
  // min(pictures, layout.maxColumns); the top margin goes to `sink` at once.
  // The sheet may end after fewer pictures (see finish).
  SheetRows(const SheetLayout& layout, std::int64_t pictures, RowSink sink);

  // The sheet's width in pixels.
  std::int64_t width() const { return width_; }
  // Its height once every picture has come.
  std::int64_t height() const { return height_; }

  // Adds the next picture, layout.cellWidth wide; a full row goes out.
  void add(Picture picture);
  // Hands on the last row, short or not, and the bottom margin, however
  // many pictures have come. Later calls do nothing.
  void finish();

 private:
  void writeRow();
  void writeGround(std::int64_t rows);

  SheetLayout layout_;
  std::int64_t columns_ = 1;
  std::int64_t rowsWritten_ = 0;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  RowSink sink_;
  std::vector<Picture> row_;
  std::vector<std::uint8_t> line_;  // one pixel row of the sheet
  bool finished_ = false;
};

}  // namespace jumpbot::draw
