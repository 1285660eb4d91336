// The tools' colour, Rgb8, and the piece's mark in every picture they draw.
#pragma once

// The colour of what the tools draw: 8-bit R, G and B, opaque.

#include <array>
#include <cstdint>

namespace jumpbot::draw {

// R, G and B, 0 to 255 each.
using Rgb8 = std::array<std::uint8_t, 3>;

// The piece's mark in every picture the tools draw of a screenshot:
// magenta, which nothing in a game frame comes near.
inline constexpr Rgb8 kPieceMark{255, 0, 255};

}  // namespace jumpbot::draw
