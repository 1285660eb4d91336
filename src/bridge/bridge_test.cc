// Tests of the device commands when adb is missing: the removal passes, the capture fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/fault.h"
#include "bridge/adb.h"
#include "bridge/commands.h"
#include "bridge/texts.h"
#include "testing/environment.h"
#include "testing/fault.h"
#include "testing/files.h"

namespace jumpbot {
namespace {

using test::ScopedEnv;
using test::TempDir;

using test::faultMessage;

TEST(BridgeCommands, MissingAdbFailsTheCaptureButNotTheRemoval) {
  TempDir empty;
  // PATH names only an empty directory, so the lookup fails even on a machine that has adb
  // installed.
  ScopedEnv path("PATH", empty.path());

  EXPECT_NO_THROW(removeStaleScreenshots());
  EXPECT_EQ(faultMessage(captureScreen), kCaptureFailureText);
  EXPECT_EQ(faultMessage(pullScreenshot), kCopyFailureText);
  EXPECT_EQ(faultMessage([] { pressScreen(100); }), kPressFailureText);

  // The commands above drop the status or replace it with their fixed text, so the lookup's own
  // error shows only in a direct call. absent() tells a program that was not found from one that
  // ran and failed.
  platform::Status status = runAdb({"devices"});
  EXPECT_EQ(status.error(), "exec: \"adb\": executable file not found in $PATH");
  EXPECT_TRUE(status.absent());
}

}  // namespace
}  // namespace jumpbot
