// For tests: the message of the Fault a step raises.
#pragma once

// For tests: what a step that should fail raised.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/fault.h"

namespace jumpbot::test {

// The message of the Fault that `step` raises; a test failure (and "") when
// it raises none.
inline std::string faultMessage(const std::function<void()>& step) {
  try {
    step();
  } catch (const Fault& fault) {
    return fault.message();
  }
  ADD_FAILURE() << "no fault was raised";
  return "";
}

}  // namespace jumpbot::test
