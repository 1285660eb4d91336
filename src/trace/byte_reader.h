// Little-endian reading of a byte range that never leaves it, for the executable readers.
#pragma once

// Little-endian reading of a byte range for the executable-file readers
// (pe_image.cc, dwarf_lines.cc). Reads never leave the range: a read past its
// end marks the reader failed, moves it to the end and yields zeros, so a
// damaged file gives no data rather than a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jumpbot::trace {

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  // Whether some read went past the end.
  bool failed() const { return failed_; }
  bool atEnd() const { return at_ >= bytes_.size(); }
  // Offset of the next byte from the start of the range.
  std::size_t offset() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }
  // The unread rest of the range.
  std::string_view rest() const { return bytes_.substr(at_); }

  // An unsigned value of `size` bytes (at most 8), least significant first.
  std::uint64_t fixed(std::size_t size) {
    if (size > 8 || size > left()) return fail();
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    }
    at_ += size;
    return value;
  }

  // An unsigned LEB128 value of at most 64 bits.
  std::uint64_t unsignedLeb() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (atEnd()) return fail();
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    return fail();
  }

  // A signed LEB128 value of at most 64 bits.
  std::int64_t signedLeb() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (atEnd()) return static_cast<std::int64_t>(fail());
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        if (shift + 7 < 64 && (byte & 0x40) != 0) value |= ~std::uint64_t{0} << (shift + 7);
        return static_cast<std::int64_t>(value);
      }
    }
    return static_cast<std::int64_t>(fail());
  }

  // A NUL-terminated string, without its NUL.
  std::string_view string() {
    const std::size_t nul = bytes_.find('\0', at_);
    if (nul == std::string_view::npos) {
      fail();
      return {};
    }
    const std::string_view text = bytes_.substr(at_, nul - at_);
    at_ = nul + 1;
    return text;
  }

  // The next `size` bytes, passed over; empty (and failed) when fewer are left.
  std::string_view bytes(std::uint64_t size) {
    if (size > left()) {
      fail();
      return {};
    }
    const std::string_view taken = bytes_.substr(at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return taken;
  }

  void skip(std::uint64_t size) { bytes(size); }

 private:
  std::uint64_t fail() {
    failed_ = true;
    at_ = bytes_.size();
    return 0;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The NUL-terminated string at `offset` of `table`; empty when the offset
// lies outside. A string that runs to the table's end ends there.
inline std::string_view stringAt(std::string_view table, std::uint64_t offset) {
  if (offset >= table.size()) return {};
  const std::string_view rest = table.substr(static_cast<std::size_t>(offset));
  return rest.substr(0, rest.find('\0'));
}

}  // namespace jumpbot::trace
