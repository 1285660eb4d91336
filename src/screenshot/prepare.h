// The cycle's screenshot step: jump.png decoded and reduced, and jump.720.png written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "png/decode.h"
#include "png/encode.h"
#include "platform/fs.h"

namespace jumpbot {

// The cycle's copy of the phone's screenshot, in the working directory.
inline constexpr const char* kScreenshotFile = "jump.png";

// The memory one cycle's screenshot leaves to the next: the buffer of the
// reduced image and the one jump.png was read into. Used again for a
// screenshot of the same size, they come with their pages in memory, where
// fresh ones would fault in each page as it is first written (see
// CachedBuffer for the cycle's other buffers). Neither is kept when longer
// than kCachedBufferBytes.
struct ScreenshotMemory {
  std::vector<std::uint8_t> reducedBytes;
  std::vector<unsigned char> fileBytes;  // empty, its capacity kept
};

// The cycle's screenshot, ready for the locators, and its reduced copy
// "jump.720.png" to be written. The copy is written to "jump.720.png.tmp"
// beside it and renamed over it once whole, so that "jump.720.png" is
// always a whole file: the previous copy until the new one is complete.
struct PreparedScreenshot {
  PreparedScreenshot() = default;
  PreparedScreenshot(PreparedScreenshot&& other) noexcept;
  PreparedScreenshot& operator=(PreparedScreenshot&& other) noexcept;
  // finishReducedFile(): the write is over and no temporary is left once the
  // cycle's screenshot is gone, however the cycle ends.
  ~PreparedScreenshot();

  // Starts writing the reduced copy from `reduced` on a worker of the pool,
  // or, with none idle, leaves it to the wait (once; later calls do
  // nothing). The cycle calls it when the locators are done, so that the
  // write takes no time from them; it goes on while the phone is pressed.
  // Every failure of the write is ignored.
  void writeReducedFile();
  // writeReducedFile(), then waits for the write's end and puts the copy in
  // place: a whole file is renamed over "jump.720.png" (so is the empty one
  // of an image without pixels, which the encoder refuses); after any other
  // failure the temporary is removed and "jump.720.png" stays as it was.
  // True when the image was written, closed and renamed without a failure.
  // Once done, later calls only repeat the answer.
  [[nodiscard]] bool finishReducedFile();
  // finishReducedFile(), then hands over the buffers of the reduced image
  // and of the file, for the next cycle's prepareScreenshot; the reduced
  // image is left without pixels.
  ScreenshotMemory releaseMemory();

  platform::File infile;      // "jump.png", still open: the cycle closes it at its end
  Image reduced;              // 720 pixels wide, the height in proportion
  platform::File reducedOut;  // the temporary, created and empty until written
  PngWrite reducedFile;       // its write, once started

 private:
  friend PreparedScreenshot prepareScreenshot(ScreenshotMemory memory);

  // finishReducedFile(), and when that fails for want of memory, the
  // temporary removed; raises nothing.
  void settle() noexcept;

  std::vector<unsigned char> fileBytes_;  // the buffer "jump.png" was read into, emptied
  bool temporary_ = false;  // the temporary exists and is not yet put in place or removed
  bool finished_ = false;   // finishReducedFile's answer, once it has run
};

// Opens "jump.png" in the working directory, decodes it, reduces it to 720
// pixels wide and creates (0600) or truncates the temporary
// "jump.720.png.tmp" there for writeReducedFile() (a failure to open it is
// ignored: nothing is written then). An interrupt from the console while the
// temporary exists removes it. Raises a Fault with
// the system's error when "jump.png" cannot be opened or read, and
// with the decoder's error when it is not a PNG it can decode; an image whose
// reduction would exceed kMaxPngPixels, or whose analysis would need more
// than kMaxAnalysisBytes, is refused the same way before it is decoded
// (see checkAnalysisBound). Anything but a regular file is refused when it
// is opened, without waiting for a FIFO's writer. The reduced image is
// written into the buffer of `memory` (an earlier cycle's, see
// releaseMemory) when it is of the same size; the buffers earlier cycles
// kept are counted in the bound or freed first (see admitAnalysis).
PreparedScreenshot prepareScreenshot(ScreenshotMemory memory = {});

// The screenshot file at `path` read, decoded and reduced to 720 pixels
// wide exactly as prepareScreenshot does it for "jump.png", with the same
// faults (their texts naming `path` where the system's error names the
// file) and the same bound on memory; the file is closed on return.
Image readReducedScreenshot(const std::string& path);

// The PNG `data` decoded and reduced to 720 pixels wide: the same pixels as
// reduceScreenshot(decodePng(data, checkLayout)), and the same faults.
// Non-interlaced files that decode to 8-bit RGBA are decoded row by row
// while up to pool.jobHelpers() workers of `pool` reduce the rows that have
// arrived, so the full-size image is never held; the others are decoded
// whole and reduced on `pool`. Plain 8-bit RGB and RGBA files (see
// FastPngRows) are inflated on another worker meanwhile (or by this thread
// when none is idle); when one turns out not to be plain, libspng decodes
// it again from the start. A failure on a worker is raised here as
// ThreadPool::run raises it. A streamed image's pixels are written into
// `storage` when it holds exactly the result's bytes (an earlier result of
// the same size, say); any other storage is freed before the decode.
Image decodeReducedScreenshot(std::span<const std::uint8_t> data,
                              const PngLayoutCheck& checkLayout = {},
                              ThreadPool& pool = ThreadPool::shared(),
                              std::vector<std::uint8_t> storage = {});

}  // namespace jumpbot
