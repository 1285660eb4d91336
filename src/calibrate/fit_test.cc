// Tests of the distances flown and of the coefficient's fit.
#include "calibrate/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace jumpbot {
namespace {

TEST(OffsetAlongJumpTest, IsThePieceOffsetFromTheCentreProjectedOnTheJump) {
  const struct {
    Point from, target, landed, centre;
    double offset;
  } cases[] = {
      // A jump up and to the right, 3-4-5: past the centre, short of it,
      // and beside it across the jump (which does not count).
      {{0, 0}, {300, -400}, {306, -408}, {300, -400}, 10},
      {{0, 0}, {300, -400}, {294, -392}, {300, -400}, -10},
      {{0, 0}, {300, -400}, {308, -394}, {300, -400}, 0},
      // Up and to the left; the face's centre need not be the aim.
      {{500, 900}, {200, 500}, {190, 480}, {210, 490}, 20},
  };
  for (const auto& c : cases) {
    const std::optional<double> offset = offsetAlongJump(c.from, c.target, c.landed, c.centre);
    ASSERT_TRUE(offset.has_value());
    EXPECT_NEAR(*offset, c.offset, 1e-9) << c.target.x << "," << c.target.y;
  }
  EXPECT_EQ(offsetAlongJump({5, 5}, {5, 5}, {9, 9}, {5, 5}), std::nullopt);
}

TEST(CoefficientFitTest, FewLandingsGiveTheMedianOfPressPerPixelFlown) {
  CoefficientFit fit;
  EXPECT_EQ(estimateCoefficient(fit), std::nullopt);
  ASSERT_TRUE(addLanding(fit, 600, 300));  // 2.0
  EXPECT_DOUBLE_EQ(*estimateCoefficient(fit), 2.0);
  ASSERT_TRUE(addLanding(fit, 440, 200));  // 2.2
  EXPECT_DOUBLE_EQ(*estimateCoefficient(fit), 2.1);
  // A landing measured on the wrong face moves the median by one place only.
  ASSERT_TRUE(addLanding(fit, 500, 50));  // 10
  EXPECT_DOUBLE_EQ(*estimateCoefficient(fit), 2.2);
  ASSERT_TRUE(addLanding(fit, 410, 200));  // 2.05
  EXPECT_DOUBLE_EQ(*estimateCoefficient(fit), (2.05 + 2.2) / 2);
  EXPECT_EQ(landings(fit), 4);
}

// Milliseconds per pixel that fall by 0.04 for every 100 pixels flown, as
// the game's do: 2.03 at the typical jump.
double gameRatio(double flown) { return 2.03 - 0.0004 * (flown - kTypicalJump); }

TEST(CoefficientFitTest, ManyLandingsGiveTheRatioOfTheTypicalJump) {
  // Whichever jumps the run gets, short ones or long ones.
  for (const std::vector<double>& jumps : {std::vector<double>{180, 200, 230, 250, 260, 280},
                                           std::vector<double>{350, 380, 400, 420, 440, 460},
                                           std::vector<double>{170, 460, 300, 240, 390}}) {
    CoefficientFit fit;
    for (const double flown : jumps) {
      const auto press = static_cast<std::int64_t>(std::lround(gameRatio(flown) * flown));
      ASSERT_TRUE(addLanding(fit, press, flown));
    }
    EXPECT_NEAR(*estimateCoefficient(fit), 2.03, 0.003) << jumps.front();
    // A landing measured on the wrong face, far off the line, hardly moves it.
    ASSERT_TRUE(addLanding(fit, 500, 100));
    EXPECT_NEAR(*estimateCoefficient(fit), 2.03, 0.01) << jumps.front();
  }
}

TEST(CoefficientFitTest, LandingsOfOneDistanceGiveTheirMedian) {
  CoefficientFit fit;
  for (const std::int64_t press : {600, 606, 612, 618, 900}) {
    ASSERT_TRUE(addLanding(fit, press, 300));
  }
  EXPECT_DOUBLE_EQ(*estimateCoefficient(fit), 2.04);
}

TEST(CoefficientFitTest, LandingsThatCannotBeAreLeftOut) {
  CoefficientFit fit;
  EXPECT_FALSE(addLanding(fit, 600, 0));
  EXPECT_FALSE(addLanding(fit, 600, -20));
  EXPECT_FALSE(addLanding(fit, 0, 300));
  EXPECT_FALSE(addLanding(fit, -5, 300));
  EXPECT_FALSE(addLanding(fit, 600, std::nan("")));
  EXPECT_FALSE(addLanding(fit, 600, INFINITY));
  EXPECT_EQ(landings(fit), 0);
  EXPECT_EQ(estimateCoefficient(fit), std::nullopt);
}

}  // namespace
}  // namespace jumpbot
