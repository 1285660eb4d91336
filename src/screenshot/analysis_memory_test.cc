// The memory one cycle's analysis takes, counted allocation by allocation:
// this program replaces the global operator new and delete, through which
// libspng's decoders allocate too, and keeps the most bytes live at once
// over all threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "base/buffer_cache.h"
#include "locate/locate.h"
#include "platform/fs.h"
#include "png/decode.h"
#include "png/texts.h"
#include "screenshot/memory_bound.h"
#include "screenshot/prepare.h"
#include "testing/environment.h"
#include "testing/fault.h"
#include "testing/files.h"
#include "testing/long_screenshots.h"
#include "testing/png.h"

namespace {

// Compares the heap a real analysis takes with what analysisHeapBytes states for the same file.
// Every replaced form of new and delete passes through countedAllocate or countedFree, which keep
// the two counters below from whichever thread calls them. The tests build PNG files in memory and
// hand each to analyse, which works out the bound, puts the file on disk, restarts the peak at the
// current live count and runs the analysis. The counters belong to the whole process, so a
// measurement is the rise above the live count at its start, and two measurements must not
// overlap.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Called with a negative count when a block is freed. fetch_add returns the total from before the
// addition, so adding `bytes` again gives the total this call produced, even while other threads
// count too.
void noteAllocated(std::int64_t bytes) {
  const std::int64_t live = liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into `peak`, so the loop ends either when this total
  // is stored or when another thread has stored one at least as high. The peak is never lowered
  // here.
  while (live > peak &&
         !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

// Each block is preceded by two words: its distance from what malloc gave
// and its size.
void* countedAllocate(std::size_t size, std::size_t alignment) noexcept {
  // Plain new passes 0, which becomes the default alignment. Raising it also keeps the two header
  // words before the block aligned for size_t.
  alignment = std::max(alignment, std::size_t{__STDCPP_DEFAULT_NEW_ALIGNMENT__});
  // Room for the header and for the worst rounding up. With alignment 64 and 8-byte words that is
  // 80 bytes, of which at most 16 + 63 are used.
  const std::size_t extra = alignment + 2 * sizeof(std::size_t);
  // Without this check size + extra could wrap round to a small number, and malloc would return a
  // block shorter than the caller asked for.
  if (size > SIZE_MAX - extra) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(size + extra));
  if (raw == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + 2 * sizeof(std::size_t);
  // Rounds up to a multiple of the alignment, which must be a power of two for the mask to work.
  // With raw at 0x1010 and alignment 64, start is 0x1020, at is 0x1040, the header lies at 0x1030
  // and header[0] is 0x30.
  const std::uintptr_t at = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  auto* header = reinterpret_cast<std::size_t*>(at) - 2;
  header[0] = static_cast<std::size_t>(at - reinterpret_cast<std::uintptr_t>(raw));
  header[1] = size;
  // Counts the size asked for, without the header, the padding or malloc's own overhead, so the
  // peak can be compared with sums of buffer sizes.
  noteAllocated(static_cast<std::int64_t>(size));
  return reinterpret_cast<void*>(at);
}

// Deleting null is allowed and has no header to read. For any other pointer both header words are
// read before std::free, since they lie inside the block it releases.
void countedFree(void* p) noexcept {
  if (p == nullptr) return;
  const auto* header = static_cast<std::size_t*>(p) - 2;
  noteAllocated(-static_cast<std::int64_t>(header[1]));
  std::free(static_cast<unsigned char*>(p) - header[0]);
}

// The ordinary forms of new may not return null, so a failure becomes std::bad_alloc here; the
// nothrow forms call countedAllocate directly and pass its null on.
void* countedNew(std::size_t size, std::size_t alignment) {
  void* p = countedAllocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// A size of 0 still gives a distinct pointer that is not null, because the header is always
// allocated with it.
void* operator new(std::size_t size) { return countedNew(size, 0); }
void* operator new[](std::size_t size) { return countedNew(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return countedNew(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return countedNew(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return countedAllocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return countedAllocate(size, static_cast<std::size_t>(a));
}
// The forms of delete ignore the size and alignment they are given, as the header holds what is
// needed. All of them have to be replaced along with new: a pointer from countedAllocate lies past
// the start of malloc's block and cannot go to std::free as it is.
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  countedFree(p);
}

namespace jumpbot {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// What one analysis of a file took and what the bound said of it.
struct Measured {
  std::int64_t peak = 0;  // bytes allocated and live at once, all threads
  std::int64_t bound = 0;  // analysisHeapBytes of the file
  std::int64_t kept = 0;  // what an earlier cycle left in the buffer cache
  // Set by any Fault during the analysis; the peak then covers only what ran before it.
  bool refused = false;
  std::string fault;
};

// Returns void because ASSERT_TRUE leaves the enclosing function with a plain return.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The bound of `png`, from its header and its chunks.
std::int64_t heapBoundOf(const Bytes& png) {
  const PngRowReader reader(png);
  return analysisHeapBytes(static_cast<std::int64_t>(png.size()), pngChunkCacheBytes(png),
                           reader.layout());
}

// One cycle on the file "jump.png" as the jump loop runs it:
// prepareScreenshot into `memory`, the scans, the write of jump.720.png,
// and the memory handed on to the next cycle.
void runCycle(ScreenshotMemory& memory) {
  PreparedScreenshot prepared = prepareScreenshot(std::move(memory));
  const JumpLocation location = locateJump(prepared.reduced);
  (void)location;
  prepared.writeReducedFile();
  EXPECT_TRUE(prepared.finishReducedFile() || prepared.reduced.height == 0);
  memory = prepared.releaseMemory();
}

// Runs one cycle's analysis on `png` as the cycle does, in a directory of
// its own. The file is on disk, and dropped here, before the count starts.
// With `frame`, a cycle on that phone's frame comes first, and the count
// holds what it left to the next: its buffers in the cache, its reduced
// image and the buffer its file was read into.
Measured analyse(Bytes png, const Bytes* frame = nullptr) {
  Measured m;
  m.bound = heapBoundOf(png);
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.path());
  writeBytes("next.png", png);
  Bytes().swap(png);
  ScreenshotMemory memory;
  if (frame != nullptr) {
    // A cycle on the frame before the count, so that the resampler's
    // tables for its size, which the program keeps (see kProgramBytes),
    // are made outside it.
    writeBytes("jump.png", *frame);
    runCycle(memory);
    memory = ScreenshotMemory();
  }
  // As in a first cycle: no buffer kept from the analysis before, of
  // another size, to take instead of a new one.
  releaseCachedBuffers();

  const std::int64_t before = liveBytes.load();
  peakBytes.store(before);
  if (frame != nullptr) {
    runCycle(memory);
    m.kept = static_cast<std::int64_t>(cachedBufferBytes());
  }
  EXPECT_TRUE(platform::renameReplacing("next.png", "jump.png").ok());
  try {
    runCycle(memory);
  } catch (const Fault& fault) {
    m.refused = true;
    m.fault = fault.message();
  }
  m.peak = peakBytes.load() - before;
  return m;
}

// A picture of `width` x `height` whose samples change from pixel to pixel.
test::PngPicture patterned(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                           std::uint8_t colorType, bool interlaced = false) {
  test::PngPicture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colorType = colorType;
  p.interlaced = interlaced;
  // The largest sample: 3 for 2 bits, 255 for 8 and 65535 for 16.
  const unsigned top = (1u << bitDepth) - 1;
  const auto channels = static_cast<unsigned>(test::pngChannels(colorType));
  p.samples.reserve(std::size_t{width} * height * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (unsigned c = 0; c < channels; ++c) {
        // For x = 1, y = 2, c = 1 the sum is 7 + 26 + 101 = 134, which stays 134 at 8 bits and
        // becomes 134 % 4 = 2 at 2 bits.
        p.samples.push_back(static_cast<std::uint16_t>((x * 7 + y * 13 + c * 101) % (top + 1)));
      }
    }
  }
  // Colour type 3 stores palette indices. There is one RGB entry for each value up to `top`, so no
  // sample points past the palette.
  if (colorType == 3) {
    for (unsigned i = 0; i <= top; ++i) {
      p.palette.insert(p.palette.end(), {static_cast<std::uint8_t>(i), 40, 200});
    }
  }
  return p;
}

// `picture`, its image data followed by a text chunk: not of the plain
// form that the fast reader reads.
Bytes withTextAfterData(const test::PngPicture& picture) {
  const std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
  // The last argument is everything that follows the image data, so IEND has to be listed after
  // the text chunk.
  return test::plainPngFile(picture, test::zlibCompressed(test::pngScanlines(picture)), 0, false,
                            {test::pngChunk("tEXt", text), test::pngChunk("IEND", {})});
}

TEST(AnalysisMemoryTest, EveryRoadStaysWithinTheBound) {
  struct Case {
    const char* name;
    Bytes png;
  };
  std::vector<Case> cases;
  cases.push_back({"RGB8, plain", test::makePng(test::noisyTruecolour(1080, 1920, 3, 1))});
  {
    test::PngPicture p = test::noisyTruecolour(1080, 1920, 4, 2);
    const Bytes filtered = test::zlibCompressed(test::pngFilteredScanlines(p, 3));
    cases.push_back({"RGBA8, every filter", test::plainPngFile(p, filtered)});
  }
  cases.push_back({"RGB8, not plain", withTextAfterData(test::noisyTruecolour(1080, 1920, 3, 4))});
  cases.push_back({"RGBA16", test::makePng(patterned(1080, 1920, 16, 6))});
  cases.push_back({"RGB16", test::makePng(patterned(1080, 1920, 16, 2))});
  cases.push_back({"palette, 8 bits", test::makePng(patterned(1080, 1920, 8, 3))});
  cases.push_back({"palette, 2 bits", test::makePng(patterned(1080, 1920, 2, 3))});
  cases.push_back({"grey, 8 bits", test::makePng(patterned(1080, 1920, 8, 0))});
  cases.push_back({"grey, 16 bits", test::makePng(patterned(1080, 1920, 16, 0))});
  cases.push_back({"grey and alpha, 8 bits", test::makePng(patterned(1080, 1920, 8, 4))});
  cases.push_back({"interlaced RGBA8", test::makePng(patterned(1080, 1920, 8, 6, true))});
  cases.push_back({"interlaced RGB16", test::makePng(patterned(1080, 1920, 16, 2, true))});
  cases.push_back({"wide and short, 40 rows", test::makePng(patterned(4000, 40, 8, 6))});
  cases.push_back({"very wide, 100 rows", test::makePng(patterned(20000, 100, 8, 2))});
  // With no rows left there is nothing to scan or write, and decoding alone makes the peak.
  cases.push_back({"wide, 1 row, nothing left", test::makePng(patterned(4000, 1, 8, 6))});
  cases.push_back({"tall", test::makePng(test::noisyTruecolour(1080, 12000, 3, 5))});
  // Already at the target width, so it skips the resampler and keeps its own pixel model.
  cases.push_back({"720 wide, as decoded", test::makePng(test::noisyTruecolour(720, 1280, 4, 6))});
  // Widened to 720 x 1280, so the result has more pixels than the source.
  cases.push_back({"narrow, widened", test::makePng(test::noisyTruecolour(540, 960, 3, 7))});
  {
    // Text chunks of 8 MiB each before the image data and one after it.
    test::PngPicture p = test::noisyTruecolour(1080, 1920, 3, 8);
    for (int i = 0; i < 4; ++i) p.extraChunks.push_back(test::compressedTextChunk(8 << 20));
    const Bytes png = test::makePng(p);
    // Cuts off IEND, which is 12 bytes: 4 of length, 4 of type, no data and 4 of CRC. It is put
    // back after the late text chunk.
    Bytes withText(png.begin(), png.end() - 12);
    const Bytes after = test::compressedTextChunk(8 << 20);
    withText.insert(withText.end(), after.begin(), after.end());
    const Bytes end = test::pngChunk("IEND", {});
    withText.insert(withText.end(), end.begin(), end.end());
    cases.push_back({"large text chunks", withText});
  }
  {
    test::PngPicture p = test::noisyTruecolour(1080, 1920, 4, 9);
    const std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x', 'y', 'z'};
    // Only 11 bytes of data each, 9900 in all, so what a decoder keeps for each chunk weighs more
    // than the text.
    for (int i = 0; i < 900; ++i) p.extraChunks.push_back(test::pngChunk("tEXt", text));
    cases.push_back({"many small text chunks", test::makePng(p)});
  }

  for (Case& c : cases) {
    // Moved so that analyse owns the only copy and can free it. The files of later cases stay
    // allocated, but are part of its starting count.
    const Measured m = analyse(std::move(c.png));
    // Checked as well as the peak, because an analysis that stopped early would take little and
    // pass the comparison below.
    EXPECT_FALSE(m.refused) << c.name << ": " << m.fault;
    EXPECT_LE(m.peak, m.bound) << c.name;
    std::printf("%-28s bound %7.2f MiB, measured %7.2f MiB\n", c.name,
                static_cast<double>(m.bound) / kMiB, static_cast<double>(m.peak) / kMiB);
  }
}

TEST(AnalysisMemoryTest, PhoneScreenshotsAreCountedNearWhatTheyTake) {
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Size size : {Size{1080, 1920}, Size{1080, 2340}, Size{1440, 3200}}) {
    for (const unsigned channels : {4u, 3u}) {
      const Measured m =
          analyse(test::makePng(test::noisyTruecolour(size.width, size.height, channels, 11)));
      const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height) +
                               (channels == 4 ? " RGBA8" : " RGB8");
      EXPECT_FALSE(m.refused) << name << ": " << m.fault;
      EXPECT_LE(m.peak, m.bound) << name;
      // The bound may not be too generous either: for a measured 40 MiB it may say at most 60 MiB.
      // Otherwise screenshots that fit could be refused.
      EXPECT_LE(m.bound, m.peak * 3 / 2) << name;
      std::printf("%-28s bound %7.2f MiB, measured %7.2f MiB\n", name.c_str(),
                  static_cast<double>(m.bound) / kMiB, static_cast<double>(m.peak) / kMiB);
    }
  }
}

// Files that are small images but long, or hold much in their chunks, at
// every padding the bound accepts: within it, and within the limit; one
// byte more is refused.
TEST(AnalysisMemoryTest, LongFilesAtEveryAcceptedPaddingStayWithinTheLimit) {
  for (const test::LongScreenshot& c : test::longScreenshots()) {
    const std::size_t largest = test::largestAcceptedPadding(c.png);
    // No padding, about a third, about two thirds and all of it: for 300 bytes these are 0, 100,
    // 200 and 300.
    for (const std::size_t padding : {std::size_t{0}, largest / 3, largest / 3 * 2, largest}) {
      Bytes png = c.png;
      // resize appends zero bytes, so the file grows while its image and chunks stay as they were.
      png.resize(png.size() + padding);
      const Measured m = analyse(std::move(png));
      EXPECT_FALSE(m.refused) << c.name << ", padding " << padding << ": " << m.fault;
      EXPECT_LE(m.peak, m.bound) << c.name << ", padding " << padding;
      // The measured heap leaves out the fixed 16 MiB of kProgramBytes, so the heap itself has to
      // stay within 496 of the 512 MiB.
      EXPECT_LE(m.peak + kProgramBytes, kMaxAnalysisBytes) << c.name << ", padding " << padding;
      std::printf("%s, padding %zu: bound %.2f MiB, measured %.2f MiB\n", c.name.c_str(), padding,
                  static_cast<double>(m.bound) / kMiB, static_cast<double>(m.peak) / kMiB);
    }
    Bytes png = c.png;
    png.resize(png.size() + largest + 1);
    const Measured m = analyse(std::move(png));
    // Comparing the text also proves the refusal, since `fault` stays empty when the analysis
    // succeeds.
    EXPECT_EQ(m.fault, kImageTooLargeText) << c.name;
  }
}

// A cycle after a phone's frame, on files of every road at the largest
// padding the bound accepts and at one the frame's kept buffers fit beside:
// the peak, with all the frame's cycle left alive, is within the file's
// bound with those buffers counted, and within the limit.
TEST(AnalysisMemoryTest, ACycleAfterAPhoneFrameStaysWithinTheBound) {
  const Bytes frame = test::makePng(test::noisyTruecolour(1080, 2340, 3, 12));
  std::vector<test::LongScreenshot> cases = test::longScreenshots();
  cases.push_back({"RGB8, plain", test::zeroPng(1080, 1920, 8, 2)});
  cases.push_back({"RGB8, not plain", withTextAfterData(test::noisyTruecolour(1080, 1920, 3, 4))});
  cases.push_back({"palette, 8 bits", test::makePng(patterned(1080, 1920, 8, 3))});
  cases.push_back({"interlaced RGBA8", test::makePng(patterned(1080, 1920, 8, 6, true))});
  cases.push_back({"720 wide, as decoded", test::zeroPng(720, 1280, 8, 6)});
  for (const test::LongScreenshot& c : cases) {
    const std::size_t largest = test::largestAcceptedPadding(c.png);
    ASSERT_GT(largest, kCachedBufferBytes) << c.name;
    for (const std::size_t padding : {largest - kCachedBufferBytes, largest}) {
      Bytes png = c.png;
      png.resize(png.size() + padding);
      const Measured m = analyse(std::move(png), &frame);
      EXPECT_FALSE(m.refused) << c.name << ", padding " << padding << ": " << m.fault;
      EXPECT_GT(m.kept, 0) << c.name;
      EXPECT_LE(m.peak, m.bound + m.kept) << c.name << ", padding " << padding;
      EXPECT_LE(m.peak + kProgramBytes, kMaxAnalysisBytes) << c.name << ", padding " << padding;
      std::printf("%s after a phone frame, padding %zu: bound %.2f MiB + kept %.2f MiB, "
                  "measured %.2f MiB\n",
                  c.name.c_str(), padding, static_cast<double>(m.bound) / kMiB,
                  static_cast<double>(m.kept) / kMiB, static_cast<double>(m.peak) / kMiB);
    }
  }
}

}  // namespace
}  // namespace jumpbot
