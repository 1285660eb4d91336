// The simulated phone behind adb's transport (see game_device.h).
#include "phone-sim/device/game_device.h"

#include <utility>
#include <vector>

#include "base/fault.h"
#include "phone-sim/device/commands.h"
#include "phone-sim/device/shell_words.h"
#include "phone-sim/home/home.h"
#include "platform/clock.h"

namespace jumpbot::sim {

namespace {

// Whole milliseconds since the Unix epoch; the division drops the rest.
std::int64_t nowMilliseconds() { return platform::unixNanoseconds() / 1000000; }

// The words of a shell command, for the call log.
std::vector<std::string> shellCall(std::string_view command) {
  // "rm -f /sdcard/a.png" is logged as shell, rm, -f, /sdcard/a.png, split by the same splitWords
  // that runShellCommand uses.
  std::vector<std::string> args = {"shell"};
  for (std::string& word : splitWords(command)) args.push_back(std::move(word));
  return args;
}

}  // namespace

// Keeps only the home's path; each call opens the home anew, while the settings stay the same for
// the device's life.
GameDevice::GameDevice(std::string root, Settings settings)
    : root_(std::move(root)), settings_(std::move(settings)) {}

// The one place where the phone's faults end up: each becomes the call's
// failure, and the phone serves on.
wire::ShellOutcome GameDevice::shell(std::string_view command) {
  try {
    const SimHome home = SimHome::open(root_);
    const std::int64_t startedAt = nowMilliseconds();
    const wire::ShellOutcome outcome = runShellCommand(home, settings_, command);
    // A command that merely fails, say with 127 for an unknown name, is logged with its status. A
    // Fault from the run skips this line and leaves no entry.
    appendCallLog(home, startedAt, shellCall(command), outcome.exitStatus);
    return outcome;
  } catch (const Fault& fault) {
    return {"", "jumpsim: " + fault.message() + "\n", 1};
  }
}

wire::FileStatus GameDevice::stat(std::string_view path) {
  try {
    // The temporary home lives until the full expression ends, so it stays open while statFile
    // works. A stat is neither counted nor logged.
    return statFile(SimHome::open(root_), path);
  } catch (const Fault&) {
    return {wire::FileError::kInputOutput};
  }
}

wire::FileRead GameDevice::readFile(std::string_view path) {
  try {
    const SimHome home = SimHome::open(root_);
    const std::int64_t startedAt = nowMilliseconds();
    PullOutcome outcome = pullFile(home, settings_, path);
    // A cut pull has its bytes and no error, so cutLink is tested as well for the log to show 1.
    const bool ok = outcome.file.error == wire::FileError::kNone && !outcome.file.cutLink;
    appendCallLog(home, startedAt, {"pull", std::string(path)}, ok ? 0 : 1);
    // The move is spelled out because returning a member of a local would copy the file's bytes.
    return std::move(outcome.file);
  } catch (const Fault&) {
    return {wire::FileError::kInputOutput, {}};
  }
}

// The last argument is ignored: a pushed file is stored by name and bytes alone.
wire::FileError GameDevice::writeFile(std::string_view path, std::string_view bytes,
                                      std::uint32_t) {
  try {
    const SimHome home = SimHome::open(root_);
    const std::int64_t startedAt = nowMilliseconds();
    const wire::FileError error = pushFile(home, settings_, path, bytes);
    appendCallLog(home, startedAt, {"push", std::string(path)},
                  error == wire::FileError::kNone ? 0 : 1);
    return error;
  } catch (const Fault&) {
    return wire::FileError::kInputOutput;
  }
}

}  // namespace jumpbot::sim
