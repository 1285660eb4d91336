// The test PNG writer: scanlines, filters, interlacing, zlib streams and chunks (see png.h).
#include "testing/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace jumpbot::test {

namespace {

// PNG stores integers with the most significant byte first: 0x01020304 is appended as 01 02 03 04.
void appendBigEndian32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  out->push_back(static_cast<std::uint8_t>(value >> 24));
  out->push_back(static_cast<std::uint8_t>(value >> 16));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
  out->push_back(static_cast<std::uint8_t>(value));
}

// The seven Adam7 passes: first column, first row, column step, row step.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

// Appends the filtered scanlines of the pixels at columns x0, x0+dx, ... and
// rows y0, y0+dy, ... of `picture`.
void appendPass(const PngPicture& picture, const Pass& pass, std::vector<std::uint8_t>* out) {
  const int channels = pngChannels(picture.colorType);
  const int depth = picture.bitDepth;
  for (std::uint32_t y = pass.y0; y < picture.height; y += pass.dy) {
    // Without this, a picture 4 pixels wide would get stray filter bytes from the second pass,
    // which starts at column 4.
    if (pass.x0 >= picture.width) return;  // an empty pass has no scanlines
    out->push_back(0);                     // filter type None
    unsigned bits = 0;
    int used = 0;  // bits held in `bits`
    for (std::uint32_t x = pass.x0; x < picture.width; x += pass.dx) {
      for (int c = 0; c < channels; ++c) {
        const std::uint16_t v =
            picture.samples.at((static_cast<std::size_t>(y) * picture.width + x) * channels + c);
        if (depth == 16) {
          out->push_back(static_cast<std::uint8_t>(v >> 8));
          out->push_back(static_cast<std::uint8_t>(v));
        } else if (depth == 8) {
          out->push_back(static_cast<std::uint8_t>(v));
        } else {
          // Samples under 8 bits are packed from the high end: the 2-bit samples 1, 2, 3, 0 become
          // 0x6c. Depths 1, 2 and 4 divide 8, so used hits 8 exactly.
          bits = (bits << depth) | (v & ((1u << depth) - 1));
          used += depth;
          if (used == 8) {
            out->push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            used = 0;
          }
        }
      }
    }
    // Each row ends on a byte boundary, its last byte filled up with zero bits: the 1-bit samples
    // 1, 0, 1 leave bits at 5, written as 5 << 5 = 0xa0.
    if (used > 0) out->push_back(static_cast<std::uint8_t>(bits << (8 - used)));
  }
}

}  // namespace

int pngChannels(std::uint8_t colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Lays out a chunk as length, type, data and CRC. The length counts the data alone, so an empty
// chunk takes 12 bytes; the CRC covers type and data but not the length. The type must have four
// characters, which is not checked.
std::vector<std::uint8_t> pngChunk(std::string_view type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  appendBigEndian32(&out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + 4, static_cast<uInt>(out.size() - 4));
  appendBigEndian32(&out, static_cast<std::uint32_t>(crc));
  return out;
}

std::vector<std::uint8_t> pngHeaderData(std::uint32_t width, std::uint32_t height,
                                        std::uint8_t bitDepth, std::uint8_t colorType,
                                        bool interlaced) {
  std::vector<std::uint8_t> data;
  appendBigEndian32(&data, width);
  appendBigEndian32(&data, height);
  data.push_back(bitDepth);
  data.push_back(colorType);
  data.push_back(0);  // compression method
  data.push_back(0);  // filter method
  data.push_back(interlaced ? 1 : 0);
  return data;
}

std::vector<std::uint8_t> pngScanlines(const PngPicture& picture) {
  std::vector<std::uint8_t> out;
  if (picture.interlaced) {
    for (const Pass& pass : kAdam7) appendPass(picture, pass, &out);
  } else {
    appendPass(picture, Pass{0, 0, 1, 1}, &out);
  }
  return out;
}

std::vector<std::uint8_t> pngFile(const std::vector<std::vector<std::uint8_t>>& chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// Filters one row by subtracting a prediction made from unfiltered neighbours: a is the byte one
// pixel to the left, b the byte above, c the byte above a. Neighbours outside the image count as
// 0, and above is null for the first row.
std::vector<std::uint8_t> pngFilteredRow(std::uint8_t filter, const std::uint8_t* row,
                                         const std::uint8_t* above, std::size_t bytes,
                                         std::size_t pixelBytes) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
    const int b = above ? above[i] : 0;
    const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    // The entries are None, Sub, Up, Average and Paeth. Paeth takes the neighbour nearest to a + b
    // - c, ties going to a, then b: for a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so b
    // is chosen.
    const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
    // The difference wraps modulo 256, as the decoder's addition does: 3 - 5 is stored as 254.
    out[i] = static_cast<std::uint8_t>(row[i] - predicted[filter % 5]);
  }
  return out;
}

std::vector<std::uint8_t> pngFilteredScanlines(const PngPicture& picture, std::uint32_t seed) {
  // Adam7 passes have rows of different lengths, which the single line length below cannot
  // describe.
  if (picture.interlaced) throw std::logic_error("pngFilteredScanlines: interlaced picture");
  const std::vector<std::uint8_t> raw = pngScanlines(picture);
  std::vector<std::uint8_t> out = raw;
  const auto bits = static_cast<std::size_t>(pngChannels(picture.colorType)) * picture.bitDepth;
  // Bytes per scanline, rounded up, plus the filter byte: 10 pixels of 1 bit take 2 + 1 = 3.
  const std::size_t line = (std::size_t{picture.width} * bits + 7) / 8 + 1;
  const std::size_t bpp = std::max<std::size_t>(1, bits / 8);
  std::mt19937 random(seed);
  for (std::size_t y = 0; y < picture.height; ++y) {
    const auto filter = static_cast<std::uint8_t>(random() % 5);
    const std::uint8_t* row = raw.data() + y * line + 1;
    // The row above comes from raw, not from out, since filters predict from unfiltered bytes.
    const std::vector<std::uint8_t> filtered =
        pngFilteredRow(filter, row, y == 0 ? nullptr : row - line, line - 1, bpp);
    out[y * line] = filter;
    std::copy(filtered.begin(), filtered.end(), out.begin() + static_cast<std::ptrdiff_t>(y * line + 1));
  }
  return out;
}

std::vector<std::uint8_t> zlibCompressed(const std::vector<std::uint8_t>& data, Deflate how) {
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  switch (how) {
    case Deflate::kDefault:
      break;
    case Deflate::kStored:
      level = 0;
      break;
    case Deflate::kFixed:
      strategy = Z_FIXED;
      break;
    case Deflate::kHuffmanOnly:
      strategy = Z_HUFFMAN_ONLY;
      break;
    case Deflate::kRunLengths:
      strategy = Z_RLE;
      break;
    case Deflate::kBest:
      level = 9;
      break;
  }
  z_stream z{};
  // 15 asks for the largest window and the zlib wrapper that IDAT data needs; 8 is zlib's default
  // memory level.
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
    throw std::runtime_error("zlib deflateInit2 failed");
  }
  // deflateBound allows for the worst case, so the single deflate call below can finish; any
  // result but Z_STREAM_END is therefore an error.
  std::vector<std::uint8_t> compressed(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&z, Z_FINISH);
  compressed.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib deflate failed");
  return compressed;
}

std::vector<std::uint8_t> zeroPng(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                                  std::uint8_t colorType,
                                  const std::vector<std::vector<std::uint8_t>>& before,
                                  std::size_t padding) {
  const std::size_t rowBytes =
      (std::size_t{width} * static_cast<std::size_t>(pngChannels(colorType)) * bitDepth + 7) / 8 +
      1;
  // This one row serves for the whole image: its first byte is filter type None, the rest are zero
  // samples. 153600 pixels of RGBA8 give 614401 bytes.
  const std::vector<std::uint8_t> row(rowBytes, 0);
  std::vector<std::uint8_t> compressed(1 << 16);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("zlib deflateInit failed");
  std::size_t done = 0;
  // There is one round more than there are rows: the last gives no input and only finishes the
  // stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      // Keeps at least 32 KiB free for each call. Resizing can move the buffer, so next_out is set
      // again from done every time.
      if (compressed.size() - done < (1 << 15)) compressed.resize(compressed.size() * 2);
      z.next_out = compressed.data() + done;
      z.avail_out = static_cast<uInt>(compressed.size() - done);
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      // The loop goes on while input is left, or while finishing fills the buffer to its end,
      // since more output may then be pending.
      done = compressed.size() - z.avail_out;
    } while (z.avail_in > 0 || (last && z.avail_out == 0));
  }
  deflateEnd(&z);
  compressed.resize(done);
  std::vector<std::vector<std::uint8_t>> chunks = {
      pngChunk("IHDR", pngHeaderData(width, height, bitDepth, colorType, false))};
  chunks.insert(chunks.end(), before.begin(), before.end());
  // Colour type 3 needs a palette; one black entry covers index 0, the only one used.
  if (colorType == 3) chunks.push_back(pngChunk("PLTE", {0, 0, 0}));
  chunks.push_back(pngChunk("IDAT", compressed));
  chunks.push_back(pngChunk("IEND", {}));
  std::vector<std::uint8_t> file = pngFile(chunks);
  file.resize(file.size() + padding, 0);
  return file;
}

std::vector<std::uint8_t> compressedTextChunk(std::size_t textBytes) {
  std::vector<std::uint8_t> data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // deflate
  const std::vector<std::uint8_t> text = zlibCompressed(std::vector<std::uint8_t>(textBytes, 'a'));
  data.insert(data.end(), text.begin(), text.end());
  return pngChunk("zTXt", data);
}

std::vector<std::uint8_t> makePng(const PngPicture& picture) {
  return makePngWithScanlines(picture, pngScanlines(picture), 0);
}

std::vector<std::uint8_t> makePngWithScanlines(const PngPicture& picture,
                                               const std::vector<std::uint8_t>& scanlines,
                                               std::size_t idatBytes) {
  const std::vector<std::uint8_t> compressed = zlibCompressed(scanlines);
  std::vector<std::vector<std::uint8_t>> chunks;
  chunks.push_back(pngChunk("IHDR", pngHeaderData(picture.width, picture.height,
                                                  picture.bitDepth, picture.colorType,
                                                  picture.interlaced)));
  chunks.insert(chunks.end(), picture.extraChunks.begin(), picture.extraChunks.end());
  if (!picture.palette.empty()) chunks.push_back(pngChunk("PLTE", picture.palette));
  if (picture.transparency) chunks.push_back(pngChunk("tRNS", *picture.transparency));
  // 0 puts everything into one IDAT. Otherwise 10 compressed bytes with idatBytes 4 become chunks
  // of 4, 4 and 2; the chunk borders mean nothing to the zlib stream.
  const std::size_t step = idatBytes == 0 ? compressed.size() : idatBytes;
  for (std::size_t at = 0; at < compressed.size(); at += step) {
    const auto begin = compressed.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = compressed.begin() +
                     static_cast<std::ptrdiff_t>(std::min(compressed.size(), at + step));
    chunks.push_back(pngChunk("IDAT", std::vector<std::uint8_t>(begin, end)));
  }
  chunks.push_back(pngChunk("IEND", {}));
  return pngFile(chunks);
}

std::vector<std::uint8_t> bigEndian16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

PngPicture noisyTruecolour(std::uint32_t width, std::uint32_t height, unsigned channels,
                           unsigned seed) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = channels == 4 ? 6 : 2;
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // One draw per pixel feeds the red, blue and alpha noise, so the same seed gives the same
      // picture again. The casts keep the low byte: 180 - y / 3 wraps to 255 at y = 543.
      const unsigned r = random();
      p.samples.push_back(static_cast<std::uint8_t>(180 - y / 3 + (r % 16 == 0 ? r >> 8 : 0)));
      p.samples.push_back(static_cast<std::uint8_t>(200 - x / 5));
      p.samples.push_back(static_cast<std::uint8_t>(r % 3 == 0 ? r >> 16 : 230));
      if (channels == 4) p.samples.push_back(static_cast<std::uint8_t>(r % 5 == 0 ? r >> 4 : 255));
    }
  }
  return p;
}

// Wraps z, already compressed, into a file as it stands. The header says 8 bits and not interlaced
// whatever the picture holds. No IEND is added here: afterData has to bring it where the file
// needs one.
std::vector<std::uint8_t> plainPngFile(const PngPicture& picture, const std::vector<std::uint8_t>& z,
                                       std::size_t split, bool empties,
                                       const std::vector<std::vector<std::uint8_t>>& afterData) {
  using Bytes = std::vector<std::uint8_t>;
  std::vector<Bytes> chunks = {pngChunk(
      "IHDR", pngHeaderData(picture.width, picture.height, 8, picture.colorType, false))};
  if (empties) chunks.push_back(pngChunk("IDAT", {}));
  const std::size_t step = split == 0 ? z.size() : split;
  for (std::size_t at = 0, n = 0; at < z.size(); at += step, ++n) {
    const auto end = static_cast<std::ptrdiff_t>(std::min(z.size(), at + step));
    chunks.push_back(
        pngChunk("IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + end)));
    // An empty IDAT follows every second data chunk, after n = 1, 3, 5 and so on, besides the one
    // before the first.
    if (empties && n % 2 == 1) chunks.push_back(pngChunk("IDAT", {}));
  }
  chunks.insert(chunks.end(), afterData.begin(), afterData.end());
  return pngFile(chunks);
}

}  // namespace jumpbot::test
