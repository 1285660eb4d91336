// The game's press: the flight for a press time, the landing, the score and the end.
#include "phone-sim/game/game.h"

#include <cmath>

#include "phone-sim/game/layout.h"
#include "phone-sim/game/platform.h"

namespace jumpbot::sim {

namespace {

// The game's jump. A press of t seconds launches the piece with vertical
// speed 70 t and horizontal speed 135 + 15 t, in the game's own units per
// second, under gravity 720. It is in the air for 2 (70 t) / 720 = 7 t / 36
// seconds and so flies
//
//   (135 + 15 t) * 7 t / 36 = (35/12) t^2 + (105/4) t
//
// units: a little more than in proportion to the press, the more so the
// longer it is. On the screen a unit is kPixelsPerUnit pixels of the
// 720-wide scale, the one constant that ties the game to the screen. The
// players who measured their phones found between 2.00 and 2.25 ms of
// press per pixel of that scale, so the constant is the one that makes a
// 600 ms press fly 600 / 2.05 pixels, the middle of that range:
//
//   (35/12) 0.36 + (105/4) 0.6 = 1.05 + 15.75 = 16.8 units
//   kPixelsPerUnit = (600 / 2.05) / 16.8 = 17.42... pixels per unit
constexpr double kSquareTerm = 35.0 / 12;  // units per second squared of press
constexpr double kLinearTerm = 105.0 / 4;  // units per second of press

constexpr double flightUnits(double seconds) {
  return (kSquareTerm * seconds + kLinearTerm) * seconds;
}

constexpr double kPixelsPerUnit = (600 / 2.05) / flightUnits(0.6);

}  // namespace

double flightDistance(std::int64_t ms) {
  if (ms <= 0) return 0;
  return kPixelsPerUnit * flightUnits(static_cast<double>(ms) / 1000);
}

std::int64_t pressForDistance(double distance) {
  if (!(distance > 0)) return 0;
  // The positive root of kSquareTerm t^2 + kLinearTerm t = distance / kPixelsPerUnit.
  const double units = distance / kPixelsPerUnit;
  const double seconds =
      (std::sqrt(kLinearTerm * kLinearTerm + 4 * kSquareTerm * units) - kLinearTerm) /
      (2 * kSquareTerm);
  // The whole milliseconds on either side of it, whichever flies nearer.
  const auto below = static_cast<std::int64_t>(std::floor(seconds * 1000));
  const auto error = [distance](std::int64_t ms) {
    return std::fabs(flightDistance(ms) - distance);
  };
  return error(below + 1) < error(below) ? below + 1 : below;
}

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
  const double distance = flightDistance(ms);
  outcome.landX = state.pieceX;
  outcome.landY = state.pieceY;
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
    outcome.centre = offX * offX + offY * offY <= kCentreRadius * kCentreRadius;
    state.score += outcome.centre ? 2 : 1;
    if (maxJumps > 0 && state.landed >= maxJumps) {
      state.over = true;
    } else {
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
