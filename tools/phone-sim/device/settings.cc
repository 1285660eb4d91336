// Reading the simulated phone's settings from the environment (see settings.h).
#include "phone-sim/device/settings.h"

#include <cstdlib>

#include "phone-sim/device/decimal.h"
#include "png/decode.h"

namespace jumpbot::sim {

namespace {

// The largest screen side taken; the whole screen is also held to what a
// PNG reader of the project accepts.
constexpr std::int64_t kMaxScreenSide = 16384;

}  // namespace

// The view points into the environment's own storage, so it holds only while the variable is left
// unchanged. Unset and set to nothing give the same empty view, which lets callers treat both as
// "use the default".
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Begins with the defaults of Settings and overrides them one variable at a time, stopping at the
// first bad value, so later variables go unchecked and no half-read settings are returned. error
// must point to a string, since it is written through without a null check.
std::optional<Settings> readSettings(std::string* error) {
  Settings s;
  if (const std::string_view screen = environment("JUMPSIM_SCREEN"); !screen.empty()) {
    const std::size_t x = screen.find('x');
    const auto w = x == std::string_view::npos
                       ? std::nullopt
                       : parseDecimal<std::int64_t>(screen.substr(0, x), false);
    const auto h = x == std::string_view::npos
                       ? std::nullopt
                       : parseDecimal<std::int64_t>(screen.substr(x + 1), false);
    // Both sides are bounded before they are multiplied, so the product is at most 16384 * 16384 =
    // 268435456 and cannot overflow 64 bits. The tests on w and h must come first, as the rest
    // dereferences them.
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxScreenSide || *h > kMaxScreenSide ||
        *w * *h > kMaxPngPixels) {
      *error = "JUMPSIM_SCREEN: \"" + std::string(screen) +
               "\" is not a screen size <width>x<height>";
      return std::nullopt;
    }
    s.width = *w;
    s.height = *h;
  }
  if (const std::string_view seed = environment("JUMPSIM_SEED"); !seed.empty()) {
    const auto value = parseDecimal<std::uint64_t>(seed, false);
    if (!value) {
      *error = "JUMPSIM_SEED: \"" + std::string(seed) + "\" is not a seed";
      return std::nullopt;
    }
    s.seed = *value;
  }
  if (const std::string_view jumps = environment("JUMPSIM_MAX_JUMPS"); !jumps.empty()) {
    const auto value = parseDecimal<std::int64_t>(jumps, false);
    if (!value) {
      *error = "JUMPSIM_MAX_JUMPS: \"" + std::string(jumps) + "\" is not a number of jumps";
      return std::nullopt;
    }
    s.maxJumps = *value;
  }
  {
    // Unlike the other parsers here, this one is handed error, and the failure path below adds no
    // message of its own.
    const std::optional<FailSetting> fail = parseFailSetting(environment("JUMPSIM_FAIL"), error);
    if (!fail) return std::nullopt;
    s.fail = *fail;
  }
  {
    // Empty text goes to the parser too, so for an unset variable the parser's answer replaces the
    // default in Settings. The corruption and the press scale are read the same way.
    const std::string_view text = environment("JUMPSIM_FORMAT");
    const std::optional<FrameFormat> format = parseFrameFormat(text);
    if (!format) {
      *error = "JUMPSIM_FORMAT: unknown format \"" + std::string(text) +
               "\" (rgba8, rgb8, rgba16, rgb16, gray8, gray16, palette, interlaced)";
      return std::nullopt;
    }
    s.format = *format;
  }
  {
    const std::string_view text = environment("JUMPSIM_CORRUPT");
    const std::optional<Corruption> corruption = parseCorruption(text);
    if (!corruption) {
      *error = "JUMPSIM_CORRUPT: unknown corruption \"" + std::string(text) +
               "\" (empty, cut, text)";
      return std::nullopt;
    }
    s.corruption = *corruption;
  }
  {
    const std::string_view text = environment("JUMPSIM_PRESS_SCALE");
    const std::optional<double> scale = parsePressScale(text);
    if (!scale) {
      *error = "JUMPSIM_PRESS_SCALE: \"" + std::string(text) +
               "\" is not a positive decimal such as 1.08";
      return std::nullopt;
    }
    s.pressScale = *scale;
  }
  if (const std::string_view shell = environment("JUMPSIM_SHELL"); !shell.empty()) {
    if (shell != "v1" && shell != "v2") {
      *error = "JUMPSIM_SHELL: \"" + std::string(shell) + "\" is not v1 or v2";
      return std::nullopt;
    }
    // Only v1 and v2 get this far, so anything but v2 means v1.
    s.shellV2 = shell == "v2";
  }
  if (const std::string_view link = environment("JUMPSIM_LINK"); !link.empty()) {
    // An explicit 0 is refused although the field uses 0 for no limit; leaving the variable unset
    // is how to ask for that.
    const auto value = parseDecimal<std::int64_t>(link, false);
    if (!value || *value < 1) {
      *error = "JUMPSIM_LINK: \"" + std::string(link) + "\" is not a number of bytes per second";
      return std::nullopt;
    }
    s.linkBytesPerSecond = *value;
  }
  return s;
}

}  // namespace jumpbot::sim
