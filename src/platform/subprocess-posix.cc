// Children on POSIX: the command search, posix_spawn, pipes read with poll, and waiting.
#include "platform/subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor-posix.h"
#include "platform/error-posix.h"

extern char** environ;

namespace jumpbot::platform {

namespace {

Status failure(const std::string& operation, const std::string& path, int error) {
  return errnoStatus(operation, path, error);
}

// Whether `path` names, after following links, a regular file that someone
// may execute.
bool isExecutableFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// A descriptor closed when the object goes away.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Opens a pipe whose two ends are close-on-exec and above the standard
// descriptors.
Status openPipe(Descriptor* readEnd, Descriptor* writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return failure("pipe", "", errno);
  int readFd = aboveStandardDescriptors(fds[0]);
  if (readFd < 0) {
    int error = errno;
    close(fds[1]);
    return failure("pipe", "", error);
  }
  readEnd->reset(readFd);
  int writeFd = aboveStandardDescriptors(fds[1]);
  if (writeFd < 0) return failure("pipe", "", errno);
  writeEnd->reset(writeFd);
  return {};
}

// The text of how a child that did not exit with status 0 ended.
std::string exitText(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  }
  if (WIFSIGNALED(waitStatus)) {
    int signal = WTERMSIG(waitStatus);
    const char* name = strsignal(signal);
    std::string text = name != nullptr ? name : "signal " + std::to_string(signal);
    if (!text.empty()) {
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return "signal: " + text;
  }
  return "wait status " + std::to_string(waitStatus);
}

// The settings that a child starts with: default handling of the signals
// that this process ignores or catches for itself, and no blocked signals.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  int setUp() {
    if (!ok_) return ENOMEM;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    if (int error = posix_spawnattr_setsigdefault(&attr_, &defaults)) return error;
    if (int error = posix_spawnattr_setsigmask(&attr_, &noneBlocked)) return error;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    return posix_spawnattr_setflags(&attr_, flags);
  }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

// The descriptor set-up of a child: standard input from the given pipe end
// or, for -1, the null device, standard output and standard error into the
// given pipe ends, nothing else open, and the given working directory.
class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int setUp(int inputFd, int outputFd, int errorFd, const std::string& workingDirectory) {
    if (!ok_) return ENOMEM;
    if (inputFd >= 0) {
      if (int error = posix_spawn_file_actions_adddup2(&actions_, inputFd, STDIN_FILENO)) {
        return error;
      }
    } else if (int error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                            O_RDONLY, 0)) {
      return error;
    }
    // dup2 clears close-on-exec on the copy; the originals, being
    // close-on-exec, vanish at the exec. Without an output descriptor the
    // child starts with standard output closed.
    if (outputFd < 0) {
      if (int error = posix_spawn_file_actions_addclose(&actions_, STDOUT_FILENO)) return error;
    } else if (int error =
                   posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO)) {
      return error;
    }
    if (int error = posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO)) {
      return error;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Also closes any descriptor that some library opened without
    // close-on-exec.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) {
      return error;
    }
#endif
    if (!workingDirectory.empty()) {
      if (int error = posix_spawn_file_actions_addchdir_np(&actions_, workingDirectory.c_str())) {
        return error;
      }
    }
    return 0;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// Reads `fd` once into *sink. Returns 1 when bytes came, 0 at the end of the
// stream, -1 on a failure (errno set).
int readSome(int fd, std::string* sink) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      sink->append(buffer, static_cast<std::size_t>(got));
      return 1;
    }
    if (got == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 1;
    return -1;
  }
}

// Reads what `fd` holds at this moment into *sink, without waiting for
// more: the bytes that are already in the pipe. Returns false on a failure
// (errno set).
bool drainAvailable(int fd, std::string* sink) {
  int available = 0;
  if (ioctl(fd, FIONREAD, &available) != 0) return false;
  char buffer[65536];
  while (available > 0) {
    const std::size_t want = std::min(sizeof buffer, static_cast<std::size_t>(available));
    const ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    sink->append(buffer, static_cast<std::size_t>(got));
    available -= static_cast<int>(got);
  }
  return true;
}

// A descriptor that becomes readable when the child `pid` ends, close-on-exec
// (a pidfd), or -1 when the system gives none.
int openEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// How long readOutput waits at a time when the system gives no descriptor
// for the child's end: between such waits it asks whether the child has
// ended. Only a stream that another process still holds after the child
// has ended waits this long; a child's own end of its streams wakes the
// poll at once.
constexpr int kEndCheckMilliseconds = 50;

// This process's environment with `changes` applied, as "NAME=value"
// entries.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!changes.contains(entry.substr(0, entry.find('=')))) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

}  // namespace

Status findProgram(const std::string& name, std::string* path) {
  const Status notFound =
      Status::absentFailure("exec: \"" + name + "\": executable file not found in $PATH");

  if (name.find('/') != std::string::npos) {
    // A name with a directory is taken as it stands, without a search.
    if (!isExecutableFile(name)) {
      return Status::absentFailure("exec: \"" + name + "\": not an executable file");
    }
    *path = name;
    return {};
  }
  if (name.empty()) return notFound;

  const char* variable = getenv("PATH");
  if (variable == nullptr || *variable == '\0') return notFound;
  std::string list = variable;

  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(':', start);
    std::string directory =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry stands for the working directory.
    if (directory.empty()) directory = ".";
    std::string candidate =
        directory.back() == '/' ? directory + name : directory + "/" + name;
    if (isExecutableFile(candidate)) {
      *path = candidate;
      return {};
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return notFound;
}

struct Child::State {
  std::string path;  // as started, for error messages
  pid_t pid = -1;
  bool waited = false;
  // Readable once the child has ended (not yet waited for); closed when the
  // system gives none, and once the end has been seen.
  Descriptor ended;
  bool endSeen = false;
  Descriptor input;
  Descriptor output;
  Descriptor error;

  // Whether the child has ended, without waiting for it and leaving it to
  // wait() to collect.
  bool hasEnded() {
    if (endSeen) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      endSeen = true;
    }
    return endSeen;
  }

  // Kills the child when it is still running and collects it, building no
  // error: for the destructor and the move, which must not allocate.
  void reap() noexcept {
    if (waited || pid < 0) return;
    ::kill(pid, SIGKILL);
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    waited = true;
  }
};

Child::Child() = default;
Child::Child(Child&& other) noexcept = default;

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (state_) state_->reap();
    state_ = std::move(other.state_);
  }
  return *this;
}

Child::~Child() {
  if (state_) state_->reap();
}

Status Child::start(const std::string& path, const std::vector<std::string>& args,
                    const ChildSetup& setup, Child* child) {
  *child = Child();
  auto state = std::make_unique<State>();
  state->path = path;
  Descriptor inputRead, outputWrite, errorWrite;
  if (Status status = openPipe(&state->output, &outputWrite); !status.ok()) return status;
  if (Status status = openPipe(&state->error, &errorWrite); !status.ok()) return status;
  if (setup.pipeInput) {
    if (Status status = openPipe(&inputRead, &state->input); !status.ok()) return status;
  }

  SpawnAttributes attributes;
  if (int error = attributes.setUp()) return failure("fork/exec", path, error);
  FileActions actions;
  if (int error = actions.setUp(inputRead.get(),
                                setup.closedStandardOutput ? -1 : outputWrite.get(),
                                errorWrite.get(),
                                setup.workingDirectory)) {
    return failure("fork/exec", path, error);
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  std::vector<char*> envp;
  char** environment = environ;
  if (!setup.environment.empty()) {
    entries = environmentWith(setup.environment);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    environment = envp.data();
  }

  int spawnError =
      posix_spawn(&state->pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environment);
  // The child has its own copies of its pipe ends; closing ours lets each
  // output stream end when the child (and anything it started) is done with
  // it.
  inputRead.reset();
  outputWrite.reset();
  errorWrite.reset();
  if (spawnError != 0) return failure("fork/exec", path, spawnError);
  // The child is not waited for before wait(), so its process id cannot
  // name another process meanwhile. Without this descriptor (an old kernel,
  // no descriptor left), readOutput asks now and then instead.
  state->ended.reset(aboveStandardDescriptors(openEndDescriptor(state->pid)));
  child->state_ = std::move(state);
  return {};
}

Status Child::writeInput(std::string_view bytes) {
  if (!state_ || !state_->input.isOpen()) return failure("write", "", EBADF);
  while (!bytes.empty()) {
    const ssize_t n = write(state_->input.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("write", state_->path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void Child::closeInput() {
  if (state_) state_->input.reset();
}

Status Child::readOutput(int timeoutMilliseconds, ProcessOutput* output, bool* more) {
  *more = false;
  if (!state_) return {};
  Descriptor* streams[2] = {&state_->output, &state_->error};
  std::string* targets[2] = {&output->standardOutput, &output->standardError};
  pollfd fds[3];
  nfds_t count = 0;
  int which[3];
  for (int i = 0; i < 2; ++i) {
    if (!streams[i]->isOpen()) continue;
    fds[count].fd = streams[i]->get();
    fds[count].events = POLLIN;
    fds[count].revents = 0;
    which[count] = i;
    ++count;
  }
  if (count == 0) return {};
  *more = true;
  // The streams end when the child has ended, whether or not another
  // process (one it left running) still holds them: the poll also wakes at
  // the child's end, and what is then in the pipes is read without waiting
  // for more.
  int timeout = timeoutMilliseconds < 0 ? -1 : timeoutMilliseconds;
  if (!state_->waited && !state_->endSeen) {
    if (state_->ended.isOpen()) {
      fds[count].fd = state_->ended.get();
      fds[count].events = POLLIN;
      fds[count].revents = 0;
      which[count] = 2;
      ++count;
    } else if (timeout < 0 || timeout > kEndCheckMilliseconds) {
      timeout = kEndCheckMilliseconds;
    }
  }
  int ready = poll(fds, count, timeout);
  if (ready < 0) return errno == EINTR ? Status() : failure("poll", state_->path, errno);
  for (nfds_t k = 0; k < count; ++k) {
    if (fds[k].revents == 0) continue;
    int i = which[k];
    if (i == 2) {
      state_->endSeen = true;
      continue;
    }
    if ((fds[k].revents & POLLNVAL) != 0) return failure("read", state_->path, EBADF);
    // POLLHUP without POLLIN still leaves the end of the stream to read.
    int result = readSome(streams[i]->get(), targets[i]);
    if (result < 0) return failure("read", state_->path, errno);
    if (result == 0) streams[i]->reset();
  }
  if (state_->waited || state_->hasEnded()) {
    state_->ended.reset();
    for (int i = 0; i < 2; ++i) {
      if (!streams[i]->isOpen()) continue;
      if (!drainAvailable(streams[i]->get(), targets[i])) {
        return failure("read", state_->path, errno);
      }
      streams[i]->reset();
    }
  }
  *more = state_->output.isOpen() || state_->error.isOpen();
  return {};
}

void Child::closeOutput() {
  if (!state_) return;
  state_->output.reset();
  state_->error.reset();
}

void Child::interrupt() {
  if (state_ && !state_->waited) ::kill(state_->pid, SIGINT);
}

void Child::kill() {
  if (state_ && !state_->waited) ::kill(state_->pid, SIGKILL);
}

Status Child::wait(int* exitStatus, std::int64_t* peakResidentBytes) {
  if (exitStatus != nullptr) *exitStatus = -1;
  if (peakResidentBytes != nullptr) *peakResidentBytes = 0;
  if (!state_ || state_->waited) return failure("wait", "", ECHILD);
  int waitStatus = 0;
  struct rusage usage{};
  for (;;) {
    pid_t done = wait4(state_->pid, &waitStatus, 0, &usage);
    if (done == state_->pid) break;
    if (done < 0 && errno == EINTR) continue;
    state_->waited = true;
    return failure("wait", state_->path, done < 0 ? errno : ECHILD);
  }
  state_->waited = true;
  // Linux gives kilobytes.
  if (peakResidentBytes != nullptr) *peakResidentBytes = std::int64_t{usage.ru_maxrss} * 1024;
  if (WIFEXITED(waitStatus) && exitStatus != nullptr) *exitStatus = WEXITSTATUS(waitStatus);
  if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
    return Status::failure(exitText(waitStatus));
  }
  return {};
}

}  // namespace jumpbot::platform
