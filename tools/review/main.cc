// jumpbot-review's entry point (see review.h).

#include "platform/arguments.h"
#include "platform/process.h"
#include "review.h"

// Prepares the process, then returns the review's result as the exit status.
int main(int argc, char** argv) {
  jumpbot::platform::initializeProcess();
  return jumpbot::review::runReview(jumpbot::platform::programArguments(argc, argv));
}
