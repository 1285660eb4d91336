// A small phone for the wire's tests: files in a folder and a shell of a few commands.
#pragma once

// A small phone for the wire's own use and tests: files in a storage folder
// and a shell of a few commands (rm, screencap -p, input swipe, echo), with
// no game behind it.

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "phone-sim/wire/device.h"

namespace jumpbot::sim {

// The picture `screencap -p` writes: a 2 x 2 RGB PNG, always the same bytes.
extern const std::string_view kTestScreenshotPng;

class TestDevice : public wire::Device {
 public:
  // The phone's "/" is the folder `storage` (created when missing); a path
  // with a ".." component names nothing, so no path leaves the folder.
  explicit TestDevice(std::string storage);

  // rm [-f] PATH... (a '*' in a path's last component matches any run of
  // characters; a path that matches nothing fails, without -f),
  // screencap -p PATH, input swipe X1 Y1 X2 Y2 [MS], echo [WORD...].
  // Words are split at spaces. Anything else exits with 127 and says so on
  // standard error, as the phone's shell does.
  wire::ShellOutcome shell(std::string_view command) override;
  wire::FileStatus stat(std::string_view path) override;
  wire::FileRead readFile(std::string_view path) override;
  wire::FileError writeFile(std::string_view path, std::string_view bytes,
                            std::uint32_t mode) override;

 private:
  // The local path of the phone's `path`; false for a path that is not
  // absolute or holds "..".
  bool localPath(std::string_view path, std::string* local) const;
  wire::ShellOutcome remove(const std::vector<std::string>& words);
  wire::ShellOutcome screencap(const std::vector<std::string>& words);

  std::string storage_;
};

}  // namespace jumpbot::sim
