// Writing one PNG chunk: its length, type, data and CRC.
#pragma once

// Writing PNG chunks: length, type, data and CRC.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_order.h"

namespace jumpbot {

// Appends the chunk `type` (four letters) with its `size` bytes of `data`
// and their CRC.
inline void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                        const std::uint8_t* data, std::size_t size) {
  appendBigEndian32(out, static_cast<std::uint32_t>(size));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + size));
  appendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace jumpbot
