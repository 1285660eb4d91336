// The console: UTF-8 written to standard output and error, standard input read byte by byte.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace jumpbot::platform {

// Writes UTF-8 `bytes` to standard output in one write. True only when every
// byte was taken. On a console window the text shows as the same characters
// whatever the console's code page.
[[nodiscard]] bool writeStandardOutput(std::string_view bytes);

// Same as writeStandardOutput, for standard error.
[[nodiscard]] bool writeStandardError(std::string_view bytes);

// The outcome of reading one byte of standard input.
struct InputByte {
  enum Kind { kByte, kEnd, kError };
  Kind kind = kEnd;
  unsigned char byte = 0;  // for kByte
  Status status;           // for kError: the failed read
};

// Reads exactly one byte of standard input (UTF-8 on every platform), so
// that nothing past the byte asked for is consumed.
InputByte readStandardInputByte();

}  // namespace jumpbot::platform
