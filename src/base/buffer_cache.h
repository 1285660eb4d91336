// Large working buffers kept from one use to the next, so their pages stay in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace jumpbot {

// Large working buffers that the process keeps from one use to the next.
// Every cycle analyses a screenshot of the same size with the same few
// large buffers. A fresh buffer of that size is mapped anew by the heap and
// faults in each of its pages when first written: thousands of faults a
// cycle, each a trap into the system and a page cleared, on every thread
// that writes. A buffer taken here after the first cycle comes with its
// pages in memory.
//
// The cache keeps buffers of at least kSmallestCachedBuffer bytes (the heap
// reuses smaller ones itself) and at most kCachedBufferBytes in all, the
// ones given back last; it is safe to use from any thread.
inline constexpr std::size_t kSmallestCachedBuffer = std::size_t{64} << 10;
inline constexpr std::size_t kCachedBufferBytes = std::size_t{8} << 20;

// A buffer of bytes owned by one user at a time and given back to the cache
// when it goes.
class CachedBuffer {
 public:
  CachedBuffer() = default;
  // At least `bytes` bytes, aligned for any fundamental type and not
  // initialised: they hold what an earlier user left. The kept buffer that
  // fits best, when one is at least `bytes` and at most twice as long;
  // otherwise a new one. Raises std::bad_alloc as new does.
  explicit CachedBuffer(std::size_t bytes);
  // Gives the buffer back.
  ~CachedBuffer();
  CachedBuffer(CachedBuffer&& other) noexcept;
  CachedBuffer& operator=(CachedBuffer&& other) noexcept;
  CachedBuffer(const CachedBuffer&) = delete;
  CachedBuffer& operator=(const CachedBuffer&) = delete;

  // The buffer as an array of T (a type that needs no construction), or
  // null for a buffer of no bytes.
  template <typename T>
  T* as() {
    static_assert(std::is_trivial_v<T>, "a cached buffer holds values, not objects");
    return block_ ? std::launder(reinterpret_cast<T*>(block_.get())) : nullptr;
  }
  // The bytes asked for.
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::byte[]> block_;
  std::size_t capacity_ = 0;  // bytes of block_, at least size_
  std::size_t size_ = 0;
};

// The bytes the cache keeps now, in buffers no one holds.
std::size_t cachedBufferBytes();

// Frees every buffer the cache keeps (those held are given back later as
// usual).
void releaseCachedBuffers();

}  // namespace jumpbot
