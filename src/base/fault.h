// Fault: the program's one exception type, with its text and the trace where it was raised.
#pragma once

#include <exception>
#include <string>

#include "platform/compiler.h"
#include "platform/status.h"

namespace jumpbot {

// The one exception type of the program: a step that cannot go on raises a
// Fault, and only the crash handler catches it. It carries the failure's
// text (a fixed text, or a system error's message) and the trace of the
// calls that were active where it was raised, beginning with the function
// that raised it.
class Fault : public std::exception {
 public:
  // A fault whose value is `message`; captures the trace of the caller.
  JUMPBOT_NOINLINE explicit Fault(std::string message);
  // A fault whose value is the error of a failed platform call.
  JUMPBOT_NOINLINE explicit Fault(const platform::Status& status);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  // Most recent call first, one call per line, ending with a line feed.
  const std::string& trace() const { return trace_; }

 private:
  std::string message_;
  std::string trace_;
};

}  // namespace jumpbot
