// Bit masks of the pixels of a row that match a colour, and the runs read from them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace jumpbot {

// Bit masks over the pixels of one row, bit x % 64 of word x / 64 standing
// for column x, and the runs the locators read from them.

// The number of 64-bit words a mask of `width` pixels takes.
inline std::size_t maskWords(std::size_t width) { return (width + 63) / 64; }

// Sets bit x of `mask` (maskWords(width) words) exactly when every byte of
// pixel x of the RGBA8 row `rgba` (4 bytes a pixel, `width` pixels) differs
// from the same byte of `reference` by at most that byte of `maxDifference`;
// bits beyond `width` are cleared. A maxDifference byte of 255 ignores its
// channel. Branch-free; SSE2 where the target has it, plain C++ elsewhere,
// with the same result.
void matchMaskRgba8(const std::uint8_t* rgba, std::size_t width,
                    std::array<std::uint8_t, 4> reference,
                    std::array<std::uint8_t, 4> maxDifference, std::uint64_t* mask);

// The plain C++ form of matchMaskRgba8, for targets without SSE2 and for
// checking the vector form against.
void matchMaskRgba8Plain(const std::uint8_t* rgba, std::size_t width,
                         std::array<std::uint8_t, 4> reference,
                         std::array<std::uint8_t, 4> maxDifference, std::uint64_t* mask);

// Calls emit(start, end) for every run of set bits of `mask` (`width`
// pixels) that a clear bit inside the row closes, left to right: the run
// covers columns start .. end - 1 and column end is clear. A run that
// reaches the last column is left out. Bits beyond `width` must be clear.
template <typename Emit>
void forEachClosedRun(const std::uint64_t* mask, std::size_t width, Emit&& emit) {
  const std::size_t words = maskWords(width);
  std::size_t pos = 0;
  while (pos < width) {
    // The next set bit at or after pos.
    std::size_t i = pos / 64;
    std::uint64_t w = mask[i] & (~std::uint64_t{0} << (pos % 64));
    while (w == 0) {
      if (++i == words) return;
      w = mask[i];
    }
    const std::size_t start = i * 64 + static_cast<std::size_t>(std::countr_zero(w));
    // The next clear bit after start; the cleared bits beyond the width
    // close a run that reaches the end of the row at `width` or later.
    w = ~mask[i] & (~std::uint64_t{0} << (start % 64));
    while (w == 0) {
      if (++i == words) return;
      w = ~mask[i];
    }
    const std::size_t end = i * 64 + static_cast<std::size_t>(std::countr_zero(w));
    if (end >= width) return;
    emit(start, end);
    pos = end + 1;
  }
}

}  // namespace jumpbot
