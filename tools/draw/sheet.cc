// The row-by-row contact sheet: pictures laid in rows, pixel rows handed on (see sheet.h).
#include "draw/sheet.h"

#include <algorithm>
#include <utility>

namespace jumpbot::draw {

namespace {

std::int64_t columnsOf(const SheetLayout& layout, std::int64_t pictures) {
  return std::clamp<std::int64_t>(pictures, 1, std::max<std::int64_t>(layout.maxColumns, 1));
}

}  // namespace

std::int64_t sheetWidth(const SheetLayout& layout, std::int64_t pictures) {
  const std::int64_t columns = columnsOf(layout, pictures);
  return 2 * layout.margin + columns * layout.cellWidth + (columns - 1) * layout.gap;
}

SheetRows::SheetRows(const SheetLayout& layout, std::int64_t pictures, RowSink sink)
    : layout_(layout),
      columns_(columnsOf(layout, pictures)),
      width_(sheetWidth(layout, pictures)),
      sink_(std::move(sink)) {
  line_.resize(static_cast<std::size_t>(width_ * 3));
  writeGround(layout_.margin);
}

void SheetRows::writeGround(std::int64_t rows) {
  for (std::size_t i = 0; i < line_.size(); ++i) line_[i] = layout_.ground[i % 3];
  for (std::int64_t y = 0; y < rows; ++y) sink_(line_.data());
  height_ += rows;
}

void SheetRows::add(Picture picture) {
  if (finished_) return;
  row_.push_back(std::move(picture));
  if (static_cast<std::int64_t>(row_.size()) == columns_) writeRow();
}

void SheetRows::writeRow() {
  if (row_.empty()) return;
  // The gap goes before every row but the first, so that the sheet may end
  // after any row.
  if (rowsWritten_ > 0) writeGround(layout_.gap);
  std::int64_t height = 0;
  for (const Picture& picture : row_) height = std::max(height, picture.height);
  // Each pixel row: the ground, with each picture's row laid in its column.
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < line_.size(); ++i) line_[i] = layout_.ground[i % 3];
    for (std::size_t k = 0; k < row_.size(); ++k) {
      const Picture& picture = row_[k];
      if (y >= picture.height) continue;
      const std::int64_t left =
          layout_.margin + static_cast<std::int64_t>(k) * (layout_.cellWidth + layout_.gap);
      const std::int64_t width = std::min(picture.width, width_ - left);
      std::copy(picture.row(y), picture.row(y) + width * 3, line_.data() + left * 3);
    }
    sink_(line_.data());
  }
  height_ += height;
  row_.clear();
  ++rowsWritten_;
}

void SheetRows::finish() {
  if (finished_) return;
  finished_ = true;
  writeRow();
  writeGround(layout_.margin);
}

}  // namespace jumpbot::draw
