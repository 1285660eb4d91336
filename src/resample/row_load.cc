// Source rows made filterable: loading each pixel model's row as floats, and the palette.
#include "resample/row_load.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jumpbot {

namespace {

// Whether every pixel of the `width` RGBA pixels at `p` is opaque.
bool opaqueRgba(const std::uint8_t* p, std::size_t width) {
  // An empty row counts as opaque: both loops are skipped and the initial true stands.
  std::size_t x = 0;
  bool opaque = true;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  // ANDing whole pixels together means one alpha bit missing anywhere in the row stays cleared, so
  // a single test after the loop is enough.
  __m128i all = alpha;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
    all = _mm_and_si128(all, v);
  }
  opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xffff;
#endif
  // Takes the last width % 4 pixels after the vector loop, or the whole row when SSE2 is absent.
  for (; x < width; ++x) opaque &= p[4 * x + 3] == 255;
  return opaque;
}

}  // namespace

PaletteTable expandPalette(const std::vector<PaletteEntry>& palette) {
  // Value-initialised to zeros, which is what keeps indices beyond the palette transparent black.
  PaletteTable table{};
  // Entries past the 256th are ignored, since a byte index could not reach them.
  const std::size_t n = std::min<std::size_t>(palette.size(), table.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Multiplying by 257 stretches 0..255 exactly onto 0..65535, as 255 * 257 = 65535.
    const std::uint32_t alpha = palette[i][3] * 257u;
    for (int c = 0; c < 3; ++c) {
      // The largest product, 65535 * 65535 = 4294836225, still fits in 32 unsigned bits. A colour
      // and alpha of 128 each become 32896, and give 16512 after truncation.
      table[i][c] = static_cast<float>(palette[i][c] * 257u * alpha / 65535u);
    }
    table[i][3] = static_cast<float>(alpha);
  }
  return table;
}

template <typename T>
void loadRow(const Kernels& kernels, PixelModel model, const T* p, std::size_t width,
             const PaletteTable& palette, float* out) {
  // Counts values read from `p`, not floats written: a paletted row reads one per pixel but writes
  // four.
  const std::size_t samples =
      width * (model == PixelModel::kGray8 || model == PixelModel::kGray16 ||
                       model == PixelModel::kPaletted
                   ? 1
                   : 4);
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    // An opaque row is premultiplied as it stands (x * 255 / 255 is x).
    if (model == PixelModel::kRGBA8 && opaqueRgba(p, width)) model = PixelModel::kRGBA8Premultiplied;
  }
  switch (model) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kGray8:
      if constexpr (std::is_same_v<T, std::uint8_t>) {
        kernels.bytesToFloats(p, samples, out);
      } else {
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(p[i]);
      }
      break;
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kGray16:
      for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(p[i]);
      break;
    case PixelModel::kRGBA8:
      for (std::size_t i = 0; i < samples; i += 4) {
        const std::uint32_t alpha = p[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
          // x / 255 truncated, exact for x up to 255 * 255.
          const std::uint32_t x = p[i + c] * alpha;
          // For a colour of 200 and alpha of 128, x is 25600 and (25600 + 1 + 100) >> 8 is 100,
          // matching 25600 / 255 truncated.
          out[i + c] = kByteValues[(x + 1 + (x >> 8)) >> 8];
        }
        out[i + 3] = kByteValues[alpha];
      }
      break;
    case PixelModel::kRGBA16:
      for (std::size_t i = 0; i < samples; i += 4) {
        const std::uint32_t alpha = p[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
          out[i + c] = static_cast<float>(std::uint32_t{p[i + c]} * alpha / 65535u);
        }
        out[i + 3] = static_cast<float>(alpha);
      }
      break;
    case PixelModel::kPaletted:
      for (std::size_t x = 0; x < width; ++x) {
        // The cast keeps the index within the table's 256 entries for either T.
        const auto& entry = palette[static_cast<std::uint8_t>(p[x])];
        std::copy(entry.begin(), entry.end(), out + 4 * x);
      }
      break;
  }
}

// Compares every later pixel with the first, which is read up front, so `width` must be at least
// 1.
bool uniformRgba(const std::uint8_t* p, std::size_t width) {
  std::size_t x = 1;
#if defined(__SSE2__)
  std::uint32_t first = 0;
  // memcpy reads the pixel without requiring `p` to be aligned for a 32-bit load.
  std::memcpy(&first, p, 4);
  const __m128i pixel = _mm_set1_epi32(static_cast<int>(first));
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, pixel)) != 0xffff) return false;
  }
#endif
  for (; x < width; ++x) {
    if (std::memcmp(p + 4 * x, p, 4) != 0) return false;
  }
  return true;
}

void loadImageRow(const Kernels& kernels, const Image& source, std::int64_t y,
                  const PaletteTable& palette, float* out) {
  const auto width = static_cast<std::size_t>(source.width);
  // Counted in samples rather than bytes, so it suits both vectors below; rows are taken to be
  // packed without padding.
  const std::size_t offset =
      static_cast<std::size_t>(y) * width * static_cast<std::size_t>(source.samplesPerPixel());
  if (source.isSixteenBit()) {
    loadRow(kernels, source.model, source.words.data() + offset, width, palette, out);
  } else {
    loadRow(kernels, source.model, source.bytes.data() + offset, width, palette, out);
  }
}

// The template's body is in this source file, so other files can link only against the sample
// types instantiated here.
template void loadRow(const Kernels&, PixelModel, const std::uint8_t*, std::size_t,
                      const PaletteTable&, float*);
template void loadRow(const Kernels&, PixelModel, const std::uint16_t*, std::size_t,
                      const PaletteTable&, float*);

}  // namespace jumpbot
