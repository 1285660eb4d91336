// The stand-in adb scripts and the call records they write (see adb.h).
#include "testing/adb.h"

#include "testing/files.h"

namespace jumpbot::test {

const std::vector<std::string>& adbRemoveCall() {
  static const std::vector<std::string> call = {"shell", "rm", "/sdcard/jump*.png"};
  return call;
}

const std::vector<std::string>& adbCaptureCall() {
  static const std::vector<std::string> call = {"shell", "screencap", "-p", "/sdcard/jump.png"};
  return call;
}

const std::vector<std::string>& adbPullCall() {
  static const std::vector<std::string> call = {"pull", "/sdcard/jump.png", "."};
  return call;
}

// The swipe starts and ends at 320,410, so it acts as a press held there for `ms`.
std::vector<std::string> adbPressCall(const std::string& ms) {
  return {"shell", "input", "swipe", "320", "410", "320", "410", ms};
}

std::string adbCallRecord(const std::vector<std::string>& args) {
  std::string record = "call\n";
  for (const std::string& arg : args) record += "<" + arg + ">\n";
  return record;
}

std::string adbCallRecords(const std::vector<std::vector<std::string>>& calls) {
  std::string records;
  for (const std::vector<std::string>& call : calls) records += adbCallRecord(call);
  return records;
}

const char* const kSteeredAdbBody = R"sh([ -n "$ADB_FDS" ] && ls -l /proc/$$/fd >> "$ADB_FDS" 2>/dev/null
echo "adb chatter on stdout"
echo "adb chatter on stderr" >&2
case "$1 $2" in
  "shell screencap") exit "${ADB_CAPTURE_STATUS:-0}" ;;
  "pull /sdcard/jump.png")
    [ -n "$ADB_SCREENSHOT" ] && cp "$ADB_SCREENSHOT" ./jump.png
    exit "${ADB_PULL_STATUS:-0}" ;;
  "shell input") exit "${ADB_PRESS_STATUS:-0}" ;;
esac
exit 0)sh";

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string shellScript(const std::string& body) {
  return "#!/bin/sh\nPATH=/usr/bin:/bin\nexport PATH\n" + body + "\n";
}

void writeStandInAdb(const std::string& directory, const std::string& callLog,
                     const std::string& body) {
  // The braces let one redirection append the whole record, and "$@" keeps an argument with spaces
  // on one line.
  const std::string record =
      "{ printf 'call\\n'; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } >> " +
      shellQuoted(callLog);
  // The record goes before `body`, which may exit; a failing call is logged too.
  writeFile(directory + "/adb",
            shellScript("DIR=" + shellQuoted(directory) + "\n" + record + "\n" + body), 0755);
}

}  // namespace jumpbot::test
