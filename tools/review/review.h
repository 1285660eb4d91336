// jumpbot-review: what the jump cycle saw in the screenshots a user sends in.
#pragma once

// jumpbot-review: what the jump cycle saw in the screenshots a user sends
// in, and where it aimed.
//
//   jumpbot-review [--coefficient C] [--out FILE] [--landing] [PATH ...]
//
// Each PATH is a PNG or a folder (its *.png files in name order); with
// none, the "debugger" folder beside the program, as jumpbot finds it,
// then "jump.png" in the working folder. Each screenshot goes through the
// cycle's own decoding, reduction and locators, one at a time, and gives
// one line on standard output: its path, a tab, and the message the cycle
// logs for it (its press line with the coefficient, or the not-found
// text), or the text of the fault the cycle would end with; with
// --landing, a tab and the face the piece stands on ("landing: face [CX
// CY] offset [DX DY]" or "landing: not found"). Every field is escaped
// (escape.h). The contact sheet review.png (or FILE) shows every
// screenshot with the skipped band, the piece, the landing point (and the
// face) and a caption; frames beyond what one sheet may hold go to
// FILE-2, FILE-3, ... (sheet.h), and a line "sheet: PATH (frames A-B)"
// after the screenshots' names each sheet written. No sheet replaces a
// file that the review reads, a *.png of a folder it reads, or anything
// but a regular file.

#include <string>
#include <vector>

namespace jumpbot::review {

// The exit statuses.
inline constexpr int kEveryScreenshotRead = 0;
// A screenshot unread, an empty folder, a sheet unwritten, an --out that is
// no regular file.
inline constexpr int kSomethingFailed = 1;
inline constexpr int kUsageError = 2;

// The coefficient when neither --coefficient nor a log gives one.
inline constexpr double kDefaultCoefficient = 2.04;

// The sheet's name in the working folder when --out does not give one.
inline constexpr const char* kDefaultSheet = "review.png";

// The usage text, printed for --help and after a usage error.
extern const char* const kUsageText;

// Runs the program with the arguments `args` (after its name) and gives its
// exit status.
int runReview(const std::vector<std::string>& args);

}  // namespace jumpbot::review
