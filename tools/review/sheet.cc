// The review's contact sheet, streamed row of frames by row (see sheet.h).
#include "sheet.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "frame.h"
#include "platform/process.h"

namespace jumpbot::review {

std::string sheetPath(const std::string& path, std::int64_t number) {
  if (number <= 1) return path;
  const std::size_t nameStart = path.find_last_of("/\\") + 1;  // 0 without a separator
  const std::size_t dot = path.rfind('.');
  const std::string suffix = "-" + decimalText(number);
  if (dot == std::string::npos || dot <= nameStart) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

ContactSheet::ContactSheet(std::string path, std::int64_t frames, std::int64_t maxPixels)
    : path_(std::move(path)),
      frames_(std::max<std::int64_t>(frames, 1)),
      maxPixels_(maxPixels),
      layout_{kSheetColumns, kFrameWidth, kSheetGap, kSheetGap, kSheetGround} {}

// A sheet never finished is thrown away, whatever the file says, and so is
// one left by an exception on its way.
ContactSheet::~ContactSheet() { dropTemporary(); }

void ContactSheet::dropTemporary() noexcept {
  if (!temporaryExists_) return;
  temporaryExists_ = false;
  sheetRows_.reset();
  writer_.reset();
  file_ = platform::File();
  platform::removeFileQuietly(temporary_.c_str());
  platform::removeOnInterrupt(std::string());
}

bool ContactSheet::fits(std::int64_t width, std::int64_t height) const {
  return height <= kMaxPngSide && width * height <= maxPixels_;
}

void ContactSheet::add(draw::Picture frame) {
  if (finished_) return;
  pending_.push_back(std::move(frame));
  // A row holds as many frames as the sheet it starts has columns.
  const std::int64_t rowFrames =
      std::clamp<std::int64_t>(frames_ - placed_, 1, kSheetColumns);
  if (static_cast<std::int64_t>(pending_.size()) >= rowFrames) placeRow();
}

void ContactSheet::placeRow() {
  std::vector<draw::Picture> row = std::move(pending_);
  pending_.clear();
  if (row.empty() || !status_.ok()) return;
  std::int64_t rowHeight = 0;
  for (const draw::Picture& frame : row) rowHeight = std::max(rowHeight, frame.height);
  const std::int64_t margins = 2 * layout_.margin;
  if (open_ && !fits(width_, height_ + layout_.gap + rowHeight + layout_.margin)) closeSheet();
  if (!open_) {
    const std::int64_t remaining = std::max<std::int64_t>(frames_ - placed_, 1);
    if (!fits(draw::sheetWidth(layout_, remaining), margins + rowHeight)) {
      // Too tall a row for a sheet of its width: its frames one a sheet.
      for (draw::Picture& frame : row) {
        openSheet(1);
        if (!status_.ok()) return;
        sheetRows_->add(std::move(frame));
        ++placed_;
        closeSheet();
      }
      return;
    }
    openSheet(remaining);
    if (!status_.ok()) return;
  }
  height_ += (rows_ > 0 ? layout_.gap : 0) + rowHeight;
  ++rows_;
  for (draw::Picture& frame : row) {
    sheetRows_->add(std::move(frame));
    ++placed_;
  }
}

void ContactSheet::openSheet(std::int64_t frames) {
  ++number_;
  const std::string path = sheetPath(path_, number_);
  temporary_ = path + ".tmp";
  // Neither the sheet nor its temporary replaces, or opens, anything but a
  // file: a device, a named pipe or a folder stays as it is.
  for (const std::string& entry : {path, temporary_}) {
    platform::FileIdentity identity;
    if (platform::fileIdentity(entry, &identity).ok() && !identity.regular) {
      status_ = platform::Status::failure(entry + ": " + std::string(platform::kNotRegularFile));
      return;
    }
  }
  // An interrupt must not leave a half-written temporary behind.
  platform::removeOnInterrupt(temporary_);
  file_ = platform::File::createTruncated(temporary_, &status_);
  if (!status_.ok()) {
    platform::removeOnInterrupt(std::string());
    return;
  }
  temporaryExists_ = true;
  open_ = true;
  width_ = draw::sheetWidth(layout_, frames);
  height_ = layout_.margin;
  rows_ = 0;
  firstFrame_ = placed_ + 1;
  writer_ = std::make_unique<PngRowWriter>(file_, width_);
  sheetRows_ = std::make_unique<draw::SheetRows>(
      layout_, frames, [this](const std::uint8_t* rgb) {
        (void)writer_->writeRow(rgb);  // a failed row shows in closeSheet()
      });
}

void ContactSheet::closeSheet() {
  if (!open_) return;
  open_ = false;
  sheetRows_->finish();
  sheetRows_.reset();
  const bool written = writer_->finish();
  writer_.reset();
  const platform::Status closed = file_.close();
  const std::string path = sheetPath(path_, number_);
  if (!written) {
    status_ = platform::Status::failure("write " + temporary_ + ": the picture was cut short");
  } else if (!closed.ok()) {
    status_ = closed;
  } else {
    status_ = platform::renameReplacing(temporary_, path);
    if (status_.ok()) temporaryExists_ = false;
  }
  // After a failure the temporary goes: the failure in status_ is the one
  // reported.
  dropTemporary();
  platform::removeOnInterrupt(std::string());
  if (status_.ok()) written_.push_back({path, firstFrame_, placed_});
}

platform::Status ContactSheet::finish() {
  if (finished_) return status_;
  placeRow();
  finished_ = true;
  closeSheet();
  return status_;
}

}  // namespace jumpbot::review
