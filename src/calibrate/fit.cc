// The distance a jump aimed at and flew, and the coefficient fitted to the presses made.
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
  fit.flown.push_back(flown);
  fit.ratios.push_back(static_cast<double>(pressMs) / flown);
  return true;
}

std::int64_t landings(const CoefficientFit& fit) {
  return static_cast<std::int64_t>(fit.ratios.size());
}

namespace {

// The median of `values`, which must not be empty (of an even count, the
// mean of the middle two).
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// The landings a line through them rests on.
constexpr std::size_t kLineLandings = 5;

}  // namespace

std::optional<double> estimateCoefficient(const CoefficientFit& fit) {
  const std::size_t n = fit.ratios.size();
  if (n == 0) return std::nullopt;
  if (n < kLineLandings) return median(fit.ratios);
  std::vector<double> slopes;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double run = fit.flown[j] - fit.flown[i];
      if (run != 0) slopes.push_back((fit.ratios[j] - fit.ratios[i]) / run);
    }
  }
  if (slopes.empty()) return median(fit.ratios);
  const double slope = median(slopes);
  std::vector<double> atTypical(n);
  for (std::size_t i = 0; i < n; ++i) {
    atTypical[i] = fit.ratios[i] + slope * (kTypicalJump - fit.flown[i]);
  }
  return median(atTypical);
}

}  // namespace jumpbot
