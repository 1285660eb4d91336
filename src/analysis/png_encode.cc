/*
 * Builds a complete PNG in memory and writes it out in one call, so a failed encode leaves the
 * file untouched. The entry point checks the dimensions against the sample buffer, fills in size
 * and bit depth, and picks a path by pixel model. The colour type is set along that path, samples
 * are rearranged where PNG needs it, and one shared routine then drives libspng. Failures come
 * back as false.
 */
#include "analysis/png_encode.h"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace jumpbot {

namespace {

// The largest width or height a PNG header can hold.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// True when every fourth sample (the alpha of RGBA) is `max`.
template <typename T>
bool allOpaque(const std::vector<T>& rgba, T max) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != max) return false;
  }
  return true;
}

// The R, G, B samples of `rgba`, alpha dropped.
template <typename T>
std::vector<T> withoutAlpha(const std::vector<T>& rgba) {
  // Two pixels, 8 samples, give 6.
  std::vector<T> rgb(rgba.size() / 4 * 3);
  for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  return rgb;
}

// `rgba` with premultiplied colour turned into straight colour, rounded to
// nearest and clamped; colour under alpha 0 becomes 0.
template <typename T>
std::vector<T> straightAlpha(const std::vector<T>& rgba, T max) {
  std::vector<T> out(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint64_t a = rgba[i + 3];
    for (std::size_t k = 0; k < 3; ++k) {
      // Adding a / 2 before dividing rounds to nearest: 100 under alpha 200 gives (25500 + 100) /
      // 200 = 128. A colour above its alpha overshoots, as 210 under 200 gives 268, hence the
      // clamp to 255 below. The 64-bit product matters for 16-bit samples, whose products can
      // exceed an int.
      const std::uint64_t v = a == 0 ? 0 : (rgba[i + k] * std::uint64_t{max} + a / 2) / a;
      out[i + k] = static_cast<T>(std::min<std::uint64_t>(v, max));
    }
    out[i + 3] = rgba[i + 3];
  }
  return out;
}

// Encodes the samples `pixels` (`size` bytes in the PNG's own layout, 16-bit
// samples in host order) with header `ihdr` and, when given, palette and
// transparency, then writes the file. False on any failure.
bool encode(spng_ihdr ihdr, const void* pixels, std::size_t size, spng_plte* plte,
            spng_trns* trns, platform::File& file) {
  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return false;
  if (spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0) return false;
  if (spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1) != 0) return false;
  // Scanline filtering costs more time than the smaller file is worth here.
  if (spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) != 0) return false;
  // The header goes in before palette and transparency, which libspng checks against it.
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
  if (plte != nullptr && spng_set_plte(ctx.get(), plte) != 0) return false;
  if (trns != nullptr && spng_set_trns(ctx.get(), trns) != 0) return false;
  if (spng_encode_image(ctx.get(), pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    return false;
  }
  int err = 0;
  std::size_t length = 0;
  // The buffer now belongs to the caller and came from malloc, so it is released with free, apart
  // from the context.
  std::unique_ptr<void, FreeDeleter> png(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!png || err != 0) return false;
  return file.writeAll(png.get(), length);
}

template <typename T>
bool encodeSamples(spng_ihdr ihdr, const std::vector<T>& samples, platform::File& file,
                   spng_plte* plte = nullptr, spng_trns* trns = nullptr) {
  return encode(ihdr, samples.data(), samples.size() * sizeof(T), plte, trns, file);
}

// Encodes RGBA samples as truecolour, with alpha only when some pixel needs
// it.
template <typename T>
bool encodeRgba(spng_ihdr ihdr, const std::vector<T>& rgba, bool premultiplied,
                platform::File& file) {
  constexpr T kMax = std::numeric_limits<T>::max();
  // At full alpha, premultiplied and straight colour are equal, so opaque images skip the
  // conversion whatever `premultiplied` says.
  if (allOpaque(rgba, kMax)) {
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    return encodeSamples(ihdr, withoutAlpha(rgba), file);
  }
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (premultiplied) return encodeSamples(ihdr, straightAlpha(rgba, kMax), file);
  return encodeSamples(ihdr, rgba, file);
}

bool encodePaletted(spng_ihdr ihdr, const Image& image, platform::File& file) {
  // PNG allows at most 256 palette entries, and an 8-bit index can't reach further, so the rest
  // are cut.
  std::vector<PaletteEntry> palette(image.palette.begin(),
                                    image.palette.begin() +
                                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                            image.palette.size(), 256)));
  // Dereferencing the result needs at least one sample, which the size check in writePng ensures.
  const std::uint8_t highest = *std::max_element(image.bytes.begin(), image.bytes.end());
  // With 3 entries and a highest index of 7, the palette grows to 8. An index is at most 255, so
  // the size stays within 256.
  if (highest >= palette.size()) palette.resize(std::size_t{highest} + 1, PaletteEntry{0, 0, 0, 255});

  spng_plte plte{};
  spng_trns trns{};
  plte.n_entries = static_cast<std::uint32_t>(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    plte.entries[i] = {palette[i][0], palette[i][1], palette[i][2], 255};
    trns.type3_alpha[i] = palette[i][3];
    // The count ends at the last entry that isn't opaque, since PNG treats entries missing from
    // tRNS as opaque: alphas 255, 0, 255, 255 give 2.
    if (palette[i][3] != 255) trns.n_type3_entries = static_cast<std::uint32_t>(i + 1);
  }
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  return encodeSamples(ihdr, image.bytes, file, &plte,
                       trns.n_type3_entries > 0 ? &trns : nullptr);
}

}  // namespace

bool writePng(const Image& image, platform::File& file) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.width > kMaxSide || image.height > kMaxSide) return false;
  const std::size_t rowSamples =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.samplesPerPixel());
  const std::size_t samples = image.isSixteenBit() ? image.words.size() : image.bytes.size();
  // Dividing avoids a product with the height that could overflow. A 2 by 3 RGBA image has 8
  // samples a row, so 24 samples pass, 25 leave a remainder and 32 give 4 rows.
  if (samples % rowSamples != 0 || samples / rowSamples != static_cast<std::size_t>(image.height)) {
    return false;
  }

  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = image.isSixteenBit() ? 16 : 8;
  switch (image.model) {
    case PixelModel::kRGBA8Premultiplied:
      return encodeRgba(ihdr, image.bytes, true, file);
    case PixelModel::kRGBA8:
      return encodeRgba(ihdr, image.bytes, false, file);
    case PixelModel::kRGBA16Premultiplied:
      return encodeRgba(ihdr, image.words, true, file);
    case PixelModel::kRGBA16:
      return encodeRgba(ihdr, image.words, false, file);
    case PixelModel::kGray8:
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
      return encodeSamples(ihdr, image.bytes, file);
    case PixelModel::kGray16:
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
      return encodeSamples(ihdr, image.words, file);
    case PixelModel::kPaletted:
      return encodePaletted(ihdr, image, file);
  }
  return false;
}

}  // namespace jumpbot
