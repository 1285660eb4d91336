/*
 * Plays the jump game on a state the caller owns: one function lays out the first platforms from a
 * seed, the other turns a press time into a straight flight toward the next platform and judges
 * the landing. A landing scores and normally shifts the platforms along, a hop within the current
 * platform only moves the piece, and a miss ends the game.
 */
#include "game.h"

#include <cmath>

#include "game_layout.h"
#include "game_platform.h"

namespace jumpbot::sim {

namespace {

// Milliseconds of press per pixel of the 720-wide scale.
constexpr double kMsPerPixel = 2.04;
// A landing this close to the top face's centre scores double.
constexpr double kCentreRadius = 6;

}  // namespace

GameState newGame(std::uint64_t seed, int width, int height) {
  GameState state;
  state.seed = seed;
  state.random = seed;
  state.worldHeight = worldHeightOf(width, height);
  state.current = randomPlatform(&state.random, -1);
  layOutNext(&state);
  return state;
}

PressOutcome applyPress(GameState& state, std::int64_t ms, std::int64_t maxJumps) {
  PressOutcome outcome;
  if (state.over) return outcome;

  const double towardX = state.next.x - state.pieceX;
  const double towardY = state.next.y - state.pieceY;
  const double length = std::sqrt(towardX * towardX + towardY * towardY);
  // Flight is proportional to the press: 408 ms gives 408 / 2.04 = 200 pixels. Zero or negative
  // times give no flight, yet still count as a press.
  const double distance = ms > 0 ? static_cast<double>(ms) / kMsPerPixel : 0;
  outcome.landX = state.pieceX;
  outcome.landY = state.pieceY;
  // Guards the division when the piece is already at the target's centre.
  if (length > 0) {
    outcome.landX += distance * towardX / length;
    outcome.landY += distance * towardY / length;
  }
  ++state.presses;
  state.pieceX = outcome.landX;
  state.pieceY = outcome.landY;

  if (onTopFace(state.next, outcome.landX, outcome.landY)) {
    outcome.landed = true;
    ++state.landed;
    const double offX = outcome.landX - state.next.x;
    const double offY = outcome.landY - state.next.y;
    // Squared distances avoid a root: offsets 3 and 4 give 25, within 36, so 2 points.
    state.score += offX * offX + offY * offY <= kCentreRadius * kCentreRadius ? 2 : 1;
    if (maxJumps > 0 && state.landed >= maxJumps) {
      state.over = true;
    } else {
      // The shift must run in this order, or the platform left behind would be overwritten before
      // it is saved.
      state.previous = state.current;
      state.current = state.next;
      layOutNext(&state);
    }
  } else if (!onTopFace(state.current, outcome.landX, outcome.landY)) {
    state.over = true;
  }
  outcome.gameOver = state.over;
  return outcome;
}

}  // namespace jumpbot::sim
