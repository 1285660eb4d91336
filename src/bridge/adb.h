// Running the bridge client adb once, with its outcome as a Status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace jumpbot {

// Runs the bridge client `adb`, looked up on the search path anew for this
// call, with `args` as separate arguments (no shell expands them), and
// waits for it to end. Whatever it prints is read and dropped. Succeeds
// only when it was found, started, read and waited for, and exited with
// status 0. Never raises a fault and never logs. `started`, when given, is
// called once `adb` has started, while it runs (see platform::runProcess).
platform::Status runAdb(const std::vector<std::string>& args,
                        const std::function<void()>& started = {});

}  // namespace jumpbot
