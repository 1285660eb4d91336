#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace jumpbot {

// The Unix seconds that the diagnostics entry named `fname` carries: the
// name up to its last dot (the whole name when it has none) read as a signed
// decimal integer of 64 bits, with at most one leading "+" or "-", one or
// more ASCII digits and nothing else; leading zeros are allowed. nullopt when
// the name carries no such number.
std::optional<std::int64_t> archiveNumber(std::string_view fname);

}  // namespace jumpbot
