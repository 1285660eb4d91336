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

// The landings measured so far: for each, the press and the distance that
// it flew.
struct CoefficientFit {
  std::vector<double> ratios;  // milliseconds of press per pixel flown, one per landing
};

// Adds a landing of a `pressMs` press that flew `flown` pixels. A landing
// that cannot be one (a press or a flight not above zero, or not finite)
// is left out; false then.
bool addLanding(CoefficientFit& fit, std::int64_t pressMs, double flown);

// The number of landings in the fit.
std::int64_t landings(const CoefficientFit& fit);

// The coefficient the landings show: the median of their milliseconds per
// pixel flown (of an even count, the mean of the middle two). The median
// keeps a landing measured on the wrong face from pulling the estimate
// away, and gives the press at which as many jumps fly past the centre as
// fall short of it, though the game's flight grows a little faster than
// the press. nullopt with no landings.
std::optional<double> estimateCoefficient(const CoefficientFit& fit);

}  // namespace jumpbot
