// The game's layout: random platforms, where the next one goes, the view moved on.
#include "phone-sim/game/layout.h"

#include <cmath>
#include <string>

#include "base/fault.h"
#include "phone-sim/game/piece.h"
#include "phone-sim/game/platform.h"
#include "phone-sim/game/random.h"

namespace jumpbot::sim {

namespace {

// Top faces are rhombi or ellipses this much flatter than wide, as a square
// or a circle looks from above at an angle.
constexpr double kDepthRatio = 0.58;
// Top faces are 130 to 400 pixels wide, as on a real phone.
constexpr std::int64_t kMinHalfWidth = 66;
constexpr std::int64_t kMaxHalfWidth = 199;
// How much more often wide faces are drawn than narrow ones (see
// randomPlatform).
constexpr double kWidthSkew = 0.25;
constexpr std::int64_t kMinHeight = 36;
constexpr std::int64_t kMaxHeight = 80;

// The jump's length from centre to centre, and how steeply it rises
// (up per across).
constexpr double kMinDistance = 160;
constexpr double kMaxDistance = 448;
// How much less often long jumps are drawn than short ones (see layOutNext).
constexpr double kDistanceSkew = 0.15;
constexpr double kMinSlope = 0.50;
constexpr double kMaxSlope = 0.66;

// Room kept between the next platform and the piece's widest part, so that
// the two never touch in a row of the screen.
constexpr double kPieceClearance = kFootHalfWidth + 17;
// The current platform's top stays this far below the next one's middle
// row, so that no row near the next top face's widest row holds anything of
// the current platform.
constexpr double kRowClearance = 14;
// Gap kept between the two top faces.
constexpr double kFaceGap = 4;
// Points of a top face's outline that the overlap test tries.
constexpr int kOutlinePoints = 96;

// Where the middle between the two platforms goes in the layout.
constexpr double kViewCentreX = 360;
constexpr double kViewCentreY = 0.58 * kLayoutHeight;
// The next top face stays this far inside the screen's left and right
// edges, so that the whole of it can be seen.
constexpr double kEdgeMargin = 20;

// Draws of a next platform before the layout settles for a fixed one.
constexpr int kMaxTries = 64;

// The largest screen side accepted, in pixels.
constexpr int kMaxSide = 16384;

// Whether any point of the outline of `face` lies on `other`'s top face.
// The points come from the rational parametrisation of the circle, mirrored
// for its left half, so that the test involves no sine or cosine whose last
// bit may differ between libraries: a seed lays out the same game
// everywhere.
bool outlineTouches(const Platform& face, const Platform& other) {
  constexpr int kHalf = kOutlinePoints / 2;
  for (int k = 0; k <= kHalf; ++k) {
    const double t = -1 + 2.0 * k / kHalf;
    double u = (1 - t * t) / (1 + t * t);
    double v = 2 * t / (1 + t * t);
    if (face.shape == PlatformShape::kBox) {
      // On the rhombus |u| + |v| = 1 rather than on the circle.
      const double norm = std::fabs(u) + std::fabs(v);
      u /= norm;
      v /= norm;
    }
    for (const double side : {-1.0, 1.0}) {
      if (onTopFace(other, face.x + side * u * face.halfWidth, face.y + v * face.halfDepth)) {
        return true;
      }
    }
  }
  return false;
}

// Whether the top faces of `a` and `b` stay at least kFaceGap apart. Both
// are convex and of one proportion, so they overlap only if a point of one
// outline lies on the other face.
bool facesApart(Platform a, const Platform& b) {
  a.halfWidth += kFaceGap;
  a.halfDepth += kFaceGap;
  return !outlineTouches(a, b) && !outlineTouches(b, a);
}

// Whether `next` may follow `current` with the piece's centre at column px.
bool fits(const Platform& current, const Platform& next, double px) {
  const double across = std::fabs(next.x - current.x);
  const double up = current.y - next.y;
  if (std::fabs(next.x - px) < next.halfWidth + kPieceClearance) return false;
  if (up < current.halfDepth + kRowClearance) return false;
  // The view centres the two platforms, so the next one lies across / 2 to
  // the side of the screen's middle.
  if (across / 2 + next.halfWidth > kViewCentreX - kEdgeMargin) return false;
  return facesApart(current, next);
}

// Moves every position of the state by (dx, dy).
void shift(GameState* state, double dx, double dy) {
  state->pieceX += dx;
  state->pieceY += dy;
  if (state->previous) {
    state->previous->x += dx;
    state->previous->y += dy;
  }
  state->current.x += dx;
  state->current.y += dy;
  state->next.x += dx;
  state->next.y += dy;
}

}  // namespace

double worldHeightOf(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    throw Fault("screen size out of range: " + std::to_string(width) + "x" +
                std::to_string(height));
  }
  const double worldHeight = static_cast<double>(height) * 720 / static_cast<double>(width);
  if (worldHeight < kMinWorldHeight) {
    throw Fault("screen must be at least 4 units high for every 3 wide: " +
                std::to_string(width) + "x" + std::to_string(height));
  }
  return worldHeight;
}

double layoutTop(double worldHeight) {
  return worldHeight > kLayoutHeight ? (worldHeight - kLayoutHeight) / 2 : 0;
}

Platform randomPlatform(std::uint64_t* random, int avoidColor) {
  Platform p;
  p.shape = randomInt(random, 0, 1) == 0 ? PlatformShape::kBox : PlatformShape::kCylinder;
  // Drawn toward the wide end, since wide faces are the ones that fit beside
  // fewer of the jumps (layOutNext draws again when one does not fit). Only
  // sums and products, which round alike everywhere.
  const double u = randomUnit(random);
  const double spread = u * (1 + kWidthSkew * (1 - u));
  p.halfWidth = std::round(static_cast<double>(kMinHalfWidth) +
                           spread * static_cast<double>(kMaxHalfWidth - kMinHalfWidth));
  p.halfDepth = p.halfWidth * kDepthRatio;
  p.height = static_cast<double>(randomInt(random, kMinHeight, kMaxHeight));
  if (avoidColor < 0) {
    p.color = static_cast<int>(randomInt(random, 0, kPaletteSize - 1));
  } else {
    // One of the other entries, each equally likely.
    p.color = static_cast<int>(randomInt(random, 1, kPaletteSize - 1) + avoidColor) % kPaletteSize;
  }
  return p;
}

void layOutNext(GameState* state) {
  const Platform& current = state->current;
  Platform next;
  bool placed = false;
  for (int attempt = 0; attempt < kMaxTries && !placed; ++attempt) {
    next = randomPlatform(&state->random, current.color);
    const double side = randomInt(&state->random, 0, 1) == 0 ? -1.0 : 1.0;
    // Drawn toward the short end, since short jumps are the ones that fit
    // beside fewer platforms.
    const double u = randomUnit(&state->random);
    const double distance =
        kMinDistance + u * (1 - kDistanceSkew * (1 - u)) * (kMaxDistance - kMinDistance);
    const double slope = randomReal(&state->random, kMinSlope, kMaxSlope);
    const double norm = std::sqrt(1 + slope * slope);
    next.x = current.x + side * distance / norm;
    next.y = current.y - slope * distance / norm;
    placed = fits(current, next, state->pieceX);
  }
  if (!placed) {
    // The longest jump with the smallest box clears every piece position on
    // any current top face.
    next.shape = PlatformShape::kBox;
    next.halfWidth = static_cast<double>(kMinHalfWidth);
    next.halfDepth = next.halfWidth * kDepthRatio;
    const double side = next.x < current.x ? -1.0 : 1.0;
    const double slope = kDepthRatio;
    const double norm = std::sqrt(1 + slope * slope);
    next.x = current.x + side * kMaxDistance / norm;
    next.y = current.y - slope * kMaxDistance / norm;
  }
  state->next = next;
  const double midX = (current.x + next.x) / 2;
  const double midY = (current.y + next.y) / 2;
  shift(state, kViewCentreX - midX, layoutTop(state->worldHeight) + kViewCentreY - midY);
}

}  // namespace jumpbot::sim
