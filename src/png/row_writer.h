// A PNG written to a file row by row, for pictures too tall to hold whole.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/fs.h"

namespace jumpbot {

// A PNG of opaque 8-bit truecolour pixels (R, G, B) written to a file row
// by row, for pictures too tall to hold whole: each row is filtered and
// deflated as it comes, the image data goes out in IDAT chunks as it grows,
// and the header's height, unknown until the last row, is written into
// place at the end. It holds one row, the row above it, zlib's state and
// less than one chunk of deflated bytes.
class PngRowWriter {
 public:
  // Starts a PNG of rows `width` pixels wide (1 to 2^31 - 1) in `file`,
  // which must be empty, open for writing and not for appending, and must
  // outlive the writer.
  PngRowWriter(platform::File& file, std::int64_t width);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  std::int64_t width() const;
  // The rows written so far.
  std::int64_t rows() const;

  // Appends the next row, top to bottom: width() pixels of R, G, B bytes.
  // False when this or an earlier write failed (later rows are dropped).
  [[nodiscard]] bool writeRow(const std::uint8_t* rgb);

  // Ends the image: the rest of the image data, IEND, and the height in the
  // header. True when every write succeeded and the image has 1 to 2^31 - 1
  // rows; otherwise the file holds no valid PNG. Later rows are refused.
  [[nodiscard]] bool finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jumpbot
