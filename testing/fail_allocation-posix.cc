// A library to preload (LD_PRELOAD) into a program under test: it makes the
// program's k-th allocation fail once, k given by JUMPBOT_FAIL_ALLOCATION
// (counted from 1 as the program starts; 0 or unset: none fails), and,
// when JUMPBOT_ALLOCATION_COUNT names a file, writes there how many
// allocations the program made by the time it exited normally. It unsets
// LD_PRELOAD and both settings as it loads, so that the program's children
// run as they are. Every allocation function of the C library is counted
// (operator new goes through malloc); the failed one returns null with
// errno ENOMEM, as an exhausted heap does.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<unsigned long> allocations{0};
unsigned long failing = 0;  // 0: none
char countFile[4096];

// Whether this allocation is the one to fail.
bool failsNow() {
  const unsigned long n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (failing != 0 && n == failing) {
    errno = ENOMEM;
    return true;
  }
  return false;
}

__attribute__((constructor)) void arm() {
  if (const char* k = getenv("JUMPBOT_FAIL_ALLOCATION")) failing = std::strtoul(k, nullptr, 10);
  if (const char* file = getenv("JUMPBOT_ALLOCATION_COUNT")) {
    std::snprintf(countFile, sizeof countFile, "%s", file);
  }
  unsetenv("JUMPBOT_FAIL_ALLOCATION");
  unsetenv("JUMPBOT_ALLOCATION_COUNT");
  unsetenv("LD_PRELOAD");
  allocations.store(0);
}

__attribute__((destructor)) void report() {
  if (countFile[0] == '\0') return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lu\n", allocations.load());
  const int fd = ::open(countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
    // Nothing to do: the test finds no count and fails.
  }
  ::close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return failsNow() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
  return failsNow() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  return failsNow() ? nullptr : __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return failsNow() ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return failsNow() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (failsNow()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}

}  // extern "C"
