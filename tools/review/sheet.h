// The review's contact sheet, written as the frames come, one row of frames held at a time.
#pragma once

// The review's contact sheet, review.png: the frames in order, left to
// right in rows of up to kSheetColumns on a dark ground. It is written
// while the frames come: a row of frames is held until it is full, then
// its pixel rows go to the PNG, so that a sheet of hundreds of screenshots
// never holds more than one row of frames. The PNG is written beside its
// place as "<path>.tmp" and renamed over it once whole.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/sheet.h"
#include "png/row_writer.h"
#include "platform/fs.h"
#include "platform/status.h"

namespace jumpbot::review {

inline constexpr std::int64_t kSheetColumns = 4;
// Between frames and around the sheet.
inline constexpr std::int64_t kSheetGap = 8;
inline constexpr draw::Rgb8 kSheetGround{44, 44, 50};

class ContactSheet {
 public:
  // A sheet for `frames` frames (at least 1) of kFrameWidth pixels, to be
  // put at `path`. The temporary is created at once; when that fails,
  // status() says why and nothing more is written.
  ContactSheet(std::string path, std::int64_t frames);
  ~ContactSheet();
  ContactSheet(const ContactSheet&) = delete;
  ContactSheet& operator=(const ContactSheet&) = delete;

  // Adds the next frame; a full row of frames is written out.
  void add(draw::Picture frame);

  // Writes the last row, ends the PNG and renames it over `path`. Success,
  // or the first failure; after a failure the temporary is removed and
  // `path` stays as it was. Destroying an unfinished sheet removes it too.
  platform::Status finish();

  // The first failure so far (success while all is well).
  const platform::Status& status() const { return status_; }

 private:
  // Closes and removes the temporary, if it is still there; raises nothing.
  void dropTemporary() noexcept;

  std::string path_;
  std::string temporary_;
  platform::File file_;
  std::unique_ptr<PngRowWriter> writer_;
  std::unique_ptr<draw::SheetRows> rows_;
  platform::Status status_;
  bool finished_ = false;
  bool temporaryExists_ = false;  // created, and not yet renamed or removed
};

}  // namespace jumpbot::review
