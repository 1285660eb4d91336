// What the simulated phone does: its shell commands and its storage, whichever door a command comes through.
#pragma once

// What the simulated phone does, whichever door a command comes through
// (the stand-in client, or adb's transport): its shell commands and its
// storage, "/sdcard/<name>" being the home's sdcard/<name>. Each call works
// on a home whose lock the caller holds, under the call's settings, and
// counts and fails the commands as JUMPSIM_FAIL asks.

#include <string>
#include <string_view>

#include "phone-sim/device/settings.h"
#include "phone-sim/home/home.h"
#include "phone-sim/wire/device.h"

namespace jumpbot::sim {

// Runs `command` as the phone's shell gets it, words split at spaces:
//   rm [-f] PATH...               a '*' in PATH's name matches any run of
//                                 characters; a PATH that matches nothing
//                                 fails with exit status 1, unless -f
//   screencap -p PATH             writes the game's current frame there (cut
//                                 short, still exit 0, on a full storage)
//   input swipe X1 Y1 X2 Y2 [MS]  presses the screen for MS (default 300)
//                                 milliseconds
// Anything else exits with 127 ("/system/bin/sh: NAME: not found"). A
// failure asked for exits with 1 and a "jumpsim: " line on standard error.
// Raises a Fault when the home cannot be read or written.
wire::ShellOutcome runShellCommand(const SimHome& home, const Settings& settings,
                                   std::string_view command);

// What a pull of a file gets.
struct PullOutcome {
  wire::FileRead file;  // the bytes, or why there are none
  std::string failure;  // a failure asked for: the line the phone says it with
};

// Reads the file at the phone's `path` for a pull, counted as a "pull".
// Raises a Fault when the home cannot be read or written.
PullOutcome pullFile(const SimHome& home, const Settings& settings, std::string_view path);

// The status of the phone's `path`: "/sdcard" is a folder, "/sdcard/<name>"
// what the home holds; anything else is not there.
wire::FileStatus statFile(const SimHome& home, std::string_view path);

// Makes the phone's file at `path` hold `bytes` (a push). A full storage
// takes nothing.
wire::FileError pushFile(const SimHome& home, const Settings& settings, std::string_view path,
                         std::string_view bytes);

}  // namespace jumpbot::sim
