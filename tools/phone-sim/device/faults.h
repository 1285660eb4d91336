// Failures on demand, to see how a caller copes with a phone that misbehaves.
#pragma once

// Failures on demand, so that tests can see how a caller copes with a phone
// that misbehaves, and a touch that holds presses longer or shorter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phone-sim/home/home.h"

namespace jumpbot::sim {

// The names of the commands that can be made to fail.
inline constexpr std::string_view kFailableCommands[] = {"rm", "screencap", "pull", "swipe"};

// The faults of the phone itself, beside its commands' failures:
//   unauthorized  it asks for a key and never accepts one
//   drop-pull     the link is cut halfway through a pull (its N-th one)
//   full          its storage is full: screencap writes a cut file
inline constexpr std::string_view kUnauthorized = "unauthorized";
inline constexpr std::string_view kDropPull = "drop-pull";
inline constexpr std::string_view kFull = "full";

// A failure asked for: which command or fault, and on which of its calls.
struct FailSetting {
  std::string command;       // kFailableCommands or a fault above; empty: nothing fails
  std::int64_t onCall = 0;   // the call of that command that fails, from 1; 0: every one
};

// Parses "<command>" (every call of it fails) or "<command>:<N>" (its N-th
// call fails, N a decimal from 1 up), and likewise "drop-pull[:N]" (N
// counts pulls), "unauthorized" and "full". The empty text asks for
// nothing. Gives nullopt and sets *error for anything else.
std::optional<FailSetting> parseFailSetting(std::string_view text, std::string* error);

// Whether the `callNumber`-th call (from 1) of `command` fails by `setting`.
bool failsNow(const FailSetting& setting, std::string_view command, std::int64_t callNumber);

// Whether the `pullNumber`-th pull (from 1) is cut halfway by `setting`.
bool dropsPull(const FailSetting& setting, std::int64_t pullNumber);

// Parses the press scale: a positive finite decimal of ASCII digits with at
// most one "." between them ("1.08", "2", "0.5"); the empty text is 1.
// nullopt for anything else (signs, exponents, "inf", "nan", 0).
std::optional<double> parsePressScale(std::string_view text);

// How long a phone whose touch runs `scale` times as long as asked holds a
// press of `ms` milliseconds: `ms` itself at scale 1, else ms * scale
// rounded to the nearest millisecond and held to the range of int64_t.
std::int64_t scaledPress(std::int64_t ms, double scale);

// Counts one more call of `command` in the home's counters and gives its
// number: 1 for its first call since the home was made. Raises a Fault when
// the counters cannot be read or written, or are not in the form written.
std::int64_t countCall(const SimHome& home, std::string_view command);

}  // namespace jumpbot::sim
