// jumpbot-calibrate's run: its command line, the jumps it plays and measures.
#include "calibrate/calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/jump_loop.h"
#include "base/log.h"
#include "base/point.h"
#include "calibrate/fit.h"
#include "calibrate/texts.h"
#include "locate/landing.h"
#include "locate/locate.h"
#include "locate/press.h"
#include "screenshot/prepare.h"

namespace jumpbot {

namespace {

constexpr std::int64_t kMaximumJumps = 100;

// `format` (one of texts.h's) filled in by snprintf.
template <typename... Args>
std::string printed(std::string_view format, Args... args) {
  // A string_view need not end in a null byte, which snprintf needs, hence the copy. The pattern
  // is no literal here, so the caller must match the arguments to its conversions.
  const std::string pattern(format);
  const int length = std::snprintf(nullptr, 0, pattern.c_str(), args...);
  if (length <= 0) return std::string();
  // The first pass only measured. The second also writes a terminating null, so a text of 4
  // characters needs 5 bytes, and the resize then drops the null.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern.c_str(), args...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// std::int64_t is long on some platforms and long long on others; a variadic call needs the exact
// type that the format names.
long long wide(std::int64_t value) { return static_cast<long long>(value); }

std::optional<std::int64_t> parseJumps(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, as in "20x"; empty or overflowing text sets
  // `error`. The bounds are inclusive: 5 and 100 pass, 4 and 101 do not.
  if (error != std::errc() || end != text.data() + text.size() || value < kMinimumLandings ||
      value > kMaximumJumps) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parseCoefficient(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan". A NaN would pass the `value <= 0` test, since its
  // comparisons are false, so isfinite has to catch it.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0) {
    return std::nullopt;
  }
  return value;
}

// A jump made, waiting for the next screenshot to show where it landed.
struct PendingJump {
  std::int64_t number = 0;  // from 1
  Point from;
  Point target;
  double aimed = 0;
  std::int64_t pressMs = 0;
};

// Measures `jump`'s landing in `image`, where the piece stands at `piece`,
// adds it to `fit` and logs the jump's line.
void measureLanding(const PendingJump& jump, const Image& image, Point piece,
                    CoefficientFit& fit, double coefficient) {
  const std::optional<LandingFace> face = findLandingFace(image, piece);
  const std::optional<double> offset =
      face ? offsetAlongJump(jump.from, jump.target, piece, face->centre) : std::nullopt;
  // The fit gets the distance really covered: an aim of 200 with an offset of -6 counts as 194.
  // Without an offset, or when addLanding declines the landing, the jump is logged as unmeasured.
  if (offset && addLanding(fit, jump.pressMs, jump.aimed + *offset)) {
    // Estimated after addLanding, so the line's coefficient already includes this landing.
    logPrint(measuredJumpLine(jump.number, jump.aimed, jump.pressMs, *offset,
                              estimateCoefficient(fit).value_or(coefficient)));
    return;
  }
  logPrint(printed(kJumpUnmeasuredFormat, wide(jump.number), jump.aimed, wide(jump.pressMs),
                   estimateCoefficient(fit).value_or(coefficient)));
}

// The run's ending: the suggestion, or how many landings there are.
bool finish(const CoefficientFit& fit) {
  const std::optional<double> estimate = estimateCoefficient(fit);
  // An estimate may exist with fewer landings; the loop presses with it, but it is not suggested.
  if (landings(fit) < kMinimumLandings || !estimate) {
    logPrint(printed(kTooFewLandingsFormat, wide(landings(fit))));
    return false;
  }
  logPrint(suggestionLine(*estimate));
  return true;
}

}  // namespace

CalibrationArguments parseCalibrationArguments(const std::vector<std::string>& args) {
  CalibrationArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Reading goes on after a help request, so a later bad argument still sets `error` beside
      // `help`.
      parsed.help = true;
      continue;
    }
    // --name VALUE or --name=VALUE.
    std::string name = arg;
    std::optional<std::string> value;
    // Splits at the first "=". "--jumps=" yields an empty value, which the number parser then
    // refuses, rather than taking the next argument.
    if (const std::size_t eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--jumps" && name != "--coefficient") {
      parsed.error = printed(kUnknownOptionFormat, arg.c_str());
      return parsed;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        parsed.error = printed(kMissingValueFormat, name.c_str());
        return parsed;
      }
      // Takes the next argument whatever it looks like: in "--jumps --help", "--help" is read as
      // the number and refused.
      value = args[++i];
    }
    if (name == "--jumps") {
      const std::optional<std::int64_t> jumps = parseJumps(*value);
      if (!jumps) {
        parsed.error = printed(kBadJumpsFormat, value->c_str());
        return parsed;
      }
      parsed.request.jumps = *jumps;
    } else {
      const std::optional<double> coefficient = parseCoefficient(*value);
      if (!coefficient) {
        parsed.error = printed(kBadCoefficientFormat, value->c_str());
        return parsed;
      }
      parsed.request.coefficient = *coefficient;
    }
  }
  return parsed;
}

std::string measuredJumpLine(std::int64_t number, double aimed, std::int64_t pressMs,
                             double offset, double estimate) {
  return printed(kJumpMeasuredFormat, wide(number), aimed, wide(pressMs), offset, estimate);
}

std::string suggestionLine(double coefficient) {
  return printed(kSuggestionFormat, coefficient);
}

bool calibrationMain(const CalibrationRequest& request) {
  logPrint(printed(kCalibrationStartFormat, wide(request.jumps), request.coefficient));
  CoefficientFit fit;
  double coefficient = request.coefficient;
  ScreenshotMemory memory;
  std::optional<PendingJump> pending;
  // `made` counts the jumps before this screenshot. A run of 20 jumps takes 21 screenshots, the
  // last only to measure jump 20.
  for (std::int64_t made = 0;; ++made) {
    PreparedScreenshot screenshot = takeScreenshot(std::move(memory));
    const JumpLocation located = locateJump(screenshot.reduced);
    // When no jump can be located, the piece is searched for alone, so that the landing before it
    // can still be measured.
    const std::optional<Point> piece =
        located.points ? located.points->jumpCube : findJumpCube(screenshot.reduced);
    if (pending) {
      if (piece) {
        measureLanding(*pending, screenshot.reduced, *piece, fit, coefficient);
      } else {
        logPrint(printed(kJumpMissedFormat, wide(pending->number), pending->aimed,
                         wide(pending->pressMs)));
      }
    }
    // Tested after the measurement, so the last jump counts, and before the locator's result,
    // since no further target is needed.
    if (made == request.jumps) {
      screenshot.writeReducedFile();
      return finish(fit);
    }
    if (!located.points) {
      screenshot.writeReducedFile();
      // With a jump pending and no piece, the missed line above has already told what happened.
      if (!pending || piece) logPrint(located.notFound);
      logPrint(printed(kGameEndedFormat, wide(made)));
      return finish(fit);
    }
    // Until the fit gives an estimate, each press uses the requested coefficient.
    coefficient = estimateCoefficient(fit).value_or(request.coefficient);
    const Point from = located.points->jumpCube;
    const Point target = located.points->target;
    const std::int64_t pressMs = pressDuration(from, target, coefficient);
    pressAndPause(pressMs, screenshot, memory);
    // Kept for the next pass, whose screenshot shows the landing; `made` is still the count before
    // this jump, hence the 1 added.
    pending = PendingJump{made + 1, from, target, aimedDistance(from, target), pressMs};
  }
}

}  // namespace jumpbot
