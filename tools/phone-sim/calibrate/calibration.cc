// Calibration: games played with jumpbot's analysis in one process, and the coefficient sweep.
#include "phone-sim/calibrate/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "locate/locate.h"
#include "png/decode.h"
#include "png/encode.h"
#include "locate/press.h"
#include "resample/resample.h"
#include "base/fault.h"
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"
#include "platform/fs.h"

namespace jumpbot::sim {

namespace {

// `frame` written to `path` as PNG and decoded again.
Image throughPng(const Image& frame, const std::string& path) {
  platform::Status status;
  {
    // The inner scope ends the writer's life before the same path is opened for reading. close()
    // is checked as well as the write, since an error can surface only there and the decoder would
    // then read a short file.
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

// The frame of `state` as jumpbot's analysis sees it, by `settings.route`.
Image analysedFrame(const GameState& state, const CalibrationSettings& settings) {
  // This route skips both the PNG and the resampler: the scene is drawn at the size that the
  // reduction would give for this screen, so the result goes back as it is.
  if (settings.route == FrameRoute::kReduced) {
    const ImageSize reduced = reducedSize(settings.width, settings.height);
    return renderFrame(state, static_cast<int>(reduced.width), static_cast<int>(reduced.height));
  }
  Image frame = renderFrame(state, settings.width, settings.height);
  if (settings.route == FrameRoute::kPng) frame = throughPng(frame, settings.pngPath);
  return reduceScreenshot(std::move(frame));
}

}  // namespace

CalibrationResult calibrate(const CalibrationSettings& settings) {
  CalibrationResult result;
  const std::uint64_t seed = settings.seed;
  GameState state = newGame(seed, settings.width, settings.height);
  const auto startOver = [&] {
    ++result.newGames;
    // newGames was raised just before, so the factor starts at 1 and the first restart already
    // differs from the run's own seed. The multiplier is odd, so different counts give different
    // products modulo 2^64, and no two restarts of a run share a seed.
    const std::uint64_t derived =
        seed ^ (static_cast<std::uint64_t>(result.newGames) * 0x9E3779B97F4A7C15ULL);
    state = newGame(derived, settings.width, settings.height);
  };

  // Both paths through the body add exactly one press, so the loop ends even when no frame can be
  // read. A length of zero or less returns an all-zero result.
  while (result.presses < settings.presses) {
    const Image reduced = analysedFrame(state, settings);

    // The jump loop's own locating; its not-found text is not logged here.
    const std::optional<JumpPoints> jump = locateJump(reduced).points;
    if (!jump) {
      ++result.presses;
      ++result.notFound;
      startOver();
      continue;
    }
    const std::int64_t ms =
        pressMilliseconds(jump->jumpCube, jump->target, settings.coefficient);

    // Copied before applyPress, which takes the state to change it: the offset below is measured
    // from the platform aimed at, not from whatever is next after the landing.
    const Platform aim = state.next;
    const PressOutcome outcome = applyPress(state, ms, 0);
    ++result.presses;
    if (outcome.landed) {
      ++result.landed;
      if (outcome.centre) ++result.centre;
      result.worstOffset =
          std::max(result.worstOffset, std::hypot(outcome.landX - aim.x, outcome.landY - aim.y));
    } else if (outcome.gameOver) {
      // An outcome that is neither a landing nor the end of the game starts nothing new; the next
      // press goes on from the same state.
      startOver();
    }
  }
  return result;
}

CalibrationResult& operator+=(CalibrationResult& total, const CalibrationResult& run) {
  total.presses += run.presses;
  total.landed += run.landed;
  total.centre += run.centre;
  total.notFound += run.notFound;
  total.newGames += run.newGames;
  total.worstOffset = std::max(total.worstOffset, run.worstOffset);
  return total;
}

// The settings are taken by value, so stepping the seed leaves the caller's copy alone.
CalibrationResult calibrateSeeds(CalibrationSettings settings, std::int64_t seeds) {
  CalibrationResult total;
  const std::uint64_t first = settings.seed;
  for (std::int64_t i = 0; i < seeds; ++i) {
    settings.seed = first + static_cast<std::uint64_t>(i);
    total += calibrate(settings);
  }
  return total;
}

std::vector<double> sweepCoefficients() {
  // Counted in hundredths, so that every step is exact before the one
  // division.
  std::vector<double> coefficients;
  for (int hundredths = 180; hundredths <= 240; hundredths += 5) {
    coefficients.push_back(hundredths / 100.0);
  }
  return coefficients;
}

std::optional<std::size_t> bestCoefficient(const std::vector<CalibrationResult>& results) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const CalibrationResult& r = results[i];
    // The 98 % test in whole numbers, free of rounding: of 250 presses, 245 pass (12250 against
    // 12250) and 244 do not (12200). A run without presses would pass as 0 against 0, so it is
    // ruled out first.
    if (r.presses <= 0 || r.landed * 50 < r.presses * 49) continue;
    if (best) {
      const CalibrationResult& b = results[*best];
      if (r.centre < b.centre || (r.centre == b.centre && r.landed <= b.landed)) continue;
    }
    best = i;
  }
  return best;
}

std::string coefficientText(double coefficient) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", coefficient);
  return text;
}

std::string sweepLine(const std::string& size, double coefficient,
                      const CalibrationResult& result) {
  // Both counts are shown over all presses, so the centre figure is not a share of the landings.
  const std::string of = "/" + std::to_string(result.presses);
  return size + " coefficient " + coefficientText(coefficient) + ": landed " +
         std::to_string(result.landed) + of + ", centre " + std::to_string(result.centre) + of;
}

}  // namespace jumpbot::sim
