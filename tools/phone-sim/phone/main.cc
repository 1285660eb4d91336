// The simulated phone at the far end of adb's TCP transport: `adb connect
// 127.0.0.1:PORT` reaches it as it reaches a phone.
//
//   phone --port N [--storage DIR] [--unauthorized] [--drop-pull[=N]]
//         [--shell v1] [--sync v1] [--link BYTES_PER_SECOND]
//
// It listens on 127.0.0.1 only (port 0: a free one), prints
// "listening on 127.0.0.1:PORT" as its first line, and serves one
// connection after another until SIGINT or SIGTERM. Exit status: 0 after
// the stop, 1 when it cannot listen, 2 for a command line it does not take.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "phone-sim/phone/test_device.h"
#include "phone-sim/wire/options.h"
#include "phone-sim/wire/serve.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/tcp.h"

namespace {

using jumpbot::wire::WireOptions;

constexpr std::string_view kUsage =
    "usage: phone --port N [--storage DIR] [--unauthorized] [--drop-pull[=N]] [--shell v1]\n"
    "             [--sync v1] [--link BYTES_PER_SECOND]\n";

bool parseNumber(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                 std::int64_t* value) {
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, *value);
  return !text.empty() && error == std::errc() && end == last && *value >= minimum &&
         *value <= maximum;
}

struct Settings {
  std::int64_t port = -1;
  std::string storage = "phone-storage";
  WireOptions wire;
};

// Reads the command line into *settings; false for one it does not take.
bool parseArguments(const std::vector<std::string>& args, Settings* settings) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--port" && hasValue) {
      if (!parseNumber(args[++i], 0, 65535, &settings->port)) return false;
    } else if (arg == "--storage" && hasValue) {
      settings->storage = args[++i];
    } else if (arg == "--unauthorized") {
      settings->wire.unauthorized = true;
    } else if (arg == "--drop-pull") {
      settings->wire.dropPull = 0;
    } else if (arg.starts_with("--drop-pull=")) {
      std::int64_t pull = 0;
      if (!parseNumber(std::string_view(arg).substr(12), 1, INT64_MAX, &pull)) return false;
      settings->wire.dropPull = pull;
    } else if (arg == "--shell" && hasValue && args[i + 1] == "v1") {
      settings->wire.shellV2 = false;
      ++i;
    } else if (arg == "--sync" && hasValue && args[i + 1] == "v1") {
      settings->wire.statV2 = false;
      ++i;
    } else if (arg == "--link" && hasValue) {
      if (!parseNumber(args[++i], 1, INT64_MAX, &settings->wire.linkBytesPerSecond)) return false;
    } else {
      return false;
    }
  }
  return settings->port >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  jumpbot::platform::initializeProcess();
  // SIGINT and SIGTERM stop the serving instead of ending the process.
  const jumpbot::platform::StopEvent& stop = jumpbot::platform::terminationStop();

  Settings settings;
  if (!parseArguments(jumpbot::platform::programArguments(argc, argv), &settings)) {
    (void)jumpbot::platform::writeStandardError(kUsage);  // the status says it too
    return 2;
  }

  jumpbot::platform::TcpListener listener;
  jumpbot::platform::Status status = jumpbot::platform::TcpListener::listenLoopback(
      static_cast<int>(settings.port), &listener);
  if (!status.ok()) {
    // The status says it too.
    (void)jumpbot::platform::writeStandardError("phone: " + status.error() + "\n");
    return 1;
  }
  // The device behind the wire: the one thing to change for another phone.
  auto device = std::make_unique<jumpbot::sim::TestDevice>(settings.storage);

  // Nothing to do when no one reads it: the phone serves all the same.
  (void)jumpbot::platform::writeStandardOutput("listening on 127.0.0.1:" +
                                               std::to_string(listener.port()) + "\n");
  status = jumpbot::wire::servePhone(listener, *device, settings.wire, stop);
  if (!status.ok()) {
    // The status says it too.
    (void)jumpbot::platform::writeStandardError("phone: " + status.error() + "\n");
    return 1;
  }
  return 0;
}
