// The eight bytes that every PNG file starts with.
#pragma once

// The eight bytes that every PNG file starts with.

#include <array>
#include <cstdint>

namespace jumpbot {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1a, '\n'};

}  // namespace jumpbot
