// The frames of the game, drawn at any screen size, and the top face they show.
#pragma once

// The frames of the game, drawn at any screen size.

#include "image/image.h"
#include "phone-sim/game/game.h"

namespace jumpbot::sim {

// The frame the phone shows now, `width` x `height` pixels, opaque 8-bit
// RGBA (model kRGBA8), laid out as the game lays out its frames: a layout
// made for a 720 x 1280 screen (in the 720-wide scale), with the score at
// the top left, centred vertically on a taller screen and kept at the top
// of a shorter one, the menu capsule at the top right of every screen, over
// a background that fills the whole screen. After the end it is the
// game-over frame, in which the piece cannot be seen. Raises a Fault for
// the sizes newGame refuses.
Image renderFrame(const GameState& state, int width, int height);

// The top face of the platform the piece stands on, as the frame of
// renderFrame(state, width, height) shows it once reduced to 720 pixels
// wide, in that frame's pixels (a pixel's column and row, so that a point
// at the centre of pixel (i, j) is (i, j)): the face's centre, the row of
// its side corners (a box's) or widest row (a cylinder's), and the columns
// of its leftmost and rightmost points.
struct TopFaceTruth {
  double centreX = 0;
  double centreY = 0;
  double leftX = 0;
  double rightX = 0;
};
TopFaceTruth currentTopFace(const GameState& state, int width, int height);

}  // namespace jumpbot::sim
