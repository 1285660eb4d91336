// jumpbot-calibrate's command line and run.
#pragma once

// jumpbot-calibrate: plays a few jumps with the coefficient it measures as
// it goes, and suggests the coefficient to type into jumpbot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jumpbot {

// What a run plays: `jumps` jumps, the first pressed with `coefficient`.
struct CalibrationRequest {
  std::int64_t jumps = 20;
  double coefficient = 2.04;
};

// The least number of measured landings a suggestion rests on.
inline constexpr std::int64_t kMinimumLandings = 5;

// A command line read: the request, or the usage error's text, or a request
// for the usage.
struct CalibrationArguments {
  CalibrationRequest request;
  std::string error;  // empty when the command line is sound
  bool help = false;
};

// Reads `args` (the arguments after the program's name): "--jumps N" (a
// whole number from kMinimumLandings up, at most 100), "--coefficient C"
// (a positive finite number), each also as "--name=value", and "--help" or
// "-h". Anything else is a usage error.
CalibrationArguments parseCalibrationArguments(const std::vector<std::string>& args);

// The line of a measured jump, as the run prints and logs it.
std::string measuredJumpLine(std::int64_t number, double aimed, std::int64_t pressMs,
                             double offset, double estimate);

// The run's last line for a suggested coefficient: "建议跳跃系数: 2.03".
std::string suggestionLine(double coefficient);

// Plays the run: takes a screenshot and jumps as jumpbot's cycle does, but
// with the estimate so far for each press; after each jump it measures the
// landing in the next screenshot (the piece, then the top face under it)
// and logs one line for the jump. Ends after `request.jumps` jumps, or
// when the game ends or a locator finds nothing, with the suggestion as
// its last line when at least kMinimumLandings landings were measured, else
// with how many were. True when it suggested a coefficient. Faults (adb, a
// screenshot) pass out to the caller (the crash handler).
bool calibrationMain(const CalibrationRequest& request);

}  // namespace jumpbot
