#include "app/jump_loop.h"

#include <optional>

#include "analysis/locate.h"
#include "analysis/prepare.h"
#include "analysis/press.h"
#include "app/base_path.h"
#include "app/coefficient.h"
#include "archive/archive.h"
#include "base/log.h"
#include "bridge/commands.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace jumpbot {

namespace {

constexpr std::string_view kPrompt = "请输入跳跃系数(推荐值 2.04):";
constexpr std::int64_t kPauseMilliseconds = 1500;

}  // namespace

bool runJumpCycle(double ratio) {
  debugger(diagnosticsPath());
  removeStaleScreenshots();
  captureScreen();
  pullScreenshot();

  PreparedScreenshot screenshot = prepareScreenshot();
  const std::optional<Point> jumpCube = findJumpCube(screenshot.reduced);
  if (!jumpCube) return false;
  const std::optional<Point> target = findTarget(screenshot.reduced, *jumpCube);
  if (!target) return false;
  pressScreen(pressDuration(*jumpCube, *target, ratio));

  // The next cycle's archive step moves jump.png, which must be closed by then.
  screenshot.infile.close();
  platform::sleepMilliseconds(kPauseMilliseconds);
  return true;
}

void jumpMain() {
  platform::writeStandardOutput(kPrompt);
  const CoefficientReading reading = readCoefficient(platform::readStandardInputByte);
  if (!reading.ok) logFatal(reading.error);
  logPrintf("当前跳跃系数为 %f", {reading.value});
  while (runJumpCycle(reading.value)) {
  }
}

}  // namespace jumpbot
