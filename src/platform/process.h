#pragma once

namespace jumpbot::platform {

// Prepares the process before anything else runs: an interrupt from the
// console (Ctrl+C) ends the process at once with status 2, writes to a
// closed pipe fail instead of ending the process, and the console shows
// UTF-8 text.
void initializeProcess();

// Ends the process at once with `status`; nothing registered to run on the
// way out runs.
[[noreturn]] void exitProcess(int status);

}  // namespace jumpbot::platform
