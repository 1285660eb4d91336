// Playing the game with jumpbot's own analysis in one process, to measure how well it fits.
#pragma once

// Playing the game with jumpbot's own analysis in one process, to measure
// how well the frames, jumpbot's locators and a coefficient fit together.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jumpbot::sim {

// How each frame reaches jumpbot's analysis.
enum class FrameRoute {
  kScreen,   // rendered at the screen's size and reduced to 720 wide, as
             // jumpbot reduces a screenshot
  kPng,      // the same, through a PNG file written and decoded by
             // jumpbot's own code, as a screenshot travels
  kReduced,  // rendered at 720 wide and the reduced height directly: the
             // same scene without the resampler's cost (or its smoothing)
};

// What calibrate plays.
struct CalibrationSettings {
  std::uint64_t seed = 1;   // the first game's seed
  int width = 1080;         // the screen, in pixels
  int height = 2340;
  std::int64_t presses = 50;  // the run's length
  double coefficient = 0;     // milliseconds of press per pixel, as typed into jumpbot
  FrameRoute route = FrameRoute::kScreen;
  std::string pngPath;  // the file that kPng writes and reads
};

// How a run of presses went.
struct CalibrationResult {
  std::int64_t presses = 0;     // presses made (the run's length)
  std::int64_t landed = 0;      // presses that landed on the next platform
  std::int64_t centre = 0;      // landings that were centre hits (they score 2)
  std::int64_t notFound = 0;    // frames on which a locator found nothing
  std::int64_t newGames = 0;    // games started after a miss or a not-found frame
  double worstOffset = 0;       // largest distance of a landing from the top face's centre
};

// Plays `settings.presses` presses of games at the settings' screen, the
// first from its seed. For each press it renders the frame, brings it to
// jumpbot's analysis by the settings' route, locates the piece and the
// landing point with jumpbot's scans, exactly as jumpbot does, and presses
// for their distance times the coefficient (jumpbot's own press time).
// After a miss, or a frame on which a locator finds nothing (which counts
// as a press that did not land), a new game starts from a seed derived
// from the first and the count goes on. Raises a Fault when the PNG file
// cannot be written or read, and for a screen that newGame refuses.
CalibrationResult calibrate(const CalibrationSettings& settings);

// `run` added to `total`: the counts summed, the worst offset the larger.
CalibrationResult& operator+=(CalibrationResult& total, const CalibrationResult& run);

// calibrate for `seeds` seeds, settings.seed and the ones after it, added up.
CalibrationResult calibrateSeeds(CalibrationSettings settings, std::int64_t seeds);

// The coefficients that a sweep plays: 1.80 to 2.40 in steps of 0.05.
std::vector<double> sweepCoefficients();

// Of a sweep's results, the index of the best coefficient: among those that
// landed at least 98 % of their presses, the one with the most centre hits
// (of equals, the one that landed more; then the first). Nullopt when none
// landed that often.
std::optional<std::size_t> bestCoefficient(const std::vector<CalibrationResult>& results);

// A coefficient as a sweep prints it, with two decimals: "2.05".
std::string coefficientText(double coefficient);

// A sweep's line for one coefficient at the screen `size` ("1080x2340"):
// "1080x2340 coefficient 2.05: landed 249/250, centre 61/250".
std::string sweepLine(const std::string& size, double coefficient,
                      const CalibrationResult& result);

}  // namespace jumpbot::sim
