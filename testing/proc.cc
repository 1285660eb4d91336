// This process's descriptors and threads as Linux lists them (see proc.h).
#include "testing/proc.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace jumpbot::test {

std::optional<std::size_t> procEntries(const char* folder) {
#ifndef __linux__
  // Only a Linux program reads its own /proc. (A Windows test run under
  // Wine would find the Wine process's folder there, not its own threads.)
  static_cast<void>(folder);
  return std::nullopt;
#else
  std::error_code error;
  std::filesystem::directory_iterator entries(std::string("/proc/self/") + folder, error);
  if (error) return std::nullopt;
  std::size_t n = 0;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::nullopt;
    ++n;
  }
  return n;
#endif
}

std::optional<std::size_t> settledThreads() {
  std::optional<std::size_t> fewest = procEntries("task");
  if (!fewest) return std::nullopt;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (const auto now = procEntries("task")) fewest = std::min(*fewest, *now);
  }
  return fewest;
}

}  // namespace jumpbot::test
