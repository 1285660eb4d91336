#pragma once

#include <cstdint>
#include <span>

#include "analysis/image.h"
#include "analysis/png_decode.h"
#include "analysis/png_encode.h"
#include "platform/fs.h"

namespace jumpbot {

// The cycle's screenshot, ready for the locators.
struct PreparedScreenshot {
  platform::File infile;  // "jump.png", still open: the cycle closes it at its end
  Image reduced;          // 720 pixels wide, the height in proportion
  // "jump.720.png" being written from `reduced` meanwhile; destroying the
  // screenshot (at the end of the cycle, however it ends) waits for it.
  PngWrite reducedFile;
};

// Opens "jump.png" in the working directory, decodes it, reduces it to 720
// pixels wide and starts writing the result to "jump.720.png" there
// (created 0600 or truncated before this returns; the encoding and writing
// go on in the background; every failure of that write is ignored). Raises
// a Fault with the system's error when "jump.png" cannot be opened or read, and with the
// decoder's error when it is not a PNG it can decode; an image whose
// reduction would exceed kMaxPngPixels, or whose analysis would need more
// than kMaxAnalysisBytes, is refused the same way before it is decoded
// (see checkAnalysisBound). Anything but a regular file is refused when it
// is opened, without waiting for a FIFO's writer.
PreparedScreenshot prepareScreenshot();

// The PNG `data` decoded and reduced to 720 pixels wide: the same pixels as
// reduceScreenshot(decodePng(data, checkLayout)), and the same faults.
// Non-interlaced files that decode to 8-bit RGBA are decoded row by row
// while `workers` (0: the shared pool, otherwise that many threads in all)
// reduce the rows that have arrived, so the full-size image is never held;
// the others are decoded whole.
Image decodeReducedScreenshot(std::span<const std::uint8_t> data, unsigned workers = 0,
                              const PngLayoutCheck& checkLayout = {});

}  // namespace jumpbot
