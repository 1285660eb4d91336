#pragma once

// Running the built program in a temporary installation with a stand-in adb.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace jumpbot::e2e {

// A stand-in adb: appends its arguments, one per line followed by a line
// "--", to $ADB_CALLS; fails "screencap" with $ADB_CAPTURE_STATUS; copies
// $ADB_SCREENSHOT to ./jump.png on "pull"; records its open descriptors in
// $ADB_FDS; fails the press with $ADB_PRESS_STATUS.
inline const char* kStandInAdb = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$ADB_CALLS"; done
printf -- '--\n' >> "$ADB_CALLS"
[ -n "$ADB_FDS" ] && ls -l /proc/$$/fd >> "$ADB_FDS" 2>/dev/null
echo "adb chatter on stdout"
echo "adb chatter on stderr" >&2
case "$1 $2" in
  "shell screencap") exit "${ADB_CAPTURE_STATUS:-0}" ;;
  "pull /sdcard/jump.png")
    [ -n "$ADB_SCREENSHOT" ] && cp "$ADB_SCREENSHOT" ./jump.png
    exit "${ADB_PULL_STATUS:-0}" ;;
  "shell input") exit "${ADB_PRESS_STATUS:-0}" ;;
esac
exit 0
)";

// A temporary installation: bin/jumpbot (a copy of the built program),
// tools/adb (the stand-in), and work/ as the working directory.
class Installation {
 public:
  Installation() {
    const char* built = JUMPBOT_EXE;
    testing::makeDirectory(dir_.file("bin"));
    testing::makeDirectory(dir_.file("tools"));
    testing::makeDirectory(dir_.file("work"));
    std::filesystem::copy_file(built, exe());
    testing::setMode(exe(), 0755);
    testing::writeFile(dir_.file("tools/adb"), kStandInAdb, 0755);
  }

  std::string exe() const { return dir_.file("bin/jumpbot"); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string logFile() const { return dir_.file("bin/debugger/debug.log"); }
  std::string calls() const { return testing::readFile(dir_.file("calls")); }

  // Runs the program in work/ with the stand-in first on PATH.
  testing::ChildResult run(testing::ChildOptions options) const {
    return runThroughShell("", std::move(options));
  }

  // Runs the program as run() does, started by /bin/sh as
  // `exec jumpbot <redirections>`.
  testing::ChildResult runThroughShell(const std::string& redirections,
                                       testing::ChildOptions options) const {
    options.workingDirectory = dir_.file("work");
    options.env.emplace("PATH", dir_.file("tools") + ":/usr/bin:/bin");
    options.env.emplace("ADB_CALLS", dir_.file("calls"));
    if (redirections.empty()) return testing::runChild(exe(), {}, options);
    return testing::runChild("/bin/sh", {"-c", "exec \"$0\" " + redirections, exe()}, options);
  }

 private:
  testing::TempDir dir_;
};

// The header "YYYY/MM/DD hh:mm:ss " of a log line starting at `text`.
inline bool startsWithHeader(const std::string& text) {
  const std::string shape = "dddd/dd/dd dd:dd:dd ";
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != shape[i]) return false;
  }
  return true;
}

// The messages of every log line in `text`: the header cut off, lines
// without a header (a message's further lines) attached to the one before.
inline std::vector<std::string> logMessages(const std::string& text) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (startsWithHeader(line)) {
      messages.push_back(line.substr(20));
    } else if (!messages.empty()) {
      messages.back() += "\n" + line;
    }
    start = end + 1;
  }
  return messages;
}

}  // namespace jumpbot::e2e
