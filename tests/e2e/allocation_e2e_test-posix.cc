// jumpbot and jumpbot-review when one allocation fails: for every k of a
// short run, the k-th allocation of the program fails once (the preloaded
// library of testing/fail_allocation-posix.cc), and the program must end
// through its own ways out (a crash report, a start-up diagnostic, an
// error), never abort, and leave no temporary behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "platform/sync.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/installation.h"

namespace jumpbot {
namespace {

namespace fs = std::filesystem;

// How many runs go on at once.
constexpr unsigned kRunsAtOnce = 12;

// One run of `program` with allocation `k` failing (0: none), in `work`.
struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  test::ChildOptions options;
};

test::ChildResult runFailing(ProgramRun run, unsigned long k, const std::string& countFile = "") {
  run.options.env["LD_PRELOAD"] = FAIL_ALLOCATION_LIBRARY;
  run.options.env["JUMPBOT_FAIL_ALLOCATION"] = std::to_string(k);
  if (!countFile.empty()) run.options.env["JUMPBOT_ALLOCATION_COUNT"] = countFile;
  return test::runChild(run.program, run.args, run.options);
}

// The names of the temporaries ("*.tmp") anywhere under `directory`.
std::vector<std::string> temporariesUnder(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
  }
  return found;
}

// Runs `makeRun(k, directory)` for every k from 1 to the allocation count
// of a run without failure, each in a fresh directory of its own under
// `root`, several at once, and checks each outcome. Prints how many runs
// ended how.
void failEachAllocation(const std::string& name, const std::string& root,
                        const std::function<ProgramRun(const std::string& directory)>& makeRun) {
  test::makeDirectory(root);
  const std::string countFile = root + "/count";
  test::makeDirectory(root + "/counted");
  const test::ChildResult counted = runFailing(makeRun(root + "/counted"), 0, countFile);
  ASSERT_EQ(counted.exitStatus, 0) << counted.standardOutput << counted.standardError;
  const unsigned long allocations = std::stoul(test::readFile(countFile));
  ASSERT_GT(allocations, 0u);

  platform::Mutex lock;
  std::map<std::string, int> outcomes;  // "exit status N" or the ending, with counts
  std::vector<std::string> faults;
  // The runs spend most of their time asleep in the pause between cycles,
  // so more run at once than there are processors for the work.
  ThreadPool runners(kRunsAtOnce - 1);
  runUnits(runners, allocations, kRunsAtOnce - 1,
           [&](std::size_t unit, unsigned) {
             const unsigned long k = unit + 1;
             const std::string directory = root + "/" + std::to_string(k);
             test::makeDirectory(directory);
             const test::ChildResult result = runFailing(makeRun(directory), k);
             const std::string ending =
                 result.ending.empty() ? std::string("exit status 0") : result.ending;
             std::string fault;
             if (result.timedOut) fault = "timed out";
             if (ending.starts_with("signal:")) fault = ending;
             if (result.standardError.find("terminate called") != std::string::npos) {
               fault = "terminate called";
             }
             for (const std::string& temporary : temporariesUnder(directory)) {
               fault += " left " + temporary;
             }
             const std::lock_guard<platform::Mutex> hold(lock);
             ++outcomes[ending];
             if (!fault.empty()) {
               faults.push_back("k=" + std::to_string(k) + ": " + fault + "\n" +
                                result.standardError.substr(0, 300));
             }
           });
  std::printf("%s: %lu allocations tried one at a time:", name.c_str(), allocations);
  for (const auto& [ending, count] : outcomes) std::printf(" %s x%d;", ending.c_str(), count);
  std::printf("\n");
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong, the first:\n"
                              << (faults.empty() ? "" : faults.front());
}

TEST(AllocationTest, NoFailedAllocationAbortsJumpbotOrLeavesATemporary) {
  test::Installation app(JUMPBOT_EXE);
  app.installAdb(PHONE_SIM_ADB);
  // One press, then the game-over frame ends the run.
  failEachAllocation("jumpbot", app.path("runs"), [&](const std::string& directory) {
    ProgramRun run{app.exe(), {}, {}};
    run.options.workingDirectory = directory;
    run.options.env["PATH"] = app.path("tools") + ":/usr/bin:/bin";
    run.options.env["JUMPSIM_HOME"] = directory + "/phone";
    run.options.env["JUMPSIM_SEED"] = "7";
    run.options.env["JUMPSIM_MAX_JUMPS"] = "1";
    run.options.input = "2.04\n\n";
    return run;
  });
}

TEST(AllocationTest, NoFailedAllocationAbortsJumpbotReviewOrLeavesATemporary) {
  // A debugger folder of one archived screenshot and the last one, as a run
  // of one press leaves them.
  test::Installation app(JUMPBOT_EXE);
  app.installAdb(PHONE_SIM_ADB);
  test::ChildOptions play;
  play.env["JUMPSIM_HOME"] = app.path("phone");
  play.env["JUMPSIM_SEED"] = "7";
  play.env["JUMPSIM_MAX_JUMPS"] = "1";
  play.input = "2.04\n";
  ASSERT_EQ(app.run(play).exitStatus, 0);
  const std::string debugger = app.path("bin/debugger");
  const std::string screenshot = app.path("work/jump.png");
  failEachAllocation("jumpbot-review", app.path("runs"), [&](const std::string& directory) {
    ProgramRun run{REVIEW_EXE, {debugger, screenshot, "--out", directory + "/review.png"}, {}};
    run.options.workingDirectory = directory;
    return run;
  });
}

}  // namespace
}  // namespace jumpbot
