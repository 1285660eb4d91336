// Start-up, run once before the main function.
#pragma once

namespace jumpbot {

// Start-up, run once before anything else: sets basePath to the directory of
// the running executable, creates its "debugger" directory when nothing is
// there, and makes "debugger/debug.log" (opened for appending) the logger's
// second sink. Raises a Fault when the executable's path is unavailable;
// every other failure leaves the log on the console alone, unreported.
void init();

}  // namespace jumpbot
