// Tests of the Windows command line: every argument comes back unchanged.
#include "platform/command-line-win32.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jumpbot::platform {
namespace {

// The arguments that the system's own parser reads out of `line`.
std::vector<std::wstring> systemArgv(const std::wstring& line) {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
  if (argv == nullptr) {
    ADD_FAILURE() << "CommandLineToArgvW failed: " << ::GetLastError();
    return {};
  }
  // The pointers and their strings lie in one block that the system allocated, so the strings are
  // copied before LocalFree releases it.
  std::vector<std::wstring> args(argv, argv + count);
  ::LocalFree(argv);
  return args;
}

TEST(CommandLineTest, EveryArgumentComesBackUnchanged) {
  const std::vector<std::wstring> cases[] = {
      {L"shell", L"rm", L"/sdcard/jump*.png"},
      {L"shell", L"input", L"swipe", L"320", L"410", L"320", L"410", L"-9223372036854775808"},
      {L""},
      {L"", L"", L"x", L""},
      {L"a b", L" ", L"  leading", L"trailing  "},
      {L"tab\there", L"\t", L"line\nfeed", L"vertical\vtab"},
      {L"\"", L"\"\"", L"say \"hi\"", L"\"quoted\"", L"in\"side"},
      // Backslashes are literal unless a quote follows them, in the
      // argument or as the closing quote.
      {L"C:\\Program Files\\adb", L"C:\\dir\\", L"C:\\dir with space\\", L"\\\\server\\share"},
      {L"\\", L"\\\\", L"\\ ", L"a\\\\ b\\\\"},
      {L"\\\"", L"\\\\\"", L"a\\\"b", L"a\\\\\"b", L"\\\"\\\"", L"x \\\\\\\"y"},
      {L"中文", L"跳跃 系数", L"\u3000", L"\U0001F600 \"x\""},
  };
  // The second path holds a blank and non-ASCII characters, so the program's own quoting is tested
  // with every argument list.
  for (const std::wstring program : {L"C:\\adb.exe", L"C:\\Program Files\\平台 tools\\adb.exe"}) {
    for (const std::vector<std::wstring>& args : cases) {
      const std::wstring line = commandLine(program, args);
      // The parser returns the program as its first word, so it leads the expected list.
      std::vector<std::wstring> expected = {program};
      expected.insert(expected.end(), args.begin(), args.end());
      EXPECT_EQ(systemArgv(line), expected) << ::testing::PrintToString(line);
    }
  }
}

TEST(CommandLineTest, PlainArgumentsAreNotQuoted) {
  // The last argument ends in a backslash but holds no blank or quote, so it stays bare and its
  // backslash is not doubled.
  EXPECT_EQ(commandLine(L"C:\\adb.exe", {L"pull", L"/sdcard/jump.png", L".", L"C:\\dir\\"}),
            L"\"C:\\adb.exe\" pull /sdcard/jump.png . C:\\dir\\");
  EXPECT_EQ(commandLine(L"adb", {}), L"\"adb\"");
}

}  // namespace
}  // namespace jumpbot::platform
