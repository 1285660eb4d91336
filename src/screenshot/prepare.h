#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"
#include "png/decode.h"
#include "png/encode.h"
#include "platform/fs.h"

namespace jumpbot {

// The cycle's screenshot, ready for the locators, and its reduced copy
// "jump.720.png" to be written.
struct PreparedScreenshot {
  PreparedScreenshot() = default;
  PreparedScreenshot(PreparedScreenshot&&) = default;
  PreparedScreenshot& operator=(PreparedScreenshot&&) = default;
  // Writes "jump.720.png" when that has not been started, and waits for the
  // write: the file is whole once the cycle's screenshot is gone, however
  // the cycle ends.
  ~PreparedScreenshot();

  // Starts writing "jump.720.png" from `reduced` on a worker of the pool,
  // or, with none idle, leaves it to the wait (once; later calls do
  // nothing). The cycle calls it when the locators
  // are done, so that the write's threads take no time from them; it goes
  // on while the phone is pressed. Every failure of the write is ignored.
  void writeReducedFile();
  // writeReducedFile(), then waits for the write's end: true when the
  // image was written and the file closed without a failure.
  bool finishReducedFile();

  platform::File infile;      // "jump.png", still open: the cycle closes it at its end
  Image reduced;              // 720 pixels wide, the height in proportion
  platform::File reducedOut;  // "jump.720.png", created and empty until written
  PngWrite reducedFile;       // its write, once started
};

// Opens "jump.png" in the working directory, decodes it, reduces it to 720
// pixels wide and creates (0600) or truncates "jump.720.png" there for
// writeReducedFile() (a failure to open it is ignored). Raises a Fault with
// the system's error when "jump.png" cannot be opened or read, and
// with the decoder's error when it is not a PNG it can decode; an image whose
// reduction would exceed kMaxPngPixels, or whose analysis would need more
// than kMaxAnalysisBytes, is refused the same way before it is decoded
// (see checkAnalysisBound). Anything but a regular file is refused when it
// is opened, without waiting for a FIFO's writer.
PreparedScreenshot prepareScreenshot();

// The PNG `data` decoded and reduced to 720 pixels wide: the same pixels as
// reduceScreenshot(decodePng(data, checkLayout)), and the same faults.
// Non-interlaced files that decode to 8-bit RGBA are decoded row by row
// while up to pool.jobHelpers() workers of `pool` reduce the rows that have
// arrived, so the full-size image is never held; the others are decoded
// whole and reduced on `pool`. Plain 8-bit RGB and RGBA files (see
// FastPngRows) are inflated on another worker meanwhile (or by this thread
// when none is idle); when one turns out not to be plain, libspng decodes
// it again from the start. A failure on a worker is raised here as
// ThreadPool::run raises it.
Image decodeReducedScreenshot(std::span<const std::uint8_t> data,
                              const PngLayoutCheck& checkLayout = {},
                              ThreadPool& pool = ThreadPool::shared());

}  // namespace jumpbot
