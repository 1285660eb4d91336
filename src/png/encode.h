// Encoding an image as a PNG, at once or in the background (PngWrite).
#pragma once

#include <memory>

#include "base/thread_pool.h"
#include "image/image.h"
#include "platform/fs.h"

namespace jumpbot {

// Encodes `image` as one PNG and writes it to `file` from its current
// position, tuned for speed (zlib level 1, no scanline filtering) rather
// than size: the rows are deflated in `bands` bands (0: one per logical
// processor, at most 8, fewer for few rows), shared between the caller and
// idle workers of `pool`, each band flushed
// to a byte boundary, and the bands joined into one zlib stream with one
// Adler-32, one IDAT chunk a band. The colour type follows the model:
//   kRGBA8Premultiplied, kRGBA8: truecolour 8 bits when every pixel is
//     opaque, truecolour with alpha 8 bits otherwise;
//   kRGBA16Premultiplied, kRGBA16: the same at 16 bits;
//   kGray8, kGray16: greyscale of 8 or 16 bits;
//   kPaletted: indexed colour of 8 bits with PLTE, and tRNS when some entry
//     has alpha below 255 (indices beyond the palette get opaque black).
// Premultiplied colour is converted to straight alpha, which PNG stores
// (rounded to nearest; fully transparent pixels become black).
// An image without pixels (width or height 0), or whose sample buffer does
// not match its size, is refused: nothing is written and the result is
// false. Otherwise true only when encoding and every write succeeded. A
// failure to deflate (bad_alloc, on any thread) is raised as
// ThreadPool::run raises it.
[[nodiscard]] bool writePng(const Image& image, platform::File& file, unsigned bands = 0,
                            ThreadPool& pool = ThreadPool::shared());

// The most bytes writePng(image, file) holds besides `image`, for an image
// of `width` x `height` pixels in `model`: the bands' deflated rows as they
// grow and are framed into chunks, and each band's scanline (zlib's deflate
// states are not counted: they are the program's fixed share).
std::int64_t pngWriteBytes(std::int64_t width, std::int64_t height, PixelModel model);

// writePng of `image` into `file`, then closing the file, as a job of
// `pool` in the background on an idle worker, the caller going on
// meanwhile; when no worker is idle, the write is done on the caller when
// it waits (wait() or destruction). Any failure, raised or not, only makes
// wait() say false. The image's pixel storage must stay as it is until the
// write has ended (moving the Image is fine: its storage stays in place).
// Destroying the PngWrite waits for the end of the write.
class PngWrite {
 public:
  PngWrite();
  PngWrite(const Image& image, platform::File file, ThreadPool& pool = ThreadPool::shared());
  PngWrite(PngWrite&&) noexcept;
  // Waits for this write's end first.
  PngWrite& operator=(PngWrite&& other) noexcept;
  ~PngWrite();

  // Waits for the write to end (at once when none runs), or does it here
  // when no worker took it. True when the image was written and the file
  // closed without a failure.
  [[nodiscard]] bool wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jumpbot
