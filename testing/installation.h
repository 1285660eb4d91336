// The built program installed in a temporary directory, for the end-to-end tests.
#pragma once

// The built program installed in a temporary directory, for end-to-end
// tests: a copy of it in a folder of its own (where it keeps debugger/), a
// folder for adb that its PATH lists first, and a working directory.

#include <string>
#include <vector>

#include "testing/child.h"
#include "testing/files.h"

namespace jumpbot::test {

// The names of an installation's three folders. Windows tests use names
// with blanks and Chinese, as "Program Files" and a user's folders have.
struct InstallationFolders {
  std::string program = "bin";
  std::string tools = "tools";
  std::string work = "work";
};

class Installation {
 public:
  // Copies the program at `program` into the program folder.
  explicit Installation(const std::string& program, const InstallationFolders& folders = {});
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The installed copy of the program.
  std::string exe() const { return exe_; }
  // `name` inside the installation, e.g. "work/jump.png".
  std::string path(const std::string& name) const { return dir_.file(name); }
  // The log file beside the installed program.
  std::string logFile() const { return path(folders_.program + "/debugger/debug.log"); }

  // Puts a stand-in adb script running `body` into the tools folder (see
  // writeStandInAdb); its calls are recorded for calls(). POSIX only.
  void writeStandInAdb(const std::string& body) const;
  // Copies the program `adb` (such as the simulated phone's) into the tools
  // folder under its own file name.
  void installAdb(const std::string& adb) const;
  // The call records of the stand-in adb so far.
  std::string calls() const { return readFile(path("calls.log")); }

#ifndef _WIN32
  // Gives the whole installation, as it is now, to `account`, so that the
  // program run as that account may read and write it as its owner would.
  void handOver(const ChildAccount& account) const;
#endif

  // Runs the installed program in the working folder, with the tools
  // folder first on PATH, then /usr/bin and /bin (POSIX) or this process's
  // PATH (Windows), with the command-line arguments `args`.
  ChildResult run(ChildOptions options, const std::vector<std::string>& args = {}) const;
  // As run(), started by /bin/sh as `exec <program> <redirections>`. POSIX
  // only.
  ChildResult runThroughShell(const std::string& redirections, ChildOptions options) const;

 private:
  ChildOptions placed(ChildOptions options) const;

  TempDir dir_;
  InstallationFolders folders_;
  std::string exe_;
};

}  // namespace jumpbot::test
