// Byte fixtures for the executable readers' tests: a field and LEB128 writer, exact-size copies.
#pragma once

// Byte-level fixtures for the tests of the executable-file readers: a writer
// of little-endian fields and LEB128 numbers, and a copy of bytes in a heap
// block of exactly their size, so that a read past the end is a read past an
// allocation (which the sanitizer build reports).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace jumpbot::test {

class ByteWriter {
 public:
  ByteWriter& u8(std::uint64_t v) { return fixed(v, 1); }
  ByteWriter& u16(std::uint64_t v) { return fixed(v, 2); }
  ByteWriter& u32(std::uint64_t v) { return fixed(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return fixed(v, 8); }
  // `size` bytes of `v`, least significant first; past eight, zeros.
  ByteWriter& fixed(std::uint64_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      bytes_ += static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
    }
    return *this;
  }
  ByteWriter& uleb(std::uint64_t v) {
    do {
      const unsigned char byte = v & 0x7F;
      v >>= 7;
      bytes_ += static_cast<char>(v != 0 ? byte | 0x80 : byte);
    } while (v != 0);
    return *this;
  }
  ByteWriter& sleb(std::int64_t v) {
    for (;;) {
      const unsigned char byte = static_cast<unsigned char>(v) & 0x7F;
      v >>= 7;  // arithmetic: keeps the sign
      const bool done = (v == 0 && (byte & 0x40) == 0) || (v == -1 && (byte & 0x40) != 0);
      bytes_ += static_cast<char>(done ? byte : byte | 0x80);
      if (done) return *this;
    }
  }
  // `text` and its terminating NUL.
  ByteWriter& cstring(std::string_view text) {
    bytes_ += text;
    bytes_ += '\0';
    return *this;
  }
  ByteWriter& raw(std::string_view data) {
    bytes_ += data;
    return *this;
  }
  // Zero bytes up to a total size of `size`.
  ByteWriter& padTo(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
    return *this;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Overwrites `size` bytes of `bytes` at `offset` with `value`, little-endian.
inline void patch(std::string* bytes, std::size_t offset, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    (*bytes)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// A copy of `bytes` in an allocation of exactly their size.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes)
      : data_(new char[bytes.size() == 0 ? 1 : bytes.size()]), size_(bytes.size()) {
    if (size_ != 0) std::memcpy(data_.get(), bytes.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace jumpbot::test
