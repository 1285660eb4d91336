// The process's set-up: standard streams, interrupts and requests to end, and exiting.
#pragma once

#include <string>

namespace jumpbot::platform {

// Prepares the process before anything else runs: a standard stream that
// the process was started without (POSIX: descriptor 0, 1 or 2 closed;
// Windows: no standard handle) is opened on the null device, so that no
// file the process opens later takes its place; an interrupt from the
// console (Ctrl+C) ends the process at once with status 2; a request to
// end (POSIX: SIGTERM, and SIGHUP unless the process was started ignoring
// it; Windows: the console window closed, a logoff, a shutdown) removes the
// file of removeOnInterrupt, then ends the process as it would have ended
// otherwise (POSIX: by that signal); writes to a closed pipe fail instead
// of ending the process, the console shows UTF-8 text, and (with glibc) all
// threads allocate from one heap.
void initializeProcess();

// Names the file that an interrupt from the console, or a request to end,
// removes before it ends the process: a file being written that must not
// outlive the process half done. Only the path named last is removed (an empty path: none); the path
// is taken as it is, relative to the working directory when it is relative.
// Safe to call from any thread; a path of more than 4095 bytes names none.
void removeOnInterrupt(const std::string& path);

// Ends the process at once with `status`; nothing registered to run on the
// way out runs.
[[noreturn]] void exitProcess(int status);

}  // namespace jumpbot::platform
