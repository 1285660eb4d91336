// The libspng context owner, its memory taken from the program's operator new.

#include "png/spng_context.h"

#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace jumpbot {

namespace {

// Each block starts with its size, for realloc; the header keeps the block
// aligned as malloc's.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* allocateBlock(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - kBlockHeader) return nullptr;
  void* block = ::operator new(size + kBlockHeader, std::nothrow);
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return static_cast<std::byte*>(block) + kBlockHeader;
}

void freeBlock(void* p) {
  if (p != nullptr) ::operator delete(static_cast<std::byte*>(p) - kBlockHeader);
}

// As realloc: on failure `p` stays as it was.
void* reallocateBlock(void* p, std::size_t size) {
  if (p == nullptr) return allocateBlock(size);
  std::size_t old = 0;
  std::memcpy(&old, static_cast<std::byte*>(p) - kBlockHeader, sizeof old);
  void* moved = allocateBlock(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, std::min(old, size));
  freeBlock(p);
  return moved;
}

void* allocateZeroedBlock(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  void* p = allocateBlock(count * size);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

}  // namespace

void SpngContextDeleter::operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }

SpngContext makeSpngContext(int flags) {
  spng_alloc alloc{allocateBlock, reallocateBlock, allocateZeroedBlock, freeBlock};
  return SpngContext(spng_ctx_new2(&alloc, flags));
}

}  // namespace jumpbot
