// jumpbot ended by a request to end (SIGTERM: a service stop; SIGHUP: its
// terminal closed) while the phone presses: the temporary of the reduced
// screenshot goes, and the process ends by that signal.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "base/fault.h"
#include "png/decode.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/installation.h"

namespace jumpbot {
namespace {

// A stand-in adb that is the simulated phone but for its second press:
// there it notes whether the temporary of the reduced screenshot exists,
// sends $ADB_SIGNAL to the program (its parent), and stays until the
// program has ended, so that the press never returns to it.
const char* kSignallingAdb = R"sh(if [ "$1 $2" = "shell input" ] && [ -e "$DIR/pressed" ]; then
  if [ -e jump.720.png.tmp ]; then : > "$DIR/temporary-existed"; fi
  parent=$PPID
  kill -s "$ADB_SIGNAL" "$parent"
  i=0
  while [ $i -lt 1000 ] && [ "$(cut -d' ' -f4 /proc/$$/stat)" = "$parent" ]; do
    sleep 0.01; i=$((i+1))
  done
  exit 0
fi
if [ "$1 $2" = "shell input" ]; then : > "$DIR/pressed"; fi
exec "$SIM_ADB" "$@")sh";

TEST(SignalTest, ARequestToEndAtAPressRemovesTheTemporaryAndEndsBySignal) {
  const struct {
    const char* signal;
    const char* ending;
  } cases[] = {{"TERM", "signal: terminated"}, {"HUP", "signal: hangup"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    test::Installation app(JUMPBOT_EXE);
    app.writeStandInAdb(kSignallingAdb);
    test::ChildOptions options;
    options.env["SIM_ADB"] = PHONE_SIM_ADB;
    options.env["JUMPSIM_HOME"] = app.path("phone");
    options.env["JUMPSIM_SEED"] = "7";
    options.env["ADB_SIGNAL"] = c.signal;
    options.input = "2.04\n";
    options.timeoutSeconds = 30;
    const test::ChildResult result = app.run(options);

    EXPECT_EQ(result.ending, c.ending) << result.standardOutput;
    // The signal came while the temporary existed.
    EXPECT_TRUE(test::isRegularFile(app.path("tools/temporary-existed")));
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(app.path("work"))) {
      entries.insert(entry.path().filename().string());
    }
    EXPECT_EQ(entries, (std::set<std::string>{"jump.png", "jump.720.png"}));
    // The first cycle's reduced screenshot, whole.
    const std::string file = test::readFile(app.path("work/jump.720.png"));
    try {
      EXPECT_EQ(decodePng(std::span(reinterpret_cast<const std::uint8_t*>(file.data()),
                                    file.size()))
                    .width,
                720);
    } catch (const Fault& fault) {
      ADD_FAILURE() << "jump.720.png: " << fault.message();
    }
  }
}

}  // namespace
}  // namespace jumpbot
