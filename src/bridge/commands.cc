// The device commands of one cycle as adb command lines (see commands.h).
#include "bridge/commands.h"

#include <string>
#include <vector>

#include "base/fault.h"
#include "base/format.h"
#include "bridge/adb.h"

namespace jumpbot {

void removeStaleScreenshots() {
  // Nothing relies on the removal, so its outcome is dropped.
  (void)runAdb({"shell", "rm", "/sdcard/jump*.png"});
}

void captureScreen() {
  if (!runAdb({"shell", "screencap", "-p", "/sdcard/jump.png"}).ok()) {
    throw Fault(std::string(kCaptureFailureText));
  }
}

void pullScreenshot() {
  if (!runAdb({"pull", "/sdcard/jump.png", "."}).ok()) {
    throw Fault(std::string(kCopyFailureText));
  }
}

void pressScreen(std::int64_t ms, const std::function<void()>& whilePressed) {
  // Equal start and end points keep the touch in place; 512 goes out as "512".
  const std::vector<std::string> args = {"shell", "input", "swipe", "320", "410",
                                         "320",   "410",   decimalText(ms)};
  if (!runAdb(args, whilePressed).ok()) throw Fault(std::string(kPressFailureText));
}

}  // namespace jumpbot
