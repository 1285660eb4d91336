// A thousand cycles of the screenshot analysis on the simulated phone's
// frames, in one process: preparation (jump.png read, decoded, reduced with
// the resampler's workers and written to jump.720.png), both locators and
// the press time. Whatever a cycle opens or starts must be gone at its end.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "locate/locate.h"
#include "screenshot/prepare.h"
#include "locate/press.h"
#include "phone-sim/render/frame_png.h"
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"
#include "testing/environment.h"
#include "testing/files.h"
#include "testing/proc.h"

namespace jumpbot::sim {
namespace {


// Frames of one game at a few presses, in several formats, none of them 720
// pixels wide, so that every cycle goes through the resampler.
std::vector<std::string> soakFrames() {
  std::vector<std::string> frames;
  constexpr int kWidth = 360, kHeight = 640;
  GameState game = newGame(5, kWidth, kHeight);
  const FrameFormat formats[] = {FrameFormat::kRGBA8, FrameFormat::kRGB8, FrameFormat::kPalette,
                                 FrameFormat::kRGBA16, FrameFormat::kGray8};
  for (FrameFormat format : formats) {
    frames.push_back(encodeFrame(renderFrame(game, kWidth, kHeight), format));
    // Land on the next platform: a press for the distance to its centre.
    const double dx = game.next.x - game.pieceX, dy = game.next.y - game.pieceY;
    applyPress(game, pressForDistance(std::sqrt(dx * dx + dy * dy)), 0);
  }
  return frames;
}

TEST(AnalysisSoakTest, AThousandCyclesLeaveNoDescriptorOrThreadBehind) {
  const std::vector<std::string> frames = soakFrames();
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.path());

  // One cycle. True when it ends in a press.
  const auto cycle = [&frames](int n) {
    test::writeFile("jump.png", frames[static_cast<std::size_t>(n) % frames.size()]);
    PreparedScreenshot screenshot = prepareScreenshot();
    const std::optional<JumpPoints> points = locateJump(screenshot.reduced).points;
    const bool pressed = points && pressMilliseconds(points->jumpCube, points->target, 2.04) > 0;
    EXPECT_TRUE(screenshot.infile.close().ok());
    return pressed;
  };

  // The resampler's shared workers start with the first reduction and stay
  // to the end of the process: they are counted after a first cycle.
  cycle(0);
  const std::optional<std::size_t> descriptorsBefore = test::procEntries("fd");
  const std::optional<std::size_t> threadsBefore = test::settledThreads();
  int pressed = 0;
  for (int n = 0; n < 1000; ++n) pressed += cycle(n) ? 1 : 0;
  // The 8-bit colour frames give a press; the 16-bit reductions (of rgba16
  // and the palette) and grey read no piece colour.
  EXPECT_EQ(pressed, 400);
  EXPECT_EQ(test::procEntries("fd"), descriptorsBefore);
  EXPECT_EQ(test::settledThreads(), threadsBefore);
}

}  // namespace
}  // namespace jumpbot::sim
