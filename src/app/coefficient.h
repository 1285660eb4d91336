// Reading the jump coefficient the user types at start, with its errors.
#pragma once

#include <functional>

#include "platform/console.h"
#include "platform/status.h"

namespace jumpbot {

// The outcome of reading the coefficient: on success its value; on failure
// a status whose error tells why the line could not be read.
struct CoefficientReading {
  platform::Status status;
  double value = 0;
};

// Reads one number from `next`, which yields one byte of UTF-8 input per
// call (see platform::readStandardInputByte), and then expects the end of
// the line. Blanks around the number are skipped; the line feed that ends
// the line is consumed, and nothing past it is asked for; after the end of
// input `next` is not called again. Errors: "unexpected newline" for a line
// without a number, "EOF" for input that ends before anything is typed,
// `parsing "<token>": invalid syntax` or `... value out of range` for a
// number that does not convert, "expected newline" for anything but blanks
// after the number, and a failed read's own message.
CoefficientReading readCoefficient(const std::function<platform::InputByte()>& next);

}  // namespace jumpbot
