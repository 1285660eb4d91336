#include "base/log.h"

#include <cstdio>
#include <mutex>

#include "platform/console.h"
#include "platform/process.h"

namespace jumpbot {

namespace {

struct Logger {
  std::mutex lock;
  platform::File file;
};

Logger& logger() {
  static Logger instance;
  return instance;
}

}  // namespace

std::string formatLogLine(const platform::LocalTime& time, std::string_view message) {
  char header[64];
  std::snprintf(header, sizeof header, "%04d/%02d/%02d %02d:%02d:%02d ", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  std::string line;
  line.reserve(sizeof header + message.size() + 1);
  line += header;
  line += message;
  if (message.empty() || message.back() != '\n') line += '\n';
  return line;
}

namespace {

// Writes one line to the sinks in order; the caller holds the lock.
void writeLine(Logger& log, std::string_view message) {
  const std::string line = formatLogLine(platform::localTimeNow(), message);
  // A sink that fails ends the line: the file never holds what the console
  // did not show.
  if (!platform::writeStandardOutput(line)) return;
  if (log.file.isOpen()) log.file.writeOnce(line);
}

}  // namespace

void logPrint(std::string_view message) {
  Logger& log = logger();
  std::lock_guard<std::mutex> hold(log.lock);
  writeLine(log, message);
}

void logPrintf(std::string_view format, std::initializer_list<FormatArg> args) {
  Logger& log = logger();
  std::lock_guard<std::mutex> hold(log.lock);
  writeLine(log, formatString(format, args));
}

void logFatal(std::string_view message) {
  logPrint(message);
  platform::exitProcess(1);
}

void setLogFile(platform::File file) {
  Logger& log = logger();
  std::lock_guard<std::mutex> hold(log.lock);
  log.file = std::move(file);
}

}  // namespace jumpbot
