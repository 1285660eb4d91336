// The review's contact sheet, written as the frames come, one row of frames held at a time.
#pragma once

// The review's contact sheets, review.png and, when the frames do not fit
// in one, review-2.png, review-3.png, ...: the frames in order, left to
// right in rows of up to kSheetColumns on a dark ground. They are written
// while the frames come: a row of frames is held until it is full, then
// its pixel rows go to the PNG, so that sheets of hundreds of screenshots
// never hold more than one row of frames. A sheet ends before the row that
// would take it past the pixel limit of jumpbot's own decoder, so that
// every sheet can be opened again. Each PNG is written beside its place as
// "<path>.tmp" and renamed over it once whole.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/sheet.h"
#include "png/decode.h"
#include "png/row_writer.h"
#include "platform/fs.h"
#include "platform/status.h"

namespace jumpbot::review {

inline constexpr std::int64_t kSheetColumns = 4;
// Between frames and around the sheet.
inline constexpr std::int64_t kSheetGap = 8;
inline constexpr draw::Rgb8 kSheetGround{44, 44, 50};

// Where the `number`th sheet (from 1) of those for `path` goes: `path`
// itself, then "-<number>" inserted before the extension of its file name
// ("review-2.png"), or appended to a name without one.
std::string sheetPath(const std::string& path, std::int64_t number);

// A sheet that was written and put in place, and the frames it holds
// (counted from 1, in the order they came).
struct WrittenSheet {
  std::string path;
  std::int64_t firstFrame = 0;
  std::int64_t lastFrame = 0;
};

class ContactSheet {
 public:
  // Sheets for `frames` frames (at least 1) of kFrameWidth pixels, put at
  // sheetPath(path, 1), sheetPath(path, 2), ...; each sheet has at most
  // `maxPixels` pixels and kMaxPngSide rows, unless a single frame alone
  // is larger, which then gets a sheet of its own. A sheet's temporary is
  // created when its first row of frames is complete.
  ContactSheet(std::string path, std::int64_t frames, std::int64_t maxPixels = kMaxPngPixels);
  ~ContactSheet();
  ContactSheet(const ContactSheet&) = delete;
  ContactSheet& operator=(const ContactSheet&) = delete;

  // Adds the next frame; a full row of frames is written out, ending the
  // sheet before it when the row would not fit.
  void add(draw::Picture frame);

  // Writes the last row and ends the last sheet. Success, or the first
  // failure: a sheet that failed is removed and its path stays as it was,
  // and no later sheet is written. Destroying an unfinished sheet removes
  // it too.
  platform::Status finish();

  // The sheets put in place so far, in order.
  const std::vector<WrittenSheet>& written() const { return written_; }

 private:
  void placeRow();
  void openSheet(std::int64_t frames);
  void closeSheet();
  bool fits(std::int64_t width, std::int64_t height) const;
  // Closes and removes the open sheet's temporary, if it is still there;
  // raises nothing.
  void dropTemporary() noexcept;

  std::string path_;
  std::int64_t frames_ = 1;
  std::int64_t maxPixels_ = kMaxPngPixels;
  draw::SheetLayout layout_;
  std::vector<draw::Picture> pending_;  // the row of frames being gathered
  std::int64_t placed_ = 0;             // frames handed to a sheet
  std::vector<WrittenSheet> written_;
  platform::Status status_;
  bool finished_ = false;

  // The sheet being written, when open_.
  bool open_ = false;
  bool temporaryExists_ = false;  // created, and not yet renamed or removed
  std::int64_t number_ = 0;  // the sheets opened so far
  std::string temporary_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;  // rows so far, the bottom margin left out
  std::int64_t firstFrame_ = 0;
  std::int64_t rows_ = 0;  // rows of frames so far
  platform::File file_;
  std::unique_ptr<PngRowWriter> writer_;
  std::unique_ptr<draw::SheetRows> sheetRows_;
};

}  // namespace jumpbot::review
