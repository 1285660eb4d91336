#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

namespace jumpbot::platform {

namespace {

void endOnInterrupt(int) { ::_exit(2); }

}  // namespace

void initializeProcess() {
  struct sigaction action{};
  action.sa_handler = endOnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);

  // A write to a closed pipe (a console piped into a program that ended)
  // then fails like any other write instead of killing the process.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void exitProcess(int status) { ::_exit(status); }

}  // namespace jumpbot::platform
