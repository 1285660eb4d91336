// The game's splitmix64 random numbers (see random.h).
#include "phone-sim/game/random.h"

namespace jumpbot::sim {

std::uint64_t nextRandom(std::uint64_t* state) {
  std::uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double randomUnit(std::uint64_t* state) {
  // 2^-53: every value is exact, so the result is the same everywhere.
  return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53;
}

std::int64_t randomInt(std::uint64_t* state, std::int64_t low, std::int64_t high) {
  const double span = static_cast<double>(high - low) + 1;
  auto offset = static_cast<std::int64_t>(randomUnit(state) * span);
  if (offset > high - low) offset = high - low;
  return low + offset;
}

double randomReal(std::uint64_t* state, double low, double high) {
  return low + randomUnit(state) * (high - low);
}

}  // namespace jumpbot::sim
