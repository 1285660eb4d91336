// The entry point of the Windows test programs, in place of GoogleTest's own.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // GoogleTest's output with bare line feeds, as on every other platform:
  // the C runtime's text mode would end each line with a carriage return,
  // which CTest would take for part of the test names it lists.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
