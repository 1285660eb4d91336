// Stand-ins for the adb client: shell scripts that record their calls and do what a test asks.
#pragma once

// Stand-ins for the adb client, for tests that run the bridge or the whole
// program without a phone: shell scripts (POSIX only) that record how they
// were called and then do what the test asks.

#include <string>
#include <vector>

namespace jumpbot::test {

// The four command lines the program gives adb, as argument lists.
const std::vector<std::string>& adbRemoveCall();
const std::vector<std::string>& adbCaptureCall();
const std::vector<std::string>& adbPullCall();
// The press for `ms`, given as its decimal text.
std::vector<std::string> adbPressCall(const std::string& ms);

// What a stand-in appends to its call log for one call with `args`: a line
// "call", then each argument in angle brackets on a line of its own.
std::string adbCallRecord(const std::vector<std::string>& args);
// The records of several calls, in order.
std::string adbCallRecords(const std::vector<std::vector<std::string>>& calls);

// A body for writeStandInAdb that each test steers through the
// environment: it writes "adb chatter on stdout" and "... on stderr",
// lists its open descriptors into $ADB_FDS when set, fails the capture with
// $ADB_CAPTURE_STATUS, copies $ADB_SCREENSHOT to ./jump.png on the copy
// and then fails with $ADB_PULL_STATUS, and fails the press with
// $ADB_PRESS_STATUS (each status 0 when unset).
extern const char* const kSteeredAdbBody;

// Writes `directory`/adb, an executable /bin/sh script that stands in for
// adb: it finds the usual tools whatever PATH the test set, appends its
// call record to `callLog`, and runs `body` with $DIR naming `directory`.
// Its exit status is that of `body`.
void writeStandInAdb(const std::string& directory, const std::string& callLog,
                     const std::string& body = "exit 0");

// A /bin/sh script that runs `body` after setting PATH to /usr/bin:/bin, so
// that it finds the usual tools whatever PATH the test set.
std::string shellScript(const std::string& body);

// `text` single-quoted for the shell.
std::string shellQuoted(const std::string& text);

}  // namespace jumpbot::test
