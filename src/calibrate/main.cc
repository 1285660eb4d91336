// jumpbot-calibrate's entry point: its command line, jumpbot's start-up,
// then the run under jumpbot's crash handler. Exit status 0 after a
// suggestion, 1 after a usage error or a run that ends without one (too few
// landings, or a crash report), 2 when start-up fails or on Ctrl+C.

#include <string>

#include "app/crash_handler.h"
#include "app/init.h"
#include "calibrate/calibration.h"
#include "calibrate/texts.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  jumpbot::platform::initializeProcess();
  const jumpbot::CalibrationArguments parsed =
      jumpbot::parseCalibrationArguments(jumpbot::platform::programArguments(argc, argv));
  if (!parsed.error.empty()) {
    // Best effort: the status says it all when standard error is gone.
    (void)jumpbot::platform::writeStandardError(std::string(jumpbot::kUsageErrorText) +
                                                parsed.error + "\n" +
                                                std::string(jumpbot::kCalibrateUsageText));
    return 1;
  }
  if (parsed.help) {
    return jumpbot::platform::writeStandardOutput(jumpbot::kCalibrateUsageText) ? 0 : 1;
  }
  jumpbot::runStartup(jumpbot::init);
  bool suggested = false;
  jumpbot::crashHandler(
      [&parsed, &suggested] { suggested = jumpbot::calibrationMain(parsed.request); });
  return suggested ? 0 : 1;
}
