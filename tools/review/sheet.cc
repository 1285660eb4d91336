// The review's contact sheet, streamed row of frames by row (see sheet.h).
#include "sheet.h"

#include <algorithm>
#include <utility>

#include "frame.h"
#include "platform/process.h"

namespace jumpbot::review {

ContactSheet::ContactSheet(std::string path, std::int64_t frames)
    : path_(std::move(path)),
      temporary_(path_ + ".tmp") {
  // An interrupt must not leave a half-written temporary behind.
  platform::removeOnInterrupt(temporary_);
  file_ = platform::File::createTruncated(temporary_, &status_);
  if (!status_.ok()) return;
  temporaryExists_ = true;
  try {
    const draw::SheetLayout layout{kSheetColumns, kFrameWidth, kSheetGap, kSheetGap,
                                   kSheetGround};
    writer_ = std::make_unique<PngRowWriter>(file_, draw::sheetWidth(layout, frames));
    rows_ = std::make_unique<draw::SheetRows>(
        layout, frames, [this](const std::uint8_t* rgb) {
          (void)writer_->writeRow(rgb);  // a failed row shows in finish()
        });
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
  rows_.reset();
  writer_.reset();
  file_ = platform::File();
  platform::removeFileQuietly(temporary_.c_str());
  platform::removeOnInterrupt(std::string());
}

void ContactSheet::add(draw::Picture frame) {
  if (rows_) rows_->add(std::move(frame));
}

platform::Status ContactSheet::finish() {
  if (finished_) return status_;
  finished_ = true;
  if (rows_) rows_->finish();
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
