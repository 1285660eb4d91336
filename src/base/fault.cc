// Fault's constructors, which take the trace of the calls that raised it.
#include "base/fault.h"

#include "platform/stacktrace.h"

namespace jumpbot {

// Each constructor leaves out its own frame, so the trace begins with the
// function that raised the fault.
Fault::Fault(std::string message)
    : message_(std::move(message)), trace_(platform::currentStackTrace(1)) {}

Fault::Fault(const platform::Status& status)
    : message_(status.error()), trace_(platform::currentStackTrace(1)) {}

}  // namespace jumpbot
