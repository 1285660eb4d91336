// Tests of Fault: its trace starts where it was raised, and it carries a platform error.
#include "base/fault.h"

#include <gtest/gtest.h>

#include "platform/compiler.h"

namespace jumpbot {
namespace {

// Has to equal the line of the throw, two below this one; a line added or removed in between
// breaks the trace check.
constexpr int kRaiseLine = __LINE__ + 2;
JUMPBOT_NOINLINE void raiseCaptureFault() {
  throw Fault(std::string("capture failed"));
}

// Written after the call, so that the call cannot become a tail call.
volatile int afterRaise = 0;

JUMPBOT_NOINLINE void callRaise() {
  raiseCaptureFault();
  afterRaise = 1;
}

TEST(FaultTest, TraceStartsAtTheRaiseSiteAndEndsAtMain) {
  try {
    callRaise();
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.message(), "capture failed");
    const std::string& trace = fault.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    const std::string first = trace.substr(0, trace.find('\n'));
    EXPECT_NE(first.find("raiseCaptureFault"), std::string::npos) << trace;
    EXPECT_NE(first.find("src/base/fault_test.cc:" + std::to_string(kRaiseLine)),
              std::string::npos)
        << trace;
    // The caller follows, most recent first, and the trace ends with main.
    const std::size_t second = trace.find('\n') + 1;
    EXPECT_NE(trace.substr(second, trace.find('\n', second) - second).find("callRaise"),
              std::string::npos)
        << trace;
    // The search starts before the final line feed, at size - 2, so it finds the one that ends the
    // line before last; the last call starts right after it.
    const std::size_t lastStart = trace.rfind('\n', trace.size() - 2) + 1;
    EXPECT_EQ(trace.substr(lastStart, 4), "main") << trace;
  }
}

TEST(FaultTest, CarriesAPlatformError) {
  const Fault fault(platform::Status::failure("open jump.png: No such file or directory"));
  EXPECT_EQ(fault.message(), "open jump.png: No such file or directory");
  EXPECT_STREQ(fault.what(), "open jump.png: No such file or directory");
}

}  // namespace
}  // namespace jumpbot
