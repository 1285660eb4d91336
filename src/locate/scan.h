// The locators' scans with a choice of path, fast or plain, for the tests that compare them.
#pragma once

// The locators' scans with the choice of how they read the image: the
// fast path that the program takes and the plain one it is checked against.

#include <vector>

#include "base/point.h"
#include "image/image.h"
#include "locate/locate.h"

namespace jumpbot {

// How the scans read the image. kFastest reads the 8-bit RGBA models
// through a match mask of each row (vectorised where the target allows)
// and every other model as kPlain does; kPlain reads every pixel of every
// model through getRGB and colorMatch, row by row. Both give the same
// lists in the same order.
enum class ScanPath { kFastest, kPlain };

// scanPieceRuns of `image`, read along `path`.
std::vector<PieceRun> scanPieceRuns(const Image& image, ScanPath path);

// scanLandingRuns of `image` for the piece at `jumpCube`, read along `path`.
std::vector<LandingRun> scanLandingRuns(const Image& image, Point jumpCube, ScanPath path);

}  // namespace jumpbot
