// The Unix seconds an archive entry's name carries (see archive.h).
#include "archive/archive.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace jumpbot {

// Splits off the sign and vets each character before converting, because from_chars would stop at
// a stray one and still report success: "-5.png" gives -5, "12a.png" nothing.
std::optional<std::int64_t> archiveNumber(std::string_view fname) {
  // Without a dot rfind returns npos, so substr keeps the whole name.
  std::string_view name = fname.substr(0, fname.rfind('.'));
  bool negative = false;
  if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
    negative = name.front() == '-';
    name.remove_prefix(1);
  }
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  auto [stop, status] = std::from_chars(name.data(), name.data() + name.size(), magnitude);
  if (status != std::errc()) return std::nullopt;  // beyond 64 bits
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (negative) {
    // The negative range reaches one further: magnitude 2^63 is accepted here and becomes the
    // smallest int64.
    if (magnitude > kMax + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);  // wraps to the negative value
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace jumpbot
