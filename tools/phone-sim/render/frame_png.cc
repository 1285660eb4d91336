// The screen as a screenshot PNG in every layout, the palette made by median cut, spoiled files.
#include "phone-sim/render/frame_png.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/fault.h"
#include "png/spng_context.h"

namespace jumpbot::sim {

namespace {

// libspng hands over its finished PNG buffer as malloc memory that the caller must release with
// free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The luma of one 8-bit colour, 0 to 255000 (0.299 R + 0.587 G + 0.114 B
// in thousandths).
std::uint32_t lumaThousandths(const std::uint8_t* rgb) {
  // The weights add up to 1000, so white gives 255000. Even multiplied by 257 for 16-bit grey,
  // that is 65535000, which fits in 32 bits.
  return 299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2];
}

// One colour of the frame and how many pixels have it.
struct ColorCount {
  // The colour in R, G, B order; medianCut picks a channel by its index here.
  std::array<std::uint8_t, 3> rgb{};
  std::uint64_t count = 0;
};

// Packs R, G and B into one key, 0xRRGGBB, and ignores the alpha byte. The top byte stays 0, which
// indexPixels relies on for its starting value.
std::uint32_t packRgb(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// A palette of at most 256 colours for `colors` (every colour of an image
// once) and, for each colour, the index of its entry. When there are more
// than 256 colours, median cut: the box of colours with the widest spread on
// one channel is split at the pixel-weighted median of that channel until
// there are 256 boxes, and each box becomes the pixel-weighted mean of its
// colours.
struct Palette {
  // `indexOf` is keyed by packRgb of the original colour, not of the entry it was reduced to. A
  // byte is enough for an index because there are at most 256 entries.
  std::vector<std::array<std::uint8_t, 3>> entries;
  std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
};

// Works on its own copy of the colours, because it reorders them. The boxes are neighbouring
// ranges of that one vector which together cover it without overlap, and sorting inside one box
// leaves the others intact. `colors` must not be empty, or the mean at the end would divide by
// zero.
Palette medianCut(std::vector<ColorCount> colors) {
  struct Box {
    std::size_t begin = 0;
    std::size_t end = 0;
    int channel = 0;  // the channel of the widest spread
    int spread = 0;
  };
  const auto measure = [&colors](Box& box) {
    // Starting below 0 lets the first channel be taken even when its spread is 0. On a tie the
    // earlier channel stays.
    box.spread = -1;
    for (int c = 0; c < 3; ++c) {
      int low = 255;
      int high = 0;
      for (std::size_t i = box.begin; i < box.end; ++i) {
        low = std::min<int>(low, colors[i].rgb[c]);
        high = std::max<int>(high, colors[i].rgb[c]);
      }
      if (high - low > box.spread) {
        box.spread = high - low;
        box.channel = c;
      }
    }
  };

  std::vector<Box> boxes{Box{0, colors.size()}};
  measure(boxes[0]);
  while (boxes.size() < 256) {
    // The widest box that can still be split.
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      return a.spread < b.spread;
    });
    // The colours are distinct, so a spread of 0 means a box with a single colour. If even the
    // widest box has none to split, every colour has its own box and the palette is exact. Past
    // this line the box holds at least two colours, which the split below needs.
    if (widest->spread <= 0) break;
    Box box = *widest;
    const int c = box.channel;
    std::sort(colors.begin() + static_cast<std::ptrdiff_t>(box.begin),
              colors.begin() + static_cast<std::ptrdiff_t>(box.end),
              [c](const ColorCount& a, const ColorCount& b) { return a.rgb[c] < b.rgb[c]; });
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += colors[i].count;
    // The first colour past half the pixels starts the upper box; both
    // boxes keep at least one colour.
    std::size_t split = box.begin + 1;
    // With pixel counts 1, 1, 8 the loop moves `split` to the third colour and stops there, as the
    // upper box must keep one: the lower box gets two colours, the upper one the heavy colour.
    // With 5, 3, 2 the first colour already holds half of the 10 pixels, so it stays alone in the
    // lower box.
    std::uint64_t below = colors[box.begin].count;
    while (split < box.end - 1 && below * 2 < total) below += colors[split++].count;
    Box lower{box.begin, split};
    Box upper{split, box.end};
    measure(lower);
    measure(upper);
    *widest = lower;
    // This has to follow the write through `widest`, since push_back may reallocate the vector and
    // leave that iterator dangling.
    boxes.push_back(upper);
  }

  Palette palette;
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sum{};
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{colors[i].rgb[c]} * colors[i].count;
      total += colors[i].count;
      // The entry is appended only after this loop, so the current size of `entries` is the index
      // this box is about to get.
      palette.indexOf[packRgb(colors[i].rgb.data())] =
          static_cast<std::uint8_t>(palette.entries.size());
    }
    std::array<std::uint8_t, 3> mean{};
    // Adding half the total rounds to nearest: one pixel of 10 and three of 13 give (49 + 2) / 4 =
    // 12. A box with a single colour gets back exactly that colour, so frames with up to 256
    // colours lose nothing.
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + total / 2) / total);
    palette.entries.push_back(mean);
  }
  return palette;
}

// The frame as indexed colour: one index per pixel and the palette.
std::vector<std::uint8_t> indexPixels(const Image& frame, spng_plte* plte) {
  // Counts the pixels of each colour, has medianCut build the palette, then looks every pixel up
  // in it. `plte` is filled for the caller to pass on to the encoder together with the returned
  // indices.
  const std::size_t pixels = frame.bytes.size() / 4;
  std::unordered_map<std::uint32_t, std::uint64_t> histogram;
  for (std::size_t i = 0; i < pixels; ++i) ++histogram[packRgb(&frame.bytes[i * 4])];
  std::vector<ColorCount> colors;
  colors.reserve(histogram.size());
  for (const auto& [rgb, count] : histogram) {
    colors.push_back({{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb)},
                      count});
  }
  // A fixed order, so that the same frame always gives the same file.
  std::sort(colors.begin(), colors.end(), [](const ColorCount& a, const ColorCount& b) {
    return a.rgb < b.rgb;
  });
  const Palette palette = medianCut(std::move(colors));

  plte->n_entries = static_cast<std::uint32_t>(palette.entries.size());
  for (std::size_t i = 0; i < palette.entries.size(); ++i) {
    plte->entries[i] = {palette.entries[i][0], palette.entries[i][1], palette.entries[i][2], 255};
  }
  std::vector<std::uint8_t> indices(pixels);
  // No packed colour has its top byte set, so the first pixel always differs from this value and
  // is looked up. After that, runs of one colour reuse the last index and skip the hash lookup.
  std::uint32_t lastRgb = 0xFFFFFFFF;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t rgb = packRgb(&frame.bytes[i * 4]);
    if (rgb != lastRgb) {
      lastRgb = rgb;
      lastIndex = palette.indexOf.at(rgb);
    }
    indices[i] = lastIndex;
  }
  return indices;
}

// Encodes `size` bytes of samples in the PNG's own layout (16-bit samples in
// host order) with header `ihdr` and, for indexed colour, `plte`.
std::string encode(const spng_ihdr& ihdr, const void* samples, std::size_t size,
                   spng_plte* plte) {
  // Each step runs only if the ones before it succeeded, so `err` keeps the first failure.
  // Options, header and palette must all be set before the image is encoded.
  SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw Fault("png: cannot make an encoder");
  // spng_set_ihdr takes a pointer to non-const, so it gets a copy.
  spng_ihdr header = ihdr;
  int err = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (err == 0) err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  // The Up filter stores each byte as its difference from the one above, so areas that repeat from
  // row to row become zeros and compress well even at level 1.
  if (err == 0) err = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
  if (err == 0) err = spng_set_ihdr(ctx.get(), &header);
  if (err == 0 && plte != nullptr) err = spng_set_plte(ctx.get(), plte);
  if (err == 0) {
    // `size` must match exactly what the header implies. For Adam7 the samples are still passed in
    // plain row order; the library does the interlacing.
    err = spng_encode_image(ctx.get(), samples, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (err != 0) throw Fault(std::string("png: encoding failed: ") + spng_strerror(err));
  std::size_t length = 0;
  // Owning the buffer at once means it is freed even if the checks or the copy into the string
  // throw.
  std::unique_ptr<void, FreeDeleter> png(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!png || err != 0) throw Fault(std::string("png: encoding failed: ") + spng_strerror(err));
  return std::string(static_cast<const char*>(png.get()), length);
}

// Turns a vector of 8-bit or 16-bit samples into the byte count that encode expects.
template <typename T>
std::string encodeSamples(const spng_ihdr& ihdr, const std::vector<T>& samples,
                          spng_plte* plte = nullptr) {
  return encode(ihdr, samples.data(), samples.size() * sizeof(T), plte);
}

}  // namespace

// Names must match exactly, including case.
std::optional<FrameFormat> parseFrameFormat(std::string_view text) {
  static constexpr std::pair<std::string_view, FrameFormat> kNames[] = {
      {"", FrameFormat::kRGBA8},         {"rgba8", FrameFormat::kRGBA8},
      {"rgb8", FrameFormat::kRGB8},      {"rgba16", FrameFormat::kRGBA16},
      {"rgb16", FrameFormat::kRGB16},    {"gray8", FrameFormat::kGray8},
      {"gray16", FrameFormat::kGray16},  {"palette", FrameFormat::kPalette},
      {"interlaced", FrameFormat::kInterlaced},
  };
  for (const auto& [name, format] : kNames) {
    if (name == text) return format;
  }
  return std::nullopt;
}

std::optional<Corruption> parseCorruption(std::string_view text) {
  if (text.empty()) return Corruption::kNone;
  if (text == "empty") return Corruption::kEmpty;
  if (text == "cut") return Corruption::kCut;
  if (text == "text") return Corruption::kText;
  return std::nullopt;
}

std::string encodeFrame(const Image& frame, FrameFormat format) {
  // The positive-size tests come first, so the casts in the size comparison never see a negative
  // number. INT32_MAX is the largest width or height PNG allows. The size check is what lets the
  // loops below index `bytes` without further tests.
  if ((frame.model != PixelModel::kRGBA8 && frame.model != PixelModel::kRGBA8Premultiplied) ||
      frame.width <= 0 || frame.height <= 0 || frame.width > INT32_MAX ||
      frame.height > INT32_MAX ||
      frame.bytes.size() != static_cast<std::size_t>(frame.width) *
                                static_cast<std::size_t>(frame.height) * 4) {
    throw Fault("screencap: the frame is not an 8-bit RGBA image");
  }
  const std::size_t pixels = frame.bytes.size() / 4;
  const std::uint8_t* rgba = frame.bytes.data();

  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(frame.width);
  ihdr.height = static_cast<std::uint32_t>(frame.height);
  // The 16-bit cases override this depth. The fields left at zero select PNG's standard
  // compression and filter methods and no interlacing.
  ihdr.bit_depth = 8;
  switch (format) {
    case FrameFormat::kRGBA8:
    case FrameFormat::kInterlaced: {
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
      ihdr.interlace_method =
          format == FrameFormat::kInterlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
      std::vector<std::uint8_t> samples(frame.bytes);
      // Alpha is written as opaque whatever the frame holds.
      for (std::size_t i = 0; i < pixels; ++i) samples[i * 4 + 3] = 255;
      return encodeSamples(ihdr, samples);
    }
    case FrameFormat::kRGB8: {
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
      std::vector<std::uint8_t> samples(pixels * 3);
      for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) samples[i * 3 + c] = rgba[i * 4 + c];
      }
      return encodeSamples(ihdr, samples);
    }
    case FrameFormat::kRGBA16:
    case FrameFormat::kRGB16: {
      const bool alpha = format == FrameFormat::kRGBA16;
      const std::size_t n = alpha ? 4 : 3;
      ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
      ihdr.bit_depth = 16;
      std::vector<std::uint16_t> samples(pixels * n);
      for (std::size_t i = 0; i < pixels; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
          // Multiplying by 257 repeats the byte in both halves, so the full range maps onto the
          // full range: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
          samples[i * n + c] = static_cast<std::uint16_t>(rgba[i * 4 + c] * 257u);
        }
        if (alpha) samples[i * n + 3] = 65535;
      }
      return encodeSamples(ihdr, samples);
    }
    case FrameFormat::kGray8: {
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
      std::vector<std::uint8_t> samples(pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        // The 500 rounds to nearest: pure red has luma 76245 and becomes 76.
        samples[i] = static_cast<std::uint8_t>((lumaThousandths(&rgba[i * 4]) + 500) / 1000);
      }
      return encodeSamples(ihdr, samples);
    }
    case FrameFormat::kGray16: {
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
      ihdr.bit_depth = 16;
      std::vector<std::uint16_t> samples(pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        // Scaling before rounding keeps precision that the 8-bit grey loses: pure red becomes
        // 19595 here, while its rounded 8-bit grey 76 times 257 would be 19532.
        const std::uint32_t luma = lumaThousandths(&rgba[i * 4]) * 257u;
        samples[i] = static_cast<std::uint16_t>((luma + 500) / 1000);
      }
      return encodeSamples(ihdr, samples);
    }
    case FrameFormat::kPalette: {
      ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
      spng_plte plte{};
      const std::vector<std::uint8_t> indices = indexPixels(frame, &plte);
      return encodeSamples(ihdr, indices, &plte);
    }
  }
  // Every enumerator returns above, so only a value outside the enum gets here.
  throw Fault("screencap: unknown format");
}

// kCut alone leaves the switch and goes on to the chunk walk; the others return at once.
std::string corruptPng(std::string png, Corruption corruption) {
  switch (corruption) {
    case Corruption::kNone:
      return png;
    case Corruption::kEmpty:
      return {};
    case Corruption::kText:
      return "screencap: this is a line of plain text where a PNG image should be\n";
    case Corruption::kCut:
      break;
  }
  // Walk the chunks after the 8-byte signature: 4 bytes of length (big
  // endian), 4 of type, the data, 4 of CRC.
  std::size_t at = 8;
  // Makes sure that the length and type fields can be read whole.
  while (at + 8 <= png.size()) {
    const auto byte = [&png](std::size_t i) {
      // The cast to an unsigned byte comes first because char may be signed, and a byte of 0x80 or
      // more would otherwise turn negative.
      return std::uint32_t{static_cast<std::uint8_t>(png[i])};
    };
    const std::size_t length =
        byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    if (png.compare(at + 4, 4, "IDAT") == 0) {
      // Keeps the chunk's length and type and half of its data. An IDAT at offset 33 with 1000
      // bytes of data leaves 33 + 8 + 500 = 541 bytes. The min stops resize from growing the file
      // when the stated length runs past its end.
      png.resize(std::min(png.size(), at + 8 + length / 2));
      return png;
    }
    // The 12 covers the length, type and CRC fields, which the stated length leaves out.
    at += 12 + length;
  }
  // Without an IDAT chunk there is no image data to cut, so the file is simply halved.
  png.resize(png.size() / 2);
  return png;
}

}  // namespace jumpbot::sim
