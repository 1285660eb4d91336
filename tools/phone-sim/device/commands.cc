// The simulated phone's shell commands and storage (see commands.h).
#include "phone-sim/device/commands.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/fault.h"
#include "phone-sim/device/decimal.h"
#include "phone-sim/device/faults.h"
#include "phone-sim/device/shell_words.h"
#include "phone-sim/game/game.h"
#include "phone-sim/render/frame.h"
#include "phone-sim/render/frame_png.h"
#include "phone-sim/replay/replay.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace jumpbot::sim {

namespace {

using wire::FileError;
using wire::ShellOutcome;

constexpr std::string_view kSdcard = "/sdcard";

// The press of an "input swipe" without a duration, as Android's.
constexpr std::int64_t kDefaultSwipeMs = 300;

// The name in the sdcard folder that the phone's `path` names
// ("/sdcard/jump.png": "jump.png"); nullopt for a path elsewhere, or one
// that names no file of that folder ("/sdcard/a/b", "/sdcard/..").
std::optional<std::string> sdcardName(std::string_view path) {
  if (!path.starts_with(kSdcard) || path.size() <= kSdcard.size() + 1 ||
      path[kSdcard.size()] != '/') {
    return std::nullopt;
  }
  const std::string_view name = path.substr(kSdcard.size() + 1);
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") {
    return std::nullopt;
  }
  return std::string(name);
}

std::string sdcardPath(const SimHome& home, std::string_view name) {
  return home.path(kSdcardDir) + "/" + std::string(name);
}

ShellOutcome failed(std::string message, std::uint8_t status) {
  return {"", std::move(message), status};
}

// Counts the call of `name` and gives the outcome of a failure asked for,
// or nullopt when this call goes ahead.
std::optional<ShellOutcome> failureAskedFor(const SimHome& home, const Settings& s,
                                            std::string_view name) {
  const std::int64_t call = countCall(home, name);
  if (!failsNow(s.fail, name, call)) return std::nullopt;
  return failed("jumpsim: " + std::string(name) + " fails as asked (call " +
                    std::to_string(call) + " of " + std::string(name) + ")\n",
                1);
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

ShellOutcome remove(const SimHome& home, const Settings& s,
                    const std::vector<std::string>& words) {
  if (std::optional<ShellOutcome> failure = failureAskedFor(home, s, "rm")) return *failure;
  ShellOutcome outcome;
  bool force = false;
  std::vector<std::string> names;
  platform::Status status = platform::listDirectory(home.path(kSdcardDir), &names);
  if (!status.ok()) throw Fault(status);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-f") {
      force = true;
      continue;
    }
    std::vector<std::string> targets;
    if (const std::optional<std::string> pattern = sdcardName(word)) {
      for (const std::string& name : names) {
        if (matchesPattern(*pattern, name)) targets.push_back(name);
      }
    }
    if (targets.empty() && !force) {
      outcome.standardError += "rm: " + word + ": No such file or directory\n";
      outcome.exitStatus = 1;
    }
    for (const std::string& name : targets) {
      status = platform::removeEntry(sdcardPath(home, name));
      if (!status.ok()) throw Fault(status);
    }
  }
  return outcome;
}

// Writes the current frame to the sdcard in the chosen format, spoiled when
// asked to, and cut short on a full storage (the phone's screencap does not
// look at its writes).
ShellOutcome capture(const SimHome& home, const Settings& s,
                     const std::vector<std::string>& words) {
  if (words.size() != 3 || words[1] != "-p") return failed("usage: screencap -p FILENAME\n", 1);
  if (std::optional<ShellOutcome> failure = failureAskedFor(home, s, "screencap")) {
    return *failure;
  }
  const std::optional<std::string> name = sdcardName(words[2]);
  if (!name) return failed("Error opening file: " + words[2] + " (No such file or directory)\n", 1);
  const GameState game = loadOrStartGame(home, s);
  const Image frame = renderFrame(game, static_cast<int>(s.width), static_cast<int>(s.height));
  std::string png = corruptPng(encodeFrame(frame, s.format), s.corruption);
  if (s.fail.command == kFull) png.resize(png.size() / 2);
  replaceFile(sdcardPath(home, *name), png);
  // Every frame shown goes into the replay until the game is over and its
  // replay written; a game found over without one (a call cut short) gets
  // it now.
  if (!replayWritten(home)) {
    recordFrame(home, frame);
    if (game.over) writeReplay(home);
  }
  return {};
}

// Presses for `ms` and saves the game; notes the landing point for the
// replay, and writes the replay when the press ended the game.
ShellOutcome press(const SimHome& home, const Settings& s, const std::vector<std::string>& words) {
  const bool swipe = (words.size() == 6 || words.size() == 7) && words[1] == "swipe";
  if (!swipe) return failed("usage: input swipe <x1> <y1> <x2> <y2> [duration(ms)]\n", 1);
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (!parseDecimal<std::int64_t>(words[i], true)) {
      return failed("input: bad number: " + words[i] + "\n", 1);
    }
  }
  if (std::optional<ShellOutcome> failure = failureAskedFor(home, s, "swipe")) return *failure;
  const std::int64_t ms =
      words.size() == 7 ? *parseDecimal<std::int64_t>(words[6], true) : kDefaultSwipeMs;
  GameState game = loadOrStartGame(home, s);
  const bool wasOver = game.over;
  const PressOutcome outcome = applyPress(game, scaledPress(ms, s.pressScale), s.maxJumps);
  replaceFile(home.path(kGameFile), saveGame(game));
  if (wasOver || replayWritten(home)) return {};
  recordLanding(home, {outcome.landX, outcome.landY, outcome.landed});
  if (game.over) {
    recordFrame(home, renderFrame(game, static_cast<int>(s.width), static_cast<int>(s.height)));
    writeReplay(home);
  }
  return {};
}

}  // namespace

ShellOutcome runShellCommand(const SimHome& home, const Settings& settings,
                             std::string_view command) {
  const std::vector<std::string> words = splitWords(command);
  if (words.empty()) return {};
  const std::string& name = words[0];
  if (name == "rm") return remove(home, settings, words);
  if (name == "screencap") return capture(home, settings, words);
  if (name == "input") return press(home, settings, words);
  return failed("/system/bin/sh: " + name + ": not found\n", 127);
}

PullOutcome pullFile(const SimHome& home, const Settings& settings, std::string_view path) {
  const std::int64_t pull = countCall(home, "pull");
  PullOutcome outcome;
  if (failsNow(settings.fail, "pull", pull)) {
    outcome.file.error = FileError::kInputOutput;
    outcome.failure = "jumpsim: pull fails as asked (call " + std::to_string(pull) + " of pull)";
    return outcome;
  }
  const std::optional<std::string> name = sdcardName(path);
  const std::optional<std::string> bytes =
      name ? readFileIfPresent(sdcardPath(home, *name)) : std::nullopt;
  if (!bytes) {
    outcome.file.error = FileError::kNoEntry;
    return outcome;
  }
  outcome.file.bytes = *bytes;
  outcome.file.cutLink = dropsPull(settings.fail, pull);
  return outcome;
}

wire::FileStatus statFile(const SimHome& home, std::string_view path) {
  if (path == kSdcard || path == "/sdcard/") return {FileError::kNone, 040771, 0, 0};
  const std::optional<std::string> name = sdcardName(path);
  if (!name) return {FileError::kNoEntry};
  // Screenshots are small enough to be read for their size.
  const std::optional<std::string> bytes = readFileIfPresent(sdcardPath(home, *name));
  if (!bytes) return {FileError::kNoEntry};
  return {FileError::kNone, 0100660, bytes->size(), platform::unixNanoseconds() / 1000000000};
}

FileError pushFile(const SimHome& home, const Settings& settings, std::string_view path,
                   std::string_view bytes) {
  const std::optional<std::string> name = sdcardName(path);
  if (!name) return FileError::kAccessDenied;
  if (settings.fail.command == kFull) return FileError::kNoSpace;
  replaceFile(sdcardPath(home, *name), bytes);
  return FileError::kNone;
}

}  // namespace jumpbot::sim
