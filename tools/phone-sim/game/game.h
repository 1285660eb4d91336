// The jump game the simulated phone runs: its state, a new game, and a press.
#pragma once

// The jump game that the simulated phone runs: its state and a press
// (phone-sim/render/frame.h draws the frames it shows). Positions are in
// pixels of the 720-wide scale that jumpbot measures in (x from the left
// edge, y from the top); frames are rendered at any screen size by scaling
// that world.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jumpbot::sim {

// What a press did.
struct PressOutcome {
  bool landed = false;   // the piece came down on the next platform's top
  bool centre = false;   // and within kCentreRadius of its centre (scored 2)
  double landX = 0;      // where the piece came down, 720-wide scale
  double landY = 0;
  bool gameOver = false;  // the game ended with this press
};

// The two kinds of platform.
enum class PlatformShape {
  kBox,       // a square block: a rhombus on top, two sides below it
  kCylinder,  // a round block: an ellipse on top, a curved side below it
};

// One platform, in the 720-wide scale of the screen the game was made for.
struct Platform {
  PlatformShape shape = PlatformShape::kBox;
  double x = 0;          // centre of the top face
  double y = 0;
  double halfWidth = 0;  // half the top face's width
  double halfDepth = 0;  // half the top face's height on the screen
  double height = 0;     // how far the sides reach below the top face
  int color = 0;         // index into the platform palette (phone-sim/game/platform.h)
};

// The whole state of one game. Plain data so that it can be saved between
// calls of the simulator. Besides the fields below, which others may read,
// the fields are the game's own business.
struct GameState {
  std::uint64_t seed = 0;
  bool over = false;         // the game has ended
  std::int64_t presses = 0;  // presses made
  std::int64_t landed = 0;   // presses that landed
  std::int64_t score = 0;
  // (the game's own fields follow)
  std::uint64_t random = 0;   // state of the generator that lays out platforms
  double worldHeight = 1280;  // screen height in the 720-wide scale
  double pieceX = 0;          // centre of the piece's foot, its widest row
  double pieceY = 0;
  std::optional<Platform> previous;  // the one the piece came from, if any
  Platform current;                  // the platform the piece stands on
  Platform next;                     // the platform to jump to
};

// A new game whose platforms follow from `seed` alone, for a screen of
// `width` x `height` pixels. Raises a Fault unless the screen is at least 4
// units high for every 3 wide and neither side exceeds 16384 pixels.
GameState newGame(std::uint64_t seed, int width, int height);

// A landing this close to the next top face's centre, in pixels of the
// 720-wide scale, is a centre hit and scores 2.
inline constexpr double kCentreRadius = 6;

// How far a press of `ms` milliseconds throws the piece, in pixels of the
// 720-wide scale: the game's own ballistic flight (game.cc), a little more
// than in proportion to the press for long presses; 0 for ms <= 0.
double flightDistance(std::int64_t ms);

// The press, in whole milliseconds, whose flight comes nearest to
// `distance` pixels of the 720-wide scale; 0 for a distance of 0 or less.
std::int64_t pressForDistance(double distance);

// Presses for `ms` milliseconds: the piece flies flightDistance(ms) toward
// the next platform's centre. Landing on its top face scores (2 for a
// centre hit, else 1) and moves the view on, the platform left behind
// staying in sight; coming down on the current platform's top face again
// changes only the piece's place; anything else is a miss. A miss, or the `maxJumps`-th landed jump (0: no
// limit), ends the game. A press after the end changes nothing.
PressOutcome applyPress(GameState& state, std::int64_t ms, std::int64_t maxJumps);

// The state as text, and back; nullopt for text that is not a saved state.
std::string saveGame(const GameState& state);
std::optional<GameState> loadGame(std::string_view text);

}  // namespace jumpbot::sim
