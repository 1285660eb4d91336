// The process-wide logger and its log line format (see log.h).
#include "base/log.h"

#include <cstdio>
#include <mutex>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace jumpbot {

namespace {

struct Logger {
  platform::Mutex lock;
  platform::File file;
  // Whether the file's last line lacks its line feed: a write was cut short
  // (a full disk), or the file was found so at the start.
  bool fileLineOpen = false;
};

Logger& logger() {
  static Logger instance;
  return instance;
}

}  // namespace

std::string logTimeText(const platform::LocalTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  return text;
}

std::string formatLogLine(const platform::LocalTime& time, std::string_view message) {
  std::string line = logTimeText(time);
  line.reserve(line.size() + 1 + message.size() + 1);
  line += ' ';
  line += message;
  if (message.empty() || message.back() != '\n') line += '\n';
  return line;
}

std::optional<LogLine> splitLogLine(std::string_view line) {
  // "YYYY/MM/DD hh:mm:ss ": digits everywhere but at the separators.
  constexpr std::string_view kShape = "0000/00/00 00:00:00 ";
  if (line.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) return std::nullopt;
  }
  return LogLine{line.substr(0, kShape.size() - 1), line.substr(kShape.size())};
}

namespace {

// Writes one line to the sinks in order; the caller holds the lock.
void writeLine(Logger& log, std::string_view message) {
  const std::string line = formatLogLine(platform::localTimeNow(), message);
  // A sink that fails ends the line: the file never holds what the console
  // did not show.
  if (!platform::writeStandardOutput(line)) return;
  if (!log.file.isOpen()) return;
  // After a line cut short, a line feed first, in the same write, so that
  // this line starts a line of its own rather than continuing the fragment.
  const std::string afterCut = log.fileLineOpen ? "\n" + line : std::string();
  const std::string_view bytes = log.fileLineOpen ? afterCut : line;
  // The last sink: what it took is all that matters, for the next line.
  std::size_t taken = 0;
  (void)log.file.writeOnce(bytes, &taken);
  if (taken > 0) log.fileLineOpen = bytes[taken - 1] != '\n';
}

}  // namespace

void logPrint(std::string_view message) {
  Logger& log = logger();
  std::lock_guard<platform::Mutex> hold(log.lock);
  writeLine(log, message);
}

void logPrintf(std::string_view format, std::initializer_list<FormatArg> args) {
  Logger& log = logger();
  std::lock_guard<platform::Mutex> hold(log.lock);
  writeLine(log, formatString(format, args));
}

void logFatal(std::string_view message) {
  logPrint(message);
  platform::exitProcess(1);
}

void setLogFile(platform::File file) {
  Logger& log = logger();
  // A file whose last line was cut short in an earlier run gets its line
  // feed before the first line of this one.
  int last = -1;
  const bool lineOpen = file.isOpen() && file.readLastByte(&last).ok() && last != -1 && last != '\n';
  std::lock_guard<platform::Mutex> hold(log.lock);
  log.file = std::move(file);
  log.fileLineOpen = lineOpen;
}

}  // namespace jumpbot
