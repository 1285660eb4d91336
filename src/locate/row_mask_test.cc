// Tests of the row masks: the vector and the plain forms agree.
#include "locate/row_mask.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace jumpbot {
namespace {

// The vector form and the plain form agree bit for bit, on bytes that
// crowd the extremes (where a saturating or wrapping difference would go
// wrong) and on every width around the blocks of 4, 16 and 64 pixels.
TEST(MatchMaskTest, VectorAndPlainFormsAgree) {
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  };
  const std::array<std::uint8_t, 8> extremes = {0, 1, 9, 10, 245, 246, 254, 255};
  std::vector<std::uint8_t> row(4 * 200);
  for (int trial = 0; trial < 300; ++trial) {
    for (auto& b : row)
      b = next() % 2 ? extremes[next() % extremes.size()] : static_cast<std::uint8_t>(next());
    std::array<std::uint8_t, 4> reference{};
    std::array<std::uint8_t, 4> limit{};
    for (int k = 0; k < 4; ++k) {
      reference[k] = extremes[next() % extremes.size()];
      limit[k] = static_cast<std::uint8_t>(std::array<int, 5>{0, 9, 19, 254, 255}[next() % 5]);
    }
    const std::size_t width = 1 + next() % 200;
    std::vector<std::uint64_t> fast(maskWords(width), ~std::uint64_t{0});
    std::vector<std::uint64_t> plain(maskWords(width), ~std::uint64_t{0});
    matchMaskRgba8(row.data(), width, reference, limit, fast.data());
    matchMaskRgba8Plain(row.data(), width, reference, limit, plain.data());
    ASSERT_EQ(fast, plain) << "trial " << trial << ", width " << width;
    // Spot check of the plain form's own rule on the first pixel.
    bool first = true;
    for (int k = 0; k < 4; ++k) first = first && std::abs(row[k] - reference[k]) <= limit[k];
    EXPECT_EQ(plain[0] & 1, first ? 1u : 0u);
  }
}

}  // namespace
}  // namespace jumpbot
