// The locators' promises, checked by the PNG and locate fuzz targets.
#pragma once

// The checks of the locators' promises that the fuzz targets share: both
// scans and selections, and the press time, on an image as the jump loop
// hands it to them (720 pixels wide, any height and model).

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/image.h"
#include "locate/locate.h"
#include "locate/press.h"
#include "fuzz_check.h"

namespace jumpbot::fuzz {

inline void checkPieceRuns(const std::vector<jumpbot::PieceRun>& runs, std::int64_t width) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const jumpbot::PieceRun& run = runs[i];
    const std::int64_t closing = run.x + run.length / 2;  // the pixel that closed it
    FUZZ_CHECK(run.y > 200);
    FUZZ_CHECK(run.length > 30);
    FUZZ_CHECK(closing - run.length > 10);
    FUZZ_CHECK(closing < width);
    if (i > 0) {
      const jumpbot::PieceRun& before = runs[i - 1];
      FUZZ_CHECK(before.y < run.y || (before.y == run.y && before.x + before.length / 2 < closing - run.length));
    }
  }
}

inline void checkLandingRuns(const std::vector<jumpbot::LandingRun>& runs, std::int64_t width,
                      jumpbot::Point jumpCube) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const jumpbot::LandingRun& run = runs[i];
    FUZZ_CHECK(run.y > 200);
    FUZZ_CHECK(run.length > 35);
    FUZZ_CHECK(run.x == run.endX - run.length / 2);
    FUZZ_CHECK(run.endX - run.length > 10);
    FUZZ_CHECK(run.endX <= width - 10);  // the background sample closes every run
    FUZZ_CHECK(run.x < jumpCube.x - 20 || run.x > jumpCube.x + 20);
    if (i > 0) {
      const jumpbot::LandingRun& before = runs[i - 1];
      FUZZ_CHECK(before.y < run.y || (before.y == run.y && before.endX < run.endX - run.length));
    }
  }
}

// Both locators on `reduced`, every run they give checked against their
// rules, and the press time for the points they choose.
inline void checkLocators(const jumpbot::Image& reduced) {
  const std::vector<jumpbot::PieceRun> pieces = jumpbot::scanPieceRuns(reduced);
  checkPieceRuns(pieces, reduced.width);
  const jumpbot::PieceRun piece = jumpbot::selectPieceRun(pieces);
  FUZZ_CHECK(pieces.empty() == (piece.x == 0));
  const jumpbot::Point jumpCube{piece.x, piece.y};

  // The landing scan runs for the found piece, and for the not-found one
  // too, which the jump loop never asks for but which the scan must bear.
  const std::vector<jumpbot::LandingRun> landings = jumpbot::scanLandingRuns(reduced, jumpCube);
  checkLandingRuns(landings, reduced.width, jumpCube);
  if (pieces.empty() || landings.empty()) return;
  const jumpbot::LandingRun chosen = jumpbot::selectLandingRun(landings);
  const jumpbot::Point target{chosen.x, chosen.y};

  // The press time for the coefficients a user may type, the odd ones too.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (double ratio : {2.04, 0.0, -2.04, 1e300, kInf, -kInf, std::nan("")}) {
    const std::int64_t ms = jumpbot::pressMilliseconds(jumpCube, target, ratio);
    if (ratio == 0) FUZZ_CHECK(ms == 0);
    if (std::isnan(ratio) || std::isinf(ratio) || ratio == 1e300) {
      FUZZ_CHECK(ms == std::numeric_limits<std::int64_t>::min());
    }
    if (ratio == 2.04) FUZZ_CHECK(ms >= 42);  // at least 21 pixels apart
  }
}

}  // namespace jumpbot::fuzz
