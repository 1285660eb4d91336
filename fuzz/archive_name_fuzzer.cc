// The archive's name rule, archiveNumber, against a plain reading of the rule
// written here on its own: the name up to its last dot, at most one sign,
// then one or more ASCII digits and nothing else, and a value within the
// signed 64-bit range. Any name is fair: the listing hands over whatever the
// diagnostics directory holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "fuzz_check.h"

namespace {

// The number `fname` carries by the rule, worked out digit by digit on the
// text: leading zeros dropped, the digits compared with the range's limits as
// text, and only then the value accumulated.
std::optional<std::int64_t> plainReading(std::string_view fname) {
  std::string_view name = fname;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);

  bool negative = false;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
    negative = name[0] == '-';
    name = name.substr(1);
  }
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
  }

  while (name.size() > 1 && name[0] == '0') name = name.substr(1);
  const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (name.size() > limit.size()) return std::nullopt;
  if (name.size() == limit.size() && name > limit) return std::nullopt;

  // Accumulated as a negative number, whose range holds the smallest value.
  std::int64_t value = 0;
  for (char c : name) value = value * 10 - (c - '0');
  if (!negative) value = -value;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fname(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(jumpbot::archiveNumber(fname) == plainReading(fname));
  return 0;
}
