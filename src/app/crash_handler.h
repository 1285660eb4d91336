// The crash handler around the main function, and the runner of start-up.
#pragma once

#include <functional>

namespace jumpbot {

// Runs `body` (the program's main function) and deals with any fault that
// passes out of it: logs "<fault>: <trace>", prints the crash text on
// standard output, waits for one line of standard input (or its end, or a
// failed read), and returns normally. On a normal return of `body` it does
// nothing. A standard exception from a broken invariant or a failed
// allocation is handled the same way, with the trace of the handler itself
// (none when taking it fails). Raises nothing of its own: a crash line that
// cannot be built for want of memory leaves the message alone on standard
// output in its place.
void crashHandler(const std::function<void()>& body);

// Runs start-up `init`. A fault there is not the crash handler's: it writes
// the fault's text and trace to standard error and ends the process with
// status 2; so does any other exception (a failed allocation), with the
// trace of this function when it can be taken.
void runStartup(const std::function<void()>& init);

}  // namespace jumpbot
