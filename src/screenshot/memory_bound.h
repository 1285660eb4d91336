// The memory bound of one cycle's analysis, counted from a screenshot's header and chunks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/decode.h"

namespace jumpbot {

// The most memory one cycle's analysis may hold at once, from reading
// jump.png to the end of the scans and the write of jump.720.png: 512 MiB.
inline constexpr std::int64_t kMaxAnalysisBytes = std::int64_t{512} << 20;

// The longest jump.png that is read at all. A longer one cannot be analysed
// within kMaxAnalysisBytes whatever it holds.
inline constexpr std::size_t kMaxScreenshotFileBytes = std::size_t{384} << 20;

// What the program holds whatever the screenshot: its code and libraries,
// its threads' stacks, zlib's states and the resampler's tables. The
// working buffers that earlier analyses left in the buffer cache are
// counted apart (see admitAnalysis).
inline constexpr std::int64_t kProgramBytes = std::int64_t{16} << 20;

// The most bytes one cycle's analysis allocates at once for a screenshot
// file of `fileBytes` bytes whose header reads `layout` and whose ancillary
// chunks a decoder caches in at most `chunkCacheBytes` (pngChunkCacheBytes
// of the file): on the road the file takes (row by row through the fast
// reader or through libspng into the reduction, or decoded whole and then
// reduced, or used as decoded when it is 720 pixels wide), the sum of what
// the stages alive at the same time hold, as each states it for the layout;
// reading the file and its header beside the buffers the cycle before
// left (the one its bytes replace and its reduced image, each at most
// kCachedBufferBytes); then the reduced screenshot with the scans, and with
// writing jump.720.png, beside the reduction's buffers kept for the next
// cycle; the largest of these. Far more than kMaxAnalysisBytes for
// a reduction beyond kMaxPngPixels, which is refused unsized.
std::int64_t analysisHeapBytes(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                               const PngLayout& layout);

// analysisHeapBytes plus kProgramBytes: the most memory the program holds
// during the analysis.
std::int64_t analysisPeakBytes(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                               const PngLayout& layout);

// Refuses, before anything is decoded, an image whose analysis would need
// more than kMaxAnalysisBytes (see analysisPeakBytes) or whose reduction
// would exceed kMaxPngPixels: raises the Fault "png: unsupported feature:
// image too narrow to widen to 720 pixels" for an image narrower than 720
// pixels, "png: unsupported feature: image too large" for any other.
void checkAnalysisBound(std::int64_t fileBytes, std::int64_t chunkCacheBytes,
                        const PngLayout& layout);

// checkAnalysisBound, and then room for the analysis beside what earlier
// analyses left: the buffers kept in the buffer cache (cachedBufferBytes),
// which this analysis's stages may not take, are counted on top of
// analysisPeakBytes, and freed first when the sum is beyond
// kMaxAnalysisBytes. A file is thus accepted or refused whatever came
// before it, and its analysis stays within the limit after any other.
// (The other buffers a cycle leaves to the next are the caller's: the file's,
// counted in `fileBytes`, and the reduced image's, which the reduction uses
// only as its result's storage.)
void admitAnalysis(std::int64_t fileBytes, std::int64_t chunkCacheBytes, const PngLayout& layout);

}  // namespace jumpbot
