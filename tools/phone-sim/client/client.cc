#include "phone-sim/client/client.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "png/decode.h"
#include "base/fault.h"
#include "phone-sim/client/faults.h"
#include "phone-sim/render/frame_png.h"
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "phone-sim/replay/replay.h"
#include "phone-sim/home/home.h"

namespace jumpbot::sim {

namespace {

// The largest screen side taken; the whole screen is also held to what a
// PNG reader of the project accepts.
constexpr std::int64_t kMaxScreenSide = 16384;

// Everything a call reads from the environment.
struct Settings {
  std::int64_t width = 1080;
  std::int64_t height = 2340;
  std::uint64_t seed = 1;
  std::int64_t maxJumps = 0;
  FailSetting fail;
  FrameFormat format = FrameFormat::kRGBA8;
  Corruption corruption = Corruption::kNone;
  double pressScale = 1;  // the touch holds each press this many times as long
};

// The command lines taken.
enum class Command { kDevices, kRemove, kCapture, kPull, kPress };

struct Request {
  Command command = Command::kDevices;
  std::int64_t ms = 0;  // for kPress
};

// The name of a command in JUMPSIM_FAIL, the counters and the noise.
std::string_view nameOf(Command command) {
  switch (command) {
    case Command::kDevices: return "devices";
    case Command::kRemove: return "rm";
    case Command::kCapture: return "screencap";
    case Command::kPull: return "pull";
    case Command::kPress: return "swipe";
  }
  return "unknown";
}

// The value of the environment variable `name`; empty when it is unset.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal of ASCII digits, with a leading "-" when `signedText`, that
// fits in T.
template <typename T>
std::optional<T> parseDecimal(std::string_view text, bool signedText) {
  const std::string_view digits =
      signedText && text.starts_with('-') ? text.substr(1) : text;
  if (!allDigits(digits)) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The settings, or nullopt with *error set to the message about the first
// one that cannot be read.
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
  const std::optional<FailSetting> fail = parseFailSetting(environment("JUMPSIM_FAIL"), error);
  if (!fail) return std::nullopt;
  s.fail = *fail;
  const std::string_view formatText = environment("JUMPSIM_FORMAT");
  const std::optional<FrameFormat> format = parseFrameFormat(formatText);
  if (!format) {
    *error = "JUMPSIM_FORMAT: unknown format \"" + std::string(formatText) +
             "\" (rgba8, rgb8, rgba16, rgb16, gray8, gray16, palette, interlaced)";
    return std::nullopt;
  }
  s.format = *format;
  const std::string_view corruptText = environment("JUMPSIM_CORRUPT");
  const std::optional<Corruption> corruption = parseCorruption(corruptText);
  if (!corruption) {
    *error = "JUMPSIM_CORRUPT: unknown corruption \"" + std::string(corruptText) +
             "\" (empty, cut, text)";
    return std::nullopt;
  }
  s.corruption = *corruption;
  const std::string_view scaleText = environment("JUMPSIM_PRESS_SCALE");
  const std::optional<double> scale = parsePressScale(scaleText);
  if (!scale) {
    *error = "JUMPSIM_PRESS_SCALE: \"" + std::string(scaleText) +
             "\" is not a positive decimal such as 1.08";
    return std::nullopt;
  }
  s.pressScale = *scale;
  return s;
}

// The arguments separated by spaces.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// The request of a command line, or nullopt with *error set to a refusal
// worded the way adb words it.
std::optional<Request> parseRequest(const std::vector<std::string>& args, std::string* error) {
  using Args = std::vector<std::string>;
  if (args == Args{"devices"}) return Request{Command::kDevices};
  if (args == Args{"shell", "rm", "/sdcard/jump*.png"}) return Request{Command::kRemove};
  if (args == Args{"shell", "screencap", "-p", "/sdcard/jump.png"}) {
    return Request{Command::kCapture};
  }
  if (args == Args{"pull", "/sdcard/jump.png", "."}) return Request{Command::kPull};
  const Args press{"shell", "input", "swipe", "320", "410", "320", "410"};
  if (args.size() == press.size() + 1 && std::equal(press.begin(), press.end(), args.begin())) {
    const std::optional<std::int64_t> ms = parseDecimal<std::int64_t>(args.back(), true);
    if (ms) return Request{Command::kPress, *ms};
    *error = "error: invalid press time \"" + args.back() + "\"";
  } else if (args.empty()) {
    *error = "adb: no command given";
  } else if (args[0] != "devices" && args[0] != "shell" && args[0] != "pull") {
    *error = "adb: unknown command " + args[0];
  } else {
    *error = "error: the simulated phone does not take \"adb " + joined(args) + "\"";
  }
  return std::nullopt;
}

std::string sdcardPath(const SimHome& home, std::string_view name) {
  return home.path(kSdcardDir) + "/" + std::string(name);
}

// Whether `name` matches the pattern jump*.png.
bool isScreenshotName(std::string_view name) {
  return name.size() >= 8 && name.starts_with("jump") && name.ends_with(".png");
}

// The saved game, or a new one made from the settings and saved at once, so
// that its seed and screen hold for every later call.
GameState loadOrStartGame(const SimHome& home, const Settings& s) {
  const std::string path = home.path(kGameFile);
  if (const std::optional<std::string> text = readFileIfPresent(path)) {
    std::optional<GameState> game = loadGame(*text);
    if (!game) throw Fault(path + ": not a saved game");
    return *game;
  }
  GameState game = newGame(s.seed, static_cast<int>(s.width), static_cast<int>(s.height));
  replaceFile(path, saveGame(game));
  return game;
}

// Deletes every file of the sdcard folder that matches jump*.png; none there
// is fine.
void removeScreenshots(const SimHome& home) {
  std::vector<std::string> names;
  platform::Status status = platform::listDirectory(home.path(kSdcardDir), &names);
  if (!status.ok()) throw Fault(status);
  for (const std::string& name : names) {
    if (!isScreenshotName(name)) continue;
    status = platform::removeEntry(sdcardPath(home, name));
    if (!status.ok()) throw Fault(status);
  }
}

// Writes the current frame to the sdcard's jump.png in the chosen format,
// spoiled when asked to.
void captureScreen(const SimHome& home, const Settings& s) {
  const GameState game = loadOrStartGame(home, s);
  const Image frame = renderFrame(game, static_cast<int>(s.width), static_cast<int>(s.height));
  replaceFile(sdcardPath(home, "jump.png"),
              corruptPng(encodeFrame(frame, s.format), s.corruption));
  // Every frame shown goes into the replay until the game is over and its
  // replay written; a game found over without one (a call cut short) gets
  // it now.
  if (!replayWritten(home)) {
    recordFrame(home, frame);
    if (game.over) writeReplay(home);
  }
}

// Copies the screenshot into the working directory; false when there is
// none.
bool pullScreenshot(const SimHome& home) {
  const std::optional<std::string> bytes = readFileIfPresent(sdcardPath(home, "jump.png"));
  if (!bytes) return false;
  replaceFile("jump.png", *bytes);
  // The console is best effort, as adb's own.
  (void)platform::writeStandardOutput("/sdcard/jump.png: 1 file pulled, 0 skipped. (" +
                                      std::to_string(bytes->size()) + " bytes)\n");
  return true;
}

// Presses for `ms` as the phone's touch holds it (the press scale) and
// saves the game; notes the landing point for the
// replay, and writes the replay when the press ended the game.
void pressScreen(const SimHome& home, const Settings& s, std::int64_t ms) {
  GameState game = loadOrStartGame(home, s);
  const bool wasOver = game.over;
  const PressOutcome outcome = applyPress(game, scaledPress(ms, s.pressScale), s.maxJumps);
  replaceFile(home.path(kGameFile), saveGame(game));
  if (wasOver || replayWritten(home)) return;
  recordLanding(home, {outcome.landX, outcome.landY, outcome.landed});
  if (game.over) {
    recordFrame(home, renderFrame(game, static_cast<int>(s.width), static_cast<int>(s.height)));
    writeReplay(home);
  }
}

// Writes `message` as a line on standard error; the exit status 1.
int refuse(const std::string& message) {
  (void)platform::writeStandardError(message + "\n");  // best effort: the status says it
  return 1;
}

// Does the call's work under the home's lock; the exit status.
int serve(const SimHome& home, const std::vector<std::string>& args) {
  std::string error;
  const std::optional<Settings> maybeSettings = readSettings(&error);
  if (!maybeSettings) return refuse("adb: error: " + error);
  const Settings& settings = *maybeSettings;
  const std::optional<Request> maybeRequest = parseRequest(args, &error);
  if (!maybeRequest) return refuse(error);
  const Request& request = *maybeRequest;
  if (request.command == Command::kDevices) {
    (void)platform::writeStandardOutput(  // the console is best effort, as adb's own
        "List of devices attached\nemulator-5554\tdevice\n\n");
    return 0;
  }
  const std::string_view name = nameOf(request.command);
  const std::int64_t call = countCall(home, name);
  if (failsNow(settings.fail, name, call)) {
    // Best effort: the exit status says it.
    (void)platform::writeStandardError("jumpsim: " + std::string(name) + " fails as asked (call " +
                                       std::to_string(call) + " of " + std::string(name) + ")\n");
    return 1;
  }
  switch (request.command) {
    case Command::kDevices:
      break;
    case Command::kRemove:
      removeScreenshots(home);
      break;
    case Command::kCapture:
      captureScreen(home, settings);
      break;
    case Command::kPull:
      if (!pullScreenshot(home)) {
        (void)platform::writeStandardError(  // best effort: the exit status says it
            "adb: error: remote object '/sdcard/jump.png' does not exist\n");
        return 1;
      }
      break;
    case Command::kPress:
      pressScreen(home, settings, request.ms);
      break;
  }
  return 0;
}

// The name a call's noise goes by: its command's, as far as it can be told.
std::string_view noiseName(const std::vector<std::string>& args) {
  if (args.empty()) return "adb";
  if (args[0] != "shell" || args.size() < 2) return args[0];
  return args[1] == "input" ? std::string_view("swipe") : std::string_view(args[1]);
}

}  // namespace

int runClient(const std::vector<std::string>& args) {
  const std::optional<bool> noise = parseNoiseSetting(environment("JUMPSIM_NOISE"));
  if (!noise) {
    return refuse("adb: error: JUMPSIM_NOISE: \"" + std::string(environment("JUMPSIM_NOISE")) +
                  "\" is not 0 or 1");
  }
  if (*noise) writeNoise(noiseName(args));

  const std::string root(environment("JUMPSIM_HOME"));
  if (root.empty()) return refuse("adb: error: JUMPSIM_HOME is not set");

  // The one place where the simulator's faults end up: each becomes the
  // call's message and exit status 1.
  std::optional<SimHome> home;
  try {
    home.emplace(SimHome::open(root));
  } catch (const Fault& fault) {
    return refuse("adb: error: " + fault.message());
  }
  const std::int64_t startedAt = platform::unixNanoseconds() / 1000000;
  int status = 1;
  try {
    status = serve(*home, args);
  } catch (const Fault& fault) {
    status = refuse("adb: error: " + fault.message());
  }
  try {
    appendCallLog(*home, startedAt, args, status);
  } catch (const Fault& fault) {
    return refuse("adb: error: " + fault.message());
  }
  return status;
}

}  // namespace jumpbot::sim
