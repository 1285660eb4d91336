#pragma once

// Drawing the game's objects onto a canvas, in the 720-wide scale of the
// screen (the caller has already moved them into the frame's place).

#include "game.h"
#include "render_canvas.h"

namespace jumpbot::sim {

// Draws `platform`: for a box the two visible sides and the rhombus on top,
// for a cylinder the side (two shades, left and right of the middle) and
// the ellipse on top.
void drawPlatform(Canvas* canvas, const Platform& platform);

// Draws the piece with the centre of its foot, its widest row, at (x, y).
void drawPiece(Canvas* canvas, double x, double y);

}  // namespace jumpbot::sim
