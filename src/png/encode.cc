// The PNG encoder of jump.720.png: bands deflated in parallel and joined into one stream.
#include "png/encode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/byte_order.h"
#include "png/chunk.h"
#include "png/signature.h"

namespace jumpbot {

namespace {

// The largest width or height a PNG header can hold.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

// Fewer rows than this to a band cost more in handing the band out and in
// the compression lost at its edges than they save.
constexpr std::int64_t kMinRowsPerBand = 64;

// The colour types of the PNG header.
constexpr std::uint8_t kGreyscale = 0;
constexpr std::uint8_t kTruecolour = 2;
constexpr std::uint8_t kIndexed = 3;
constexpr std::uint8_t kTruecolourAlpha = 6;

// The parts of an Image that writing reads: its pixel storage by pointer,
// which stays where it is when the Image itself is moved.
struct PixelsView {
  PixelModel model = PixelModel::kRGBA8Premultiplied;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int samplesPerPixel = 4;
  bool sixteenBit = false;
  const std::uint8_t* bytes = nullptr;
  const std::uint16_t* words = nullptr;
  std::size_t samples = 0;  // in bytes or words
  std::vector<PaletteEntry> palette;
};

PixelsView viewOf(const Image& image) {
  PixelsView view;
  view.model = image.model;
  view.width = image.width;
  view.height = image.height;
  view.samplesPerPixel = image.samplesPerPixel();
  view.sixteenBit = image.isSixteenBit();
  view.bytes = image.bytes.data();
  view.words = image.words.data();
  view.samples = view.sixteenBit ? image.words.size() : image.bytes.size();
  view.palette = image.palette;
  return view;
}

// What goes into the file for an image: the header's colour type and bit
// depth and how a row of the image becomes a PNG scanline.
struct Layout {
  std::uint8_t colorType = kTruecolour;
  std::uint8_t bitDepth = 8;
  int channels = 3;           // samples per pixel in the file
  bool unpremultiply = false;  // premultiplied colour turned into straight
  bool dropAlpha = false;      // RGBA written as RGB

  std::size_t scanlineBytes(std::int64_t width) const {
    return 1 +
           static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * (bitDepth / 8);
  }
};

// True when every fourth sample (the alpha of RGBA) is `max`.
template <typename T>
bool allOpaque(const T* rgba, std::size_t size, T max) {
  for (std::size_t i = 3; i < size; i += 4) {
    if (rgba[i] != max) return false;
  }
  return true;
}

// The straight colour of one premultiplied channel value `v` under alpha
// `a`, rounded to nearest and clamped; 0 under alpha 0.
template <typename T>
T straight(T v, T a) {
  constexpr std::uint64_t kMax = std::numeric_limits<T>::max();
  if (a == 0) return 0;
  const std::uint64_t s = (std::uint64_t{v} * kMax + a / 2u) / a;
  return static_cast<T>(std::min<std::uint64_t>(s, kMax));
}

void put(std::uint8_t*& out, std::uint8_t v) { *out++ = v; }
void put(std::uint8_t*& out, std::uint16_t v) {
  *out++ = static_cast<std::uint8_t>(v >> 8);  // PNG stores 16-bit samples big-endian
  *out++ = static_cast<std::uint8_t>(v);
}

// Writes scanline `y` of the samples `data` (`n` per pixel) in `layout`
// to `out`: the filter byte (none) and the samples.
template <typename T>
void scanline(const T* data, std::int64_t width, int n, const Layout& layout, std::int64_t y,
              std::uint8_t* out) {
  *out++ = 0;
  const T* p = data + static_cast<std::size_t>(y * width) * static_cast<std::size_t>(n);
  const auto count = static_cast<std::size_t>(width);
  if (n == 1) {
    for (std::size_t x = 0; x < count; ++x) put(out, p[x]);
  } else if (layout.dropAlpha) {
    for (std::size_t x = 0; x < count; ++x, p += 4) {
      put(out, p[0]);
      put(out, p[1]);
      put(out, p[2]);
    }
  } else if (layout.unpremultiply) {
    for (std::size_t x = 0; x < count; ++x, p += 4) {
      put(out, straight(p[0], p[3]));
      put(out, straight(p[1], p[3]));
      put(out, straight(p[2], p[3]));
      put(out, p[3]);
    }
  } else {
    for (std::size_t x = 0; x < count * 4; ++x) put(out, p[x]);
  }
}

// One band of rows deflated on its own: raw deflate at level 1, ended with
// a sync flush (or, for the last band, the final block) so that the bands
// join byte by byte into one stream.
struct Band {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t rawBytes = 0;
  bool ok = false;
};

void deflateBand(const PixelsView& image, const Layout& layout, bool last, Band& band) {
  z_stream z{};
  // Raw deflate (negative window bits): the zlib header and the Adler-32
  // are written once for the whole stream.
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  std::vector<std::uint8_t> line(layout.scanlineBytes(image.width));
  band.deflated.resize(std::max<std::size_t>(4096, line.size() * 2));
  z.next_out = band.deflated.data();
  z.avail_out = static_cast<uInt>(band.deflated.size());
  const auto feed = [&](int flush) {
    for (;;) {
      const int result = deflate(&z, flush);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
      if (z.avail_out != 0 || result == Z_STREAM_END) return true;
      const std::size_t used = band.deflated.size();
      band.deflated.resize(used * 2);
      z.next_out = band.deflated.data() + used;
      z.avail_out = static_cast<uInt>(band.deflated.size() - used);
    }
  };
  bool ok = true;
  for (std::int64_t y = band.begin; y < band.end && ok; ++y) {
    if (image.sixteenBit) {
      scanline(image.words, image.width, image.samplesPerPixel, layout, y, line.data());
    } else {
      scanline(image.bytes, image.width, image.samplesPerPixel, layout, y, line.data());
    }
    band.adler = adler32(band.adler, line.data(), static_cast<uInt>(line.size()));
    band.rawBytes += line.size();
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(line.size());
    ok = feed(Z_NO_FLUSH);
  }
  ok = ok && feed(last ? Z_FINISH : Z_SYNC_FLUSH);
  band.deflated.resize(band.deflated.size() - z.avail_out);
  deflateEnd(&z);
  band.ok = ok;
}

// How many bands the rows are deflated in when `requested` were asked for
// (0: one per logical processor, fewer for few rows).
unsigned bandCount(unsigned requested, std::int64_t rows) {
  std::int64_t n = requested;
  if (n == 0) {
    // More bands than this gain little and cost a deflate state each.
    constexpr unsigned kMostBands = 8;
    n = std::min(kMostBands, processorCount());
    n = std::min(n, std::max<std::int64_t>(1, rows / kMinRowsPerBand));
  }
  return static_cast<unsigned>(std::clamp<std::int64_t>(n, 1, rows));
}

// The file's bytes up to the first IDAT: signature, IHDR, PLTE and tRNS.
std::vector<std::uint8_t> headerChunks(const PixelsView& image, const Layout& layout) {
  std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
  std::vector<std::uint8_t> ihdr;
  appendBigEndian32(ihdr, static_cast<std::uint32_t>(image.width));
  appendBigEndian32(ihdr, static_cast<std::uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {layout.bitDepth, layout.colorType, 0, 0, 0});
  appendChunk(out, "IHDR", ihdr.data(), ihdr.size());
  if (layout.colorType == kIndexed) {
    std::vector<PaletteEntry> palette(
        image.palette.begin(),
        image.palette.begin() +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(image.palette.size(), 256)));
    const std::uint8_t highest = *std::max_element(image.bytes, image.bytes + image.samples);
    if (highest >= palette.size())
      palette.resize(std::size_t{highest} + 1, PaletteEntry{0, 0, 0, 255});
    std::vector<std::uint8_t> plte;
    std::vector<std::uint8_t> trns;
    std::size_t translucent = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      plte.insert(plte.end(), {palette[i][0], palette[i][1], palette[i][2]});
      trns.push_back(palette[i][3]);
      if (palette[i][3] != 255) translucent = i + 1;
    }
    appendChunk(out, "PLTE", plte.data(), plte.size());
    if (translucent > 0) appendChunk(out, "tRNS", trns.data(), translucent);
  }
  return out;
}

Layout layoutOf(const PixelsView& image) {
  Layout layout;
  layout.bitDepth = image.sixteenBit ? 16 : 8;
  switch (image.model) {
    case PixelModel::kRGBA8Premultiplied:
    case PixelModel::kRGBA8:
    case PixelModel::kRGBA16Premultiplied:
    case PixelModel::kRGBA16: {
      const bool opaque = image.sixteenBit
                              ? allOpaque(image.words, image.samples, std::uint16_t{65535})
                              : allOpaque(image.bytes, image.samples, std::uint8_t{255});
      layout.colorType = opaque ? kTruecolour : kTruecolourAlpha;
      layout.channels = opaque ? 3 : 4;
      layout.dropAlpha = opaque;
      layout.unpremultiply = !opaque && (image.model == PixelModel::kRGBA8Premultiplied ||
                                         image.model == PixelModel::kRGBA16Premultiplied);
      break;
    }
    case PixelModel::kGray8:
    case PixelModel::kGray16:
      layout.colorType = kGreyscale;
      layout.channels = 1;
      break;
    case PixelModel::kPaletted:
      layout.colorType = kIndexed;
      layout.channels = 1;
      break;
  }
  return layout;
}

bool writeView(const PixelsView& image, platform::File& file, unsigned requestedBands,
               ThreadPool& pool) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.width > kMaxSide || image.height > kMaxSide) return false;
  const std::size_t rowSamples =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.samplesPerPixel);
  if (image.samples % rowSamples != 0 ||
      image.samples / rowSamples != static_cast<std::size_t>(image.height)) {
    return false;
  }
  const Layout layout = layoutOf(image);
  // A scanline must fit zlib's 32-bit counts.
  if (layout.scanlineBytes(image.width) > std::numeric_limits<uInt>::max() / 4) return false;

  // The bands are deflated in parallel, by this thread and the workers
  // that join it.
  const unsigned count = bandCount(requestedBands, image.height);
  std::vector<Band> bands(count);
  for (unsigned k = 0; k < count; ++k) {
    bands[k].begin = image.height * k / count;
    bands[k].end = image.height * (k + 1) / count;
  }
  runUnits(pool, count, count - 1, [&](std::size_t k, unsigned) {
    deflateBand(image, layout, k + 1 == bands.size(), bands[k]);
  });

  // One zlib stream: its header (deflate, 32K window, fastest level), the
  // bands as they are, and the Adler-32 of all scanlines, each band's
  // combined in order. Each band goes out as one IDAT chunk.
  std::vector<std::uint8_t> out = headerChunks(image, layout);
  if (!file.writeAll(out.data(), out.size())) return false;
  uLong adler = adler32(0, nullptr, 0);
  for (unsigned k = 0; k < count; ++k) {
    Band& band = bands[k];
    if (!band.ok) return false;
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
    out.clear();
    if (k == 0) {
      band.deflated.insert(band.deflated.begin(), {0x78, 0x01});
    }
    if (k + 1 == count) appendBigEndian32(band.deflated, static_cast<std::uint32_t>(adler));
    appendChunk(out, "IDAT", band.deflated.data(), band.deflated.size());
    std::vector<std::uint8_t>().swap(band.deflated);
    if (!file.writeAll(out.data(), out.size())) return false;
  }
  out.clear();
  appendChunk(out, "IEND", nullptr, 0);
  return file.writeAll(out.data(), out.size());
}

}  // namespace

std::int64_t pngWriteBytes(std::int64_t width, std::int64_t height, PixelModel model) {
  if (width <= 0 || height <= 0) return 0;
  // The widest scanline the model's colour types take.
  const std::int64_t line = 1 + width * bytesPerPixel(model);
  const std::int64_t bands = bandCount(0, height);
  // Deflate at level 1 adds less than 1/64 to its input, and a little for
  // each band's end.
  const auto deflated = [](std::int64_t raw) { return raw + raw / 64 + 1024; };
  const std::int64_t all = deflated(height * line);
  const std::int64_t band = deflated((height + bands - 1) / bands * line);
  // A buffer that doubles holds less than twice what it got, and its last
  // doubling briefly holds the old one too, half the new at most. Once all
  // are deflated, the largest band is copied into its chunk, and the first
  // may be moved to take the zlib header.
  const std::int64_t perBand = std::max<std::int64_t>(4096, 2 * line) + line;
  return 2 * all + 3 * band + bands * perBand + (std::int64_t{64} << 10);
}

bool writePng(const Image& image, platform::File& file, unsigned bands, ThreadPool& pool) {
  return writeView(viewOf(image), file, bands, pool);
}

// The write as a job of one unit, in the background or on the caller.
struct PngWrite::State final : BackgroundJob {
  State(const Image& image, platform::File out, ThreadPool& on)
      : view(viewOf(image)), file(std::move(out)), pool(on) {}

  void run() override { write(); }

  // Writes and closes the file; no failure passes out.
  void write() noexcept {
    try {
      const bool written = writeView(view, file, 0, pool);
      ok = file.close().ok() && written;
    } catch (...) {
      // The file is left as it is: a failed write is only reported.
      ok = false;
    }
  }

  PixelsView view;
  platform::File file;
  ThreadPool& pool;
  bool background = false;  // a worker took the write
  bool ended = false;
  bool ok = false;
};

PngWrite::PngWrite(const Image& image, platform::File file, ThreadPool& pool)
    : state_(std::make_unique<State>(image, std::move(file), pool)) {
  state_->background = pool.startInBackground(*state_);
}

PngWrite::PngWrite() = default;
PngWrite::PngWrite(PngWrite&&) noexcept = default;

PngWrite& PngWrite::operator=(PngWrite&& other) noexcept {
  (void)wait();  // as in the destructor: a caller that needs the outcome waits first
  state_ = std::move(other.state_);
  return *this;
}

// A destructor cannot report: a caller that needs the outcome waits first.
PngWrite::~PngWrite() { (void)wait(); }

bool PngWrite::wait() {
  if (!state_) return false;
  if (!state_->ended) {
    if (state_->background) {
      try {
        state_->pool.wait(*state_);
      } catch (...) {
        // write() lets nothing pass out; a failure would only be reported.
        state_->ok = false;
      }
    } else {
      state_->write();
    }
    state_->ended = true;
  }
  return state_->ok;
}

}  // namespace jumpbot
