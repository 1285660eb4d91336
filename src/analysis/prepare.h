#pragma once

#include "analysis/image.h"
#include "platform/fs.h"

namespace jumpbot {

// The cycle's screenshot, ready for the locators.
struct PreparedScreenshot {
  platform::File infile;  // "jump.png", still open: the cycle closes it at its end
  Image reduced;          // 720 pixels wide, the height in proportion
};

// Opens "jump.png" in the working directory, decodes it, reduces it to 720
// pixels wide and writes the result to "jump.720.png" there (created 0600 or
// truncated; every failure of that write is ignored). Raises a Fault with
// the system's error when "jump.png" cannot be opened or read, and with the
// decoder's error when it is not a PNG it can decode; an image whose
// reduction would exceed kMaxPngPixels, or whose analysis would need more
// than kMaxAnalysisBytes, is refused the same way before it is decoded
// (see checkAnalysisBound). Anything but a regular file is refused when it
// is opened, without waiting for a FIFO's writer.
PreparedScreenshot prepareScreenshot();

}  // namespace jumpbot
