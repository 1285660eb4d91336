// A program for the console's tests: reads its standard input byte by byte
// through the platform's reader, writes those bytes back on standard output
// in one write, and names on standard error what ended the input ("end of
// input", or the failed read's message).

#include <string>

#include "platform/console.h"

int main() {
  using jumpbot::platform::InputByte;
  std::string input;
  for (;;) {
    const InputByte in = jumpbot::platform::readStandardInputByte();
    if (in.kind == InputByte::kByte) {
      input.push_back(static_cast<char>(in.byte));
      continue;
    }
    // What ended the input, for the test to read: the exit status does not depend on it.
    (void)jumpbot::platform::writeStandardError(in.kind == InputByte::kEnd ? "end of input"
                                                                           : in.status.error());
    break;
  }
  return jumpbot::platform::writeStandardOutput(input) ? 0 : 1;
}
