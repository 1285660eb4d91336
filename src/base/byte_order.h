// Big-endian and little-endian integers loaded from and stored to bytes.
#pragma once

// Big-endian integers, as file formats store them, and little-endian ones,
// as network protocols such as adb's store them.

#include <cstdint>
#include <vector>

namespace jumpbot {

// The 32-bit big-endian integer in the four bytes at `p`.
inline std::uint32_t loadBigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Appends `value` to `out` as four big-endian bytes.
inline void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24),
                         static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// The 32-bit little-endian integer in the four bytes at `p`.
inline std::uint32_t loadLittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Appends the low `bytes` bytes (at most 8) of `value` to `out`, least
// significant first.
template <typename Bytes>
inline void appendLittleEndian(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
  }
}

}  // namespace jumpbot
