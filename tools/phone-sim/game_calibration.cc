/*
 * Plays the simulated game in a closed loop: the state is rendered, the frame is reduced and
 * searched for the piece and its target, and the distance found becomes a press that changes the
 * state for the next round. Each round adds one to the press count even when nothing was found and
 * no press was applied, so the loop ends. A Fault on the way abandons the run and its figures.
 */
#include "game_calibration.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "locate/locate.h"
#include "png/decode.h"
#include "png/encode.h"
#include "locate/press.h"
#include "resample/resample.h"
#include "base/fault.h"
#include "game.h"
#include "platform/fs.h"

namespace jumpbot::sim {

namespace {

constexpr double kRatio = 2.04;

// `frame` written to `path` as PNG and decoded again.
Image throughPng(const Image& frame, const std::string& path) {
  platform::Status status;
  {
    // The inner scope closes the file before it is reopened, so an error reported only on closing
    // raises a Fault before anything is decoded.
    platform::File out = platform::File::createTruncated(path, &status);
    if (!status.ok()) throw Fault(status);
    if (!writePng(frame, out)) throw Fault("cannot write " + path);
    status = out.close();
    if (!status.ok()) throw Fault(status);
  }
  platform::File in = platform::File::openForReading(path, &status);
  if (!status.ok()) throw Fault(status);
  std::vector<unsigned char> bytes;
  status = in.readToEnd(&bytes);
  if (!status.ok()) throw Fault(status);
  return decodePng(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace

CalibrationResult calibrate(std::uint64_t seed, int width, int height, std::int64_t presses,
                            const std::string& pngPath) {
  CalibrationResult result;
  GameState state = newGame(seed, width, height);
  const auto startOver = [&] {
    ++result.newGames;
    // The count was raised just above, so the multiplier starts at 1. The unsigned product wraps,
    // and because the constant is odd, different counts give different seeds.
    const std::uint64_t derived =
        seed ^ (static_cast<std::uint64_t>(result.newGames) * 0x9E3779B97F4A7C15ULL);
    state = newGame(derived, width, height);
  };

  while (result.presses < presses) {
    Image frame = renderFrame(state, width, height);
    if (!pngPath.empty()) frame = throughPng(frame, pngPath);
    const Image reduced = reduceScreenshot(std::move(frame));

    // The jump loop's own locating; its not-found text is not logged here.
    const std::optional<JumpPoints> jump = locateJump(reduced).points;
    if (!jump) {
      ++result.presses;
      ++result.notFound;
      startOver();
      continue;
    }
    const std::int64_t ms = pressMilliseconds(jump->jumpCube, jump->target, kRatio);

    // Copied before the press, because a landing makes this platform the current one and puts a
    // new one in next.
    const Platform aim = state.next;
    const PressOutcome outcome = applyPress(state, ms, 0);
    ++result.presses;
    // A short hop that stays on the current platform is neither landed nor over: it adds to
    // presses alone and the same game goes on.
    if (outcome.landed) {
      ++result.landed;
      result.worstOffset =
          std::max(result.worstOffset, std::hypot(outcome.landX - aim.x, outcome.landY - aim.y));
    } else if (outcome.gameOver) {
      startOver();
    }
  }
  return result;
}

}  // namespace jumpbot::sim
