#pragma once

#include <memory>
#include <thread>

#include "image/image.h"
#include "platform/fs.h"

namespace jumpbot {

// Encodes `image` as one PNG and writes it to `file` from its current
// position, tuned for speed (zlib level 1, no scanline filtering) rather
// than size: the rows are deflated in bands on `workers` threads (0: one
// per logical processor, at most 8, fewer for few rows), each band flushed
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
// false. Otherwise true only when encoding and every write succeeded.
bool writePng(const Image& image, platform::File& file, unsigned workers = 0);

// The most bytes writePng(image, file) holds besides `image`, for an image
// of `width` x `height` pixels in `model`: the bands' deflated rows as they
// grow and are framed into chunks, and each band's scanline (zlib's deflate
// states are not counted: they are the program's fixed share).
std::int64_t pngWriteBytes(std::int64_t width, std::int64_t height, PixelModel model);

// writePng of `image` into `file` on a thread of its own, then closing the
// file; the caller goes on meanwhile. The image's pixel storage must stay
// as it is until the write has ended (moving the Image is fine: its storage
// stays in place). Destroying the PngWrite waits for the end of the write.
class PngWrite {
 public:
  PngWrite() = default;
  PngWrite(const Image& image, platform::File file);
  PngWrite(PngWrite&&) noexcept = default;
  // Waits for this write's end first.
  PngWrite& operator=(PngWrite&& other) noexcept;
  ~PngWrite();

  // Waits for the write to end (at once when none runs). True when the
  // image was written and the file closed without a failure.
  bool wait();

 private:
  struct State {
    bool ok = false;
  };
  std::shared_ptr<State> state_;
  std::jthread thread_;
};

}  // namespace jumpbot
