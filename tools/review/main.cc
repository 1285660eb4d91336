// jumpbot-review's entry point (see review.h).

#include <exception>
#include <string_view>

#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/process.h"
#include "review.h"

namespace {

// Ends the review after an exception that nothing below handled (a failed
// allocation): its text on standard error, written piece by piece so that
// nothing is built, and status 1, as for a screenshot that could not be
// read. The contact sheet's temporary is gone by then: the stack has been
// unwound.
int failReview(std::string_view what) noexcept {
  try {
    // Best effort: status 1 says it whether or not the text got through.
    (void)jumpbot::platform::writeStandardError("jumpbot-review: ");
    (void)jumpbot::platform::writeStandardError(what);
    (void)jumpbot::platform::writeStandardError("\n");
  } catch (...) {
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  jumpbot::platform::initializeProcess();
  try {
    return jumpbot::review::runReview(jumpbot::platform::programArguments(argc, argv));
  } catch (const std::exception& broken) {
    return failReview(broken.what());
  } catch (...) {
    return failReview("unknown error");
  }
}
