// The cache of large working buffers, under one lock (see buffer_cache.h).
#include "base/buffer_cache.h"

#include <list>
#include <mutex>
#include <utility>

#include "platform/sync.h"

namespace jumpbot {

namespace {

struct Kept {
  std::unique_ptr<std::byte[]> block;
  std::size_t capacity = 0;
};

// The buffers given back, the last one first.
struct Cache {
  platform::Mutex lock;
  std::list<Kept> kept;
  std::size_t bytes = 0;
};

Cache& cache() {
  // Never destroyed: buffers may be given back by threads that outlive
  // the end of main.
  static Cache* const shared = new Cache;
  return *shared;
}

}  // namespace

CachedBuffer::CachedBuffer(std::size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  if (bytes >= kSmallestCachedBuffer) {
    Cache& c = cache();
    std::lock_guard<platform::Mutex> hold(c.lock);
    auto best = c.kept.end();
    for (auto it = c.kept.begin(); it != c.kept.end(); ++it) {
      if (it->capacity >= bytes && it->capacity / 2 <= bytes &&
          (best == c.kept.end() || it->capacity < best->capacity)) {
        best = it;
      }
    }
    if (best != c.kept.end()) {
      block_ = std::move(best->block);
      capacity_ = best->capacity;
      c.bytes -= capacity_;
      c.kept.erase(best);
      return;
    }
  }
  block_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
  capacity_ = bytes;
}

CachedBuffer::~CachedBuffer() {
  if (!block_ || capacity_ < kSmallestCachedBuffer || capacity_ > kCachedBufferBytes) return;
  Cache& c = cache();
  // The list's node is allocated outside the lock; when that fails the
  // buffer is only freed.
  std::list<Kept> node;
  try {
    node.push_back(Kept{std::move(block_), capacity_});
  } catch (...) {
    return;
  }
  std::list<Kept> dropped;
  std::lock_guard<platform::Mutex> hold(c.lock);
  c.kept.splice(c.kept.begin(), node);
  c.bytes += capacity_;
  while (c.bytes > kCachedBufferBytes) {
    c.bytes -= c.kept.back().capacity;
    dropped.splice(dropped.begin(), c.kept, std::prev(c.kept.end()));
  }
  // `dropped` frees its buffers once the lock is released (declared first,
  // destroyed last).
}

CachedBuffer::CachedBuffer(CachedBuffer&& other) noexcept
    : block_(std::move(other.block_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

CachedBuffer& CachedBuffer::operator=(CachedBuffer&& other) noexcept {
  if (this != &other) {
    CachedBuffer old(std::move(*this));
    block_ = std::move(other.block_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

std::size_t cachedBufferBytes() {
  Cache& c = cache();
  std::lock_guard<platform::Mutex> hold(c.lock);
  return c.bytes;
}

void releaseCachedBuffers() {
  std::list<Kept> dropped;
  Cache& c = cache();
  std::lock_guard<platform::Mutex> hold(c.lock);
  dropped.swap(c.kept);
  c.bytes = 0;
}

}  // namespace jumpbot
