// The simulated phone behind adb's transport: a wire::Device on the state directory.
#pragma once

// The simulated phone behind adb's transport: every call opens the state
// directory, holds its lock while it runs (so that the stand-in client may
// share the home), does the command and appends it to the call log, as a
// run of the stand-in client does.

#include <cstdint>
#include <string>
#include <string_view>

#include "phone-sim/device/settings.h"
#include "phone-sim/wire/device.h"

namespace jumpbot::sim {

class GameDevice : public wire::Device {
 public:
  // The phone whose state directory is `root` (created when missing on the
  // first call), under `settings`.
  GameDevice(std::string root, Settings settings);

  // The calls of commands.h. A home that cannot be read or written fails
  // the call: a shell command with exit status 1 and a "jumpsim: " line on
  // standard error, a file with an I/O error.
  wire::ShellOutcome shell(std::string_view command) override;
  wire::FileStatus stat(std::string_view path) override;
  wire::FileRead readFile(std::string_view path) override;
  wire::FileError writeFile(std::string_view path, std::string_view bytes,
                            std::uint32_t mode) override;

 private:
  std::string root_;
  Settings settings_;
};

}  // namespace jumpbot::sim
