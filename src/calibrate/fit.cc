#include "calibrate/fit.h"

#include <algorithm>
#include <cmath>

namespace jumpbot {

double aimedDistance(Point from, Point target) {
  return std::hypot(static_cast<double>(target.x - from.x),
                    static_cast<double>(target.y - from.y));
}

std::optional<double> offsetAlongJump(Point from, Point target, Point landed, Point centre) {
  const double length = aimedDistance(from, target);
  if (length == 0) return std::nullopt;
  const double ux = static_cast<double>(target.x - from.x) / length;
  const double uy = static_cast<double>(target.y - from.y) / length;
  return static_cast<double>(landed.x - centre.x) * ux +
         static_cast<double>(landed.y - centre.y) * uy;
}

bool addLanding(CoefficientFit& fit, std::int64_t pressMs, double flown) {
  if (pressMs <= 0 || !std::isfinite(flown) || flown <= 0) return false;
  fit.ratios.push_back(static_cast<double>(pressMs) / flown);
  return true;
}

std::int64_t landings(const CoefficientFit& fit) {
  return static_cast<std::int64_t>(fit.ratios.size());
}

std::optional<double> estimateCoefficient(const CoefficientFit& fit) {
  if (fit.ratios.empty()) return std::nullopt;
  std::vector<double> sorted = fit.ratios;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

}  // namespace jumpbot
