// The landing locator against the simulated game's own top faces, on every
// screen size and platform kind, with the piece landed off the centre, and
// against faces measured by hand on screenshots of the real game.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "phone-sim/game/game.h"
#include "phone-sim/game/piece.h"
#include "phone-sim/render/frame.h"
#include "locate/landing.h"
#include "locate/locate.h"
#include "platform/fs.h"
#include "resample/resample.h"
#include "screenshot/prepare.h"

namespace jumpbot::sim {
namespace {

struct Size {
  int width;
  int height;
};

const std::vector<Size> kSizes{{720, 1280}, {750, 1334}, {1080, 1920},
                               {1080, 2160}, {1080, 2340}, {1440, 3200}};

// Errors of one platform kind, in pixels of the reduced frame.
struct Errors {
  int faces = 0;
  int found = 0;
  double max = 0;
  double sum = 0;

  void add(double error) {
    ++found;
    max = std::max(max, error);
    sum += error;
  }
};

// Whether the piece, standing with its foot's middle at (px, py), may cover
// the face's side corner at (x, y): its foot, cone and head fill columns up
// to 25 pixels either side of px, from 90 rows above py to 8 below, and the
// reduction blurs their edge by a few pixels.
bool pieceMayCover(double px, double py, double x, double y) {
  constexpr double kMargin = 6;
  return std::fabs(x - px) < kFootHalfWidth + kMargin && y > py - 90 - kMargin &&
         y < py + kFootHalfHeight + kMargin;
}

TEST(LandingTruthTest, FaceCentresAndCornersLieWithinThreePixelsOfTheGames) {
  // Landings along the jump at these fractions of the next face's half
  // depth past (positive) or short of its centre: a box's top reaches
  // about that far along a jump.
  const std::vector<double> offsets{-0.8, -0.4, 0, 0.3, 0.7};
  Errors kinds[2];
  for (const Size& size : kSizes) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      GameState state = newGame(seed, size.width, size.height);
      for (int jump = 0; jump < 10 && !state.over; ++jump) {
        const double distance = std::hypot(state.next.x - state.pieceX, state.next.y - state.pieceY);
        const double offset = offsets[static_cast<std::size_t>(jump) % offsets.size()];
        const std::int64_t ms = pressForDistance(distance + offset * state.next.halfDepth);
        ASSERT_TRUE(applyPress(state, ms, 0).landed);

        const Image reduced = reduceScreenshot(renderFrame(state, size.width, size.height));
        const std::optional<Point> piece = findJumpCube(reduced);
        ASSERT_TRUE(piece.has_value());
        const TopFaceTruth truth = currentTopFace(state, size.width, size.height);
        const bool box = state.current.shape == PlatformShape::kBox;
        Errors& kind = kinds[box ? 0 : 1];
        ++kind.faces;
        const std::optional<LandingFace> face = findLandingFace(reduced, *piece);
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " seed " << seed
                                        << " jump " << jump << (box ? " box" : " cylinder")
                                        << " piece " << piece->x << "," << piece->y);
        const auto px = static_cast<double>(piece->x);
        const auto py = static_cast<double>(piece->y);
        const bool covered = pieceMayCover(px, py, truth.leftX, truth.centreY) ||
                             pieceMayCover(px, py, truth.rightX, truth.centreY);
        if (!face) {
          EXPECT_TRUE(covered) << "no face found where the piece hides neither corner";
          continue;
        }
        const double error = std::max(
            {std::fabs(static_cast<double>(face->centre.x) - truth.centreX),
             std::fabs(static_cast<double>(face->centre.y) - truth.centreY),
             std::fabs(static_cast<double>(face->left.x) - truth.leftX),
             std::fabs(static_cast<double>(face->right.x) - truth.rightX)});
        EXPECT_LE(error, 3) << "found " << face->centre.x << "," << face->centre.y << " from "
                            << face->left.x << " to " << face->right.x << ", truth "
                            << truth.centreX << "," << truth.centreY << " from " << truth.leftX
                            << " to " << truth.rightX;
        kind.add(error);
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    const Errors& kind = kinds[k];
    std::printf("%s: %d of %d faces found, error max %.2f mean %.2f pixels\n",
                k == 0 ? "box" : "cylinder", kind.found, kind.faces, kind.max,
                kind.found > 0 ? kind.sum / kind.found : 0.0);
    // Most landings leave both corners in sight.
    EXPECT_GE(kind.found * 10, kind.faces * 8);
  }
}

TEST(LandingTruthTest, RealFramesFaceCentresLieWhereTheyWereMeasuredByHand) {
  // The piece stands on the nearer platform in each. The corners were read
  // off the frames reduced to 720 wide as the program reduces them, as the
  // last pixel of the top's colour before the blend into what lies beyond,
  // plus half the blend pixel where it is more top than not; the row is
  // the middle of the rows that keep the widest extent.
  struct Frame {
    const char* file;
    double left;   // leftmost column of the top
    double right;  // rightmost column
    double row;    // middle of its widest rows
  };
  const std::vector<Frame> frames{
      // A white box: corners at (74.5, 900) and (373.5, 899.5).
      {"phone-1080x2400.png", 74.5, 373.5, 900},
      // A white cylinder with a grey ring on its top and the piece's
      // shadow across the ring: its rim keeps columns 398.5 to 590.5 over
      // rows 855 to 866.
      {"phone-1125x2436.png", 398.5, 590.5, 860.5},
      // A white box with ears and a face on its sides, the piece's shadow
      // reaching its back edge: corners at (376.5, 866) and (555.5, 866).
      {"phone-1220x2712.png", 376.5, 555.5, 866},
  };
  const std::string folder = JUMPBOT_SHARED_FRAMES;
  if (!platform::exists(folder + "/" + frames[0].file)) {
    GTEST_SKIP() << "no real frames in " << folder;
  }
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.file);
    const Image reduced = readReducedScreenshot(folder + "/" + frame.file);
    const std::optional<Point> piece = findJumpCube(reduced);
    ASSERT_TRUE(piece.has_value());
    const std::optional<LandingFace> face = findLandingFace(reduced, *piece);
    ASSERT_TRUE(face.has_value());
    EXPECT_NEAR(static_cast<double>(face->left.x), frame.left, 2);
    EXPECT_NEAR(static_cast<double>(face->right.x), frame.right, 2);
    EXPECT_NEAR(static_cast<double>(face->centre.x), (frame.left + frame.right) / 2, 2);
    EXPECT_NEAR(static_cast<double>(face->centre.y), frame.row, 2);
    std::printf("%s: piece %lld,%lld, face centre %lld,%lld, offset %lld,%lld\n", frame.file,
                static_cast<long long>(piece->x), static_cast<long long>(piece->y),
                static_cast<long long>(face->centre.x), static_cast<long long>(face->centre.y),
                static_cast<long long>(piece->x - face->centre.x),
                static_cast<long long>(piece->y - face->centre.y));
  }
}

}  // namespace
}  // namespace jumpbot::sim
