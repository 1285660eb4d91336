// The simulated adb client, run as a program the way jumpbot runs it.

#include "phone-sim/client/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "locate/locate.h"
#include "png/decode.h"
#include "locate/press.h"
#include "resample/resample.h"
#include "png/texts.h"
#include "base/fault.h"
#include "phone-sim/device/faults.h"
#include "phone-sim/game/game.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/lock.h"
#include "phone-sim/home/home.h"
#include "testing/child.h"
#include "testing/files.h"
#include "testing/locks.h"
#include "testing/log.h"

namespace jumpbot::sim {
namespace {

using Args = std::vector<std::string>;

// A test name for case `index` made of `words`: each run of characters other
// than letters and digits becomes one underscore, behind the index that keeps
// names apart ("3_devices_l" for {"devices", "-l"}).
std::string caseName(std::size_t index, const std::vector<std::string>& words) {
  std::string name = std::to_string(index);
  // Starting in a gap puts an underscore between the index and the first word. A gap is written
  // out just before the next letter or digit, so trailing punctuation adds nothing: "12a" and
  // "12a-" end alike, and an empty word leaves no trace.
  bool gap = true;
  for (const std::string& word : words) {
    for (const char ch : word) {
      const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
      if (plain) {
        if (gap) name += '_';
        name += ch;
        gap = false;
      } else {
        gap = true;
      }
    }
    // The end of a word counts as a gap too, so {"ab", "c"} gives "_ab_c" and not "_abc".
    gap = true;
  }
  return name;
}
const Args kDevices{"devices"};
const Args kRemove{"shell", "rm", "/sdcard/jump*.png"};
const Args kCapture{"shell", "screencap", "-p", "/sdcard/jump.png"};
const Args kPull{"pull", "/sdcard/jump.png", "."};

Args press(const std::string& ms) {
  return {"shell", "input", "swipe", "320", "410", "320", "410", ms};
}

// Phone::run unsets these before it applies a test's own settings. A setting missing from this
// list would leak in from the environment the tests run in. JUMPSIM_HOME is not here because run
// sets it itself.
const char* const kSettings[] = {"JUMPSIM_SCREEN",  "JUMPSIM_SEED",  "JUMPSIM_MAX_JUMPS",
                                 "JUMPSIM_FAIL",    "JUMPSIM_NOISE", "JUMPSIM_FORMAT",
                                 "JUMPSIM_CORRUPT", "JUMPSIM_SHELL", "JUMPSIM_LINK",
                                 "JUMPSIM_PRESS_SCALE"};

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  // Converting char to uint8_t wraps modulo 256, so bytes above 127 keep their value even where
  // char is signed.
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The message of the Fault that decoding `data` raises, or "" when it
// decodes.
std::string decodeError(const std::string& data) {
  // Just Fault is turned into text. Another type of exception passes through and fails the test
  // that called this, so it cannot be mistaken for a decoding error.
  try {
    decodePng(bytesOf(data));
  } catch (const Fault& fault) {
    return fault.message();
  }
  return "";
}

using test::linesOf;

// Splits at tabs and keeps empty fields, so n tabs give n + 1 fields: "12\tdevices\t0" gives
// three. An empty line gives one empty field, which makes front() and back() valid on the result.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // At the last field tab is npos, so the length becomes a huge number. substr cuts that down to
    // the rest of the line, which is why the test for npos can wait until after the push.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A phone with a home of its own (home/, not there until the first call) and
// a working directory for the client (work/). Settings of the environment
// the tests run in are cleared.
class Phone {
 public:
  // Creates the working directory alone. The home is left for the first call to make, so tests
  // also cover a start from nothing.
  Phone() { test::makeDirectory(dir_.file("work")); }

  std::string home(const std::string& name = "") const {
    return name.empty() ? dir_.file("home") : dir_.file("home/" + name);
  }
  std::string work(const std::string& name) const { return dir_.file("work/" + name); }

  // Starts one client process and waits for its result. Whatever has to last between two calls
  // must therefore lie in the home directory. The options are built locally, so several threads
  // may call this on one Phone, as the concurrency tests do.
  test::ChildResult run(const Args& args,
                           const std::map<std::string, std::string>& settings = {}) const {
    test::ChildOptions options;
    options.workingDirectory = dir_.file("work");
    options.env["JUMPSIM_HOME"] = home();
    // This must come before the loop that applies the caller's settings; the other way round it
    // would wipe them out.
    for (const char* name : kSettings) options.env[name] = std::nullopt;
    for (const auto& [name, value] : settings) options.env[name] = value;
    return test::runChild(PHONE_SIM_ADB, args, options);
  }

  // Runs a call that must succeed.
  void must(const Args& args, const std::map<std::string, std::string>& settings = {}) const {
    // A failed ASSERT returns from this helper and not from the test that called it. The test is
    // marked as failed but runs on, so later checks in it may fail as a consequence.
    const test::ChildResult r = run(args, settings);
    ASSERT_EQ(r.exitStatus, 0) << r.standardError;
  }

  // Reads the saved game back through the simulator's own loadGame. ASSERT needs a void function,
  // so a game that cannot be loaded is recorded with ADD_FAILURE and a default GameState lets the
  // caller carry on.
  GameState game() const {
    const std::optional<GameState> game = loadGame(test::readFile(home("game.txt")));
    if (!game) ADD_FAILURE() << "no loadable game in " << home("game.txt");
    return game.value_or(GameState{});
  }

  std::vector<std::string> calls() const { return linesOf(test::readFile(home("calls.log"))); }

  std::string screenshot() const { return test::readFile(home("sdcard/jump.png")); }

 private:
  test::TempDir dir_;
};

// The width, height, bit depth, colour type and interlace method of a PNG's
// header.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  // Colour type 0 (grey) and interlace 0 (none) are real PNG values, so -1 marks a header that was
  // not read and cannot match an expected one by chance.
  int colorType = -1;
  int interlace = -1;
};

// Reads the raw header bytes without the decoder, because the decoded image does not tell bit
// depth, colour type and interlacing apart as the file states them.
Header headerOf(const std::string& png) {
  Header h;
  // 29 bytes reach to the end of the header data: 8 of signature, 4 of chunk length, 4 of chunk
  // type and 13 of IHDR. The highest index read below is 28. Anything shorter, or without IHDR at
  // byte 12, gives the default Header.
  if (png.size() < 29 || png.compare(12, 4, "IHDR") != 0) return h;
  const auto u8 = [&png](std::size_t i) {
    // Going through uint8_t keeps a byte such as 0x80 from being sign-extended and flooding the
    // upper bits when the bytes are joined.
    return std::uint32_t{static_cast<std::uint8_t>(png[i])};
  };
  // PNG stores numbers with the highest byte first. A width of 1080 is the bytes 0, 0, 4, 56, and
  // 4 << 8 | 56 gives 1080.
  h.width = u8(16) << 24 | u8(17) << 16 | u8(18) << 8 | u8(19);
  h.height = u8(20) << 24 | u8(21) << 16 | u8(22) << 8 | u8(23);
  h.bitDepth = static_cast<int>(u8(24));
  h.colorType = static_cast<int>(u8(25));
  h.interlace = static_cast<int>(u8(28));
  return h;
}

TEST(ClientTest, DevicesListsTheSimulatedDevice) {
  Phone phone;
  const test::ChildResult r = phone.run(kDevices);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.standardOutput, "List of devices attached\nemulator-5554\tdevice\n\n");
  EXPECT_EQ(r.standardError, "");
}

struct ScreenCase {
  std::string screen;  // "" for the default
  std::uint32_t width;
  std::uint32_t height;
};

class CaptureTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CaptureTest, WritesTheFrameAsEightBitRgbaPngOfTheScreenSize) {
  const ScreenCase& c = GetParam();
  Phone phone;
  std::map<std::string, std::string> settings;
  // An empty screen leaves the variable unset instead of setting it to an empty string, so this
  // case tests the built-in default.
  if (!c.screen.empty()) settings["JUMPSIM_SCREEN"] = c.screen;
  phone.must(kCapture, settings);
  const std::string png = phone.screenshot();
  const Header h = headerOf(png);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.bitDepth, 8);
  EXPECT_EQ(h.colorType, 6);  // truecolour with alpha, as phones write it
  EXPECT_EQ(h.interlace, 0);
  // Decoding the whole file checks the image data as well; the header checks above would pass on a
  // file with nothing usable behind its header.
  const Image frame = decodePng(bytesOf(png));
  EXPECT_EQ(frame.model, PixelModel::kRGBA8);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Screens, CaptureTest,
                         ::testing::Values(ScreenCase{"", 1080, 2340},
                                           ScreenCase{"720x1280", 720, 1280},
                                           ScreenCase{"750x1334", 750, 1334},
                                           ScreenCase{"1080x1920", 1080, 1920},
                                           ScreenCase{"1440x3200", 1440, 3200}),
                         [](const auto& info) {
                           // A parameter name in GoogleTest must not be empty and may hold
                           // letters, digits and underscores, so the default case needs a word of
                           // its own.
                           return info.param.screen.empty() ? std::string("default")
                                                            : "s" + info.param.screen;
                         });

TEST(ClientTest, PullCopiesTheScreenshotIntoTheWorkingDirectoryUntilItIsRemoved) {
  Phone phone;
  phone.must(kCapture);
  phone.must(kPull);
  // Without this check the comparison that follows could pass on two empty files.
  EXPECT_FALSE(phone.screenshot().empty());
  EXPECT_EQ(test::readFile(phone.work("jump.png")), phone.screenshot());

  phone.must(kRemove);
  EXPECT_FALSE(test::isRegularFile(phone.home("sdcard/jump.png")));
  // The copy from the first pull has to go, or the last check could not tell a failed pull that
  // writes nothing from one that leaves a file.
  std::remove(phone.work("jump.png").c_str());
  const test::ChildResult r = phone.run(kPull);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.standardError, "adb: error: remote object '/sdcard/jump.png' does not exist\n");
  EXPECT_FALSE(test::isRegularFile(phone.work("jump.png")));
}

TEST(ClientTest, RemoveDeletesExactlyTheFilesMatchingTheScreenshotPattern) {
  Phone phone;
  phone.must(kRemove);  // nothing to remove yet: still fine
  // The star may stand for nothing at all (jump.png), for text with a dot in it (jump.720.png) or
  // for other characters (jump-1.png).
  const std::vector<std::string> matching = {"jump.png", "jump.720.png", "jump-1.png"};
  // These break the pattern one part at a time: text after the suffix, a prefix cut short, text
  // before the prefix, and another name altogether.
  std::vector<std::string> others = {"jump.png.bak", "jum.png", "xjump.png", "photo.png"};
#ifndef _WIN32
  // Only where names that differ in case name different files.
  others.push_back("jump.PNG");
#endif
  for (const std::string& name : matching) test::writeFile(phone.home("sdcard/" + name), "x");
  for (const std::string& name : others) test::writeFile(phone.home("sdcard/" + name), "x");
  phone.must(kRemove);
  for (const std::string& name : matching) {
    EXPECT_FALSE(test::isRegularFile(phone.home("sdcard/" + name))) << name;
  }
  for (const std::string& name : others) {
    EXPECT_TRUE(test::isRegularFile(phone.home("sdcard/" + name))) << name;
  }
}

TEST(ClientTest, TheGameAndTheCallLogSurviveBetweenCalls) {
  Phone phone;
  // Nanoseconds become milliseconds, the unit of the times in the log. The division truncates, so
  // a call within the same millisecond still satisfies time >= before.
  const std::int64_t before = platform::unixNanoseconds() / 1000000;
  phone.must(kCapture, {{"JUMPSIM_SEED", "42"}});
  // Presses of no distance come down where the piece stands: the game goes on.
  phone.must(press("0"), {{"JUMPSIM_SEED", "7"}});
  phone.must(press("-250"));
  const std::int64_t after = platform::unixNanoseconds() / 1000000;

  const GameState game = phone.game();
  EXPECT_EQ(game.seed, 42u);  // made by the first call, kept by the later ones
  // Two presses, of 0 and of -250 ms, were counted; the capture was not.
  EXPECT_EQ(game.presses, 2);
  EXPECT_FALSE(game.over);

  const std::vector<std::string> calls = phone.calls();
  ASSERT_EQ(calls.size(), 3u);
  const std::vector<Args> expected = {kCapture, press("0"), press("-250")};
  std::int64_t previous = before;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::vector<std::string> fields = fieldsOf(calls[i]);
    // A log line holds the time, the arguments and the exit status, hence two more fields than
    // arguments: 6 for the capture with its 4 arguments, 10 for a press with its 8. This has to be
    // an ASSERT, as the iterator arithmetic below relies on the fields being there.
    ASSERT_EQ(fields.size(), expected[i].size() + 2) << calls[i];
    const std::int64_t time = std::stoll(fields.front());
    // Equal times are allowed, since two calls can fall within one millisecond.
    EXPECT_GE(time, previous);
    EXPECT_LE(time, after);
    previous = time;
    EXPECT_EQ(Args(fields.begin() + 1, fields.end() - 1), expected[i]);
    EXPECT_EQ(fields.back(), "0");
  }
}

TEST(ClientTest, TheSeedMakesTheGameRepeatable) {
  Phone first;
  Phone second;
  Phone other;
  first.must(kCapture, {{"JUMPSIM_SEED", "5"}});
  second.must(kCapture, {{"JUMPSIM_SEED", "5"}});
  other.must(kCapture, {{"JUMPSIM_SEED", "6"}});
  // The files are compared byte for byte across two separate homes, so neither the place of the
  // home nor the time of the call may influence the screenshot.
  EXPECT_EQ(first.screenshot(), second.screenshot());
  EXPECT_NE(first.screenshot(), other.screenshot());
}

TEST(ClientTest, PressTimesAtTheEndsOfTheRangeAreTaken) {
  // The first two are the smallest and largest 64-bit signed values; the cases one step beyond
  // them are among the rejected command lines. "007" shows that leading zeros are accepted.
  for (const std::string ms : {"-9223372036854775808", "9223372036854775807", "007"}) {
    // Each value gets a new phone because a long press can end the game, and presses on an ended
    // game are not counted.
    Phone phone;
    phone.must(press(ms));
    EXPECT_EQ(phone.game().presses, 1) << ms;
  }
}

// A phone whose touch runs long plays a press as the longer press that it
// holds: the same game as a phone that was asked for the longer one.
TEST(ClientTest, ThePressScaleHoldsEachPressThatManyTimesAsLong) {
  Phone scaled;
  Phone asked;
  Phone plain;
  // The three phones share a seed, so the length of the press is the one thing that can make their
  // games differ: 300 x 2 is held for 600 ms, like the press the second phone is asked for.
  scaled.must(press("300"), {{"JUMPSIM_SEED", "4"}, {"JUMPSIM_PRESS_SCALE", "2"}});
  asked.must(press("600"), {{"JUMPSIM_SEED", "4"}});
  plain.must(press("300"), {{"JUMPSIM_SEED", "4"}, {"JUMPSIM_PRESS_SCALE", "1.0"}});
  // Comparing the saved text covers everything that is written to game.txt in one check.
  EXPECT_EQ(saveGame(scaled.game()), saveGame(asked.game()));
  // This keeps the equality above from being empty: if 300 and 600 ms led to the same game, a
  // scale that was ignored would pass unnoticed.
  EXPECT_NE(saveGame(plain.game()), saveGame(asked.game()));
}

TEST(ClientTest, ScaledPressesRoundAndStayInRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Halves round away from zero on both sides: 333 x 1.5 = 499.5 gives 500, and -499.5 gives -500.
  // Products beyond the 64-bit range stop at its ends. kMax - 1 at scale 1 must come back exactly,
  // which a plain trip through double would spoil, as a double has 53 bits of precision and would
  // round it to 2^63.
  const struct {
    std::int64_t ms;
    double scale;
    std::int64_t held;
  } cases[] = {{600, 1.08, 648}, {500, 1.01, 505}, {333, 1.5, 500}, {-333, 1.5, -500},
               {kMax, 1, kMax},  {kMax, 2, kMax},   {kMin, 2, kMin},   {kMax - 1, 1, kMax - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(scaledPress(c.ms, c.scale), c.held) << c.ms << " x " << c.scale;
  }
  EXPECT_EQ(parsePressScale(""), 1.0);
  EXPECT_EQ(parsePressScale("1.08"), 1.08);
  EXPECT_EQ(parsePressScale("2"), 2.0);
  // Zero is refused however it is spelled, while an empty text means a scale of 1.
  EXPECT_EQ(parsePressScale("0.0"), std::nullopt);
}

class RejectedTest : public ::testing::TestWithParam<Args> {};

TEST_P(RejectedTest, FailsWithAMessageAndChangesNothing) {
  Phone phone;
  const Args& args = GetParam();
  const test::ChildResult r = phone.run(args);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.standardError, "");
  EXPECT_EQ(r.standardOutput, "");
  // Neither the game nor the call counters may come into being, so a refused call cannot shift
  // which later call a setting like "swipe:2" hits.
  EXPECT_FALSE(test::isRegularFile(phone.home("game.txt")));
  EXPECT_FALSE(test::isRegularFile(phone.home("counters.txt")));
  // Refused calls are logged too, with their status.
  const std::vector<std::string> calls = phone.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(fieldsOf(calls[0]).back(), "1");
}

// Command lines must match word for word, so near misses matter most here: rm without the star, a
// missing or extra argument, a swipe whose end differs from its start by one pixel. The press
// times fail on anything but an optional minus sign and decimal digits, and on values one step
// outside the 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RejectedTest,
    ::testing::Values(Args{}, Args{"device"}, Args{"devices", "-l"}, Args{"shell"},
                      Args{"shell", "rm", "/sdcard/jump.png"},
                      Args{"shell", "rm", "-f", "/sdcard/jump*.png"},
                      Args{"shell", "screencap", "/sdcard/jump.png"},
                      Args{"shell", "screencap", "-p", "/sdcard/jump.png", "x"},
                      Args{"pull", "/sdcard/jump.png"}, Args{"pull", "/sdcard/jump.png", "/tmp"},
                      Args{"push", "jump.png", "/sdcard/jump.png"},
                      Args{"shell", "input", "swipe", "320", "410", "320", "410"},
                      Args{"shell", "input", "swipe", "320", "410", "320", "411", "300"},
                      Args{"shell", "input", "swipe", "320", "410", "320", "410", "300", "1"},
                      Args{"shell", "input", "tap", "320", "410"}, press("12a"), press(""),
                      press("+5"), press("-"), press("--5"), press(" 5"), press("1.5"),
                      press("0x10"), press("9223372036854775808"),
                      press("-9223372036854775809")),
    [](const auto& info) { return caseName(info.index, info.param); });

struct SettingCase {
  std::string name;
  std::string value;
};

class BadSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(BadSettingTest, FailsNamingTheSetting) {
  const SettingCase& c = GetParam();
  Phone phone;
  // The devices command draws no frame and presses nothing, yet it must fail as well: settings are
  // checked whether or not the command at hand makes use of them.
  const test::ChildResult r = phone.run(kDevices, {{c.name, c.value}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.standardError.find(c.name), std::string::npos) << r.standardError;
  EXPECT_EQ(r.standardOutput, "");
}

// Counts in JUMPSIM_FAIL start at 1, so "swipe:0" is refused, and "full" and "unauthorized" take
// no count at all. A press scale is plain digits with digits on both sides of any point, which
// rules out "1.", ".5", exponents, a decimal comma and words such as "inf" that general number
// parsers accept.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingTest,
    ::testing::Values(SettingCase{"JUMPSIM_SCREEN", "1080"}, SettingCase{"JUMPSIM_SCREEN", "x1920"},
                      SettingCase{"JUMPSIM_SCREEN", "1080x"},
                      SettingCase{"JUMPSIM_SCREEN", "0x1920"},
                      SettingCase{"JUMPSIM_SCREEN", "1080x1920x3"},
                      SettingCase{"JUMPSIM_SCREEN", "-1080x1920"},
                      SettingCase{"JUMPSIM_SCREEN", "100000x100000"},
                      SettingCase{"JUMPSIM_SEED", "-1"}, SettingCase{"JUMPSIM_SEED", "seven"},
                      SettingCase{"JUMPSIM_MAX_JUMPS", "-1"},
                      SettingCase{"JUMPSIM_FAIL", "reboot"}, SettingCase{"JUMPSIM_FAIL", "swipe:"},
                      SettingCase{"JUMPSIM_FAIL", "swipe:0"},
                      SettingCase{"JUMPSIM_FAIL", "swipe:two"},
                      SettingCase{"JUMPSIM_FAIL", "full:2"},
                      SettingCase{"JUMPSIM_FAIL", "unauthorized:1"},
                      SettingCase{"JUMPSIM_FAIL", "drop-pull:0"},
                      SettingCase{"JUMPSIM_NOISE", "yes"}, SettingCase{"JUMPSIM_FORMAT", "jpeg"},
                      SettingCase{"JUMPSIM_CORRUPT", "half"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "0"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "-1.08"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "1e3"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "inf"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "nan"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "1."},
                      SettingCase{"JUMPSIM_PRESS_SCALE", ".5"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", " 1.08"},
                      SettingCase{"JUMPSIM_PRESS_SCALE", "1,08"},
                      SettingCase{"JUMPSIM_SHELL", "v3"},
                      SettingCase{"JUMPSIM_LINK", "0"}, SettingCase{"JUMPSIM_LINK", "fast"}),
    [](const auto& info) { return caseName(info.index, {info.param.name, info.param.value}); });

TEST(ClientTest, WithoutAHomeEveryCallFails) {
  // Built by hand instead of through Phone, whose run would set JUMPSIM_HOME.
  test::ChildOptions options;
  options.env["JUMPSIM_HOME"] = std::nullopt;
  const test::ChildResult r = test::runChild(PHONE_SIM_ADB, kDevices, options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.standardError.find("JUMPSIM_HOME"), std::string::npos) << r.standardError;
}

TEST(ClientTest, TheHomeIsCreatedWithItsParents) {
  test::TempDir dir;
  test::ChildOptions options;
  // Neither a nor a/b exists yet, so creating the last directory alone would not be enough.
  options.env["JUMPSIM_HOME"] = dir.file("a/b/home");
  const test::ChildResult r = test::runChild(PHONE_SIM_ADB, kDevices, options);
  EXPECT_EQ(r.exitStatus, 0) << r.standardError;
  EXPECT_TRUE(test::isRegularFile(dir.file("a/b/home/calls.log")));
}

// Each command, failing on every call: status 1, a message, and none of its
// effect.
struct FailCase {
  // Serves as the value of JUMPSIM_FAIL, as the text looked for in the error message, and as the
  // name of the test case.
  std::string command;
  Args args;
};

class FailEveryCallTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailEveryCallTest, FailsWithoutEffect) {
  const FailCase& c = GetParam();
  Phone phone;
  // These calls set up something to lose for each command: a screenshot, a game with one press,
  // and a second file that rm would delete.
  phone.must(kCapture);
  phone.must(press("0"));
  test::writeFile(phone.home("sdcard/jump.720.png"), "x");
  // A capture that did its work would bring this back.
  if (c.command == "screencap") std::remove(phone.home("sdcard/jump.png").c_str());
  const std::map<std::string, std::string> failing{{"JUMPSIM_FAIL", c.command}};
  // Two rounds show that a failure without a count persists, unlike "swipe:2", which hits a single
  // call.
  for (int call = 0; call < 2; ++call) {
    const test::ChildResult r = phone.run(c.args, failing);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.standardError.find(c.command), std::string::npos) << r.standardError;
  }
  EXPECT_EQ(phone.game().presses, 1);
  EXPECT_TRUE(test::isRegularFile(phone.home("sdcard/jump.720.png")));
  EXPECT_EQ(test::isRegularFile(phone.home("sdcard/jump.png")), c.command != "screencap");
  EXPECT_FALSE(test::isRegularFile(phone.work("jump.png")));
  // The other commands still work.
  phone.must(kDevices, failing);
  // Picks a command other than the failing one. It has to come after the file checks, because a
  // working rm deletes the very files they look at.
  phone.must(c.command == "rm" ? kCapture : kRemove, failing);
}

INSTANTIATE_TEST_SUITE_P(Commands, FailEveryCallTest,
                         ::testing::Values(FailCase{"rm", kRemove}, FailCase{"screencap", kCapture},
                                           FailCase{"pull", kPull},
                                           FailCase{"swipe", press("0")}),
                         [](const auto& info) { return info.param.command; });

// The count lives in the home, since each call is a new process. With "swipe:2", swipe 1 works,
// the capture leaves the swipe count alone, swipe 2 fails, and swipes 3 and 4 work, giving 3
// presses. The failed call has to be counted as well; otherwise the next swipe would again be the
// second and fail too.
TEST(ClientTest, AFailureOnTheNthCallHitsThatCallOfThatCommandOnly) {
  Phone phone;
  const std::map<std::string, std::string> failing{{"JUMPSIM_FAIL", "swipe:2"}};
  phone.must(press("0"), failing);
  phone.must(kCapture, failing);  // calls of other commands do not count
  EXPECT_EQ(phone.run(press("0"), failing).exitStatus, 1);
  phone.must(press("0"), failing);
  phone.must(press("0"), failing);
  EXPECT_EQ(phone.game().presses, 3);
}

// The phone's own faults, as the real client shows them.
TEST(ClientTest, AFullStorageCutsTheScreenshotAndEveryCommandSucceeds) {
  // A second, healthy phone supplies the complete file. Both run without a seed setting, so the
  // comparison relies on the default game being the same in each new home.
  Phone whole;
  whole.must(kCapture);
  Phone full;
  const std::map<std::string, std::string> setting{{"JUMPSIM_FAIL", "full"}};
  full.must(kCapture, setting);
  full.must(kPull, setting);
  const std::string cut = test::readFile(full.work("jump.png"));
  // The cut file must be exactly the first half, rounded down to a whole byte, of the complete
  // one.
  EXPECT_EQ(cut, whole.screenshot().substr(0, whole.screenshot().size() / 2));
  EXPECT_NE(decodeError(cut), "");
}

TEST(ClientTest, AnOldPhoneLosesTheExitStatusAndPrintsItsErrorOnStandardOutput) {
  Phone phone;
  const test::ChildResult r =
      phone.run(kCapture, {{"JUMPSIM_SHELL", "v1"}, {"JUMPSIM_FAIL", "screencap"}});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.standardOutput, "jumpsim: screencap fails as asked (call 1 of screencap)\n");
  EXPECT_EQ(r.standardError, "");
  // With status 0 and nothing on standard error, the missing file and the line on standard output
  // are what is left to show the failure.
  EXPECT_FALSE(test::isRegularFile(phone.home("sdcard/jump.png")));
}

TEST(ClientTest, AnUnauthorizedPhoneIsListedSoAndRefusesEveryCommand) {
  Phone phone;
  const std::map<std::string, std::string> setting{{"JUMPSIM_FAIL", "unauthorized"}};
  EXPECT_EQ(phone.run(kDevices, setting).standardOutput,
            "List of devices attached\nemulator-5554\tunauthorized\n\n");
  for (const Args& args : {kRemove, kCapture, kPull, press("300")}) {
    const test::ChildResult r = phone.run(args, setting);
    EXPECT_EQ(r.exitStatus, 1);
    // Just the first line is fixed; further text may follow it.
    EXPECT_TRUE(r.standardError.starts_with("error: device unauthorized.\n")) << r.standardError;
  }
  EXPECT_FALSE(test::isRegularFile(phone.home("sdcard/jump.png")));
  EXPECT_FALSE(test::isRegularFile(phone.home("game.txt")));
}

TEST(ClientTest, APullCutHalfwaySaysNothingAndRemovesTheCopy) {
  Phone phone;
  const std::map<std::string, std::string> setting{{"JUMPSIM_FAIL", "drop-pull:2"}};
  // The capture does not count as a pull, so with "drop-pull:2" the first pull below goes through
  // and the next one is cut.
  phone.must(kCapture, setting);
  phone.must(kPull, setting);
  const test::ChildResult r = phone.run(kPull, setting);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(r.standardError, "");
  // The first pull had left a good copy here, so its absence shows that the cut pull took it away.
  EXPECT_FALSE(test::isRegularFile(phone.work("jump.png")));
  phone.must(kPull, setting);  // only the second pull is cut
}

TEST(ClientTest, NoiseGoesToBothStreamsBesideTheOutput) {
  Phone phone;
  const std::map<std::string, std::string> noisy{{"JUMPSIM_NOISE", "1"}};
  const test::ChildResult r = phone.run(kDevices, noisy);
  EXPECT_EQ(r.exitStatus, 0);
  // Searched for instead of compared whole, because the noise shares the stream with the real
  // output.
  EXPECT_NE(r.standardOutput.find("List of devices attached\nemulator-5554\tdevice\n"),
            std::string::npos);
  // More than a pipe holds on each stream, so that a caller must read both
  // as they come.
  EXPECT_GT(r.standardOutput.size(), 65536u);
  EXPECT_GT(r.standardError.size(), 65536u);
  EXPECT_TRUE(r.standardOutput.starts_with("jumpsim: "));
  EXPECT_TRUE(r.standardError.starts_with("jumpsim: "));

  // Noise changes nothing else: the commands still work, a refusal still fails.
  phone.must(kCapture, noisy);
  phone.must(kPull, noisy);
  EXPECT_EQ(test::readFile(phone.work("jump.png")), phone.screenshot());
  const test::ChildResult refused = phone.run({"reboot"}, noisy);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.standardOutput.find("jumpsim: "), std::string::npos);
}

struct FormatCase {
  std::string format;
  PixelModel model;  // as decoded
  int bitDepth;
  int colorType;
  int interlace;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// Each format holds the same frame as the default one, converted as its
// layout needs.
TEST_P(FormatTest, HoldsTheFrameInItsLayout) {
  const FormatCase& c = GetParam();
  Phone phone;
  const std::map<std::string, std::string> screen{{"JUMPSIM_SCREEN", "720x1280"}};
  phone.must(kCapture, screen);
  // Must be decoded before the next capture, which overwrites the same file on the phone. Nothing
  // is pressed in between, so both captures show the same frame.
  const Image reference = decodePng(bytesOf(phone.screenshot()));
  std::map<std::string, std::string> settings = screen;
  settings["JUMPSIM_FORMAT"] = c.format;
  phone.must(kCapture, settings);
  const std::string png = phone.screenshot();
  const Header h = headerOf(png);
  EXPECT_EQ(h.bitDepth, c.bitDepth);
  EXPECT_EQ(h.colorType, c.colorType);
  EXPECT_EQ(h.interlace, c.interlace);
  const Image image = decodePng(bytesOf(png));
  ASSERT_EQ(image.model, c.model);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 1280);

  // Wrong pixels are counted and checked once at the end; a check per pixel could report up to 720
  // x 1280 = 921600 failures for one bad format.
  std::int64_t wrong = 0;
  double paletteError = 0;
  for (std::int64_t y = 0; y < image.height; ++y) {
    for (std::int64_t x = 0; x < image.width; ++x) {
      const Color want = reference.at(x, y);
      const Color got = image.at(x, y);
      const double luma =
          0.299 * want.channels[0] + 0.587 * want.channels[1] + 0.114 * want.channels[2];
      bool ok = true;
      switch (image.model) {
        case PixelModel::kRGBA8:
        case PixelModel::kRGBA8Premultiplied:
          // Alpha is compared too. A file in rgb8 stores none, so the alpha the decoder fills in
          // has to equal that of the reference frame.
          ok = got.channels == want.channels;
          break;
        case PixelModel::kRGBA16:
        case PixelModel::kRGBA16Premultiplied:
          // Multiplying by 257 repeats a byte in both halves of 16 bits, so that 255 becomes 65535
          // and the full range is kept.
          for (int k = 0; k < 4; ++k) ok = ok && got.channels[k] == want.channels[k] * 257;
          break;
        case PixelModel::kGray8:
          // Half a step is the largest error of rounding to the nearest whole number; the tiny
          // extra allows for floating-point error.
          ok = std::abs(got.channels[0] - luma) <= 0.5 + 1e-9;
          break;
        case PixelModel::kGray16:
          // The grey value must be rounded at 16 bits, not widened from 8. For a luma of 100.4 the
          // result is 25803 (from 25802.8), whereas rounding to 100 first would give 25700 and
          // fail.
          ok = std::abs(got.channels[0] - luma * 257) <= 0.5 + 1e-6;
          break;
        case PixelModel::kPaletted: {
          // For a paletted image channel 0 holds an index into the palette, so it is checked
          // before it is used as one.
          ASSERT_LT(got.channels[0], image.palette.size());
          const PaletteEntry& entry = image.palette[got.channels[0]];
          for (int k = 0; k < 3; ++k) {
            paletteError += std::abs(static_cast<double>(entry[k]) - want.channels[k]);
          }
          // Colour differences are summed up and judged as an average after the loop; for a single
          // pixel, just full opacity is required.
          ok = entry[3] == 255;
          break;
        }
      }
      wrong += ok ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0);
  if (image.model == PixelModel::kPaletted) {
    EXPECT_LE(image.palette.size(), 256u);
    // Quantised to 256 colours at most, the frame stays close to itself.
    EXPECT_LT(paletteError / (3.0 * 720 * 1280), 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(FormatCase{"rgba8", PixelModel::kRGBA8, 8, 6, 0},
                      FormatCase{"rgb8", PixelModel::kRGBA8Premultiplied, 8, 2, 0},
                      FormatCase{"rgba16", PixelModel::kRGBA16, 16, 6, 0},
                      FormatCase{"rgb16", PixelModel::kRGBA16Premultiplied, 16, 2, 0},
                      FormatCase{"gray8", PixelModel::kGray8, 8, 0, 0},
                      FormatCase{"gray16", PixelModel::kGray16, 16, 0, 0},
                      FormatCase{"palette", PixelModel::kPaletted, 8, 3, 0},
                      FormatCase{"interlaced", PixelModel::kRGBA8, 8, 6, 1}),
    [](const auto& info) { return info.param.format; });

struct CorruptCase {
  std::string corruption;
  std::string error;  // of decoding the screenshot
};

class CorruptTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptTest, TheScreenshotFailsToDecodeAsExpected) {
  const CorruptCase& c = GetParam();
  Phone phone;
  phone.must(kCapture);
  const std::string whole = phone.screenshot();
  phone.must(kCapture, {{"JUMPSIM_CORRUPT", c.corruption}});
  // The pull must succeed although the file is damaged; the damage shows up when the copy is
  // decoded.
  phone.must(kPull);
  const std::string spoiled = test::readFile(phone.work("jump.png"));
  EXPECT_EQ(decodeError(spoiled), c.error);
  if (c.corruption == "cut") {
    // Cut past the header, inside the image data of the very same file.
    EXPECT_GT(spoiled.size(), 41u);
    EXPECT_LT(spoiled.size(), whole.size());
    // The shorter file must be a byte-for-byte beginning of the first capture, which also requires
    // two captures of an unchanged game to be identical.
    EXPECT_EQ(whole.compare(0, spoiled.size(), spoiled), 0);
    EXPECT_NE(spoiled.find("IDAT"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Corruptions, CorruptTest,
                         ::testing::Values(CorruptCase{"empty", std::string(kUnexpectedEofText)},
                                           CorruptCase{"cut", std::string(kUnexpectedEofText)},
                                           CorruptCase{"text", std::string(kNotPngText)}),
                         [](const auto& info) { return info.param.corruption; });

// The press that takes the piece from where it stands to the landing point,
// found with jumpbot's own analysis of the pulled screenshot.
std::int64_t correctPress(const Phone& phone, const std::map<std::string, std::string>& settings) {
  // Capture and pull leave the game as it stands, so the result holds until the next press. The
  // settings must be those of the press that follows, as each call reads them afresh.
  phone.must(kCapture, settings);
  phone.must(kPull, settings);
  const Image reduced =
      reduceScreenshot(decodePng(bytesOf(test::readFile(phone.work("jump.png")))));
  const std::vector<PieceRun> pieces = scanPieceRuns(reduced);
  EXPECT_FALSE(pieces.empty());
  const PieceRun piece = selectPieceRun(pieces);
  const Point from{piece.x, piece.y};
  const std::vector<LandingRun> targets = scanLandingRuns(reduced, from);
  EXPECT_FALSE(targets.empty());
  // ASSERT cannot be used in a function that returns a value. The check above has already marked
  // the failure, and 0 is a press of no distance.
  if (targets.empty()) return 0;
  const LandingRun target = selectLandingRun(targets);
  return pressMilliseconds(from, Point{target.x, target.y}, 2.04);
}

// The RGB of the pixel at (x, y) of an 8-bit RGBA image.
std::array<int, 3> rgbAt(const Image& image, std::int64_t x, std::int64_t y) {
  const Color c = image.at(x, y);
  return {int{c.channels[0]}, int{c.channels[1]}, int{c.channels[2]}};
}

// The sheet's layout: cells of the thumbnail's size 6 pixels apart and from
// the edges; a 2-pixel frame around a pressed-on thumbnail, green when the
// press landed.
constexpr int kCellWidth = 90;
// Both are an eighth of the screen, 720 / 8 and 1280 / 8, so the tests that use them must set
// JUMPSIM_SCREEN to 720x1280.
constexpr int kCellHeight = 160;  // for 720 x 1280
constexpr int kGap = 6;
const std::array<int, 3> kLanded{60, 200, 90};
const std::array<int, 3> kMissed{230, 50, 50};

TEST(ReplayTest, AppearsWhenTheLastAllowedJumpLandsWithEveryFrameInOrder) {
  Phone phone;
  const std::map<std::string, std::string> settings{{"JUMPSIM_SCREEN", "720x1280"},
                                                    {"JUMPSIM_MAX_JUMPS", "2"}};
  for (int jump = 1; jump <= 2; ++jump) {
    // Checked before both jumps: the sheet may appear after the second landing and not after the
    // first.
    EXPECT_FALSE(test::isRegularFile(phone.home("replay.png")));
    const std::int64_t ms = correctPress(phone, settings);
    phone.must(press(std::to_string(ms)), settings);
  }
  const GameState game = phone.game();
  EXPECT_TRUE(game.over);
  EXPECT_EQ(game.landed, 2);
  ASSERT_TRUE(test::isRegularFile(phone.home("replay.png")));
  const Image sheet = decodePng(bytesOf(test::readFile(phone.home("replay.png"))));
  // The two frames pressed on, framed green, and the game-over frame, which
  // had no press, in one row, the legend below it.
  EXPECT_EQ(sheet.width, kGap + 3 * (kCellWidth + kGap));
  EXPECT_GT(sheet.height, kGap + kCellHeight + kGap);
  // Column 5 lies just left of the first thumbnail, which starts at column 6, and so falls on its
  // 2-pixel frame. For the second cell below it is column 6 + 96 - 1 = 101.
  EXPECT_EQ(rgbAt(sheet, kGap - 1, kGap), kLanded);
  EXPECT_EQ(rgbAt(sheet, kGap + 1 * (kCellWidth + kGap) - 1, kGap), kLanded);
  // The corner is 6 pixels from the first thumbnail and its frame is 2 wide, so this is plain
  // background. The third cell must show the same colour where a frame would be.
  const std::array<int, 3> ground = rgbAt(sheet, 0, 0);
  EXPECT_EQ(rgbAt(sheet, kGap + 2 * (kCellWidth + kGap) - 1, kGap), ground);
}

TEST(ReplayTest, AMissEndsTheGameWithTheReplayWrittenOnce) {
  Phone phone;
  const std::map<std::string, std::string> settings{{"JUMPSIM_SCREEN", "720x1280"}};
  phone.must(kCapture, settings);
  phone.must(press("100000"), settings);  // far beyond the screen
  EXPECT_TRUE(phone.game().over);
  const std::string replay = test::readFile(phone.home("replay.png"));
  const Image sheet = decodePng(bytesOf(replay));
  // Two cells, the frame pressed on and the game-over frame: 6 + 2 x 96 = 198 pixels.
  EXPECT_EQ(sheet.width, kGap + 2 * (kCellWidth + kGap));
  EXPECT_EQ(rgbAt(sheet, kGap - 1, kGap), kMissed);
  // Later calls on the ended game leave it alone.
  phone.must(kCapture, settings);
  // A press on an ended game still exits with 0, but it is neither played nor counted, as the last
  // check shows.
  phone.must(press("300"), settings);
  EXPECT_EQ(test::readFile(phone.home("replay.png")), replay);
  EXPECT_EQ(phone.game().presses, 1);
}

TEST(ConcurrencyTest, CallsStartedTogetherTakeTurns) {
  Phone phone;
  phone.must(kCapture);  // the game exists before the crowd arrives
  std::vector<std::thread> threads;
  // Sized before the threads start, so that each writes to its own element and nothing is
  // reallocated. The -1 makes a call that stored no status fail the check below.
  std::vector<int> statuses(12, -1);
  for (int i = 0; i < 12; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&phone, &statuses, i] {
      // Of 0 to 11, the indices 2, 5, 8 and 11 capture and the other eight press.
      const Args& args = i % 3 == 2 ? kCapture : press("0");
      statuses[static_cast<std::size_t>(i)] = phone.run(args).exitStatus;
    });
  }
  for (std::thread& t : threads) t.join();
  for (const int status : statuses) EXPECT_EQ(status, 0);
  EXPECT_EQ(phone.game().presses, 8);
  EXPECT_EQ(phone.calls().size(), 13u);
  // The capture made before the crowd and the 4 in it make 5. A lost update between two processes
  // would show here as a lower number.
  EXPECT_EQ(test::readFile(phone.home("counters.txt")), "screencap 5\nswipe 8\n");
  EXPECT_EQ(decodeError(phone.screenshot()), "");
  // Nothing half-written is left behind.
  std::vector<std::string> names;
  ASSERT_TRUE(platform::listDirectory(phone.home("sdcard"), &names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"jump.png"});
  ASSERT_TRUE(platform::listDirectory(phone.home("frames"), &names).ok());
  EXPECT_EQ(names.size(), 5u);
}

TEST(ConcurrencyTest, ACallWaitsForTheHomesLock) {
  Phone phone;
  // Creates the home before its lock file is used below, and puts the one line in the log that the
  // wait loop compares against.
  phone.must(kDevices);
  if (!test::lockWaiters(phone.home("lock"))) {
    GTEST_SKIP() << "the system does not list who waits for a lock";
  }
  platform::Status status;
  platform::FileLock lock = platform::FileLock::acquire(phone.home("lock"), &status);
  ASSERT_TRUE(status.ok()) << status.error();
  int exitStatus = -1;
  // The thread writes exitStatus, so it must not be read before the join.
  std::thread call([&] { exitStatus = phone.run(press("0")).exitStatus; });
  // However late the call is, it is looked at only once it waits for the
  // lock, or has ended without waiting; the bound turns a hang into a
  // failure.
  for (int i = 0; i < 60000 && phone.calls().size() == 1 &&
                  test::lockWaiters(phone.home("lock")) == 0u;
       ++i) {
    platform::sleepMilliseconds(1);
  }
  // These have to be EXPECT and not ASSERT: returning early would destroy a thread that has not
  // been joined, which ends the whole test program.
  EXPECT_EQ(test::lockWaiters(phone.home("lock")), 1u);
  EXPECT_EQ(phone.calls().size(), 1u);  // still waiting
  // Must come before the join, since the call cannot finish while this process holds the lock.
  EXPECT_TRUE(lock.release().ok());
  call.join();
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(phone.calls().size(), 2u);
}

}  // namespace
}  // namespace jumpbot::sim
