// Reading a PNG file's chunks where they lie, one header at a time.
#pragma once

// Reading the chunks of a PNG file where they lie, one header at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/byte_order.h"

namespace jumpbot {

// A chunk of a file as its header gives it. `type` and `data` point into
// the file; `data` is followed by the chunk's CRC when the chunk is whole.
struct PngChunk {
  const std::uint8_t* type = nullptr;  // its four letters
  const std::uint8_t* data = nullptr;  // its `length` bytes, as far as the file goes
  std::uint32_t length = 0;            // as the header says
  bool whole = false;                  // its data and CRC lie within the file
  std::size_t next = 0;                // where the chunk after it starts (past the end when not whole)

  // Whether the chunk is of type `name` (four letters).
  bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
  // Whether it is ancillary: the first letter of its type is lowercase.
  bool ancillary() const { return (type[0] & 0x20) != 0; }
  // Whether its length is one PNG allows (below 2^31).
  bool lengthAllowed() const { return length <= 0x7fffffffu; }
};

// Reads the header of the chunk that starts at `pos` of `data` into
// `*chunk`. False, leaving `*chunk` as it was, when fewer than the header's
// 8 bytes lie there; otherwise true, the chunk whole or not.
inline bool readPngChunk(std::span<const std::uint8_t> data, std::size_t pos, PngChunk* chunk) {
  if (pos > data.size() || data.size() - pos < 8) return false;
  const std::uint8_t* p = data.data() + pos;
  const std::uint32_t length = loadBigEndian32(p);
  const bool whole = data.size() - pos - 8 >= 4 && data.size() - pos - 12 >= length;
  *chunk = PngChunk{p + 4, p + 8, length, whole, pos + 12 + length};
  return true;
}

}  // namespace jumpbot
