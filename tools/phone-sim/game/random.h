// The game's random numbers, the same on every platform and compiler.
#pragma once

// The game's random numbers: a small generator whose results are the same on
// every platform and compiler, since a seed must replay the same game
// everywhere (the standard distributions do not promise that).

#include <cstdint>

namespace jumpbot::sim {

// The next 64-bit value of the splitmix64 sequence; advances *state.
std::uint64_t nextRandom(std::uint64_t* state);

// A double in [0, 1) made of the top 53 bits of nextRandom.
double randomUnit(std::uint64_t* state);

// An integer in [low, high], both included; `low` must not exceed `high`.
std::int64_t randomInt(std::uint64_t* state, std::int64_t low, std::int64_t high);

// A double in [low, high).
double randomReal(std::uint64_t* state, double low, double high);

}  // namespace jumpbot::sim
