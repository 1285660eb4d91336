// Tests of the trace's text: one line per call ending at main, and demangling.
#include "trace/stack_frame.h"

#include <gtest/gtest.h>

namespace jumpbot::trace {
namespace {

TEST(StackFrameTest, FormatsOneLinePerCallAndEndsAtMain) {
  const struct {
    StackFrame frame;
    std::string line;
    bool goesOn;
  } cases[] = {
      {{"jumpbot::captureScreen()", "/home/me/jumpbot/src/bridge/commands.cc", 19, 0x1234},
       "jumpbot::captureScreen() at src/bridge/commands.cc:19\n", true},
      // A Windows build machine's path; the last "src" folder counts.
      {{"f()", "C:\\src\\jumpbot\\src\\app\\main.cc", 7, 0}, "f() at src\\app\\main.cc:7\n", true},
      {{"f()", "/usr/include/c++/12/bits/vector.tcc", 3, 0},
       "f() at /usr/include/c++/12/bits/vector.tcc:3\n", true},
      {{"", "", 0, 0x7ff6a1b2}, "?? (0x7ff6a1b2)\n", true},
      {{"", "/x/src/a.cc", 2, 0x10}, "?? (0x10) at src/a.cc:2\n", true},
      {{"g(int)", "", 5, 0}, "g(int)\n", true},
      {{"main", "/x/src/app/main.cc", 13, 0}, "main at src/app/main.cc:13\n", false},
      {{"main(int, char**)", "", 0, 0}, "main(int, char**)\n", false},
      {{"mainLoop()", "", 0, 0}, "mainLoop()\n", true},
      {{"jumpbot::main()", "", 0, 0}, "jumpbot::main()\n", true},
  };
  for (const auto& c : cases) {
    std::string trace = "before\n";
    EXPECT_EQ(appendStackFrame(c.frame, &trace), c.goesOn) << c.line;
    EXPECT_EQ(trace, "before\n" + c.line);
  }
  EXPECT_EQ(finishedTrace(""), "(no trace available)\n");
  EXPECT_EQ(finishedTrace("main\n"), "main\n");
}

TEST(StackFrameTest, DemanglesCppSymbolsOnly) {
  // "_Znotmangled" passes the prefix check but fails in the demangler, while "main", "i" and the
  // empty name are returned before it is called.
  const struct {
    std::string_view name;
    std::string readable;
  } cases[] = {
      {"_ZN7jumpbot13captureScreenEv", "jumpbot::captureScreen()"},
      {"_ZN7jumpbot12runJumpCycleEd", "jumpbot::runJumpCycle(double)"},
      {"main", "main"},
      {"i", "i"},  // would read as the type "int"
      {"_Znotmangled", "_Znotmangled"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(demangledName(c.name), c.readable) << c.name;
}

}  // namespace
}  // namespace jumpbot::trace
