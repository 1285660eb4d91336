// jumpbot-review: arguments, the screenshots found, each analysed and drawn, the log read.
#include "review.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "archive/archive.h"
#include "base/fault.h"
#include "base/format.h"
#include "escape.h"
#include "frame.h"
#include "locate/landing.h"
#include "locate/locate.h"
#include "locate/press.h"
#include "locate/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "review_log.h"
#include "screenshot/prepare.h"
#include "sheet.h"

namespace jumpbot::review {

const char* const kUsageText =
    "usage: jumpbot-review [--coefficient C] [--out FILE] [--landing] [PATH ...]\n"
    "  PATH            a screenshot (PNG) or a folder of them (its *.png in name order);\n"
    "                  without one: the debugger folder beside the program, then\n"
    "                  jump.png in the working folder\n"
    "  --coefficient C milliseconds of press per pixel (default: the last coefficient\n"
    "                  in the folder's debug.log, else 2.04)\n"
    "  --out FILE      the contact sheet (default: review.png in the working folder);\n"
    "                  more frames than one sheet may hold go to FILE-2, FILE-3, ...\n"
    "  --landing       also the face the piece stands on: its centre and the piece's\n"
    "                  offset from it, marked on the sheet\n";

namespace {

constexpr std::string_view kProgram = "jumpbot-review: ";

// What the command line asks for.
struct Request {
  std::optional<double> coefficient;
  std::string out = kDefaultSheet;
  std::vector<std::string> paths;
  bool landing = false;
  bool help = false;
};

// A usage error's message, or the request.
struct Parsed {
  Request request;
  std::string error;  // empty when the command line is sound
};

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is checked too: "2.04x" is
  // refused, as is empty text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Parsed parseArguments(const std::vector<std::string>& args) {
  Parsed parsed;
  Request& r = parsed.request;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      r.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      r.help = true;
      continue;
    }
    if (arg == "--landing") {
      r.landing = true;
      continue;
    }
    // --name VALUE or --name=VALUE.
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--coefficient" && name != "--out") {
      parsed.error = "unknown option " + arg;
      return parsed;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (name == "--out") {
      if (value->empty()) {
        parsed.error = "--out needs a file name";
        return parsed;
      }
      r.out = *value;
    } else {
      r.coefficient = parseNumber(*value);
      if (!r.coefficient) {
        parsed.error = "the coefficient \"" + *value + "\" is not a number";
        return parsed;
      }
    }
  }
  return parsed;
}

// The last component of `path`.
std::string_view fileNameOf(std::string_view path) {
  // Both separators are accepted on every platform.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hasPngExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  // Only ASCII capitals are changed, independent of the locale, so "A.PNG" matches too.
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".png";
}

// The Unix seconds that an archived screenshot's name carries; nullopt for
// any other file.
std::optional<std::int64_t> archiveTimeOf(std::string_view path) {
  const std::string_view name = fileNameOf(path);
  if (!hasPngExtension(name)) return std::nullopt;
  return archiveNumber(name);
}

// A folder's screenshots in name order, or nullopt when `path` is no
// folder that can be listed.
std::optional<std::vector<std::string>> folderScreenshots(const std::string& path) {
  std::vector<std::string> names;
  // A plain file cannot be listed and ends here, which is how explicitSources tells files from
  // folders. A folder without screenshots gives an empty list instead.
  if (!platform::listDirectory(path, &names).ok()) return std::nullopt;
  std::vector<std::string> shots;
  const bool endsWithSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  for (const std::string& name : names) {
    if (hasPngExtension(name)) shots.push_back(endsWithSeparator ? path + name : path + "/" + name);
  }
  return shots;
}

// The screenshots to review and the log that speaks of them.
struct Sources {
  std::vector<std::string> screenshots;
  std::vector<std::string> folders;  // those the screenshots were listed from
  std::string log;   // empty: none
  bool emptyFolder = false;
};

// Best effort, as every console write here: the exit status says what failed.
void writeError(const std::string& message) {
  (void)platform::writeStandardError(std::string(kProgram) + message + "\n");
}

// The first of `folders` that holds a debug.log, else the folder of the
// first of `files` that does.
std::string findLog(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
  // Folders are tried before files, whatever their order on the command line, and only one log is
  // used for the whole run.
  for (const std::string& folder : folders) {
    const std::string log = folder + "/" + std::string(kLogFileName);
    if (platform::exists(log)) return log;
  }
  for (const std::string& file : files) {
    const std::string log = platform::directoryOf(file) + "/" + std::string(kLogFileName);
    if (platform::exists(log)) return log;
  }
  return {};
}

// The explicit paths, each a screenshot or a folder; nullopt after a usage
// error (a path where nothing is), which has been reported.
std::optional<Sources> explicitSources(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!platform::exists(path)) {
      writeError(path + ": no such file or folder");
      return std::nullopt;
    }
  }
  Sources sources;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (std::optional<std::vector<std::string>> shots = folderScreenshots(path)) {
      folders.push_back(path);
      sources.folders.push_back(path);
      if (shots->empty()) {
        writeError(path + ": no screenshots (*.png) in this folder");
        sources.emptyFolder = true;
      }
      sources.screenshots.insert(sources.screenshots.end(), shots->begin(), shots->end());
    } else {
      files.push_back(path);
      sources.screenshots.push_back(path);
    }
  }
  sources.log = findLog(folders, files);
  return sources;
}

// The debugger folder beside the program, then jump.png in the working
// folder, each where it exists.
Sources defaultSources() {
  Sources sources;
  std::string folder;
  try {
    folder = diagnosticsDirectory(executableDirectory());
  } catch (const Fault& fault) {
    writeError("no debugger folder: " + fault.message());
  }
  if (std::optional<std::vector<std::string>> shots;
      !folder.empty() && (shots = folderScreenshots(folder))) {
    sources.screenshots = std::move(*shots);
    sources.folders.push_back(folder);
    sources.log = findLog({folder}, {});
  }
  if (platform::exists(kScreenshotFile)) sources.screenshots.emplace_back(kScreenshotFile);
  if (sources.screenshots.empty()) {
    writeError("no screenshots: none in " + folder + " and no " + kScreenshotFile +
               " in the working folder");
    sources.emptyFolder = true;
  }
  return sources;
}

// An ASCII name for a message of the cycle: the not-found texts, which are
// Chinese, by what they report; any other as it is.
std::string shortText(std::string_view message) {
  if (message == kNoJumpCubeText) return "no piece found";
  if (message == kNoTargetText) return "no landing point found";
  return std::string(message);
}

void addWrapped(std::vector<CaptionLine>& caption, std::string_view text, Rgb8 colour,
                std::size_t mostLines = 4) {
  std::vector<std::string> lines = wrapText(text);
  if (lines.size() > mostLines) {
    lines.resize(mostLines);
    // The last line kept gives up characters for the dots: 26 of its own and 3 dots fill the 29
    // columns.
    lines.back() = lines.back().substr(0, kCaptionColumns - 3) + "...";
  }
  for (std::string& line : lines) caption.push_back({std::move(line), colour});
}

// What one screenshot gave.
struct Outcome {
  bool read = false;
  std::string line;  // for standard output, after the tab
  std::optional<JumpPoints> points;
  std::optional<std::int64_t> ms;
  std::optional<Picture> thumbnail;
  std::optional<LandingFace> face;  // with --landing: the face the piece stands on
  std::optional<Point> piece;       // with --landing: the piece, found or not
};

// The landing field of a screenshot's line: the face's centre and the
// piece's offset from it, or that none was found.
std::string landingField(const Outcome& outcome) {
  if (!outcome.face || !outcome.piece) return "landing: not found";
  const Point centre = outcome.face->centre;
  return "landing: face [" + decimalText(centre.x) + " " + decimalText(centre.y) + "] offset [" +
         decimalText(outcome.piece->x - centre.x) + " " + decimalText(outcome.piece->y - centre.y) +
         "]";
}

Outcome reviewScreenshot(const std::string& path, double ratio, bool landing) {
  Outcome outcome;
  try {
    const Image reduced = readReducedScreenshot(path);
    const JumpLocation location = locateJump(reduced);
    outcome.line = jumpLine(location, ratio);
    outcome.points = location.points;
    if (location.points) {
      outcome.ms = pressMilliseconds(location.points->jumpCube, location.points->target, ratio);
    }
    if (landing) {
      // Without a landing point the piece may still be there.
      outcome.piece = location.points ? location.points->jumpCube : findJumpCube(reduced);
      if (outcome.piece) outcome.face = findLandingFace(reduced, *outcome.piece);
    }
    outcome.thumbnail = thumbnailOf(reduced);
    outcome.read = true;
  } catch (const Fault& fault) {
    // The screenshot's own end, as the cycle would report it: the review
    // goes on with the next one.
    outcome.line = fault.message();
  } catch (const std::exception& broken) {
    outcome.line = broken.what();
  }
  return outcome;
}

// The whole seconds from the log time `earlier` to `later`, both
// "YYYY/MM/DD HH:MM:SS" and at most a day apart; nullopt for other text.
std::optional<std::int64_t> secondsBetween(std::string_view earlier, std::string_view later) {
  const auto secondsOfDay = [](std::string_view time) -> std::optional<std::int64_t> {
    if (time.size() != 19) return std::nullopt;
    std::int64_t value = 0;
    for (const std::size_t at : {11, 14, 17}) {
      const char high = time[at];
      const char low = time[at + 1];
      if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
      value = value * 60 + (high - '0') * 10 + (low - '0');
    }
    return value;
  };
  const std::optional<std::int64_t> from = secondsOfDay(earlier);
  const std::optional<std::int64_t> to = secondsOfDay(later);
  if (!from || !to) return std::nullopt;
  const bool nextDay = earlier.substr(0, 10) != later.substr(0, 10);
  return *to - *from + (nextDay ? 24 * 60 * 60 : 0);
}

// What the log recorded for the archived screenshot compared with the
// rerun: agreement, or the log's line beside the rerun's. A screenshot is
// archived, and named, when the next cycle starts, so its log line is
// usually a second or so older than its name: the caption says by how much.
void addLogComparison(std::vector<CaptionLine>& caption, const ArchivedOutcome& logged,
                      const Outcome& outcome, std::int64_t archived) {
  if (!logged.last) return;
  const CycleEvent& last = *logged.last;
  bool agrees = false;
  if (!last.crash) {
    agrees = last.message == outcome.line;
  } else {
    // A crash report: the screenshot's own fault, or a fault after its
    // press line (the press command failed).
    agrees = (!outcome.read && last.message.starts_with(outcome.line + ": ")) ||
             (logged.previous && !logged.previous->crash && logged.previous->message == outcome.line);
  }
  if (agrees) {
    const std::optional<std::int64_t> lag = secondsBetween(last.time, archiveTimeText(archived));
    if (!lag || *lag <= 0) {
      caption.push_back({"log agrees (" + last.time.substr(11) + ")", kCaptionAgrees});
    } else {
      addWrapped(caption, "log agrees (line " + decimalText(*lag) + " s earlier)",
                 kCaptionAgrees, 2);
    }
    return;
  }
  caption.push_back({"log differs:", kCaptionDiffers});
  addWrapped(caption, "log " + last.time.substr(11) + ": " + shortText(last.message),
             kCaptionDiffers, 3);
  addWrapped(caption, "rerun: " + shortText(outcome.line), kCaptionDiffers, 3);
}

std::vector<CaptionLine> captionOf(const std::string& path, const Outcome& outcome, double ratio,
                                   const ReviewLog& log) {
  std::vector<CaptionLine> caption;
  addWrapped(caption, fileNameOf(path), kCaptionName, 2);
  const std::optional<std::int64_t> archived = archiveTimeOf(path);
  if (archived) caption.push_back({"archived " + archiveTimeText(*archived), kCaptionText});
  if (!outcome.read) {
    caption.push_back({"cannot read:", kCaptionFault});
    addWrapped(caption, outcome.line, kCaptionFault);
  } else if (outcome.ms) {
    caption.push_back({"press " + decimalText(*outcome.ms) + " ms at " +
                           formatString("%f", {ratio}),
                       kCaptionText});
  } else {
    caption.push_back({shortText(outcome.line), kCaptionFault});
  }
  if (archived) {
    const auto found = log.archived.find(*archived);
    if (found != log.archived.end()) {
      addLogComparison(caption, found->second, outcome, *archived);
    }
  }
  return caption;
}

// The identity of each of `paths` that can be queried.
std::vector<platform::FileIdentity> identitiesOf(const std::vector<std::string>& paths) {
  std::vector<platform::FileIdentity> identities;
  for (const std::string& path : paths) {
    platform::FileIdentity identity;
    if (platform::fileIdentity(path, &identity).ok()) identities.push_back(identity);
  }
  return identities;
}

// Why the sheets for `out` (with `frames` frames) could replace what the
// review reads: a sheet or its temporary that is one of the screenshots or
// the log, or a sheet that would be among the screenshots of one of its
// folders; empty when none can.
std::string outConflict(const std::string& out, const Sources& sources, std::int64_t frames) {
  if (hasPngExtension(fileNameOf(out))) {
    // Every sheet's name is out's with a number before its extension: in
    // the same folder, a *.png alike.
    platform::FileIdentity outFolder;
    if (platform::fileIdentity(platform::directoryOf(out), &outFolder).ok()) {
      for (const std::string& folder : sources.folders) {
        platform::FileIdentity listed;
        if (platform::fileIdentity(folder, &listed).ok() && platform::sameFile(outFolder, listed)) {
          return "--out " + out + " is in " + folder +
                 ", among the screenshots to review: choose another folder or name";
        }
      }
    }
  }
  std::vector<std::string> readPaths = sources.screenshots;
  if (!sources.log.empty()) readPaths.push_back(sources.log);
  const std::vector<platform::FileIdentity> inputs = identitiesOf(readPaths);
  std::set<std::pair<std::uint64_t, std::uint64_t>> read;
  for (const platform::FileIdentity& input : inputs) {
    if (input.identified) read.insert({input.volume, input.index});
  }
  // A sheet for each frame at most.
  for (std::int64_t number = 1; number <= frames; ++number) {
    const std::string sheet = sheetPath(out, number);
    for (const std::string& path : {sheet, sheet + ".tmp"}) {
      platform::FileIdentity identity;
      if (platform::fileIdentity(path, &identity).ok() && identity.identified &&
          read.count({identity.volume, identity.index}) > 0) {
        return "--out " + out + ": " + path + " is a file that the review reads";
      }
    }
  }
  return {};
}

}  // namespace

int runReview(const std::vector<std::string>& args) {
  const Parsed parsed = parseArguments(args);
  if (!parsed.error.empty()) {
    writeError(parsed.error);
    (void)platform::writeStandardError(kUsageText);
    return kUsageError;
  }
  const Request& request = parsed.request;
  if (request.help) {
    (void)platform::writeStandardOutput(kUsageText);
    return kEveryScreenshotRead;
  }

  std::optional<Sources> found =
      request.paths.empty() ? defaultSources() : explicitSources(request.paths);
  if (!found) return kUsageError;
  const Sources& sources = *found;
  int status = sources.emptyFolder ? kSomethingFailed : kEveryScreenshotRead;
  if (sources.screenshots.empty()) return status;

  std::vector<std::int64_t> archiveTimes;
  for (const std::string& path : sources.screenshots) {
    if (const std::optional<std::int64_t> t = archiveTimeOf(path)) archiveTimes.push_back(*t);
  }
  const auto frames = static_cast<std::int64_t>(sources.screenshots.size());
  if (const std::string conflict = outConflict(request.out, sources, frames); !conflict.empty()) {
    writeError(conflict);
    return kUsageError;
  }
  // Something that is not a file is never replaced by a sheet.
  if (platform::FileIdentity out; platform::fileIdentity(request.out, &out).ok() && !out.regular) {
    writeError(request.out + ": " + std::string(platform::kNotRegularFile));
    return kSomethingFailed;
  }

  const ReviewLog log =
      sources.log.empty() ? ReviewLog{} : readReviewLog(sources.log, archiveTimes);
  const double ratio = request.coefficient.value_or(log.coefficient.value_or(kDefaultCoefficient));

  ContactSheet sheet(request.out, frames);
  for (const std::string& path : sources.screenshots) {
    Outcome outcome = reviewScreenshot(path, ratio, request.landing);
    // Each field escaped, so that a name breaks no line or field.
    std::string line = escapedText(path) + "\t" + escapedText(outcome.line);
    if (request.landing) line += "\t" + landingField(outcome);
    (void)platform::writeStandardOutput(line + "\n");  // best effort
    if (!outcome.read) status = kSomethingFailed;
    const std::vector<CaptionLine> caption = captionOf(path, outcome, ratio, log);
    sheet.add(drawFrame(std::move(outcome.thumbnail), outcome.points, caption, outcome.face));
  }
  const platform::Status written = sheet.finish();
  // The sheets put in place, after the screenshots' lines and without a
  // tab, so that a reader of those lines tells them apart.
  for (const WrittenSheet& done : sheet.written()) {
    (void)platform::writeStandardOutput("sheet: " + escapedText(done.path) + " (frames " +
                                        decimalText(done.firstFrame) + "-" +
                                        decimalText(done.lastFrame) + ")\n");
  }
  if (!written.ok()) {
    writeError(request.out + ": " + written.error());
    status = kSomethingFailed;
  }
  return status;
}

}  // namespace jumpbot::review
