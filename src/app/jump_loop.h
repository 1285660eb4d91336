// The program's main function and one jump cycle.
#pragma once

#include <cstdint>

#include "screenshot/prepare.h"

namespace jumpbot {

// The program's main function: prompts for the coefficient, reads and logs
// it, then runs jump cycles until a locator finds nothing. An unreadable
// coefficient is logged and ends the process with status 1. Faults pass out
// to the caller (the crash handler).
void jumpMain();

// One jump cycle with coefficient `ratio`, ending with the pause. Returns
// false when the piece or the landing point was not found (after the locator
// logged it); raises a Fault when a step fails. The screenshot is read and
// reduced into the buffers of `memory`, which a cycle that presses leaves
// to the next one.
bool runJumpCycle(double ratio, ScreenshotMemory& memory);

// A cycle's first steps: archives the previous screenshot (see debugger),
// has the phone delete its old screenshots, take a new one and copy it to
// "jump.png", and prepares it into the buffers of `memory`. Raises a Fault
// when a step fails.
PreparedScreenshot takeScreenshot(ScreenshotMemory memory);

// A cycle's last steps: presses for `ms` while `screenshot`'s reduced copy
// is written, leaves its buffers in `memory` for the next cycle, closes
// "jump.png" and pauses 1.5 seconds, so that the next screenshot shows the
// piece where it landed. Raises a Fault when the press fails.
void pressAndPause(std::int64_t ms, PreparedScreenshot& screenshot, ScreenshotMemory& memory);

}  // namespace jumpbot
