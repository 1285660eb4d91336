// The simulated phone's adb client.

#include <string>
#include <vector>

#include "phone-sim/client/client.h"
#include "platform/process.h"

// Process setup comes before all else; argv[0] is dropped, and runClient's result becomes the exit
// status.
int main(int argc, char** argv) {
  jumpbot::platform::initializeProcess();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return jumpbot::sim::runClient(args);
}
