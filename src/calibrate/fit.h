// The fit of the coefficient to the landings measured.
#pragma once

// The coefficient measured from landings: how far each jump really flew,
// and the milliseconds of press per pixel of flight that the jumps show.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/point.h"

namespace jumpbot {

// The straight-line distance from `from` to `target`, in pixels: the
// distance a press aims at.
double aimedDistance(Point from, Point target);

// How far the piece standing at `landed` is past (positive) or short of
// (negative) `centre`, the centre of the top face it stands on, along the
// jump's direction: the unit vector from `from`, where the piece stood, to
// `target`, where it was aimed. nullopt when `from` and `target` are the
// same point, which gives no direction.
std::optional<double> offsetAlongJump(Point from, Point target, Point landed, Point centre);

// The typical jump of the game, in pixels of the reduced screenshot: the
// median distance from the piece to the landing point measured on
// screenshots of the real game (they range from 164 to 463).
inline constexpr double kTypicalJump = 325;

// The landings measured so far.
struct CoefficientFit {
  std::vector<double> flown;   // pixels each landing's jump flew
  std::vector<double> ratios;  // its milliseconds of press per pixel flown
};

// Adds a landing of a `pressMs` press that flew `flown` pixels. A landing
// that cannot be one (a press or a flight not above zero, or not finite)
// is left out; false then.
bool addLanding(CoefficientFit& fit, std::int64_t pressMs, double flown);

// The number of landings in the fit.
std::int64_t landings(const CoefficientFit& fit);

// The coefficient the landings show for the game's typical jump. The
// game's flight grows a little faster than the press, so that a long jump
// takes fewer milliseconds per pixel than a short one and one coefficient
// is right for one distance only: from 5 landings on, the estimate is the
// milliseconds per pixel at kTypicalJump of a straight line through the
// landings' (flown, ratio) pairs, its slope the median of the pairs' slopes
// and its height the median of the landings' ratios moved along it, so that
// neither the jumps a run happens to get nor a landing measured on the
// wrong face pull it away. With fewer landings, or when no two of them
// flew different distances, it is the median of their ratios (of an even
// count, the mean of the middle two). nullopt with no landings.
std::optional<double> estimateCoefficient(const CoefficientFit& fit);

}  // namespace jumpbot
