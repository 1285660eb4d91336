// The jump loop: one cycle's steps in order, then the pause, until a locator finds nothing.
#include "app/jump_loop.h"

#include <optional>

#include "locate/locate.h"
#include "screenshot/prepare.h"
#include "locate/press.h"
#include "app/base_path.h"
#include "app/coefficient.h"
#include "app/texts.h"
#include "archive/archive.h"
#include "base/log.h"
#include "bridge/commands.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace jumpbot {

namespace {

constexpr std::int64_t kPauseMilliseconds = 1500;

}  // namespace

PreparedScreenshot takeScreenshot(ScreenshotMemory memory) {
  debugger(diagnosticsPath());
  removeStaleScreenshots();
  captureScreen();
  pullScreenshot();
  return prepareScreenshot(std::move(memory));
}

void pressAndPause(std::int64_t ms, PreparedScreenshot& screenshot, ScreenshotMemory& memory) {
  // jump.720.png is written once the press's command has started, while
  // the phone is pressed: the write's threads then take no time from
  // starting it. It is put in place once the press is over; a cycle that
  // ends otherwise puts it in place when the screenshot goes.
  pressScreen(ms, [&screenshot] { screenshot.writeReducedFile(); });
  // The next cycle reads and reduces its screenshot into this one's
  // buffers, once jump.720.png is written from them.
  memory = screenshot.releaseMemory();

  // The next cycle's archive step moves jump.png, which must be closed by
  // then. A file that was only read loses nothing, whatever closing it says.
  (void)screenshot.infile.close();
  platform::sleepMilliseconds(kPauseMilliseconds);
}

bool runJumpCycle(double ratio, ScreenshotMemory& memory) {
  PreparedScreenshot screenshot = takeScreenshot(std::move(memory));
  const JumpLocation located = locateJump(screenshot.reduced);
  if (!located.points) {
    screenshot.writeReducedFile();
    logPrint(located.notFound);
    return false;
  }
  pressAndPause(pressDuration(located.points->jumpCube, located.points->target, ratio),
                screenshot, memory);
  return true;
}

void jumpMain() {
  (void)platform::writeStandardOutput(kCoefficientPrompt);  // the console is best effort
  const CoefficientReading reading = readCoefficient(platform::readStandardInputByte);
  if (!reading.status.ok()) logFatal(reading.status.error());
  logPrint(coefficientLine(reading.value));
  ScreenshotMemory memory;
  while (runJumpCycle(reading.value, memory)) {
  }
}

}  // namespace jumpbot
