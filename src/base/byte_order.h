#pragma once

// Big-endian integers, as file formats store them.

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

}  // namespace jumpbot
