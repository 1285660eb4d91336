#pragma once

namespace jumpbot::platform {

// Prepares the process before anything else runs: a standard stream that
// the process was started without (POSIX: descriptor 0, 1 or 2 closed;
// Windows: no standard handle) is opened on the null device, so that no
// file the process opens later takes its place; an interrupt from the
// console (Ctrl+C) ends the process at once with status 2, writes to a
// closed pipe fail instead of ending the process, the console shows UTF-8
// text, and (with glibc) all threads allocate from one heap.
void initializeProcess();

// Ends the process at once with `status`; nothing registered to run on the
// way out runs.
[[noreturn]] void exitProcess(int status);

}  // namespace jumpbot::platform
