// PNG decoding with libspng: whole images, rows one by one, the layout check and the errors.
#include "png/decode.h"

#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "png/chunk_reader.h"
#include "png/signature.h"
#include "png/texts.h"
#include "base/fault.h"

namespace jumpbot {

namespace {

// Raises the Fault that stands for libspng's error code `err`.
[[noreturn]] void raiseDecodeError(int err) {
  switch (err) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
      throw Fault(std::string(kUnexpectedEofText));
    case SPNG_ESIGNATURE:
      throw Fault(std::string(kNotPngText));
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_EOVERFLOW:
      throw Fault(std::string(kImageTooLargeText));
    case SPNG_ECHUNK_UNKNOWN_CRITICAL:
      throw Fault(std::string(kUnknownCriticalChunkText));
    case SPNG_ECHUNK_LIMITS:
      throw Fault(std::string(kChunkLimitsText));
    case SPNG_EMEM:
      throw Fault(std::string(kOutOfMemoryText));
    default:
      throw Fault(std::string(kInvalidFormatPrefix) + spng_strerror(err));
  }
}

void check(int err) {
  if (err != 0) raiseDecodeError(err);
}

// Checks the signature here rather than in libspng, which reports a short
// input as the end of the stream even when its first bytes already show that
// it is no PNG.
void checkPngSignature(std::span<const std::uint8_t> data) {
  if (data.empty()) throw Fault(std::string(kUnexpectedEofText));
  const std::size_t n = std::min(data.size(), kPngSignature.size());
  if (!std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n),
                  kPngSignature.begin())) {
    throw Fault(std::string(kNotPngText));
  }
  if (data.size() < kPngSignature.size()) throw Fault(std::string(kUnexpectedEofText));
}

// Whether the file has a (valid, applicable) tRNS chunk; libspng drops a
// tRNS chunk that does not fit the colour type.
bool hasTransparency(spng_ctx* ctx, spng_trns* trns) {
  const int err = spng_get_trns(ctx, trns);
  if (err == SPNG_ECHUNKAVAIL) return false;
  check(err);
  return true;
}

// Decodes the whole image in format `fmt` into `out`, which is resized to
// the decoded size, then reads the rest of the file up to IEND so that a
// cut-short file or a bad CRC after the image data is noticed.
template <typename T>
void decodeInto(spng_ctx* ctx, int fmt, int flags, std::vector<T>* out) {
  std::size_t size = 0;
  check(spng_decoded_image_size(ctx, fmt, &size));
  out->resize((size + sizeof(T) - 1) / sizeof(T));
  check(spng_decode_image(ctx, out->data(), size, fmt, flags));
  check(spng_decode_chunks(ctx));
}

void decodePaletted(spng_ctx* ctx, const spng_ihdr& ihdr, Image* image) {
  spng_plte plte;
  const int err = spng_get_plte(ctx, &plte);
  if (err == SPNG_ECHUNKAVAIL) raiseDecodeError(SPNG_ENOPLTE);
  check(err);
  spng_trns trns;
  const bool transparent = hasTransparency(ctx, &trns);

  const std::size_t width = ihdr.width;
  const std::size_t height = ihdr.height;
  if (ihdr.bit_depth == 8) {
    decodeInto(ctx, SPNG_FMT_PNG, 0, &image->bytes);
    image->bytes.resize(width * height);
  } else {
    // Low depths come packed, most significant bits first, each row starting
    // on a byte.
    std::vector<std::uint8_t> packed;
    decodeInto(ctx, SPNG_FMT_PNG, 0, &packed);
    const unsigned depth = ihdr.bit_depth;
    const unsigned mask = (1u << depth) - 1;
    const std::size_t rowBytes = (width * depth + 7) / 8;
    image->bytes.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = packed.data() + y * rowBytes;
      std::uint8_t* dst = image->bytes.data() + y * width;
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t bit = x * depth;
        const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
        dst[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
      }
    }
  }

  image->palette.resize(plte.n_entries);
  for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
    const std::uint8_t alpha =
        transparent && i < trns.n_type3_entries ? trns.type3_alpha[i] : std::uint8_t{255};
    image->palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, alpha};
  }
  // An index beyond the palette shows as opaque black; giving it an entry
  // keeps every index of the image valid for its readers.
  const std::uint8_t highest =
      image->bytes.empty() ? 0 : *std::max_element(image->bytes.begin(), image->bytes.end());
  if (highest >= image->palette.size()) {
    image->palette.resize(std::size_t{highest} + 1, PaletteEntry{0, 0, 0, 255});
  }
}

// Samples per pixel as a PNG of colour type `colorType` stores them.
int channelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      return 1;  // greyscale, indexed
  }
}

// The model decodePng gives an image with header `ihdr`, with or without a
// tRNS chunk.
PixelModel decodedModel(const spng_ihdr& ihdr, bool transparent) {
  const bool sixteen = ihdr.bit_depth == 16;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) return PixelModel::kPaletted;
  if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && !transparent) {
    return sixteen ? PixelModel::kGray16 : PixelModel::kGray8;
  }
  // Truecolour without tRNS is opaque everywhere, so its colour is
  // premultiplied as it stands; every other case keeps straight alpha.
  const bool opaque = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && !transparent;
  if (sixteen) return opaque ? PixelModel::kRGBA16Premultiplied : PixelModel::kRGBA16;
  return opaque ? PixelModel::kRGBA8Premultiplied : PixelModel::kRGBA8;
}

// A decoder for `data` with its limits set and its header read and checked
// against the pixel bound.
SpngContext openDecoder(std::span<const std::uint8_t> data, spng_ihdr* ihdr) {
  checkPngSignature(data);

  SpngContext ctx = makeSpngContext(0);
  if (!ctx) throw Fault(std::string(kNoDecoderText));
  check(spng_set_image_limits(ctx.get(), static_cast<std::uint32_t>(kMaxPngSide),
                              static_cast<std::uint32_t>(kMaxPngSide)));
  check(spng_set_chunk_limits(ctx.get(), kMaxPngChunkBytes, kMaxPngChunkCacheBytes));
  check(spng_set_png_buffer(ctx.get(), data.data(), data.size()));

  check(spng_get_ihdr(ctx.get(), ihdr));
  if (static_cast<std::int64_t>(ihdr->width) * ihdr->height > kMaxPngPixels) {
    throw Fault(std::string(kImageTooLargeText));
  }
  return ctx;
}

// The layout of the image in `ctx` (header `ihdr`), after reading what
// comes before the image data; calls `checkLayout` (when given) with it.
PngLayout readLayout(spng_ctx* ctx, const spng_ihdr& ihdr, const PngLayoutCheck& checkLayout) {
  spng_trns trns;
  const bool transparent =
      ihdr.color_type != SPNG_COLOR_TYPE_INDEXED && hasTransparency(ctx, &trns);
  const PngLayout layout{ihdr.width,     ihdr.height,
                         channelsOf(ihdr.color_type), ihdr.bit_depth,
                         ihdr.interlace_method != 0,  decodedModel(ihdr, transparent)};
  if (checkLayout) checkLayout(layout);
  return layout;
}

}  // namespace

Image decodePng(std::span<const std::uint8_t> data, const PngLayoutCheck& checkLayout) {
  spng_ihdr ihdr;
  SpngContext ctx = openDecoder(data, &ihdr);
  Image image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.model = readLayout(ctx.get(), ihdr, checkLayout).model;

  switch (image.model) {
    case PixelModel::kPaletted:
      decodePaletted(ctx.get(), ihdr, &image);
      break;
    case PixelModel::kGray16:
      decodeInto(ctx.get(), SPNG_FMT_PNG, 0, &image.words);  // host byte order
      break;
    case PixelModel::kGray8:
      decodeInto(ctx.get(), SPNG_FMT_G8, 0, &image.bytes);  // widened by bit replication
      break;
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
      decodeInto(ctx.get(), SPNG_FMT_RGBA16, SPNG_DECODE_TRNS, &image.words);
      break;
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
      decodeInto(ctx.get(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, &image.bytes);
      break;
  }
  return image;
}

std::int64_t decodedPngBytes(const PngLayout& layout) {
  const std::int64_t pixels = layout.width * layout.height;
  switch (layout.model) {
    case PixelModel::kPaletted:
      // Fewer than 8 bits: decoded packed first, then widened.
      if (layout.bitDepth >= 8) return pixels;
      return pixels + layout.height * ((layout.width * layout.bitDepth + 7) / 8);
    case PixelModel::kGray8:
      return pixels;
    case PixelModel::kGray16:
      return pixels * 2;
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
      return pixels * 4;
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
      return pixels * 8;
  }
  return pixels * 8;
}

std::int64_t pngDecoderBytes(const PngLayout& layout) {
  // Its scanlines (the one above and the current, of the file's bytes, and
  // the row it widens them into, at most 8 bytes a pixel), zlib's state and
  // 32 KiB window, the context, its palette and tables.
  const std::int64_t scanline = (layout.width * layout.channels * layout.bitDepth + 7) / 8 + 1;
  constexpr std::int64_t kFixedBytes = std::int64_t{256} << 10;
  return 3 * scanline + 8 * layout.width + kFixedBytes;
}

std::int64_t pngChunkCacheBytes(std::span<const std::uint8_t> data) {
  // A deflate stream gives at most 1032 bytes for each of its bytes.
  constexpr std::int64_t kMostInflation = 1032;
  // What the decoder keeps of a chunk besides its data: its entry in a
  // list, a text's keyword and language tag.
  constexpr std::int64_t kEntryBytes = 256;
  const auto cacheLimit = static_cast<std::int64_t>(kMaxPngChunkCacheBytes);
  std::int64_t cached = 0;
  std::int64_t largestInflated = 0;
  PngChunk chunk;
  for (std::size_t pos = kPngSignature.size(); readPngChunk(data, pos, &chunk); pos = chunk.next) {
    if (chunk.is("IEND")) break;
    // The decoder keeps none of the critical chunks beyond the palette,
    // counted as its own.
    if (chunk.ancillary()) {
      const bool compressed = chunk.is("zTXt") || chunk.is("iTXt") || chunk.is("iCCP");
      std::int64_t kept = chunk.length;
      if (compressed) {
        kept = std::min(cacheLimit, kept * kMostInflation);
        largestInflated = std::max(largestInflated, kept);
      }
      // A suggested palette's entries take 10 bytes for each 6 or 10 stored.
      if (chunk.is("sPLT")) kept = 2 * std::int64_t{chunk.length};
      cached = std::min(cacheLimit, cached + kept + kEntryBytes);
    }
    // A chunk cut short is counted as its header says, and ends the walk.
    if (!chunk.whole) break;
  }
  return cached + largestInflated;
}

bool PngRowReader::reads(const PngLayout& layout) {
  // The 8-bit RGBA models, row by row as decodePng decodes them whole.
  return (layout.model == PixelModel::kRGBA8 || layout.model == PixelModel::kRGBA8Premultiplied) &&
         !layout.interlaced;
}

PngRowReader::PngRowReader(std::span<const std::uint8_t> data, const PngLayoutCheck& checkLayout) {
  spng_ihdr ihdr;
  SpngContext ctx = openDecoder(data, &ihdr);
  layout_ = readLayout(ctx.get(), ihdr, checkLayout);
  streams_ = reads(layout_);
  if (streams_) {
    check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                            SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  }
  ctx_ = std::move(ctx);
}

PngRowReader::~PngRowReader() = default;

void PngRowReader::readRow(std::uint8_t* row) {
  const int err = spng_decode_row(ctx_.get(), row, static_cast<std::size_t>(layout_.width) * 4);
  // The last row reports the end of the image.
  if (err != 0 && err != SPNG_EOI) raiseDecodeError(err);
}

void PngRowReader::finish() { check(spng_decode_chunks(ctx_.get())); }

}  // namespace jumpbot
