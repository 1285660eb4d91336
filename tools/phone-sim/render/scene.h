// Drawing the game's objects onto a canvas, in the 720-wide scale of the screen.
#pragma once

// Drawing the game's objects onto a canvas, in the 720-wide scale of the
// screen (the caller has already moved them into the frame's place).

#include "phone-sim/game/game.h"
#include "phone-sim/render/canvas.h"

namespace jumpbot::sim {

// Draws `platform`: for a box the two visible sides and the rhombus on top,
// for a cylinder the side (two shades, left and right of the middle) and
// the ellipse on top.
void drawPlatform(Canvas* canvas, const Platform& platform);

// Darkens the ground where `platform` casts its shadow: the footprint of
// its base, drawn out toward the lower left in proportion to its height,
// with a soft edge. Drawn before the platforms, whose faces cover it.
void drawShadow(Canvas* canvas, const Platform& platform);

// Draws the piece with the centre of its foot, its widest row, at (x, y).
void drawPiece(Canvas* canvas, double x, double y);

// Draws the menu capsule at the top right of the screen, whatever its
// height: a light, slightly translucent rounded rectangle over rows 30 to 92
// and columns 510 to 700, with a row of dots, a divider and a ring in a
// darker shade.
void drawMenuCapsule(Canvas* canvas);

}  // namespace jumpbot::sim
