#pragma once

#include <cstdint>
#include <string_view>

namespace jumpbot {

// The values of the faults that the device commands raise. Each tells the
// user which command line to run by hand to see the bridge's own error.
inline constexpr std::string_view kCaptureFailureText =
    "ADB 执行失败，请手动执行 \"adb shell screencap -p /sdcard/jump.png\" 看是否有报错";
inline constexpr std::string_view kCopyFailureText =
    "ADB 执行失败，请手动执行 \"adb pull /sdcard/jump.png .\" 看是否有报错";
// Names a press of 300 milliseconds whatever the press time was.
inline constexpr std::string_view kPressFailureText =
    "ADB 执行失败，请手动执行 \"adb shell input swipe 320 410 320 410 300\" 看是否有报错";

// Has the phone delete its earlier screenshots ("/sdcard/jump*.png").
// Best effort: every outcome, a missing `adb` included, is ignored.
void removeStaleScreenshots();

// Has the phone write a PNG of its screen to "/sdcard/jump.png". Raises a
// Fault with kCaptureFailureText when the command fails.
void captureScreen();

// Copies "/sdcard/jump.png" from the phone into the working directory as
// "jump.png". Raises a Fault with kCopyFailureText when the command fails.
void pullScreenshot();

// Has the phone hold a touch at its screen point (320, 410) for `ms`
// milliseconds; the number is sent as it is, a negative one with its "-".
// Raises a Fault with kPressFailureText when the command fails.
void pressScreen(std::int64_t ms);

}  // namespace jumpbot
