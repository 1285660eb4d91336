// The built program copied into a temporary installation, with its adb (see installation.h).
#include "testing/installation.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "testing/adb.h"

namespace jumpbot::test {

namespace {

// The last part of `path`, after its last separator.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the program at `from` to `to`, executable.
void copyProgram(const std::string& from, const std::string& to) {
  const std::string program = readFile(from);
  // readFile returns an empty string both for an unreadable file and for an empty one; neither can
  // serve as a program.
  if (program.empty()) throw std::runtime_error("cannot read " + from);
  writeFile(to, program, 0755);
}

}  // namespace

Installation::Installation(const std::string& program, const InstallationFolders& folders)
    : folders_(folders) {
  for (const std::string* folder : {&folders_.program, &folders_.tools, &folders_.work}) {
    makeDirectory(path(*folder));
  }
  exe_ = path(folders_.program + "/" + fileNameOf(program));
  copyProgram(program, exe_);
}

void Installation::writeStandInAdb(const std::string& body) const {
  test::writeStandInAdb(path(folders_.tools), path("calls.log"), body);
}

void Installation::installAdb(const std::string& adb) const {
  copyProgram(adb, path(folders_.tools + "/" + fileNameOf(adb)));
}

#ifndef _WIN32
void Installation::handOver(const ChildAccount& account) const {
  setOwnerOfTree(dir_.path(), account.uid, account.gid);
}
#endif

ChildOptions Installation::placed(ChildOptions options) const {
  options.workingDirectory = path(folders_.work);
#ifdef _WIN32
  std::string search = path(folders_.tools);
  if (const char* system = std::getenv("PATH")) search += std::string(";") + system;
#else
  const std::string search = path(folders_.tools) + ":/usr/bin:/bin";
#endif
  options.env.emplace("PATH", search);
  return options;
}

ChildResult Installation::run(ChildOptions options, const std::vector<std::string>& args) const {
  return runChild(exe_, args, placed(std::move(options)));
}

ChildResult Installation::runThroughShell(const std::string& redirections,
                                          ChildOptions options) const {
  // The shell takes the argument after the command text as $0, so the program's path needs no
  // escaping and may hold blanks. exec then replaces the shell with the program, while
  // redirections is pasted in as shell syntax.
  return runChild("/bin/sh", {"-c", "exec \"$0\" " + redirections, exe_},
                  placed(std::move(options)));
}

}  // namespace jumpbot::test
