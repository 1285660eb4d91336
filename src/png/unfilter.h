// Undoing PNG's five row filters on one row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jumpbot {

// PNG's five row filters, by the number each row's first byte gives.
enum class PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Undoes filter `filter` (0 to 4) on one row: writes into `out` the `bytes`
// bytes that the filtered bytes `in` stand for, given `previous`, the row
// above as already unfiltered (all zeros for the first row). `pixelBytes`
// (1 to 8) is the distance at which a byte's left neighbour lies. `out` may
// not overlap `in` or `previous`. Vector code for 3- and 4-byte pixels where
// the target has SSE2; the result is the same as unfilterRowPlain's.
void unfilterRow(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* previous,
                 std::size_t bytes, unsigned pixelBytes, std::uint8_t* out);

// The plain C++ form of unfilterRow, for checking the vector form against.
void unfilterRowPlain(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* previous,
                      std::size_t bytes, unsigned pixelBytes, std::uint8_t* out);

}  // namespace jumpbot
