// Tests of the streaming copy: exactly the bytes, at every alignment.
#include "base/stream_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace jumpbot {
namespace {

// Every byte arrives and none beside them is touched, whatever the
// alignment of either end and however many bytes lie outside whole blocks.
TEST(StreamCopyTest, CopiesExactlyTheBytesAtAnyAlignment) {
  std::vector<std::uint8_t> from(4400);
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (const std::size_t bytes : {0u, 1u, 15u, 16u, 17u, 31u, 48u, 4320u}) {
    for (std::size_t toOffset = 0; toOffset < 17; ++toOffset) {
      for (const std::size_t fromOffset : {0u, 3u, 16u}) {
        std::vector<std::uint8_t> to(bytes + 64, 0xee);
        streamCopy(to.data() + toOffset, from.data() + fromOffset, bytes);
        for (std::size_t i = 0; i < to.size(); ++i) {
          const bool inside = i >= toOffset && i < toOffset + bytes;
          const std::uint8_t expected = inside ? from[fromOffset + i - toOffset] : 0xee;
          ASSERT_EQ(to[i], expected) << bytes << " bytes to offset " << toOffset << " from offset "
                                     << fromOffset << ", byte " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jumpbot
