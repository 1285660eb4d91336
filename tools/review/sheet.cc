#include "sheet.h"

#include <algorithm>
#include <utility>

#include "frame.h"
#include "platform/process.h"

namespace jumpbot::review {

ContactSheet::ContactSheet(std::string path, std::int64_t frames)
    : path_(std::move(path)),
      temporary_(path_ + ".tmp"),
      columns_(std::clamp<std::int64_t>(frames, 1, kSheetColumns)) {
  // An interrupt must not leave a half-written temporary behind.
  platform::removeOnInterrupt(temporary_);
  file_ = platform::File::createTruncated(temporary_, &status_);
  if (!status_.ok()) return;
  temporaryExists_ = true;
  try {
    const std::int64_t width = kSheetGap + columns_ * (kFrameWidth + kSheetGap);
    writer_ = std::make_unique<PngRowWriter>(file_, width);
    line_.resize(static_cast<std::size_t>(width * 3));
    // The gap above the first row.
    for (std::size_t i = 0; i < line_.size(); ++i) line_[i] = kSheetGround[i % 3];
    for (std::int64_t y = 0; y < kSheetGap; ++y) writer_->writeRow(line_.data());
  } catch (...) {
    // No destructor runs for a sheet whose constructor raises.
    dropTemporary();
    throw;
  }
}

ContactSheet::~ContactSheet() { dropTemporary(); }

void ContactSheet::dropTemporary() noexcept {
  if (!temporaryExists_) return;
  temporaryExists_ = false;
  writer_.reset();
  file_ = platform::File();
  platform::removeFileQuietly(temporary_.c_str());
  platform::removeOnInterrupt(std::string());
}

void ContactSheet::add(Picture frame) {
  row_.push_back(std::move(frame));
  if (static_cast<std::int64_t>(row_.size()) == columns_) writeRow();
}

void ContactSheet::writeRow() {
  if (row_.empty()) return;
  if (writer_) {
    std::int64_t height = 0;
    for (const Picture& frame : row_) height = std::max(height, frame.height);
    // Each pixel row: the ground, with each frame's row laid in its column.
    for (std::int64_t y = 0; y < height + kSheetGap; ++y) {
      for (std::size_t i = 0; i < line_.size(); ++i) line_[i] = kSheetGround[i % 3];
      for (std::size_t k = 0; k < row_.size() && y < height; ++k) {
        const Picture& frame = row_[k];
        if (y >= frame.height) continue;
        const std::int64_t left =
            kSheetGap + static_cast<std::int64_t>(k) * (kFrameWidth + kSheetGap);
        std::copy(frame.row(y), frame.row(y) + frame.width * 3, line_.data() + left * 3);
      }
      writer_->writeRow(line_.data());
    }
  }
  row_.clear();
}

platform::Status ContactSheet::finish() {
  if (finished_) return status_;
  finished_ = true;
  writeRow();
  if (status_.ok()) {
    const bool written = writer_->finish();
    const platform::Status closed = file_.close();
    if (!written) {
      status_ = platform::Status::failure("write " + temporary_ + ": the picture was cut short");
    } else if (!closed.ok()) {
      status_ = closed;
    } else {
      status_ = platform::renameReplacing(temporary_, path_);
      if (status_.ok()) temporaryExists_ = false;
    }
  }
  dropTemporary();
  platform::removeOnInterrupt(std::string());
  return status_;
}

}  // namespace jumpbot::review
