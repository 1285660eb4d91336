// The row-by-row PNG writer: each row filtered and deflated as it comes (see row_writer.h).
#include "png/row_writer.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/byte_order.h"
#include "png/chunk.h"
#include "png/signature.h"

namespace jumpbot {

namespace {

// The largest width or height a PNG header can hold.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
// Deflated data goes out as an IDAT chunk once this much has gathered.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;
// Where the height stands in the file (after the signature and IHDR's
// length, type and width) and where IHDR's data and its CRC start.
constexpr std::uint64_t kIhdrTypeAt = 12;
constexpr std::uint64_t kHeightAt = 20;
constexpr std::size_t kIhdrDataBytes = 13;
// PNG's filter type Up: each byte less the byte above it.
constexpr std::uint8_t kFilterUp = 2;

}  // namespace

struct PngRowWriter::State {
  platform::File* file = nullptr;
  std::int64_t width = 0;
  std::int64_t rows = 0;
  bool ok = true;
  bool finished = false;
  bool deflating = false;
  z_stream z{};
  std::vector<std::uint8_t> line;   // filter byte and filtered samples
  std::vector<std::uint8_t> above;  // the previous row's samples
  std::vector<std::uint8_t> deflated;
  std::vector<std::uint8_t> ihdr;  // the header's data, the height filled in at the end

  // Runs deflate with `flush` until it has taken its input (and, for
  // Z_FINISH, ended the stream), sending full chunks as they gather.
  bool feed(int flush) {
    for (;;) {
      std::uint8_t out[65536];
      z.next_out = out;
      z.avail_out = sizeof out;
      const int result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) return false;
      deflated.insert(deflated.end(), out, out + (sizeof out - z.avail_out));
      if (deflated.size() >= kChunkBytes && !sendChunk()) return false;
      if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out != 0) return true;
    }
  }

  bool sendChunk() {
    if (deflated.empty()) return true;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(deflated.size() + 12);
    appendChunk(chunk, "IDAT", deflated.data(), deflated.size());
    deflated.clear();
    return file->writeAll(chunk.data(), chunk.size());
  }
};

PngRowWriter::PngRowWriter(platform::File& file, std::int64_t width)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.file = &file;
  s.width = width;
  s.ok = width >= 1 && width <= kMaxSide &&
         deflateInit(&s.z, Z_DEFAULT_COMPRESSION) == Z_OK;
  if (!s.ok) return;
  s.deflating = true;
  const auto rowBytes = static_cast<std::size_t>(width) * 3;
  s.line.resize(1 + rowBytes);
  s.above.assign(rowBytes, 0);
  appendBigEndian32(s.ihdr, static_cast<std::uint32_t>(width));
  appendBigEndian32(s.ihdr, 0);  // the height, written at the end
  s.ihdr.insert(s.ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, not interlaced
  std::vector<std::uint8_t> head(kPngSignature.begin(), kPngSignature.end());
  appendChunk(head, "IHDR", s.ihdr.data(), s.ihdr.size());
  s.ok = file.writeAll(head.data(), head.size());
}

PngRowWriter::~PngRowWriter() {
  if (state_->deflating) deflateEnd(&state_->z);
}

std::int64_t PngRowWriter::width() const { return state_->width; }

std::int64_t PngRowWriter::rows() const { return state_->rows; }

bool PngRowWriter::writeRow(const std::uint8_t* rgb) {
  State& s = *state_;
  if (!s.ok || s.finished) return false;
  s.line[0] = kFilterUp;
  for (std::size_t i = 0; i < s.above.size(); ++i) {
    s.line[i + 1] = static_cast<std::uint8_t>(rgb[i] - s.above[i]);
  }
  std::memcpy(s.above.data(), rgb, s.above.size());
  s.z.next_in = s.line.data();
  s.z.avail_in = static_cast<uInt>(s.line.size());
  s.ok = s.feed(Z_NO_FLUSH);
  if (s.ok) ++s.rows;
  return s.ok;
}

bool PngRowWriter::finish() {
  State& s = *state_;
  if (s.finished) return false;
  s.finished = true;
  if (!s.ok || s.rows < 1 || s.rows > kMaxSide) return false;
  s.z.next_in = nullptr;
  s.z.avail_in = 0;
  if (!s.feed(Z_FINISH) || !s.sendChunk()) return false;
  std::vector<std::uint8_t> end;
  appendChunk(end, "IEND", nullptr, 0);
  if (!s.file->writeAll(end.data(), end.size())) return false;

  // The height and the header's CRC, which covers it, written into place.
  std::vector<std::uint8_t> height;
  appendBigEndian32(height, static_cast<std::uint32_t>(s.rows));
  std::memcpy(s.ihdr.data() + 4, height.data(), 4);
  std::vector<std::uint8_t> ihdr;
  appendChunk(ihdr, "IHDR", s.ihdr.data(), s.ihdr.size());
  const std::size_t crcAt = 8 + kIhdrDataBytes;  // after length, type and data
  static_assert(kHeightAt == kIhdrTypeAt + 8);
  return s.file->writeAt(kHeightAt, height.data(), height.size()) &&
         s.file->writeAt(kIhdrTypeAt + 4 + kIhdrDataBytes, ihdr.data() + crcAt, 4);
}

}  // namespace jumpbot
