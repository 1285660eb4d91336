// Measures how well jumpbot plays the simulated game. For every screen size
// and seed it plays a number of presses with jumpbot's analysis and a
// coefficient (default 2.04, the one the README recommends) and prints how
// many landed; it exits with status 1 when a seed at some size lands fewer
// than 98 % of its presses (49 of 50). With --sweep it plays the
// coefficients 1.80 to 2.40 in steps of 0.05 instead and prints, for each
// screen size, one line per coefficient and then the best one: of those
// that land at least 98 % of their presses, the one with the most centre
// hits (exit status 1 when none lands that often). Every frame goes through
// a PNG file, written and decoded by jumpbot's code as a screenshot
// travels, unless --skip-png-round-trip hands the drawn frame straight to
// the reduction (faster; the analysis sees the same pixels). Exits with
// status 2 on bad arguments.
//
//   calibrate [--presses N] [--seeds N] [--size WxH]... [--coefficient C] [--skip-png-round-trip]
//   calibrate --sweep [--presses N] [--seeds N] [--size WxH]... [--skip-png-round-trip]

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "phone-sim/calibrate/calibration.h"
#include "platform/fs.h"

namespace {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

struct Options {
  std::int64_t presses = 50;
  std::int64_t seeds = 5;
  std::vector<ScreenSize> sizes;
  double coefficient = 2.04;
  bool throughPng = true;
  bool sweep = false;
};

constexpr const char* kUsage =
    "usage: calibrate [--presses N] [--seeds N] [--size WxH]... [--coefficient C] [--skip-png-round-trip]\n"
    "       calibrate --sweep [--presses N] [--seeds N] [--size WxH]... [--skip-png-round-trip]\n";

bool parseCount(std::string_view text, std::int64_t* value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && *value > 0;
}

bool parseSize(std::string_view text, ScreenSize* size) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (!parseCount(text.substr(0, x), &width) || !parseCount(text.substr(x + 1), &height) ||
      width > 16384 || height > 16384) {
    return false;
  }
  *size = {static_cast<int>(width), static_cast<int>(height)};
  return true;
}

// A positive, finite coefficient with nothing after it.
bool parseCoefficient(const std::string& text, double* value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    *value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(*value) && *value > 0;
}

bool parseOptions(int argc, char** argv, Options* options) {
  bool coefficientGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--skip-png-round-trip") {
      options->throughPng = false;
    } else if (arg == "--sweep") {
      options->sweep = true;
    } else if (arg == "--coefficient" && hasValue) {
      if (!parseCoefficient(argv[++i], &options->coefficient)) return false;
      coefficientGiven = true;
    } else if (arg == "--presses" && hasValue) {
      if (!parseCount(argv[++i], &options->presses)) return false;
    } else if (arg == "--seeds" && hasValue) {
      if (!parseCount(argv[++i], &options->seeds)) return false;
    } else if (arg == "--size" && hasValue) {
      ScreenSize size;
      if (!parseSize(argv[++i], &size)) return false;
      options->sizes.push_back(size);
    } else {
      return false;
    }
  }
  // A sweep chooses its own coefficients.
  if (options->sweep && coefficientGiven) return false;
  if (options->sizes.empty()) {
    // 16:9 at two sizes, an older phone just taller than 16:9, and the
    // tall phones of today: 18:9, 19.5:9 and 20:9.
    options->sizes = {{720, 1280}, {1080, 1920}, {750, 1334},
                      {1080, 2160}, {1080, 2340}, {1440, 3200}};
  }
  return true;
}

// A file name in the system's temporary directory that no other run uses.
std::string scratchPngPath() {
  std::random_device device;
  const std::uint64_t tag = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  const std::string name = "jumpsim-calibrate-" + std::to_string(tag) + ".png";
  return (std::filesystem::temp_directory_path() / name).string();
}

std::string sizeText(const ScreenSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The settings of one seed's run.
jumpbot::sim::CalibrationSettings settingsFor(const Options& options, const ScreenSize& size,
                                              std::int64_t seed, double coefficient,
                                              const std::string& pngPath) {
  jumpbot::sim::CalibrationSettings settings;
  settings.seed = static_cast<std::uint64_t>(seed);
  settings.width = size.width;
  settings.height = size.height;
  settings.presses = options.presses;
  settings.coefficient = coefficient;
  settings.route = pngPath.empty() ? jumpbot::sim::FrameRoute::kScreen
                                   : jumpbot::sim::FrameRoute::kPng;
  settings.pngPath = pngPath;
  return settings;
}

// The table of landings per size and seed at options.coefficient. True when
// every seed landed at least `needed` presses.
bool landingTable(const Options& options, const std::string& pngPath, std::int64_t needed) {
  std::printf("landed of %lld presses per seed, coefficient %g%s\n",
              static_cast<long long>(options.presses), options.coefficient,
              options.throughPng ? ", frames through PNG" : "");
  std::printf("%-11s", "screen");
  for (std::int64_t s = 1; s <= options.seeds; ++s) {
    std::printf(" %7s", ("seed " + std::to_string(s)).c_str());
  }
  std::printf("  centre hits  worst offset\n");
  std::fflush(stdout);

  bool passed = true;
  for (const ScreenSize& size : options.sizes) {
    std::printf("%-11s", sizeText(size).c_str());
    jumpbot::sim::CalibrationResult total;
    for (std::int64_t s = 1; s <= options.seeds; ++s) {
      const jumpbot::sim::CalibrationResult result = jumpbot::sim::calibrate(
          settingsFor(options, size, s, options.coefficient, pngPath));
      if (result.landed < needed) passed = false;
      total += result;
      std::printf(" %7s", (std::to_string(result.landed) + "/" +
                           std::to_string(options.presses)).c_str());
      std::fflush(stdout);
    }
    std::printf("  %11s  %.1f px%s\n",
                (std::to_string(total.centre) + "/" + std::to_string(total.presses)).c_str(),
                total.worstOffset,
                total.notFound > 0 ? (" (" + std::to_string(total.notFound) + " not found)").c_str()
                                   : "");
    std::fflush(stdout);
  }
  std::printf("%s\n", passed ? "pass" : "FAIL");
  return passed;
}

// A span of seconds as "1 min 05 s" or "42 s".
std::string durationText(double seconds) {
  const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[48];
  if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

// One line per coefficient and the best one, for every size. True when
// every size has a best coefficient. It says up front how many games it
// plays, and after the first coefficient how long the rest should take (a
// sweep of the default sizes takes minutes).
bool sweepTable(const Options& options, const std::string& pngPath) {
  const std::vector<double> coefficients = jumpbot::sim::sweepCoefficients();
  const auto games =
      static_cast<long long>(coefficients.size() * options.sizes.size()) * options.seeds;
  std::printf("sweep: %lld games of %lld presses (%zu coefficients, %zu screen sizes, %lld "
              "seeds each); a line per coefficient as it ends\n",
              games, static_cast<long long>(options.presses), coefficients.size(),
              options.sizes.size(), static_cast<long long>(options.seeds));
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  // The estimate of what is left weighs each step by its screen's pixels:
  // drawing and reducing the frames cost the most, and they grow with them.
  double pixelsLeft = 0;
  for (const ScreenSize& size : options.sizes) {
    pixelsLeft += static_cast<double>(size.width) * size.height * static_cast<double>(coefficients.size());
  }
  double pixelsDone = 0;
  const auto estimate = [&] {
    if (pixelsLeft <= 0) return;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("(%s so far; about %s left)\n", durationText(spent.count()).c_str(),
                durationText(spent.count() / pixelsDone * pixelsLeft).c_str());
    std::fflush(stdout);
  };
  bool passed = true;
  for (const ScreenSize& size : options.sizes) {
    std::vector<jumpbot::sim::CalibrationResult> results;
    for (const double coefficient : coefficients) {
      results.push_back(jumpbot::sim::calibrateSeeds(
          settingsFor(options, size, 1, coefficient, pngPath), options.seeds));
      std::printf("%s\n", jumpbot::sim::sweepLine(sizeText(size), coefficient, results.back()).c_str());
      std::fflush(stdout);
      const double pixels = static_cast<double>(size.width) * size.height;
      pixelsDone += pixels;
      pixelsLeft -= pixels;
      if (results.size() == 1 && pixelsDone == pixels) estimate();
    }
    const std::optional<std::size_t> best = jumpbot::sim::bestCoefficient(results);
    if (!best) passed = false;
    std::printf("%s best coefficient: %s\n", sizeText(size).c_str(),
                best ? jumpbot::sim::coefficientText(coefficients[*best]).c_str() : "none");
    std::fflush(stdout);
    estimate();
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string pngPath = options.throughPng ? scratchPngPath() : std::string();
  // A seed passes when at least 98 % of its presses land.
  const std::int64_t needed = (options.presses * 49 + 49) / 50;
  const bool passed =
      options.sweep ? sweepTable(options, pngPath) : landingTable(options, pngPath, needed);
  // Best effort: the scratch file is the run's own and the answer stands.
  if (!pngPath.empty()) (void)jumpbot::platform::removeEntry(pngPath);
  return passed ? 0 : 1;
}
