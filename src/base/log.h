// The logger: every line to the console and the log file, its line format and its reader.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace jumpbot {

// The process-wide logger. Every line goes first to standard output, then to
// the log file when one is set. Each line is built in one buffer and handed
// to each sink in one write, under a lock; a sink that fails or takes only
// part of the line ends that line, so later sinks do not get it. A line
// whose write to the file was cut short (a full disk) leaves a fragment
// there; the next line written to the file is preceded by a line feed, so
// that it starts a line of its own. Nothing is buffered, and no outcome is
// reported.

// Writes one log line whose message is `message`, unchanged.
void logPrint(std::string_view message);

// Formats `args` into `format` (see formatString) and writes the result as
// one log line.
void logPrintf(std::string_view format, std::initializer_list<FormatArg> args);

// Writes `message` as one log line, then ends the process at once with exit
// status 1.
[[noreturn]] void logFatal(std::string_view message);

// Makes `file` the logger's second sink for the rest of the run (a closed
// File removes it). A file that does not end with a line feed counts as cut
// short.
void setLogFile(platform::File file);

// The bytes of one log line for `message` at local time `time`:
// "YYYY/MM/DD hh:mm:ss ", the message, and a line feed unless the message
// already ends with one.
std::string formatLogLine(const platform::LocalTime& time, std::string_view message);

// The time of a log line as its header shows it, "YYYY/MM/DD hh:mm:ss"
// (the header without its space): zero-padded fields, so that headers of
// one time zone sort as their times do.
std::string logTimeText(const platform::LocalTime& time);

// A log line split into its header's time and its message.
struct LogLine {
  std::string_view time;     // "YYYY/MM/DD hh:mm:ss"
  std::string_view message;  // what follows the header's space
};

// `line` (one line of a log file, without its line feed) read as a log
// line: nullopt when it does not start with a header, as the further lines
// of a message of several lines do.
std::optional<LogLine> splitLogLine(std::string_view line);

}  // namespace jumpbot
