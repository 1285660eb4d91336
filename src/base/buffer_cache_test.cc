// Tests of the buffer cache: best fit, sizes it keeps, what it pushes out, threads.
#include "base/buffer_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace jumpbot {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;

// Leaves the cache holding one buffer of kCachedBufferBytes, which the next
// one given back pushes out.
void fillCacheWithOneBuffer() {
  CachedBuffer whole(kCachedBufferBytes);
}

TEST(CachedBuffer, ASameSizedBufferGetsTheOneGivenBackWithItsBytes) {
  fillCacheWithOneBuffer();
  const std::uint8_t* first = nullptr;
  {
    CachedBuffer buffer(kLarge);
    ASSERT_EQ(buffer.size(), kLarge);
    std::memset(buffer.as<std::uint8_t>(), 0x5a, kLarge);
    first = buffer.as<std::uint8_t>();
  }
  CachedBuffer again(kLarge);
  EXPECT_EQ(again.as<std::uint8_t>(), first);
  EXPECT_EQ(again.as<std::uint8_t>()[kLarge - 1], 0x5a);
  // While it is held the cache has no other of that size: the next is new.
  CachedBuffer other(kLarge);
  EXPECT_NE(other.as<std::uint8_t>(), first);
}

TEST(CachedBuffer, TakesTheBestFitWithinTwiceTheSize) {
  const std::size_t sizes[] = {kLarge, kLarge / 2 + 4096, kLarge * 2 + 4096};
  std::vector<const void*> blocks;
  fillCacheWithOneBuffer();
  {
    std::vector<CachedBuffer> held;
    for (std::size_t size : sizes) {
      held.emplace_back(size);
      blocks.push_back(held.back().as<std::uint8_t>());
    }
    for (CachedBuffer& buffer : held) buffer = CachedBuffer();
  }
  // kLarge / 2 + 4096 fits best for a need of kLarge / 2 + 1; kLarge fits a
  // need of kLarge / 2 + 8192; a need of kLarge + 1 finds only the longest
  // one, more than twice as long, and gets a new buffer.
  CachedBuffer best(kLarge / 2 + 1);
  EXPECT_EQ(best.as<std::uint8_t>(), blocks[1]);
  CachedBuffer next(kLarge / 2 + 8192);
  EXPECT_EQ(next.as<std::uint8_t>(), blocks[0]);
  CachedBuffer fresh(kLarge + 1);
  EXPECT_NE(fresh.as<std::uint8_t>(), blocks[2]);
  EXPECT_EQ(fresh.size(), kLarge + 1);
}

TEST(CachedBuffer, KeepsNeitherSmallNorOverlongBuffers) {
  fillCacheWithOneBuffer();
  const std::size_t before = cachedBufferBytes();
  EXPECT_EQ(before, kCachedBufferBytes);
  releaseCachedBuffers();
  EXPECT_EQ(cachedBufferBytes(), 0u);
  fillCacheWithOneBuffer();
  {
    CachedBuffer small(kSmallestCachedBuffer - 1);
    CachedBuffer huge(kCachedBufferBytes + 1);
    CachedBuffer none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.as<float>(), nullptr);
  }
  EXPECT_EQ(cachedBufferBytes(), before);
}

TEST(CachedBuffer, PushesOutTheBuffersGivenBackFirst) {
  fillCacheWithOneBuffer();
  // Five buffers of about a quarter of the bound, given back in order: the
  // cache can keep only three of them, the last three.
  const std::size_t quarter = kCachedBufferBytes / 4;
  std::vector<CachedBuffer> held;
  std::vector<const void*> blocks;
  for (std::size_t i = 0; i < 5; ++i) {
    held.emplace_back(quarter + i * 8192);
    blocks.push_back(held.back().as<std::uint8_t>());
  }
  for (CachedBuffer& buffer : held) buffer = CachedBuffer();
  EXPECT_EQ(cachedBufferBytes(), 3 * quarter + (2 + 3 + 4) * 8192);
  // Were the first two still kept, the first would fit best.
  CachedBuffer taken(quarter);
  EXPECT_EQ(taken.as<std::uint8_t>(), blocks[2]);
}

TEST(CachedBuffer, AMovedBufferIsGivenBackOnceByItsLastOwner) {
  CachedBuffer a(kLarge);
  const void* block = a.as<std::uint8_t>();
  CachedBuffer b(std::move(a));
  EXPECT_EQ(b.as<std::uint8_t>(), block);
  EXPECT_EQ(a.size(), 0u);
  CachedBuffer c(kLarge * 3 / 2);
  c = std::move(b);  // c's own buffer goes back to the cache
  EXPECT_EQ(c.as<std::uint8_t>(), block);
  EXPECT_EQ(c.size(), kLarge);
}

TEST(CachedBuffer, ThreadsTakingAndGivingBackNeverShareABuffer) {
  // Each thread writes its own mark over its buffer and checks it is still
  // there before giving it back: two holders of one buffer would see each
  // other's marks.
  std::vector<std::thread> threads;
  std::vector<int> clashes(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &clashes] {
      for (int i = 0; i < 200; ++i) {
        CachedBuffer b(kSmallestCachedBuffer * static_cast<std::size_t>(1 + i % 3));
        auto* words = b.as<std::uint32_t>();
        const std::size_t n = b.size() / sizeof(std::uint32_t);
        for (std::size_t k = 0; k < n; k += 512) words[k] = static_cast<std::uint32_t>(t);
        std::this_thread::yield();
        for (std::size_t k = 0; k < n; k += 512) {
          if (words[k] != static_cast<std::uint32_t>(t)) ++clashes[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int c : clashes) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace jumpbot
