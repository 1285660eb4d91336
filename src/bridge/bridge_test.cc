#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/fault.h"
#include "bridge/adb.h"
#include "bridge/commands.h"
#include "platform/testing.h"
#include "testing/testing_fault.h"

namespace jumpbot {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

using testing::faultMessage;

const std::string kCapture =
    "ADB 执行失败，请手动执行 \"adb shell screencap -p /sdcard/jump.png\" 看是否有报错";
const std::string kCopy = "ADB 执行失败，请手动执行 \"adb pull /sdcard/jump.png .\" 看是否有报错";
const std::string kPress =
    "ADB 执行失败，请手动执行 \"adb shell input swipe 320 410 320 410 300\" 看是否有报错";

TEST(BridgeCommands, ExportedTextsAreTheOnesRaised) {
  EXPECT_EQ(kCaptureFailureText, kCapture);
  EXPECT_EQ(kCopyFailureText, kCopy);
  EXPECT_EQ(kPressFailureText, kPress);
}

TEST(BridgeCommands, MissingAdbFailsTheCaptureButNotTheRemoval) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path());

  EXPECT_NO_THROW(removeStaleScreenshots());
  EXPECT_EQ(faultMessage(captureScreen), kCapture);
  EXPECT_EQ(faultMessage(pullScreenshot), kCopy);
  EXPECT_EQ(faultMessage([] { pressScreen(100); }), kPress);

  platform::Status status = runAdb({"devices"});
  EXPECT_EQ(status.error, "exec: \"adb\": executable file not found in $PATH");
  EXPECT_TRUE(status.absent);
}

}  // namespace
}  // namespace jumpbot
