// Tests of start-up's fault: status 2 and the diagnostic on standard error.
#include "app/crash_handler.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace jumpbot {
namespace {

TEST(StartupTest, AFaultEndsTheProcessWithStatusTwoAndADiagnostic) {
  EXPECT_EXIT(runStartup([] { throw Fault(std::string("readlink /proc/self/exe: denied")); }),
              ::testing::ExitedWithCode(2), "readlink /proc/self/exe: denied");
}

}  // namespace
}  // namespace jumpbot
