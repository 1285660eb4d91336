// The device commands of a cycle: remove, capture, pull and press, each one adb command.
#pragma once

#include <cstdint>
#include <functional>

#include "bridge/texts.h"

namespace jumpbot {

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
// `whilePressed`, when given, is called once the command has started, while
// the phone is pressed.
void pressScreen(std::int64_t ms, const std::function<void()>& whilePressed = {});

}  // namespace jumpbot
