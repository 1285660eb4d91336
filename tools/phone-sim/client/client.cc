// The simulated adb client: the command line parsed and mapped to the phone's commands.
#include "phone-sim/client/client.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fault.h"
#include "phone-sim/client/noise.h"
#include "phone-sim/device/decimal.h"
#include "phone-sim/device/faults.h"
#include "phone-sim/device/settings.h"
#include "phone-sim/device/commands.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "phone-sim/home/home.h"

namespace jumpbot::sim {

namespace {

// The command lines taken.
enum class Command { kDevices, kRemove, kCapture, kPull, kPress };

struct Request {
  Command command = Command::kDevices;
  std::int64_t ms = 0;  // for kPress
};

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

// What the real client prints for every command to a phone that never
// accepted its key.
constexpr std::string_view kUnauthorizedText =
    "error: device unauthorized.\n"
    "This adb server's $ADB_VENDOR_KEYS is not set\n"
    "Try 'adb kill-server' if that seems wrong.\n"
    "Otherwise check for a confirmation dialog on your device.\n";

// The phone's shell command line that a request stands for.
std::string shellCommandOf(const Request& request) {
  switch (request.command) {
    // The stand-in's rm has always been content with nothing to remove; the
    // phone's own rm (reached through the real client) is not.
    case Command::kRemove: return "rm -f /sdcard/jump*.png";
    case Command::kCapture: return "screencap -p /sdcard/jump.png";
    case Command::kPress: return "input swipe 320 410 320 410 " + std::to_string(request.ms);
    case Command::kDevices:
    case Command::kPull:
      break;
  }
  return "";
}

// Runs a shell request on the phone and prints what it printed, as the
// client prints it: without shell_v2 both streams come as one on standard
// output and the exit status is lost.
int runShell(const SimHome& home, const Settings& settings, const Request& request) {
  wire::ShellOutcome outcome = runShellCommand(home, settings, shellCommandOf(request));
  if (!settings.shellV2) {
    outcome.standardOutput += outcome.standardError;
    outcome.standardError.clear();
    outcome.exitStatus = 0;
  }
  // The console is best effort, as adb's own: the exit status says it.
  (void)platform::writeStandardOutput(outcome.standardOutput);
  (void)platform::writeStandardError(outcome.standardError);
  return outcome.exitStatus;
}

// Copies the phone's screenshot into the working directory.
int pullScreenshot(const SimHome& home, const Settings& settings) {
  const PullOutcome pull = pullFile(home, settings, "/sdcard/jump.png");
  // The console is best effort, as adb's own: the exit status says it.
  if (!pull.failure.empty()) {
    (void)platform::writeStandardError(pull.failure + "\n");
    return 1;
  }
  if (pull.file.error != wire::FileError::kNone) {
    (void)platform::writeStandardError(
        "adb: error: remote object '/sdcard/jump.png' does not exist\n");
    return 1;
  }
  if (pull.file.cutLink) {
    // The real client, its link cut, says nothing and removes the copy it
    // was writing.
    (void)platform::removeEntry("jump.png");
    return 1;
  }
  replaceFile("jump.png", pull.file.bytes);
  (void)platform::writeStandardOutput("/sdcard/jump.png: 1 file pulled, 0 skipped. (" +
                                      std::to_string(pull.file.bytes.size()) + " bytes)\n");
  return 0;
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
  const bool unauthorized = settings.fail.command == kUnauthorized;
  if (request.command == Command::kDevices) {
    (void)platform::writeStandardOutput(  // the console is best effort, as adb's own
        unauthorized ? "List of devices attached\nemulator-5554\tunauthorized\n\n"
                     : "List of devices attached\nemulator-5554\tdevice\n\n");
    return 0;
  }
  if (unauthorized) {
    (void)platform::writeStandardError(kUnauthorizedText);  // best effort: the status says it
    return 1;
  }
  if (request.command == Command::kPull) return pullScreenshot(home, settings);
  return runShell(home, settings, request);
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
