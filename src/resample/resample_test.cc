// Tests of the reduction: sizes, pixels against a reference, golden bytes, both kernel sets.
#include "resample/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "resample/kernels.h"
#include "resample/resample_on.h"

namespace jumpbot {
namespace {

TEST(ReducedSizeTest, HeightFollowsTheWidthFactorPlusSevenTenths) {
  struct Case {
    std::int64_t width, height, target, expectedHeight;
  };
  const Case cases[] = {
      {1080, 1920, 720, 1280},
      {1080, 2340, 720, 1560},
      {750, 1334, 720, 1281},
      {750, 992, 720, 953},  // 952.32 + 0.7: not rounded to nearest
      {540, 960, 720, 1280},
      {720, 1280, 720, 1280},
      {2400, 1, 720, 1},  // 0.3 + 0.7 reaches 1
      {2401, 1, 720, 0},  // wider than 2400:1
      {0, 100, 720, 0},
      {100, 0, 720, 0},
      {7, 5, 3, 2},
      {7, 5, 12, 9},
  };
  for (const Case& c : cases) {
    const ImageSize size = reducedSize(c.width, c.height, c.target);
    EXPECT_EQ(size.width, c.target) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height << " to " << c.target;
  }
}

// ---- Fixtures ----------------------------------------------------------

// Deterministic pseudo-random numbers for image contents.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// A width x height image in `model` with varied contents; every fourth
// sample is an extreme (0 or the maximum) so that alpha and colour both
// reach their limits. Paletted images use six entries of varied alpha and
// also the index 6, which has no entry.
Image makeImage(PixelModel model, std::int64_t width, std::int64_t height, std::uint32_t seed) {
  Image image;
  image.model = model;
  image.width = width;
  image.height = height;
  Lcg rng{seed};
  const std::size_t n = static_cast<std::size_t>(width * height * samplesPerPixel(model));
  if (model == PixelModel::kPaletted) {
    image.palette = {{10, 200, 30, 255}, {255, 255, 255, 0},  {250, 5, 128, 128},
                     {0, 0, 0, 255},     {90, 180, 240, 17}, {255, 128, 1, 254}};
    for (std::size_t i = 0; i < n; ++i) image.bytes.push_back(static_cast<std::uint8_t>(rng.next() % 7));
    return image;
  }
  const std::uint32_t max = isSixteenBit(model) ? 65535 : 255;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = rng.next();
    const std::uint32_t v = r % 4 == 0 ? (r & 16 ? max : 0) : (r >> 3) % (max + 1);
    if (isSixteenBit(model)) {
      image.words.push_back(static_cast<std::uint16_t>(v));
    } else {
      image.bytes.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return image;
}

// ---- Reference filter, in double precision -----------------------------

double sinc(double x) {
  if (x == 0) return 1;
  const double px = std::acos(-1.0) * x;
  return std::sin(px) / px;
}

double lanczos(double x) { return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0; }

// The source as premultiplied samples in double: 4 per pixel (RGBA) or 1
// (grey), with the channel maximum of the result.
struct Samples {
  int channels;
  double max;
  std::vector<double> values;
};

Samples premultipliedSamples(const Image& image) {
  Samples s;
  s.channels = image.model == PixelModel::kGray8 || image.model == PixelModel::kGray16 ? 1 : 4;
  s.max = image.model == PixelModel::kRGBA8 || image.model == PixelModel::kRGBA8Premultiplied ||
                  image.model == PixelModel::kGray8
              ? 255
              : 65535;
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::int64_t x = 0; x < image.width; ++x) {
      const Color c = image.at(x, y);
      double px[4];
      for (int k = 0; k < 4; ++k) px[k] = c.channels[k];
      switch (image.model) {
        case PixelModel::kRGBA8:
        case PixelModel::kRGBA16:
          for (int k = 0; k < 3; ++k) px[k] = std::floor(px[k] * px[3] / s.max);
          break;
        case PixelModel::kPaletted: {
          const std::size_t index = c.channels[0];
          const PaletteEntry e =
              index < image.palette.size() ? image.palette[index] : PaletteEntry{0, 0, 0, 0};
          const double a = e[3] * 257.0;
          for (int k = 0; k < 3; ++k) px[k] = std::floor(e[k] * 257.0 * a / 65535);
          px[3] = a;
          break;
        }
        default:
          break;
      }
      for (int k = 0; k < s.channels; ++k) s.values.push_back(px[k]);
    }
  }
  return s;
}

// Resamples one line of `n` samples (stride `step` in `in`) to `outLength`
// with factor `scale`; results are clamped to 0 .. max (not at all when max
// is infinite).
std::vector<double> referenceLine(const std::vector<double>& in, std::size_t first, std::size_t step,
                                  std::int64_t n, std::int64_t outLength, double scale, double max) {
  const double widen = std::max(scale, 1.0);
  const double support = 3 * widen;
  std::vector<double> out;
  for (std::int64_t i = 0; i < outLength; ++i) {
    const double position = scale * (i + 0.5) - 0.5;
    double sum = 0, weights = 0;
    for (auto j = static_cast<std::int64_t>(position - support) - 2; j <= position + support + 2; ++j) {
      const double distance = j - position;
      if (std::fabs(distance) >= support) continue;
      const double w = lanczos(distance / widen);
      const std::int64_t source = j < 0 ? 0 : (j >= n ? n - 1 : j);
      sum += w * in[first + static_cast<std::size_t>(source) * step];
      weights += w;
    }
    out.push_back(std::isinf(max) ? sum / weights : std::min(std::max(sum / weights, 0.0), max));
  }
  return out;
}

// The image resampled to `width` in double precision: rows first, then
// columns, each pass clamped (the second only when `clampResult`). Sample
// index: (y * width + x) * channels + k.
std::vector<double> referenceResample(const Image& image, std::int64_t width, bool clampResult = true) {
  const Samples s = premultipliedSamples(image);
  const auto c = static_cast<std::size_t>(s.channels);
  const double max = s.max;
  const double resultMax = clampResult ? s.max : std::numeric_limits<double>::infinity();
  const double scale = static_cast<double>(image.width) / static_cast<double>(width);
  const auto height = static_cast<std::int64_t>(image.height / scale + 0.7);
  const auto w = static_cast<std::size_t>(width);

  std::vector<double> rows(static_cast<std::size_t>(image.height) * w * c);
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::size_t k = 0; k < c; ++k) {
      const auto line = referenceLine(s.values, static_cast<std::size_t>(y * image.width) * c + k, c,
                                      image.width, width, scale, max);
      for (std::size_t x = 0; x < w; ++x) rows[(static_cast<std::size_t>(y) * w + x) * c + k] = line[x];
    }
  }
  std::vector<double> out(static_cast<std::size_t>(height) * w * c);
  for (std::size_t x = 0; x < w; ++x) {
    for (std::size_t k = 0; k < c; ++k) {
      const auto line = referenceLine(rows, x * c + k, w * c, image.height, height, scale, resultMax);
      for (std::size_t y = 0; y < line.size(); ++y) out[(y * w + x) * c + k] = line[y];
    }
  }
  return out;
}

// The result's samples as numbers, whatever their width.
std::vector<double> samplesOf(const Image& image) {
  if (isSixteenBit(image.model)) return {image.words.begin(), image.words.end()};
  return {image.bytes.begin(), image.bytes.end()};
}

PixelModel expectedModel(PixelModel m) {
  switch (m) {
    case PixelModel::kRGBA8:
    case PixelModel::kRGBA8Premultiplied:
      return PixelModel::kRGBA8Premultiplied;
    case PixelModel::kGray8:
      return PixelModel::kGray8;
    case PixelModel::kGray16:
      return PixelModel::kGray16;
    default:
      return PixelModel::kRGBA16Premultiplied;
  }
}

// ---- Resampling --------------------------------------------------------

TEST(ResampleTest, MatchesDoublePrecisionReferenceWithinOne) {
  struct Case {
    std::string name;
    PixelModel model;
    std::int64_t width, height, target;
  };
  const Case cases[] = {
      {"rgba8 straight shrink", PixelModel::kRGBA8, 7, 5, 3},
      {"rgba8 straight enlarge", PixelModel::kRGBA8, 7, 5, 12},
      {"rgba8 premultiplied shrink", PixelModel::kRGBA8Premultiplied, 7, 5, 3},
      {"rgba16 straight shrink", PixelModel::kRGBA16, 7, 5, 3},
      {"rgba16 straight enlarge", PixelModel::kRGBA16, 7, 5, 12},
      {"rgba16 premultiplied enlarge", PixelModel::kRGBA16Premultiplied, 7, 5, 12},
      {"gray8 shrink", PixelModel::kGray8, 7, 5, 3},
      {"gray8 enlarge", PixelModel::kGray8, 7, 5, 12},
      {"gray16 shrink", PixelModel::kGray16, 7, 5, 3},
      {"paletted shrink", PixelModel::kPaletted, 7, 5, 3},
      {"paletted enlarge", PixelModel::kPaletted, 7, 5, 12},
      // The kernel reaches far past both edges.
      {"rgba8 strong shrink", PixelModel::kRGBA8, 50, 4, 7},
      {"gray16 tiny enlarge", PixelModel::kGray16, 3, 2, 20},
      // Screenshot widths.
      {"rgba8 1080 to 720", PixelModel::kRGBA8, 1080, 9, 720},
      {"rgba8 540 to 720", PixelModel::kRGBA8, 540, 6, 720},
      {"paletted 1080 to 720", PixelModel::kPaletted, 1080, 9, 720},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image source = makeImage(c.model, c.width, c.height, seed++);
    const Image result =
        c.target == 720 ? reduceScreenshot(source) : resampleToWidth(source, c.target);
    const std::vector<double> expected = referenceResample(source, c.target);

    EXPECT_EQ(result.model, expectedModel(c.model));
    EXPECT_EQ(result.width, c.target);
    EXPECT_EQ(result.height, reducedSize(c.width, c.height, c.target).height);
    EXPECT_TRUE(result.palette.empty());
    EXPECT_TRUE(isSixteenBit(result.model) ? result.bytes.empty() : result.words.empty());
    const std::vector<double> actual = samplesOf(result);
    ASSERT_EQ(actual.size(), expected.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < actual.size() && mismatches < 5; ++i) {
      if (std::fabs(actual[i] - expected[i]) > 1) {
        ADD_FAILURE() << "sample " << i << ": " << actual[i] << ", expected " << expected[i];
        ++mismatches;
      }
    }
  }
}

TEST(ResampleTest, PremultipliesWithTruncationBeforeFiltering) {
  // At the unit factor the filter passes every sample through unchanged, so
  // the result shows the premultiplied source exactly.
  Image rgba8;  // every colour value against every alpha
  rgba8.model = PixelModel::kRGBA8;
  rgba8.width = rgba8.height = 256;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      for (int v : {c, 255 - c, (c * 7) & 255, a}) rgba8.bytes.push_back(static_cast<std::uint8_t>(v));
    }
  }
  Image rgba16;  // colour values against alphas, both with their extremes
  rgba16.model = PixelModel::kRGBA16;
  rgba16.width = rgba16.height = 8;
  const std::uint16_t levels[] = {0, 1, 2, 255, 32768, 40000, 65534, 65535};
  for (std::uint16_t a : levels) {
    for (std::uint16_t c : levels) {
      for (std::uint16_t v : {c, static_cast<std::uint16_t>(65535 - c), c, a}) rgba16.words.push_back(v);
    }
  }
  Image paletted;  // each of 256 entries once
  paletted.model = PixelModel::kPaletted;
  paletted.width = paletted.height = 16;
  for (int i = 0; i < 256; ++i) {
    paletted.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>((i * 37) & 255),
                                static_cast<std::uint8_t>((i * 91) & 255)});
    paletted.bytes.push_back(static_cast<std::uint8_t>(i));
  }

  for (const Image* source : {&rgba8, &rgba16, &paletted}) {
    SCOPED_TRACE(static_cast<int>(source->model));
    const Image result = resampleToWidth(*source, source->width);
    ASSERT_EQ(result.height, source->height);
    const std::vector<double> actual = samplesOf(result);
    ASSERT_EQ(actual.size(), static_cast<std::size_t>(source->width * source->height * 4));
    for (std::int64_t y = 0; y < source->height; ++y) {
      for (std::int64_t x = 0; x < source->width; ++x) {
        const Color in = source->at(x, y);
        std::uint64_t rgba[4];
        std::uint64_t max = 255;
        if (source->model == PixelModel::kPaletted) {
          const PaletteEntry& e = source->palette[in.channels[0]];
          for (int k = 0; k < 4; ++k) rgba[k] = e[k] * 257u;
          max = 65535;
        } else {
          for (int k = 0; k < 4; ++k) rgba[k] = in.channels[k];
          if (source->model == PixelModel::kRGBA16) max = 65535;
        }
        const std::size_t at = static_cast<std::size_t>(y * source->width + x) * 4;
        for (int k = 0; k < 3; ++k) {
          ASSERT_EQ(actual[at + k], static_cast<double>(rgba[k] * rgba[3] / max)) << x << "," << y;
        }
        ASSERT_EQ(actual[at + 3], static_cast<double>(rgba[3])) << x << "," << y;
      }
    }
  }
}

TEST(ResampleTest, OvershootAtSharpEdgeIsClampedToChannelRange) {
  // Dark and bright quadrants: enlarging rings above the maximum and below 0
  // in both passes.
  struct Case {
    PixelModel model;
    double max;
  };
  for (const Case& c : {Case{PixelModel::kGray8, 255}, Case{PixelModel::kRGBA16, 65535}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    Image edge;
    edge.model = c.model;
    edge.width = 8;
    edge.height = 6;
    const int channels = samplesPerPixel(c.model);
    for (int i = 0; i < 8 * 6; ++i) {
      const bool bright = (i % 8 >= 4) != (i / 8 >= 3);
      for (int k = 0; k < channels; ++k) {
        const bool alpha = k == 3;
        const double v = bright || alpha ? c.max : 0;
        if (isSixteenBit(c.model)) {
          edge.words.push_back(static_cast<std::uint16_t>(v));
        } else {
          edge.bytes.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
    const std::vector<double> unclamped = referenceResample(edge, 20, false);
    const std::vector<double> actual = samplesOf(resampleToWidth(edge, 20));
    ASSERT_EQ(actual.size(), unclamped.size());
    int over = 0, under = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (unclamped[i] > c.max + 1) {
        ++over;
        EXPECT_EQ(actual[i], c.max) << "sample " << i;
      } else if (unclamped[i] < -1) {
        ++under;
        EXPECT_EQ(actual[i], 0) << "sample " << i;
      }
    }
    EXPECT_GT(over, 0);  // the fixture does ring on both sides
    EXPECT_GT(under, 0);
  }
}

TEST(ResampleTest, ResultDoesNotDependOnWorkerCount) {
  struct Case {
    PixelModel model;
    std::int64_t target;
  };
  for (const Case& c : {Case{PixelModel::kRGBA8, 23}, Case{PixelModel::kRGBA8, 130},
                        Case{PixelModel::kGray16, 41}, Case{PixelModel::kPaletted, 90}}) {
    SCOPED_TRACE(c.target);
    const Image source = makeImage(c.model, 61, 47, 99);
    ThreadPool alone(0);
    const Image single = resampleToWidth(source, c.target, alone);
    for (unsigned workers : {2u, 5u, 16u, 0u}) {
      ThreadPool own(workers == 0 ? 0 : workers - 1);
      const Image parallel = resampleToWidth(source, c.target, workers == 0 ? ThreadPool::shared() : own);
      EXPECT_EQ(parallel.height, single.height) << workers;
      EXPECT_EQ(parallel.bytes, single.bytes) << workers;
      EXPECT_EQ(parallel.words, single.words) << workers;
    }
  }
}

TEST(ReduceScreenshotTest, SevenTwentyWideImageIsReturnedAsDecoded) {
  for (PixelModel model : {PixelModel::kRGBA8, PixelModel::kPaletted, PixelModel::kGray16}) {
    SCOPED_TRACE(static_cast<int>(model));
    Image decoded = makeImage(model, 720, 3, 7);
    const Image copy = decoded;
    const void* storage = isSixteenBit(model) ? static_cast<const void*>(decoded.words.data())
                                              : static_cast<const void*>(decoded.bytes.data());
    const Image reduced = reduceScreenshot(std::move(decoded));
    EXPECT_EQ(reduced.model, model);
    EXPECT_EQ(reduced.width, 720);
    EXPECT_EQ(reduced.height, 3);
    EXPECT_EQ(reduced.bytes, copy.bytes);
    EXPECT_EQ(reduced.words, copy.words);
    EXPECT_EQ(reduced.palette, copy.palette);
    // The very storage of the decoded image, not a resampled copy.
    EXPECT_EQ(isSixteenBit(model) ? static_cast<const void*>(reduced.words.data())
                                  : static_cast<const void*>(reduced.bytes.data()),
              storage);
  }
}

TEST(ReduceScreenshotTest, TooWideImageGivesEmptyResultInOutputModel) {
  struct Case {
    PixelModel model;
    std::int64_t width, height;
  };
  for (const Case& c : {Case{PixelModel::kRGBA8, 2401, 1}, Case{PixelModel::kPaletted, 4000, 1},
                        Case{PixelModel::kGray8, 0, 0}}) {
    SCOPED_TRACE(c.width);
    const Image reduced = reduceScreenshot(makeImage(c.model, c.width, c.height, 3));
    EXPECT_EQ(reduced.model, expectedModel(c.model));
    EXPECT_EQ(reduced.width, 720);
    EXPECT_EQ(reduced.height, 0);
    EXPECT_TRUE(reduced.bytes.empty());
    EXPECT_TRUE(reduced.words.empty());
    EXPECT_TRUE(reduced.palette.empty());
  }
}

// Straight 8-bit RGBA with gradients, noise, stripes and (when
// `translucent`) varying alpha; with `longestRun` above 1, in runs of equal
// pixels along each row from 1 to `longestRun` long, as a screenshot's
// flat areas give them.
std::vector<std::uint8_t> goldenPixels(int width, int height, bool translucent,
                                       int longestRun = 1) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t state = 2024;
  int runLeft = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    state = state * 1103515245u + 12345u;
    const std::size_t p = i / 4;
    const int x = static_cast<int>(p % width), y = static_cast<int>(p / width);
    if (x > 0 && runLeft > 0) {
      --runLeft;
      std::copy_n(rgba.data() + i - 4, 4, rgba.data() + i);
      continue;
    }
    runLeft = static_cast<int>((state >> 12) % static_cast<std::uint32_t>(longestRun));
    rgba[i] = static_cast<std::uint8_t>((x * 7 + y) & 255);
    rgba[i + 1] = static_cast<std::uint8_t>((state >> 24) < 40 ? state >> 16 : y & 255);
    rgba[i + 2] = static_cast<std::uint8_t>(((x / 40) % 2) * 200 + (state >> 29));
    rgba[i + 3] = translucent && (x + y) % 5 != 0 ? static_cast<std::uint8_t>(state >> 8) : 255;
  }
  return rgba;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The kernel sets this processor runs, by name: the plain ones, and the
// AVX2 ones where it has AVX2.
std::vector<std::pair<std::string, const Kernels*>> kernelSets() {
  std::vector<std::pair<std::string, const Kernels*>> sets = {{"plain", &kPlainKernels}};
  if (const Kernels* avx2 = avx2Kernels()) sets.emplace_back("avx2", avx2);
  return sets;
}

// `image`'s rows one by one from the top, as nextRow gives them to
// resampleRowsToWidth; with `told`, says which rows repeat the row above,
// as the fast reader tells it.
std::function<bool(std::uint8_t*)> rowsOf(const Image& image, bool told = false) {
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  return [&image, told, rowBytes, y = std::size_t{0}](std::uint8_t* row) mutable {
    const std::uint8_t* from = image.bytes.data() + y++ * rowBytes;
    std::copy_n(from, rowBytes, row);
    return told && y > 1 && std::equal(from, from + rowBytes, from - rowBytes);
  };
}

// The reduced bytes stay those that the first resampler of this program
// gave (the digests were taken from it), on every kernel set and whether
// the rows are streamed.
TEST(ResampleGoldenTest, ReducesToTheBytesItAlwaysGave) {
  struct Case {
    int width;
    int height;
    bool translucent;
    std::uint64_t digest;
    int longestRun = 1;
  };
  const Case cases[] = {
      {1080, 700, false, 0xae7c09ac45bd3701ull},
      {1080, 700, true, 0xe3f77f46cc21a3caull},
      {1081, 333, true, 0x066f9c0f8d79b923ull},
      {500, 300, true, 0x08a3669fa694ae0dull},
      // Runs of equal pixels along the rows, shorter and longer than a
      // window, at the factors 1.5, about 1.5 and 2.
      {1080, 300, true, 0xdde962cf494cc68full, 24},
      {1080, 300, false, 0xebb9eb23e9d1c904ull, 9},
      {1081, 150, true, 0xae0e85206bd83c2dull, 3},
      {1440, 200, true, 0x2c07d57c16de7d7eull, 40},
  };
  for (const auto& [kernelName, kernels] : kernelSets()) {
    for (const Case& c : cases) {
      Image image;
      image.model = PixelModel::kRGBA8;
      image.width = c.width;
      image.height = c.height;
      image.bytes = goldenPixels(c.width, c.height, c.translucent, c.longestRun);
      const std::string name = kernelName + " kernels, " + std::to_string(c.width) + " x " +
                               std::to_string(c.height) + ", runs up to " +
                               std::to_string(c.longestRun);
      EXPECT_EQ(fnv1a(resampleToWidthOn(*kernels, image, 720, ThreadPool::shared()).bytes),
                c.digest)
          << name;
      for (const unsigned workers : {0u, 1u, 3u}) {
        ThreadPool own(workers == 0 ? 0 : workers - 1);
        const Image streamed =
            resampleRowsToWidthOn(*kernels, PixelModel::kRGBA8, c.width, c.height, rowsOf(image),
                                  720, workers == 0 ? ThreadPool::shared() : own, {});
        EXPECT_EQ(fnv1a(streamed.bytes), c.digest) << name << ", workers " << workers;
      }
    }
  }
}

// A `width` x `height` opaque 8-bit RGBA image in runs of up to
// `longestRun` equal rows: runs of one colour, opaque or translucent, and
// runs of a noisy row, as the game's background gives them.
Image repeatedRowsImage(int width, int height, int longestRun) {
  const std::vector<std::uint8_t> noisy = goldenPixels(width, height, false);
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  Image image;
  image.model = PixelModel::kRGBA8;
  image.width = width;
  image.height = height;
  image.bytes.resize(noisy.size());
  std::uint32_t state = 7;
  for (int y = 0; y < height;) {
    state = state * 1103515245u + 12345u;
    const int run = 1 + static_cast<int>((state >> 16) % static_cast<std::uint32_t>(longestRun));
    const bool flat = (state >> 8) % 2 == 0;
    const auto alpha = static_cast<std::uint8_t>((state >> 9) % 2 == 0 ? 255 : state >> 24);
    for (int k = 0; k < run && y < height; ++k, ++y) {
      std::uint8_t* row = image.bytes.data() + static_cast<std::size_t>(y) * rowBytes;
      const std::uint8_t* from = noisy.data() + static_cast<std::size_t>(y - k) * rowBytes;
      for (std::size_t i = 0; i < rowBytes; ++i) {
        row[i] = flat ? (i % 4 == 3 ? alpha : static_cast<std::uint8_t>(state >> (8 * (i % 4))))
                      : from[i];
      }
    }
  }
  return image;
}

// Rows that repeat the row above, in runs as short as one row and longer
// than a window, as the game's background gives them, and rows of one
// colour, opaque or not: streamed, each row is filtered only once a run, a
// row of one colour only where its weights change, and output rows over one
// run are made once a batch, and the bytes are still those of the whole
// image filtered row by row, on any number of workers.
TEST(ResampleGoldenTest, RepeatedRowsGiveTheBytesOfEveryRowFiltered) {
  struct Case {
    int width;
    int height;
    int longestRun;
  };
  for (const Case& c : {Case{1080, 900, 60}, Case{1080, 400, 4}, Case{1000, 777, 25},
                        Case{1440, 500, 200}}) {
    const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) +
                             ", runs up to " + std::to_string(c.longestRun);
    SCOPED_TRACE(name);
    const Image image = repeatedRowsImage(c.width, c.height, c.longestRun);
    ThreadPool alone(0);
    const std::vector<std::uint8_t> expected = resampleToWidth(image, 720, alone).bytes;
    for (const unsigned workers : {0u, 1u, 3u}) {
      // Told which rows repeat the row above, as the fast reader tells it,
      // and told of none.
      for (const bool told : {true, false}) {
        ThreadPool own(workers == 0 ? 0 : workers - 1);
        const Image streamed =
            resampleRowsToWidth(PixelModel::kRGBA8, c.width, c.height, rowsOf(image, told), 720,
                                workers == 0 ? ThreadPool::shared() : own);
        EXPECT_TRUE(streamed.bytes == expected) << "workers " << workers << ", told " << told;
      }
    }
  }
}

// The AVX2 kernels give the very bytes of the plain ones on every pixel
// model, shrinking and enlarging, at widths whose rows end inside a vector
// and inside a block of vectors, whole and streamed, rows of one colour
// included: not one output sample may differ.
TEST(ResampleKernelsTest, Avx2KernelsGiveThePlainKernelsBytesOnEveryModel) {
  const Kernels* avx2 = avx2Kernels();
  if (avx2 == nullptr) GTEST_SKIP() << "this processor has no AVX2";
  struct Size {
    std::int64_t width, height, target;
  };
  const Size sizes[] = {{61, 47, 23}, {37, 9, 100}, {1081, 31, 720}, {1080, 600, 720}, {500, 700, 1000}};
  const PixelModel models[] = {PixelModel::kRGBA8,  PixelModel::kRGBA8Premultiplied,
                               PixelModel::kRGBA16, PixelModel::kRGBA16Premultiplied,
                               PixelModel::kGray8,  PixelModel::kGray16,
                               PixelModel::kPaletted};
  std::uint32_t seed = 11;
  for (const PixelModel model : models) {
    // Straight RGBA also as opaque rows, which are read as they stand.
    for (const bool opaque : {false, true}) {
      if (opaque && model != PixelModel::kRGBA8) continue;
      for (const Size& size : sizes) {
        SCOPED_TRACE("model " + std::to_string(static_cast<int>(model)) +
                     (opaque ? " opaque, " : ", ") + std::to_string(size.width) + " x " +
                     std::to_string(size.height) + " to " + std::to_string(size.target));
        Image source = makeImage(model, size.width, size.height, seed++);
        if (opaque) {
          for (std::size_t i = 3; i < source.bytes.size(); i += 4) source.bytes[i] = 255;
        }
        const Image plain = resampleToWidthOn(kPlainKernels, source, size.target,
                                              ThreadPool::shared());
        const Image wide = resampleToWidthOn(*avx2, source, size.target, ThreadPool::shared());
        ASSERT_EQ(wide.model, plain.model);
        ASSERT_EQ(wide.height, plain.height);
        ASSERT_FALSE(plain.bytes.empty() && plain.words.empty());
        EXPECT_TRUE(wide.bytes == plain.bytes);
        EXPECT_TRUE(wide.words == plain.words);
      }
    }
  }
  // Streamed, with rows that repeat and rows of one colour (their own first
  // and second passes), straight and premultiplied.
  for (const PixelModel model : {PixelModel::kRGBA8, PixelModel::kRGBA8Premultiplied}) {
    for (const int width : {1080, 1001}) {
      SCOPED_TRACE("streamed, model " + std::to_string(static_cast<int>(model)) + ", " +
                   std::to_string(width) + " wide");
      const Image image = repeatedRowsImage(width, 400, 30);
      const auto streamed = [&](const Kernels& kernels) {
        return resampleRowsToWidthOn(kernels, model, image.width, image.height,
                                     rowsOf(image, true), 720, ThreadPool::shared(), {})
            .bytes;
      };
      const std::vector<std::uint8_t> plain = streamed(kPlainKernels);
      ASSERT_FALSE(plain.empty());
      EXPECT_TRUE(streamed(*avx2) == plain);
    }
  }
}

}  // namespace
}  // namespace jumpbot
