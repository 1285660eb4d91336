// The device bridge's texts: the faults of the device commands.
#pragma once

// The device bridge's texts: the values of the faults that the device
// commands raise. Each tells the user which command line to run by hand to
// see the bridge's own error. The mark after "失败" is the full-width comma
// U+FF0C; the inner double quotes belong to the texts.

#include <string_view>

namespace jumpbot {

inline constexpr std::string_view kCaptureFailureText =
    "ADB 执行失败，请手动执行 \"adb shell screencap -p /sdcard/jump.png\" 看是否有报错";
inline constexpr std::string_view kCopyFailureText =
    "ADB 执行失败，请手动执行 \"adb pull /sdcard/jump.png .\" 看是否有报错";
// Names a press of 300 milliseconds whatever the press time was.
inline constexpr std::string_view kPressFailureText =
    "ADB 执行失败，请手动执行 \"adb shell input swipe 320 410 320 410 300\" 看是否有报错";

}  // namespace jumpbot
