// PNG decoding: the size limits, the layout of a file, decodePng and the row-by-row reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "image/image.h"
#include "png/spng_context.h"

namespace jumpbot {

// The largest image decodePng accepts: at most kMaxPngPixels pixels in all
// (2^25, four times a 4K UHD screen) and at most kMaxPngSide pixels on either
// side (2^24). The bound is checked against the header before any pixel
// memory is allocated, so a hostile header cannot exhaust memory; the
// largest accepted image needs 256 MiB (16-bit RGBA). Ancillary chunks are
// held to kMaxPngChunkBytes each and kMaxPngChunkCacheBytes together.
inline constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 25;
inline constexpr std::int64_t kMaxPngSide = std::int64_t{1} << 24;
inline constexpr std::size_t kMaxPngChunkBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxPngChunkCacheBytes = std::size_t{64} << 20;

// What a PNG's header says about the image that decodePng makes of it.
struct PngLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int channels = 0;  // samples per pixel as the file stores them, 1 to 4
  int bitDepth = 0;  // bits per sample as the file stores them
  bool interlaced = false;
  PixelModel model = PixelModel::kRGBA8;  // the model of the decoded image
};

// Looks at the layout of an image before it is decoded and refuses it by
// raising a Fault.
using PngLayoutCheck = std::function<void(const PngLayout&)>;

// Decodes the one PNG image in `data`, interlaced or not, of every colour
// type and bit depth PNG allows, without gamma correction, into:
//   truecolour with alpha, 8 bits            -> kRGBA8
//   truecolour 8 bits, no tRNS               -> kRGBA8Premultiplied, A = 255
//   truecolour 8 bits with tRNS              -> kRGBA8, A = 0 on the key colour
//   grey with alpha 8 bits; grey 1-8 + tRNS  -> kRGBA8
//   grey 1, 2, 4, 8 bits, no tRNS            -> kGray8
//   indexed colour, any depth                -> kPaletted
//   truecolour 16 bits, no tRNS              -> kRGBA16Premultiplied, A = 65535
//   truecolour with alpha 16 bits; truecolour 16 bits + tRNS;
//   grey with alpha 16 bits; grey 16 + tRNS  -> kRGBA16
//   grey 16 bits, no tRNS                    -> kGray16
// Grey of less than 8 bits is widened by bit replication (1 bit: 0 or 255,
// 2 bits: v * 85, 4 bits: v * 17). The paletted model gets the PLTE entries
// with the tRNS alphas (255 beyond the end of tRNS); pixels whose index lies
// beyond the PLTE entries find opaque black entries appended up to the
// highest index used. 16-bit samples are in host byte order.
//
// Raises a Fault with the text "unexpected EOF" when `data` is empty or cut
// short (IEND included), "png: invalid format: not a PNG file" when the
// signature is wrong, "png: invalid format: <reason>" for other malformed
// data (bad CRC, bad header values, bad zlib data, ...), and
// "png: unsupported feature: <feature>" for what is refused on purpose: an
// image beyond the bound above ("image too large"), an unknown critical
// chunk, or ancillary chunks beyond their limits. `checkLayout`, when given,
// is called once the header and the chunks before the image data have been
// read, before any pixel memory is allocated; a Fault it raises passes on
// to the caller.
Image decodePng(std::span<const std::uint8_t> data, const PngLayoutCheck& checkLayout = {});

// The most bytes decodePng's result holds for a file of layout `layout`,
// with the packed rows that a paletted image of fewer than 8 bits is first
// decoded into (both are held at once).
std::int64_t decodedPngBytes(const PngLayout& layout);

// The most bytes one libspng decoder (in decodePng or a PngRowReader) holds
// for a file of layout `layout` besides its chunk cache: its scanline and
// row buffers, its inflate state and window, and the context itself.
std::int64_t pngDecoderBytes(const PngLayout& layout);

// The most bytes a decoder's cache of ancillary chunks holds for the file
// `data`, from the lengths of its chunks up to IEND: each chunk as stored,
// a compressed one (zTXt, iTXt, iCCP) as the most its data can inflate to,
// together at most kMaxPngChunkCacheBytes, plus the buffer in which the
// largest compressed chunk is inflated while it grows.
std::int64_t pngChunkCacheBytes(std::span<const std::uint8_t> data);

// A PNG read row by row, for the files that decodePng gives in one of the
// 8-bit RGBA models and that are not interlaced. The constructor checks the
// file as decodePng does up to its image data, `checkLayout` included, and
// raises the same faults; so do readRow and finish, for the rows and the
// rest of the file.
class PngRowReader {
 public:
  // Whether a file of layout `layout` can be read row by row: it decodes
  // to an 8-bit RGBA model and is not interlaced.
  static bool reads(const PngLayout& layout);

  explicit PngRowReader(std::span<const std::uint8_t> data, const PngLayoutCheck& checkLayout = {});
  ~PngRowReader();
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;

  std::int64_t width() const { return layout_.width; }
  std::int64_t height() const { return layout_.height; }
  // The file's layout, as checkLayout saw it.
  const PngLayout& layout() const { return layout_; }
  // Whether the file can be read row by row; when false, use decodePng.
  bool streams() const { return streams_; }
  // The model decodePng gives the file: kRGBA8 or kRGBA8Premultiplied.
  PixelModel model() const { return layout_.model; }

  // Decodes the next row, top to bottom, into `row`: width() pixels of
  // R, G, B, A bytes, as decodePng's rows. Only while streams().
  void readRow(std::uint8_t* row);
  // After the last row: reads the rest of the file up to IEND, so that a
  // cut-short file or a bad CRC after the image data is noticed.
  void finish();

 private:
  SpngContext ctx_;
  PngLayout layout_;
  bool streams_ = false;
};

}  // namespace jumpbot
