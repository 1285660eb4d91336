// The program's main function and one jump cycle.
#pragma once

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

}  // namespace jumpbot
