#pragma once

// Playing the game with jumpbot's own analysis in one process, to measure
// how well the frames and jumpbot's locators fit together.

#include <cstdint>
#include <string>

namespace jumpbot::sim {

// How a run of presses went.
struct CalibrationResult {
  std::int64_t presses = 0;     // presses made (the run's length)
  std::int64_t landed = 0;      // presses that landed on the next platform
  std::int64_t notFound = 0;    // frames on which a locator found nothing
  std::int64_t newGames = 0;    // games started after a miss or a not-found frame
  double worstOffset = 0;       // largest distance of a landing from the top face's centre
};

// Plays `presses` presses of games at a `width` x `height` screen, the first
// from `seed`. For each press it renders the frame, reduces it to 720 wide
// and locates the piece and the landing point with jumpbot's scans, exactly
// as jumpbot does, and presses for their distance times 2.04. When
// `pngPath` is not empty each frame first goes through a PNG file there
// (written and decoded by jumpbot's own code), as a screenshot would. After
// a miss, or a frame on which a locator finds nothing (which counts as a
// press that did not land), a new game starts from a seed derived from
// `seed` and the count goes on. Raises a Fault when the PNG file cannot be
// written or read.
CalibrationResult calibrate(std::uint64_t seed, int width, int height, std::int64_t presses,
                            const std::string& pngPath);

}  // namespace jumpbot::sim
