// Tests of the unfiltering: every filter gives the row back, in both forms.
#include "png/unfilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/png.h"

namespace jumpbot {
namespace {

TEST(UnfilterRowTest, EveryFilterGivesBackTheRowInBothForms) {
  // The seed is fixed, so a failing case comes back on the next run.
  std::mt19937 random(20261220);
  for (const unsigned pixelBytes : {1u, 2u, 3u, 4u, 6u, 8u}) {
    // In a row of one pixel, no byte has a left neighbour.
    for (const std::size_t pixels : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                                     std::size_t{17}, std::size_t{1081}}) {
      const std::size_t bytes = pixels * pixelBytes;
      // Rows of noise, of extremes (0 and 255 wrap the sums) and of a few
      // close values (ties of the Paeth distances).
      for (int kind = 0; kind < 3; ++kind) {
        const auto sample = [&] {
          const unsigned r = random();
          if (kind == 0) return static_cast<std::uint8_t>(r);
          // For example, Sub stores 0 after a left byte of 255 as 1; undoing it, 1 + 255 must wrap
          // to 0.
          if (kind == 1) return static_cast<std::uint8_t>(r % 2 ? 255 : 0);
          return static_cast<std::uint8_t>(100 + r % 3);
        };
        std::vector<std::uint8_t> above(bytes), row(bytes);
        for (auto& v : above) v = sample();
        for (auto& v : row) v = sample();
        for (std::uint8_t filter = 0; filter <= 4; ++filter) {
          SCOPED_TRACE("filter " + std::to_string(filter) + ", " + std::to_string(pixelBytes) +
                       "-byte pixels, " + std::to_string(pixels) + " pixels, kind " +
                       std::to_string(kind));
          const std::vector<std::uint8_t> in =
              test::pngFilteredRow(filter, row.data(), above.data(), bytes, pixelBytes);
          // New zeroed buffers for each filter, so the previous filter's output cannot pass for
          // this one's.
          std::vector<std::uint8_t> vector(bytes), plain(bytes);
          unfilterRow(filter, in.data(), above.data(), bytes, pixelBytes, vector.data());
          unfilterRowPlain(filter, in.data(), above.data(), bytes, pixelBytes, plain.data());
          EXPECT_EQ(vector, row);
          EXPECT_EQ(plain, row);
        }
      }
    }
  }
}

}  // namespace
}  // namespace jumpbot
