#pragma once

#include <cstddef>
#include <cstdint>

#include "png/decode.h"

namespace jumpbot {

// The most memory one cycle's analysis may hold at once, from reading
// jump.png to the end of the scans: 512 MiB.
inline constexpr std::int64_t kMaxAnalysisBytes = std::int64_t{512} << 20;

// The longest jump.png that is read at all. A longer one cannot be analysed
// within kMaxAnalysisBytes whatever it holds.
inline constexpr std::size_t kMaxScreenshotFileBytes = std::size_t{384} << 20;

// An upper bound of the memory that one cycle's analysis holds at its peak
// for a screenshot file of `fileBytes` bytes whose header reads `layout`:
// decoding (the file, the decoded image and the decoder's own buffers),
// the reduction to 720 pixels wide (the decoded image, the intermediate
// image between its two passes, the result and its scratch), writing
// jump.720.png (the result, its conversion and the encoded file) and the
// scans (the result and the candidate lists), whichever is largest, plus
// what the program itself needs. It follows how those steps use memory:
// when they change, this changes with them.
std::int64_t analysisPeakBytes(std::int64_t fileBytes, const PngLayout& layout);

// Refuses, before anything is decoded, an image whose analysis would need
// more than kMaxAnalysisBytes (see analysisPeakBytes) or whose reduction
// would exceed kMaxPngPixels: raises the Fault "png: unsupported feature:
// image too narrow to widen to 720 pixels" for an image narrower than 720
// pixels, "png: unsupported feature: image too large" for any other.
void checkAnalysisBound(std::int64_t fileBytes, const PngLayout& layout);

}  // namespace jumpbot
