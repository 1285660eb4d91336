// The process on POSIX: missing standard descriptors, interrupts, termination signals.
#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

namespace jumpbot::platform {

namespace {

// The file that an interrupt removes, and whether `interruptRemoves` holds a
// whole path: the signal handler reads it, so it is plain storage that
// removeOnInterrupt fills only while `interruptRemovesSet` is false.
char interruptRemoves[4096];
std::atomic<bool> interruptRemovesSet{false};

void endOnInterrupt(int) {
  if (interruptRemovesSet.load(std::memory_order_acquire)) ::unlink(interruptRemoves);
  ::_exit(2);
}

// A request to end (SIGTERM: a service stop; SIGHUP: the terminal closed):
// the file goes as on an interrupt, then the signal ends the process as it
// would have without this handler, so that the exit status names it.
void endOnRequest(int signal) {
  const int saved = errno;
  if (interruptRemovesSet.load(std::memory_order_acquire)) ::unlink(interruptRemoves);
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::raise(signal);
  // Delivered as this handler's mask lets go of it.
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  errno = saved;
}

// Opens each closed standard descriptor on /dev/null. Open always takes the
// lowest free descriptor, so going from 0 upwards fills each gap in turn;
// dup2 covers the case where a lower one was closed again meanwhile.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0) continue;  // the stream stays closed: its reads and writes fail
    if (null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

void initializeProcess() {
  openClosedStandardDescriptors();

#if defined(__GLIBC__)
  // glibc gives every thread that allocates a heap of its own, and what a
  // thread frees stays in its heap. The program's threads allocate little
  // and seldom (a decoder's or a compressor's state once a cycle), so one
  // heap for all costs no speed and keeps the process's memory to what it
  // uses at one time, instead of a high-water mark per thread.
  ::mallopt(M_ARENA_MAX, 1);
#endif

  struct sigaction action{};
  action.sa_handler = endOnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  struct sigaction request{};
  request.sa_handler = endOnRequest;
  sigemptyset(&request.sa_mask);
  for (const int signal : {SIGTERM, SIGHUP}) {
    // One the process was started to ignore (nohup) stays ignored.
    struct sigaction inherited{};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &request, nullptr);
  }

  // A write to a closed pipe (a console piped into a program that ended)
  // then fails like any other write instead of killing the process.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void removeOnInterrupt(const std::string& path) {
  interruptRemovesSet.store(false, std::memory_order_release);
  if (path.empty() || path.size() >= sizeof interruptRemoves) return;
  std::memcpy(interruptRemoves, path.c_str(), path.size() + 1);
  interruptRemovesSet.store(true, std::memory_order_release);
}

void exitProcess(int status) { ::_exit(status); }

}  // namespace jumpbot::platform
