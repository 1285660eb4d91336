// Laying out the game's platforms on screens of every shape.
#pragma once

// Laying out the game's platforms: a new random platform, and where the next
// one goes relative to the current one and the piece.

#include <cstdint>

#include "phone-sim/game/game.h"

namespace jumpbot::sim {

// The height of the screen the game's layout is made for, 16:9, in the
// 720-wide scale.
inline constexpr double kLayoutHeight = 1280;

// The smallest screen height, in the 720-wide scale, that the layout fits
// (4:3): the layout keeps its top at the top of a shorter screen than
// kLayoutHeight, so less would cut off the piece.
inline constexpr double kMinWorldHeight = 960;

// The height in the 720-wide scale of a `width` x `height` screen. Raises a
// Fault when a side is not positive or exceeds 16384 pixels, or when the
// screen is less tall than kMinWorldHeight in that scale.
double worldHeightOf(int width, int height);

// The row, in the 720-wide scale, where the layout begins on a screen
// `worldHeight` high: the game centres it vertically on a taller screen
// than kLayoutHeight, and keeps it at the top of a shorter one.
double layoutTop(double worldHeight);

// A platform of random shape, size and colour (a colour other than
// `avoidColor`; pass -1 to allow all), placed at (0, 0).
Platform randomPlatform(std::uint64_t* random, int avoidColor);

// Draws state->next from state->random: up and to the left or right of
// state->current at a random distance, clear of the piece and of the current
// platform's top face, with the whole of its own top face on the screen.
// Then moves the view (every position in the state) so
// that the two platforms sit in the middle of the layout, a little below
// half its height.
void layOutNext(GameState* state);

}  // namespace jumpbot::sim
