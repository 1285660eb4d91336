#include "resample/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "resample/row_pipeline.h"
#include "base/buffer_cache.h"
#include "base/thread_pool.h"
#include "platform/compiler.h"
#include "platform/sync.h"

namespace jumpbot {

namespace {

// The Lanczos kernel with three lobes: sinc(x) * sinc(x / 3) inside
// |x| < 3, zero outside.
double lanczos3(double x) {
  if (x == 0) return 1;
  if (x <= -3 || x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The weights of one resampling pass along one axis. Output pixel i reads
// the source samples start[i] .. start[i] + count[i] - 1 with the weights
// weights[i * stride] onwards; taps beyond the source edge have already been
// folded into the edge sample, so every window lies inside the source.
struct FilterTable {
  std::vector<std::int64_t> start;
  std::vector<int> count;
  std::vector<float> weights;
  std::size_t stride = 0;
  // sameAs[i]: an output pixel before i (one of the eight before it) with the
  // same count and the same weights, or -1. Over a run of equal samples the
  // two give the same value.
  std::vector<std::int32_t> sameAs;
};

// Whether outputs i and j of `table` have the same count and the same
// weights, to the bit.
bool sameWeights(const FilterTable& table, std::size_t i, std::size_t j) {
  return table.count[i] == table.count[j] &&
         std::memcmp(table.weights.data() + i * table.stride,
                     table.weights.data() + j * table.stride,
                     static_cast<std::size_t>(table.count[i]) * sizeof(float)) == 0;
}

// The table for resampling `sourceLength` samples to `outputLength` with the
// factor `scale` (source pixels per output pixel). The weights of each
// output pixel are normalised to sum to 1.
FilterTable makeFilterTable(std::int64_t sourceLength, std::int64_t outputLength, double scale) {
  // Shrinking widens the kernel by the factor, enlarging uses it as it is.
  const double stretch = scale > 1 ? scale : 1;
  const double radius = 3 * stretch;
  const std::int64_t last = sourceLength - 1;

  FilterTable table;
  table.stride = static_cast<std::size_t>(
      std::min<std::int64_t>(sourceLength, static_cast<std::int64_t>(std::ceil(2 * radius)) + 1));
  table.start.resize(static_cast<std::size_t>(outputLength));
  table.count.resize(static_cast<std::size_t>(outputLength));
  table.weights.assign(static_cast<std::size_t>(outputLength) * table.stride, 0.0f);

  std::vector<double> window(table.stride);
  for (std::int64_t i = 0; i < outputLength; ++i) {
    const double centre = scale * (static_cast<double>(i) + 0.5) - 0.5;
    // The taps j with |j - centre| < radius.
    const auto first = static_cast<std::int64_t>(std::floor(centre - radius)) + 1;
    const auto end = static_cast<std::int64_t>(std::ceil(centre + radius));
    const std::int64_t low = std::clamp<std::int64_t>(first, 0, last);
    const std::int64_t high = std::clamp<std::int64_t>(end - 1, 0, last);
    const auto count = static_cast<std::size_t>(high - low + 1);

    std::fill(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
    double sum = 0;
    for (std::int64_t j = first; j < end; ++j) {
      const double weight = lanczos3((static_cast<double>(j) - centre) / stretch);
      window[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last) - low)] += weight;
      sum += weight;
    }

    const auto slot = static_cast<std::size_t>(i);
    table.start[slot] = low;
    table.count[slot] = static_cast<int>(count);
    float* weights = table.weights.data() + slot * table.stride;
    for (std::size_t k = 0; k < count; ++k) weights[k] = static_cast<float>(window[k] / sum);
  }
  // Shrinking by a factor p / q, the windows repeat every q outputs.
  constexpr std::size_t kLookBack = 8;
  table.sameAs.assign(static_cast<std::size_t>(outputLength), -1);
  for (std::size_t i = 0; i < table.sameAs.size(); ++i) {
    for (std::size_t j = i; j-- > 0 && i - j <= kLookBack;) {
      if (sameWeights(table, i, j)) {
        table.sameAs[i] = static_cast<std::int32_t>(j);
        break;
      }
    }
  }
  return table;
}

// The table of makeFilterTable(sourceLength, outputLength, scale), kept for
// the last few sizes: a phone's screenshots all have one size, and a table
// costs a millisecond of sines to make. Safe to call from any thread.
std::shared_ptr<const FilterTable> filterTableFor(std::int64_t sourceLength,
                                                  std::int64_t outputLength, double scale) {
  struct Entry {
    std::int64_t sourceLength = 0;
    std::int64_t outputLength = 0;
    double scale = 0;
    std::shared_ptr<const FilterTable> table;
  };
  // Both axes of the last two sizes, the most recent first.
  static platform::Mutex mutex;
  static std::array<Entry, 4> recent;
  std::lock_guard lock(mutex);
  auto found = std::find_if(recent.begin(), recent.end(), [&](const Entry& e) {
    return e.table && e.sourceLength == sourceLength && e.outputLength == outputLength &&
           e.scale == scale;
  });
  if (found == recent.end()) {
    found = recent.end() - 1;
    *found = {sourceLength, outputLength, scale,
              std::make_shared<const FilterTable>(makeFilterTable(sourceLength, outputLength, scale))};
  }
  std::rotate(recent.begin(), found, found + 1);
  return recent.front().table;
}

// The tables of both passes that resample a `sourceWidth` x `sourceHeight`
// image to `size`, with the factor of the widths along both axes.
struct PassTables {
  std::shared_ptr<const FilterTable> across;
  std::shared_ptr<const FilterTable> down;
};

PassTables passTablesFor(std::int64_t sourceWidth, std::int64_t sourceHeight, ImageSize size) {
  const double scale = static_cast<double>(sourceWidth) / static_cast<double>(size.width);
  return {filterTableFor(sourceWidth, size.width, scale),
          filterTableFor(sourceHeight, size.height, scale)};
}

// A palette expanded to premultiplied 16-bit RGBA for all 256 indices;
// indices without an entry are transparent black.
using PaletteTable = std::array<std::array<float, 4>, 256>;

PaletteTable expandPalette(const std::vector<PaletteEntry>& palette) {
  PaletteTable table{};
  const std::size_t n = std::min<std::size_t>(palette.size(), table.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t alpha = palette[i][3] * 257u;
    for (int c = 0; c < 3; ++c) {
      table[i][c] = static_cast<float>(palette[i][c] * 257u * alpha / 65535u);
    }
    table[i][3] = static_cast<float>(alpha);
  }
  return table;
}

// The byte values as floats: a lookup is cheaper than a conversion.
constexpr std::array<float, 256> kByteValues = [] {
  std::array<float, 256> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  return values;
}();

// JUMPBOT_RESAMPLE_NO_AVX2 leaves the AVX2 kernels out, as on a processor
// without AVX2: the tests of the plain kernels build it so.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(JUMPBOT_RESAMPLE_NO_AVX2)
#define JUMPBOT_HAVE_AVX2_KERNEL 1
// Whether this processor runs AVX2, asked once.
bool hasAvx2() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}
#endif

#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
// bytesToFloats below with AVX2: eight bytes widened and converted at once,
// the same exact values.
[[gnu::target("avx2")]] void bytesToFloatsAvx2(const std::uint8_t* p, std::size_t n, float* out) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
    _mm256_storeu_ps(out + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(p[i]);
}
#endif

// Whether every pixel of the `width` RGBA pixels at `p` is opaque.
bool opaqueRgba(const std::uint8_t* p, std::size_t width) {
  std::size_t x = 0;
  bool opaque = true;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  __m128i all = alpha;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
    all = _mm_and_si128(all, v);
  }
  opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xffff;
#endif
  for (; x < width; ++x) opaque &= p[4 * x + 3] == 255;
  return opaque;
}

// out[i] = p[i] for i < n, bytes to floats (exact); 16-bit samples are
// converted one by one.
inline void bytesToFloats(const std::uint16_t* p, std::size_t n, float* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(p[i]);
}
inline void bytesToFloats(const std::uint8_t* p, std::size_t n, float* out) {
  std::size_t i = 0;
#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
  if (hasAvx2()) {
    bytesToFloatsAvx2(p, n, out);
    return;
  }
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
#endif
  for (; i < n; ++i) out[i] = kByteValues[p[i]];
}

// Writes the row at `row` (`width` pixels stored in `model`) to `out` as
// filterable samples: premultiplied RGBA (four per pixel) or grey (one per
// pixel).
template <typename T>
void loadRow(PixelModel model, const T* p, std::size_t width, const PaletteTable& palette,
             float* out) {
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
      bytesToFloats(p, samples, out);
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
        const auto& entry = palette[static_cast<std::uint8_t>(p[x])];
        std::copy(entry.begin(), entry.end(), out + 4 * x);
      }
      break;
  }
}

// Whether the `width` RGBA pixels at `p` are all the same.
bool uniformRgba(const std::uint8_t* p, std::size_t width) {
  std::size_t x = 1;
#if defined(__SSE2__)
  std::uint32_t first = 0;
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

// loadRow of row `y` of `source`.
void loadImageRow(const Image& source, std::int64_t y, const PaletteTable& palette, float* out) {
  const auto width = static_cast<std::size_t>(source.width);
  const std::size_t offset =
      static_cast<std::size_t>(y) * width * static_cast<std::size_t>(source.samplesPerPixel());
  if (source.isSixteenBit()) {
    loadRow(source.model, source.words.data() + offset, width, palette, out);
  } else {
    loadRow(source.model, source.bytes.data() + offset, width, palette, out);
  }
}

// One output pixel of the first pass: the `n` taps of `weights` over the
// `C`-channel samples from `p`, clamped to 0 .. maxValue, into `out`.
template <int C>
void filterPixel(const float* p, const float* weights, int n, double maxValue, float* out) {
  // Two partial sums, even and odd taps, halve the chain of dependent
  // additions.
  float even[C] = {};
  float odd[C] = {};
  int k = 0;
  for (; k + 1 < n; k += 2) {
    const float w0 = weights[k];
    const float w1 = weights[k + 1];
    for (int c = 0; c < C; ++c) {
      even[c] += w0 * p[k * C + c];
      odd[c] += w1 * p[(k + 1) * C + c];
    }
  }
  if (k < n) {
    for (int c = 0; c < C; ++c) even[c] += weights[k] * p[k * C + c];
  }
  for (int c = 0; c < C; ++c) {
    out[c] = std::clamp(even[c] + odd[c], 0.0f, static_cast<float>(maxValue));
  }
}

// First pass on one row: resamples the `C`-channel samples `in` along the
// row with `table` into `out`, clamped to 0 .. maxValue.
template <int C>
void filterRow(const float* in, const FilterTable& table, double maxValue, float* out) {
  for (std::size_t x = 0; x < table.start.size(); ++x) {
    filterPixel<C>(in + static_cast<std::size_t>(table.start[x]) * C,
                   table.weights.data() + x * table.stride, table.count[x], maxValue,
                   out + x * C);
  }
}

#if defined(__SSE2__)
// std::clamp(v, 0, top) in each lane: below 0 gives 0, above top gives top,
// and everything else (-0 included) stays as it is.
JUMPBOT_ALWAYS_INLINE __m128 clampLanes(__m128 v, __m128 top) {
  v = _mm_andnot_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), v);
  const __m128 over = _mm_cmplt_ps(top, v);
  return _mm_or_ps(_mm_and_ps(over, top), _mm_andnot_ps(over, v));
}

// The window of output pixel x of a first pass over the RGBA samples `in`:
// its weights, its first sample and its count of taps.
struct TapWindow {
  const float* weights;
  const float* samples;
  int count;
};

JUMPBOT_ALWAYS_INLINE TapWindow tapWindow(const FilterTable& table, const float* in,
                                          std::size_t x) {
  return {table.weights.data() + x * table.stride,
          in + static_cast<std::size_t>(table.start[x]) * 4, table.count[x]};
}

// Adds taps k and k + 1 of an output pixel's window, whose samples start at
// `p`, to its even and odd sums.
JUMPBOT_ALWAYS_INLINE void addTapPairSse2(__m128& even, __m128& odd, const float* weights,
                                          const float* p, int k) {
  even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(p + k * 4)));
  odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(weights[k + 1]), _mm_loadu_ps(p + (k + 1) * 4)));
}

// Adds the pairs of taps of `window` from k on to its even and odd sums,
// then its last, odd one, and stores the output pixel clamped.
JUMPBOT_ALWAYS_INLINE void finishPixelSse2(__m128 even, __m128 odd, const TapWindow& window,
                                           int k, __m128 top, float* out) {
  for (; k + 1 < window.count; k += 2) {
    addTapPairSse2(even, odd, window.weights, window.samples, k);
  }
  if (k < window.count) {
    even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(window.weights[k]),
                                       _mm_loadu_ps(window.samples + k * 4)));
  }
  _mm_storeu_ps(out, clampLanes(_mm_add_ps(even, odd), top));
}

// The first pass for RGBA with the four channels of a pixel in one vector:
// the same multiplications and additions in the same order as above, so
// the same bits (the x86-64 baseline has no fused multiply-add).
void filterRow4Sse2(const float* in, const FilterTable& table, double maxValue, float* out) {
  const std::size_t outputLength = table.start.size();
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(static_cast<float>(maxValue));
  std::size_t x = 0;
  // Two output pixels at a time, so that their chains of additions overlap.
  for (; x + 2 <= outputLength; x += 2) {
    const TapWindow a = tapWindow(table, in, x);
    const TapWindow b = tapWindow(table, in, x + 1);
    __m128 evenA = zero, oddA = zero, evenB = zero, oddB = zero;
    const int both = std::min(a.count, b.count);
    int k = 0;
    for (; k + 1 < both; k += 2) {
      addTapPairSse2(evenA, oddA, a.weights, a.samples, k);
      addTapPairSse2(evenB, oddB, b.weights, b.samples, k);
    }
    finishPixelSse2(evenA, oddA, a, k, top, out + x * 4);
    finishPixelSse2(evenB, oddB, b, k, top, out + (x + 1) * 4);
  }
  for (; x < outputLength; ++x) {
    finishPixelSse2(zero, zero, tapWindow(table, in, x), 0, top, out + x * 4);
  }
}

#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
// Adds taps k and k + 1 of an output pixel's window, whose samples start at
// `p`, to its sums: the even taps' in the low four lanes, the odd taps' in
// the high four.
[[gnu::target("avx2")]] JUMPBOT_ALWAYS_INLINE __m256 addTapPair(__m256 sums, const float* weights,
                                                                const float* p, int k) {
  // Spreads the two weights over the low and the high four lanes.
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m128 pair = _mm_castsi128_ps(_mm_loadu_si64(weights + k));
  const __m256 w = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(pair), spread);
  return _mm256_add_ps(sums, _mm256_mul_ps(w, _mm256_loadu_ps(p + k * 4)));
}

// Adds the pairs of taps of `window` from k on to `sums`, then its last,
// odd one, and stores the output pixel clamped.
[[gnu::target("avx2")]] JUMPBOT_ALWAYS_INLINE void finishPixel(__m256 sums, const TapWindow& window,
                                                               int k, __m128 top, float* out) {
  for (; k + 1 < window.count; k += 2) sums = addTapPair(sums, window.weights, window.samples, k);
  __m128 even = _mm256_castps256_ps128(sums);
  const __m128 odd = _mm256_extractf128_ps(sums, 1);
  if (k < window.count) {
    even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(window.weights[k]),
                                       _mm_loadu_ps(window.samples + k * 4)));
  }
  _mm_storeu_ps(out, clampLanes(_mm_add_ps(even, odd), top));
}

// The same with AVX2: the even sums in the low half of one register and the
// odd ones in the high half, so that one load takes two neighbouring pixels
// and one multiplication and one addition serve both. Each lane still sees
// the same operations in the same order as above, so the same bits.
[[gnu::target("avx2")]] void filterRow4Avx2(const float* in, const FilterTable& table,
                                            double maxValue, float* out) {
  const std::size_t outputLength = table.start.size();
  const __m128 top = _mm_set1_ps(static_cast<float>(maxValue));
  std::size_t x = 0;
  // Two output pixels at a time, so that their chains of additions overlap.
  // (Four at a time was faster on one thread and much slower with the
  // pool's workers beside it.)
  for (; x + 2 <= outputLength; x += 2) {
    const TapWindow a = tapWindow(table, in, x);
    const TapWindow b = tapWindow(table, in, x + 1);
    __m256 sumsA = _mm256_setzero_ps();
    __m256 sumsB = _mm256_setzero_ps();
    const int both = std::min(a.count, b.count);
    int k = 0;
    for (; k + 1 < both; k += 2) {
      sumsA = addTapPair(sumsA, a.weights, a.samples, k);
      sumsB = addTapPair(sumsB, b.weights, b.samples, k);
    }
    finishPixel(sumsA, a, k, top, out + x * 4);
    finishPixel(sumsB, b, k, top, out + (x + 1) * 4);
  }
  for (; x < outputLength; ++x) {
    finishPixel(_mm256_setzero_ps(), tapWindow(table, in, x), 0, top, out + x * 4);
  }
}
#endif

// The first pass of a row of `C`-channel samples whose pixels are all the
// `C` samples at `pixel`: each output pixel is computed as filterRow does
// (the same operations, so the same bits) from `window`, `table.stride`
// copies of the pixel, or is the output pixel of the same weights before it.
template <int C>
void filterUniformRow(const float* pixel, const FilterTable& table, double maxValue,
                      float* window, float* out) {
  for (std::size_t k = 0; k < table.stride; ++k) std::copy_n(pixel, C, window + k * C);
  for (std::size_t x = 0; x < table.start.size(); ++x) {
    if (table.sameAs[x] >= 0) {
      std::copy_n(out + static_cast<std::size_t>(table.sameAs[x]) * C, C, out + x * C);
      continue;
    }
    filterPixel<C>(window, table.weights.data() + x * table.stride, table.count[x], maxValue,
                   out + x * C);
  }
}

template <>
void filterRow<4>(const float* in, const FilterTable& table, double maxValue, float* out) {
#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
  if (hasAvx2()) {
    filterRow4Avx2(in, table, maxValue, out);
    return;
  }
#endif
  filterRow4Sse2(in, table, maxValue, out);
}
#endif

// A vector of `Lanes` floats: the compiler's own vector type, which it
// maps to the registers of the function it is used in (SSE2's four lanes,
// AVX2's eight).
template <std::size_t Lanes>
struct FloatLanes {
  using Type [[gnu::vector_size(Lanes * sizeof(float))]] = float;
};

// Second pass for output row `y`: the weighted sum of the intermediate rows
// that `table` names, `rowLength` samples each, clamped to 0 .. maxValue and
// rounded to the nearest integer into `out`. rows[k] is intermediate row
// table.start[y] + k. Each sample's sum starts at 0 and adds its rows'
// products in the order of the rows, multiplied and added apart (no fused
// multiply-add), whatever the vectors' width, so the same bits on every
// path. The sums of 8 vectors of `Lanes` samples are held in named
// variables, which the compiler keeps in registers: in an array it keeps
// them in memory, each addition waiting for the store of the one before.
// Inlined into the plain caller and into one compiled for AVX2.
template <std::size_t Lanes, typename T>
JUMPBOT_ALWAYS_INLINE void filterColumnsBody(const float* const* rows, std::size_t rowLength,
                                             const FilterTable& table, std::size_t y,
                                             double maxValue, T* out) {
  using Vector = typename FloatLanes<Lanes>::Type;
  const float* weights = table.weights.data() + y * table.stride;
  const auto n = static_cast<std::size_t>(table.count[y]);
  constexpr std::size_t kBlock = 8 * Lanes;
  const float top = static_cast<float>(maxValue);
  const auto load = [](Vector* v, const float* p) { std::memcpy(v, p, sizeof(Vector)); };
  // Clamps, rounds and stores the `length` sums of `acc`, from `begin`.
  const auto store = [&](const float* acc, std::size_t begin, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      out[begin + i] = static_cast<T>(std::clamp(acc[i], 0.0f, top) + 0.5f);
    }
  };
  std::size_t begin = 0;
  for (; begin + kBlock <= rowLength; begin += kBlock) {
    Vector s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {}, s5 = {}, s6 = {}, s7 = {};
    for (std::size_t k = 0; k < n; ++k) {
      const Vector w = Vector{} + weights[k];
      const float* row = rows[k] + begin;
      Vector v0, v1, v2, v3, v4, v5, v6, v7;
      load(&v0, row);
      load(&v1, row + Lanes);
      load(&v2, row + 2 * Lanes);
      load(&v3, row + 3 * Lanes);
      load(&v4, row + 4 * Lanes);
      load(&v5, row + 5 * Lanes);
      load(&v6, row + 6 * Lanes);
      load(&v7, row + 7 * Lanes);
      s0 += w * v0;
      s1 += w * v1;
      s2 += w * v2;
      s3 += w * v3;
      s4 += w * v4;
      s5 += w * v5;
      s6 += w * v6;
      s7 += w * v7;
    }
    float acc[kBlock];
    std::memcpy(acc, &s0, sizeof(Vector));
    std::memcpy(acc + Lanes, &s1, sizeof(Vector));
    std::memcpy(acc + 2 * Lanes, &s2, sizeof(Vector));
    std::memcpy(acc + 3 * Lanes, &s3, sizeof(Vector));
    std::memcpy(acc + 4 * Lanes, &s4, sizeof(Vector));
    std::memcpy(acc + 5 * Lanes, &s5, sizeof(Vector));
    std::memcpy(acc + 6 * Lanes, &s6, sizeof(Vector));
    std::memcpy(acc + 7 * Lanes, &s7, sizeof(Vector));
    store(acc, begin, kBlock);
  }
  for (; begin + Lanes <= rowLength; begin += Lanes) {
    Vector sum = {};
    for (std::size_t k = 0; k < n; ++k) {
      Vector v;
      load(&v, rows[k] + begin);
      sum += (Vector{} + weights[k]) * v;
    }
    float acc[Lanes];
    std::memcpy(acc, &sum, sizeof(Vector));
    store(acc, begin, Lanes);
  }
  if (begin < rowLength) {
    float acc[Lanes] = {};
    const std::size_t length = rowLength - begin;
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t i = 0; i < length; ++i) acc[i] += weights[k] * rows[k][begin + i];
    }
    store(acc, begin, length);
  }
}

template <typename T>
void filterColumnsPlain(const float* const* rows, std::size_t rowLength, const FilterTable& table,
                        std::size_t y, double maxValue, T* out) {
  filterColumnsBody<4>(rows, rowLength, table, y, maxValue, out);
}

#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
template <typename T>
[[gnu::target("avx2")]] void filterColumnsAvx2(const float* const* rows, std::size_t rowLength,
                                               const FilterTable& table, std::size_t y,
                                               double maxValue, T* out) {
  filterColumnsBody<8>(rows, rowLength, table, y, maxValue, out);
}
#endif

template <typename T>
void filterColumns(const float* const* rows, std::size_t rowLength, const FilterTable& table,
                   std::size_t y, double maxValue, T* out) {
#if defined(JUMPBOT_HAVE_AVX2_KERNEL)
  if (hasAvx2()) {
    filterColumnsAvx2(rows, rowLength, table, y, maxValue, out);
    return;
  }
#endif
  filterColumnsPlain(rows, rowLength, table, y, maxValue, out);
}

// Filtered rows kept beyond the fewest the second pass needs: the slack
// that lets a worker be late without holding the others up. 32 made the
// game's frame slower; 64 and 128 (0.7 MB more of a phone's screenshot,
// kept from cycle to cycle) were the same within the machine's noise.
constexpr std::int64_t kFilteredSlack = 64;

// Runs both passes of `tables` (`sourceWidth` x `sourceHeight` to `size`,
// `C` samples a pixel, results stored as T) as a row pipeline on `pool`,
// with up to its jobHelpers() workers: `pipeline` comes with its read step
// and read ring set, and loadAndFilter(r, scratch, into) makes the filtered
// row r into `into`, with `scratch`, a row of sourceWidth * C floats of its
// own, and says whether it made it from a row of one colour with
// filterUniformRow, whose pixels of the same weights are the same.
// identity(r), asked in the first pass of row r, is the first row of
// the run of equal source rows that r is in (r itself when that is not
// known): rows of one identity give the same filtered rows, so a row of the
// identity of the row above it in its batch is not made again. The rows go
// into `output`.
template <int C, typename T, typename LoadAndFilter, typename Identity>
void runPasses(const PassTables& tables, std::int64_t sourceWidth, std::int64_t sourceHeight,
               ImageSize size, RowPipeline& pipeline, ThreadPool& pool,
               const LoadAndFilter& loadAndFilter, const Identity& identity,
               std::vector<T>& output) {
  const FilterTable& down = *tables.down;
  const double maxValue = std::numeric_limits<T>::max();

  std::vector<std::int64_t> windowEnd(down.start.size());
  for (std::size_t y = 0; y < windowEnd.size(); ++y) windowEnd[y] = down.start[y] + down.count[y];
  pipeline.sourceRows = sourceHeight;
  pipeline.windowBegin = down.start;
  pipeline.windowEnd = windowEnd;
  pipeline.filteredRing = smallestFilteredRing(down.start, windowEnd) + kFilteredSlack;

  // The ring and the scratch rows are buffers kept from one image to the
  // next (see CachedBuffer), not cleared: each row is written before it is
  // read.
  const auto rowLength = static_cast<std::size_t>(size.width) * C;
  CachedBuffer ringBuffer(static_cast<std::size_t>(pipeline.filteredRing) * rowLength *
                          sizeof(float));
  float* const ring = ringBuffer.as<float>();
  const auto ringRow = [&](std::int64_t r) {
    return ring + static_cast<std::size_t>(r % pipeline.filteredRing) * rowLength;
  };
  // Where the filtered row in each slot of the ring is: the slot itself, or
  // the slot of the row of its batch that it equals, which the pipeline
  // keeps as long as this one (see RowPipeline::filteredRing).
  std::vector<const float*> filtered(static_cast<std::size_t>(pipeline.filteredRing));
  const auto filteredRow = [&](std::int64_t r) {
    return filtered[static_cast<std::size_t>(r % pipeline.filteredRing)];
  };
  // Whether the row in each slot was made of a row of one colour.
  std::vector<char> uniform(static_cast<std::size_t>(pipeline.filteredRing));
  const auto uniformRow = [&](std::int64_t r) {
    return uniform[static_cast<std::size_t>(r % pipeline.filteredRing)] != 0;
  };
  // The identity of the row in each slot.
  std::vector<std::int64_t> identities(static_cast<std::size_t>(pipeline.filteredRing));
  const auto identityOf = [&](std::int64_t r) {
    return identities[static_cast<std::size_t>(r % pipeline.filteredRing)];
  };
  // Every worker and the caller: a scratch row for the first pass and row
  // pointers for the second.
  const std::size_t slots = pool.threads() + 1;
  const auto scratchLength = static_cast<std::size_t>(sourceWidth) * C;
  CachedBuffer scratchBuffer(slots * scratchLength * sizeof(float));
  float* const scratch = scratchBuffer.as<float>();
  std::vector<const float*> windows(slots * 2 * down.stride);
  output.resize(static_cast<std::size_t>(size.height) * rowLength);
  const FilterTable& across = *tables.across;
  // An output row whose window holds only rows made of one colour is made
  // a pixel for each set of weights of `across` and copied along the row
  // (below), when the sets are so few that this takes less than making the
  // row whole: at a factor p / q they repeat every q pixels but at the
  // edges.
  constexpr std::ptrdiff_t kFewPixels = 32;
  const std::size_t width = across.start.size();
  const bool fewPixels =
      std::count_if(across.sameAs.begin(), across.sameAs.end(),
                    [](std::int32_t same) { return same < 0; }) <= kFewPixels;

  pipeline.first = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
    float* row = scratch + worker * scratchLength;
    for (std::int64_t r = begin; r < end; ++r) {
      const auto slot = static_cast<std::size_t>(r % pipeline.filteredRing);
      identities[slot] = identity(r);
      if (r > begin && identities[slot] == identityOf(r - 1)) {
        filtered[slot] = filteredRow(r - 1);
        uniform[slot] = uniformRow(r - 1);
        continue;
      }
      uniform[slot] = loadAndFilter(r, row, ringRow(r));
      filtered[slot] = ringRow(r);
    }
  };
  // Whether output rows y and z are the same sums of the same rows: then
  // they are the same bytes.
  const auto sameSums = [&](std::size_t y, std::size_t z) {
    if (!sameWeights(down, y, z)) return false;
    for (std::int64_t t = 0; t < down.count[y]; ++t) {
      if (identityOf(down.start[y] + t) != identityOf(down.start[z] + t)) return false;
    }
    return true;
  };
  pipeline.second = [&](std::int64_t begin, std::int64_t end, unsigned worker) {
    const float** rows = windows.data() + worker * 2 * down.stride;
    const float** pixelRows = rows + down.stride;
    for (auto y = static_cast<std::size_t>(begin); y < static_cast<std::size_t>(end); ++y) {
      T* out = output.data() + y * rowLength;
      // Where the rows repeat (a background of one colour a row), an
      // output row of this batch before it may be this one already.
      std::size_t same = y;
      for (std::size_t z = static_cast<std::size_t>(begin); z < y && same == y; ++z) {
        if (sameSums(y, z)) same = z;
      }
      if (same != y) {
        std::copy_n(output.data() + same * rowLength, rowLength, out);
        continue;
      }
      const auto count = static_cast<std::size_t>(down.count[y]);
      bool oneColourRows = true;
      for (std::size_t t = 0; t < count; ++t) {
        const std::int64_t r = down.start[y] + static_cast<std::int64_t>(t);
        rows[t] = filteredRow(r);
        oneColourRows = oneColourRows && uniformRow(r);
      }
      if (!oneColourRows || !fewPixels) {
        filterColumns(rows, rowLength, down, y, maxValue, out);
        continue;
      }
      // Every row of the window was made of a row of one colour, so output
      // pixels of the same weights are the same sums of the same samples:
      // each is made once, with the same operations as the whole row, and
      // copied where its weights come again.
      std::size_t x = 0;
      while (x < width) {
        const std::int32_t same = across.sameAs[x];
        if (same < 0) {
          for (std::size_t t = 0; t < count; ++t) pixelRows[t] = rows[t] + x * C;
          filterColumns(pixelRows, C, down, y, maxValue, out + x * C);
          ++x;
          continue;
        }
        // A run of pixels each the same as the one `period` before it: the
        // pixels before the run repeat, copied in doubling blocks.
        const std::size_t period = x - static_cast<std::size_t>(same);
        std::size_t end = x + 1;
        while (end < width &&
               across.sameAs[end] == static_cast<std::int32_t>(end - period)) {
          ++end;
        }
        for (std::size_t copied = period; x < end;) {
          const std::size_t n = std::min(copied, end - x);
          std::memcpy(out + x * C, out + (x - copied) * C, n * C * sizeof(T));
          x += n;
          copied += n;
        }
      }
    }
  };
  runRowPipeline(pipeline, pool, pool.jobHelpers());
}

// Resamples `source` to `size` into `output`, `C` samples per pixel stored
// as T. Weights, sums and the filtered rows are single-precision floats:
// every value is an integer of at most 16 bits before filtering, so a
// result differs from the same filter computed in double by a few
// hundredths at most, and from the exact value by at most 1 (8 and 16 bits).
// The source rows are all there: the pipeline reads nothing.
template <int C, typename T>
void resample(const Image& source, ImageSize size, ThreadPool& pool, std::vector<T>& output) {
  const double maxValue = std::numeric_limits<T>::max();
  const PassTables tables = passTablesFor(source.width, source.height, size);
  const FilterTable& across = *tables.across;
  const PaletteTable palette =
      source.model == PixelModel::kPaletted ? expandPalette(source.palette) : PaletteTable{};
  RowPipeline pipeline;
  runPasses<C>(
      tables, source.width, source.height, size, pipeline, pool,
      [&](std::int64_t r, float* row, float* into) {
        loadImageRow(source, r, palette, row);
        filterRow<C>(row, across, maxValue, into);
        return false;
      },
      [](std::int64_t r) { return r; }, output);
}

// Source rows the caller may read ahead of the first pass.
constexpr std::int64_t kReadRing = 128;

// The read ring for a source of `sourceHeight` rows: no more rows than the
// source has, and at least the pipeline's fewest.
std::int64_t readRingRows(std::int64_t sourceHeight) {
  return std::clamp<std::int64_t>(sourceHeight, 8, kReadRing);
}

// The pipeline of resampleRowsToWidth on `pool`.
void resampleRows(std::int64_t sourceWidth, std::int64_t sourceHeight,
                  const std::function<bool(std::uint8_t*)>& nextRow, ImageSize size,
                  PixelModel model, ThreadPool& pool, std::vector<std::uint8_t>& output) {
  const PassTables tables = passTablesFor(sourceWidth, sourceHeight, size);
  const FilterTable& across = *tables.across;
  const PaletteTable palette{};
  constexpr double kMax = 255;

  RowPipeline pipeline;
  pipeline.readRing = readRingRows(sourceHeight);
  const auto sourceRowBytes = static_cast<std::size_t>(sourceWidth) * 4;
  // Each row is read into before it is used: kept and not cleared, as the
  // rings of runPasses are.
  CachedBuffer decodedBuffer(static_cast<std::size_t>(pipeline.readRing) * sourceRowBytes);
  std::uint8_t* const decoded = decodedBuffer.as<std::uint8_t>();
  const auto decodedRow = [&](std::int64_t r) {
    return decoded + static_cast<std::size_t>(r % pipeline.readRing) * sourceRowBytes;
  };
  // The identity of each row read, from what nextRow says of it: a row the
  // same as the one above it (the game's background is one colour a row,
  // and neighbouring rows often share it) has that row's identity.
  std::vector<std::int64_t> identities(static_cast<std::size_t>(pipeline.readRing));
  const auto identityOf = [&](std::int64_t r) {
    return identities[static_cast<std::size_t>(r % pipeline.readRing)];
  };
  std::int64_t lastIdentity = 0;
  pipeline.read = [&](std::int64_t r) {
    const bool repeats = nextRow(decodedRow(r));
    lastIdentity = r > 0 && repeats ? lastIdentity : r;
    identities[static_cast<std::size_t>(r % pipeline.readRing)] = lastIdentity;
  };
  runPasses<4>(
      tables, sourceWidth, sourceHeight, size, pipeline, pool,
      [&](std::int64_t r, float* row, float* into) {
        const std::uint8_t* source = decodedRow(r);
        const auto width = static_cast<std::size_t>(sourceWidth);
        if (uniformRgba(source, width)) {
          // A row of one colour (most of the game's background).
          float pixel[4];
          loadRow(model, source, 1, palette, pixel);
          filterUniformRow<4>(pixel, across, kMax, row, into);
          return true;
        }
        loadRow(model, source, width, palette, row);
        filterRow<4>(row, across, kMax, into);
        return false;
      },
      identityOf, output);
}

}  // namespace

PixelModel resampledModel(PixelModel model) {
  switch (model) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
      return PixelModel::kRGBA8Premultiplied;
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16:
    case PixelModel::kPaletted:
      return PixelModel::kRGBA16Premultiplied;
    case PixelModel::kGray8:
      return PixelModel::kGray8;
    case PixelModel::kGray16:
      return PixelModel::kGray16;
  }
  return model;
}

Image resampleToWidth(const Image& source, std::int64_t width, ThreadPool& pool) {
  const ImageSize size = reducedSize(source.width, source.height, width);
  Image result;
  result.model = resampledModel(source.model);
  result.width = size.width;
  result.height = size.height;
  if (size.width <= 0 || size.height <= 0) return result;

  switch (result.model) {
    case PixelModel::kRGBA8Premultiplied:
      resample<4>(source, size, pool, result.bytes);
      break;
    case PixelModel::kRGBA16Premultiplied:
      resample<4>(source, size, pool, result.words);
      break;
    case PixelModel::kGray8:
      resample<1>(source, size, pool, result.bytes);
      break;
    case PixelModel::kGray16:
      resample<1>(source, size, pool, result.words);
      break;
    default:
      break;  // resampledModel() yields only the four models above
  }
  return result;
}

Image resampleRowsToWidth(PixelModel model, std::int64_t sourceWidth, std::int64_t sourceHeight,
                          const std::function<bool(std::uint8_t* row)>& nextRow,
                          std::int64_t width, ThreadPool& pool, std::vector<std::uint8_t> storage) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  Image result;
  result.model = PixelModel::kRGBA8Premultiplied;
  result.width = size.width;
  result.height = size.height;
  if (size.width <= 0 || size.height <= 0) {
    // Nothing to filter: the rows are still read, so that every fault of
    // the source shows.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sourceWidth) * 4);
    for (std::int64_t y = 0; y < sourceHeight; ++y) nextRow(row.data());
    return result;
  }
  result.bytes = std::move(storage);
  resampleRows(sourceWidth, sourceHeight, nextRow, size, model, pool, result.bytes);
  return result;
}

namespace {

// The bytes of the tables of both passes.
std::int64_t passTableBytes(const PassTables& tables) {
  std::int64_t bytes = 0;
  for (const FilterTable* table : {tables.across.get(), tables.down.get()}) {
    bytes += static_cast<std::int64_t>(table->start.size() * sizeof(std::int64_t) +
                                       table->count.size() * sizeof(int) +
                                       table->weights.size() * sizeof(float) +
                                       table->sameAs.size() * sizeof(std::int32_t));
  }
  return bytes;
}

// The most bytes runPasses holds besides its output, for `C` samples a
// pixel on a pool of `poolThreads` threads: the tables, the ring of filtered
// rows with where each one is, its identity and whether it is of one colour,
// the windows' ends, and every thread's and the caller's scratch row and
// two windows of row pointers.
std::int64_t passesBytes(std::int64_t sourceWidth, std::int64_t sourceHeight, ImageSize size,
                         std::int64_t samples, unsigned poolThreads) {
  const PassTables tables = passTablesFor(sourceWidth, sourceHeight, size);
  const FilterTable& down = *tables.down;
  std::vector<std::int64_t> windowEnd(down.start.size());
  for (std::size_t y = 0; y < windowEnd.size(); ++y) windowEnd[y] = down.start[y] + down.count[y];
  const std::int64_t filteredRing = smallestFilteredRing(down.start, windowEnd) + kFilteredSlack;
  const std::int64_t slots = std::int64_t{poolThreads} + 1;
  const std::int64_t ring = filteredRing * size.width * samples * 4;
  const std::int64_t scratch =
      slots *
      (sourceWidth * samples * 4 + static_cast<std::int64_t>(2 * down.stride * sizeof(float*)));
  const auto ends = static_cast<std::int64_t>(windowEnd.size() * sizeof(std::int64_t));
  const auto where = static_cast<std::int64_t>(
      filteredRing * (sizeof(const float*) + sizeof(std::int64_t) + sizeof(char)));
  return ring + where + scratch + ends + passTableBytes(tables);
}

}  // namespace

std::int64_t resampleToWidthBytes(PixelModel model, std::int64_t sourceWidth,
                                  std::int64_t sourceHeight, std::int64_t width,
                                  unsigned poolThreads) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  if (size.width <= 0 || size.height <= 0) return 0;
  const std::int64_t palette = model == PixelModel::kPaletted ? sizeof(PaletteTable) : 0;
  return passesBytes(sourceWidth, sourceHeight, size, samplesPerPixel(resampledModel(model)),
                     poolThreads) +
         palette;
}

std::int64_t resampleRowsToWidthBytes(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                      std::int64_t width, unsigned poolThreads) {
  const ImageSize size = reducedSize(sourceWidth, sourceHeight, width);
  if (size.width <= 0 || size.height <= 0) return sourceWidth * 4;  // the one row read into
  return readRingRows(sourceHeight) * (sourceWidth * 4 + std::int64_t{sizeof(std::int64_t)}) +
         passesBytes(sourceWidth, sourceHeight, size, 4, poolThreads);
}

Image reduceScreenshot(Image decoded, ThreadPool& pool) {
  constexpr std::int64_t kReducedWidth = 720;
  const ImageSize size = reducedSize(decoded.width, decoded.height, kReducedWidth);
  if (size.width == decoded.width && size.height == decoded.height) return decoded;
  return resampleToWidth(decoded, kReducedWidth, pool);
}

}  // namespace jumpbot
