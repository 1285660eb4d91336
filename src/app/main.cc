// The program's entry point: platform set-up, start-up, then the main
// function under the crash handler. Every way out of the crash handler ends
// the process with status 0.

#include "app/crash_handler.h"
#include "app/init.h"
#include "app/jump_loop.h"
#include "platform/process.h"

int main() {
  jumpbot::platform::initializeProcess();
  jumpbot::runStartup(jumpbot::init);
  jumpbot::crashHandler(jumpbot::jumpMain);
  return 0;
}
