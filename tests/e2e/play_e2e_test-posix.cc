// The built program playing one round after another with a stand-in adb
// that serves a generated screenshot.

#include <gtest/gtest.h>

#include <cmath>

#include "locate/locate.h"
#include "png/decode.h"
#include "png/encode.h"
#include "locate/press.h"
#include "resample/resample.h"
#include "locate/texts.h"
#include "png/texts.h"
#include "app/texts.h"
#include "base/format.h"
#include "bridge/texts.h"
#include "platform/fs.h"
#include "testing/adb.h"
#include "testing/files.h"
#include "testing/installation.h"
#include "testing/log.h"

namespace jumpbot {
namespace {

using test::adbCallRecords;
using test::Installation;
using test::logMessages;

// A stand-in adb's body that notes the time (ns) before it ends a press and
// when a removal starts, lists its open descriptors during the press, and
// fails every capture after the first $ADB_CAPTURES ones.
const char* kTimedAdb = R"sh(case "$1 $2" in
  "shell rm") echo "rm $(date +%s%N)" >> "$ADB_TIMES" ;;
  "shell screencap")
    n=$(cat "$ADB_COUNT" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > "$ADB_COUNT"
    [ "$n" -le "${ADB_CAPTURES:-1000}" ] || exit 1 ;;
  "pull /sdcard/jump.png") cp "$ADB_SCREENSHOT" ./jump.png ;;
  "shell input")
    ls -l /proc/$$/fd > "$ADB_FDS"
    echo "press $(date +%s%N)" >> "$ADB_TIMES" ;;
esac
exit 0
)sh";

struct Rect {
  int x0, y0, x1, y1;  // columns x0..x1-1, rows y0..y1-1
  std::array<std::uint8_t, 3> rgb;
};

// A phone-sized screenshot: a light background, and the given rectangles.
Image screenshot(int width, int height, const std::vector<Rect>& rects) {
  Image image;
  image.model = PixelModel::kRGBA8Premultiplied;
  image.width = width;
  image.height = height;
  image.bytes.assign(static_cast<std::size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
      // A background that brightens towards the bottom, as the game's does.
      p[0] = static_cast<std::uint8_t>(200 + y * 40 / height);
      p[1] = static_cast<std::uint8_t>(210 + y * 30 / height);
      p[2] = 230;
      for (const Rect& r : rects) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
          p[0] = r.rgb[0];
          p[1] = r.rgb[1];
          p[2] = r.rgb[2];
        }
      }
    }
  }
  return image;
}

void savePng(const Image& image, const std::string& path) {
  platform::Status status;
  platform::File file = platform::File::createTruncated(path, &status);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(writePng(image, file));
}

const Rect kPiece{300, 1200, 390, 1290, {54, 52, 92}};
const Rect kPlatform{700, 900, 900, 1000, {200, 100, 50}};

// An installation whose stand-in adb serves a given screenshot.
class Player {
 public:
  Player() { app_.writeStandInAdb(kTimedAdb); }

  test::ChildResult play(const Image& shot, int captures) {
    savePng(shot, app_.path("shot.png"));
    test::ChildOptions options;
    options.env["ADB_SCREENSHOT"] = app_.path("shot.png");
    options.env["ADB_TIMES"] = app_.path("times");
    options.env["ADB_COUNT"] = app_.path("count");
    options.env["ADB_FDS"] = app_.path("fds");
    options.env["ADB_CAPTURES"] = std::to_string(captures);
    options.input = "2.04\n\n";
    return app_.run(options);
  }

  Installation app_{JUMPBOT_EXE};
};

std::vector<unsigned char> readBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  platform::Status status;
  platform::File file = platform::File::openForReading(path, &status);
  EXPECT_TRUE(file.readToEnd(&bytes).ok()) << path;
  return bytes;
}

TEST(PlayTest, OneCyclePressesForTheDistanceThenTheNextArchivesTheScreenshot) {
  Player player;
  const Installation& app = player.app_;
  const Image shot = screenshot(1080, 1920, {kPiece, kPlatform});
  const test::ChildResult result = player.play(shot, 1);
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;

  // What the press must be, from the same screenshot taken through the
  // library's steps in this process.
  const Image reduced = reduceScreenshot(decodePng(readBytes(app.path("shot.png"))));
  ASSERT_EQ(reduced.width, 720);
  ASSERT_EQ(reduced.height, 1280);
  const std::optional<JumpPoints> jump = locateJump(reduced).points;
  ASSERT_TRUE(jump.has_value());
  const Point jumpCube = jump->jumpCube;
  const Point target = jump->target;
  // The rectangles' own places, scaled by 720 / 1080.
  EXPECT_NEAR(jumpCube.x, 230, 3);
  EXPECT_NEAR(jumpCube.y, 800, 3);
  EXPECT_NEAR(target.x, 533, 3);
  EXPECT_NEAR(target.y, 600, 3);
  const std::int64_t ms = pressMilliseconds(jumpCube, target, 2.04);
  EXPECT_NEAR(static_cast<double>(ms), std::hypot(303.0, 200.0) * 2.04, 15.0);

  // The press command and the log line.
  EXPECT_EQ(app.calls(),
            adbCallRecords({test::adbRemoveCall(), test::adbCaptureCall(), test::adbPullCall(),
                            test::adbPressCall(decimalText(ms)), test::adbRemoveCall(),
                            test::adbCaptureCall()}));
  const std::string line = formatString(kPressLineFormat, {jumpCube, target, ms});
  const std::vector<std::string> messages = logMessages(test::readFile(app.logFile()));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], formatString(kCoefficientLineFormat, {2.04}));
  EXPECT_EQ(messages[1], line);
  EXPECT_TRUE(messages[2].starts_with(std::string(kCaptureFailureText) + ": ")) << messages[2];

  // The reduced copy was written, and the pause lasted at least 1.5 s after
  // the press returned.
  EXPECT_EQ(test::modeOf(app.path("work/jump.720.png")) & 0777, 0600);
  const Image written = decodePng(readBytes(app.path("work/jump.720.png")));
  EXPECT_EQ(written.width, 720);
  EXPECT_EQ(written.height, 1280);
  const std::string times = test::readFile(app.path("times"));
  long long pressAt = 0, secondRemovalAt = 0;
  ASSERT_EQ(std::sscanf(times.c_str(), "rm %*d\npress %lld\nrm %lld", &pressAt, &secondRemovalAt), 2)
      << times;
  EXPECT_GE(secondRemovalAt - pressAt, 1500LL * 1000000) << times;

  // The press ran while the program held jump.png and the log open, and
  // the child inherited neither.
  const std::string fds = test::readFile(app.path("fds"));
  EXPECT_NE(fds.find(" 0 -> /dev/null"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("jump.png"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("debug.log"), std::string::npos) << fds;

  // The second cycle archived the first one's screenshot under its time.
  std::vector<std::string> names;
  ASSERT_TRUE(platform::listDirectory(app.path("bin/debugger"), &names).ok());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "debug.log");
  EXPECT_EQ(names[0].size(), 14u) << names[0];  // ten digits and ".png"
  EXPECT_EQ(test::readFile(app.path("bin/debugger/" + names[0])),
            test::readFile(app.path("shot.png")));
}

TEST(PlayTest, ARunWithoutThePieceOrTheLandingPointEndsWithItsText) {
  struct Case {
    std::vector<Rect> rects;
    std::string text;
  };
  const Case cases[] = {
      {{kPlatform}, std::string(kNoJumpCubeText)},
      // The piece alone is kept out by the band around its own column.
      {{kPiece}, std::string(kNoTargetText)},
  };
  for (const Case& c : cases) {
    Player run;
    const test::ChildResult result = run.play(screenshot(1080, 1920, c.rects), 1000);
    EXPECT_EQ(result.exitStatus, 0);
    const std::vector<std::string> messages = logMessages(test::readFile(run.app_.logFile()));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], c.text);
    EXPECT_EQ(run.app_.calls().find("input"), std::string::npos);  // no press
    EXPECT_EQ(result.standardOutput.find(std::string(kCrashText)), std::string::npos);
    // Its screenshot stays in the working directory, not archived.
    EXPECT_TRUE(test::isRegularFile(run.app_.path("work/jump.png")));
  }
}

TEST(PlayTest, AScreenshotThatIsNoPngCrashesWithTheDecoderError) {
  Player player;
  const Installation& app = player.app_;
  test::writeFile(app.path("shot.png"), "");
  test::ChildOptions options;
  options.env["ADB_SCREENSHOT"] = app.path("shot.png");
  options.env["ADB_TIMES"] = app.path("times");
  options.env["ADB_COUNT"] = app.path("count");
  options.input = "2.04\n\n";
  const test::ChildResult result = app.run(options);
  EXPECT_EQ(result.exitStatus, 0);
  const std::vector<std::string> messages = logMessages(test::readFile(app.logFile()));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].starts_with(std::string(kUnexpectedEofText) + ": ")) << messages[1];
  EXPECT_NE(result.standardOutput.find(std::string(kCrashText)), std::string::npos);
}

}  // namespace
}  // namespace jumpbot
