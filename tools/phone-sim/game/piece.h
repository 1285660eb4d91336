// The piece's shape and colour, relative to the centre of its foot.
#pragma once

// The piece's shape, relative to the centre of its foot, in pixels of the
// 720-wide scale. The foot is an ellipse whose middle row is the piece's
// widest row, so that row is the one jumpbot measures the piece at; a cone
// rises from it to a round head.

#include "draw/color.h"

namespace jumpbot::sim {

// The piece's colour, the one jumpbot looks for. Nothing else in a frame
// comes near it.
inline constexpr draw::Rgb8 kPieceColor{54, 52, 92};

// The piece stands 90 pixels from the top of its head to the bottom of its
// foot, and its foot, its widest row, is 50 across, as on a real phone.

// The foot: an ellipse centred on the piece's point.
inline constexpr double kFootHalfWidth = 25;
inline constexpr double kFootHalfHeight = 8;

// The cone: from kConeBottomHalfWidth just above the foot's middle row up to
// kConeTopHalfWidth at kConeTop above it.
inline constexpr double kConeBottom = 2;
inline constexpr double kConeBottomHalfWidth = 21;
inline constexpr double kConeTop = 56;
inline constexpr double kConeTopHalfWidth = 11;

// The head: a circle whose centre lies kHeadCentre above the foot's middle.
inline constexpr double kHeadCentre = 68;
inline constexpr double kHeadRadius = 14;

}  // namespace jumpbot::sim
