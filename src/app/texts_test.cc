// Every text the program shows or logs, pinned byte for byte. The expected
// bytes are written as UTF-8 escapes so that an editor that re-encodes the
// sources cannot change both sides at once.

#include "app/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "locate/texts.h"
#include "png/texts.h"
#include "bridge/texts.h"

namespace jumpbot {
namespace {

// One row of the table: the text as the program's headers give it, beside the bytes it must have.
struct PinnedText {
  // Used only to tell in a failure message which row differs.
  const char* name;
  // An owning string, because some rows come from functions such as invalidSyntaxText that return
  // temporaries; a view of one would dangle once the row is built.
  std::string actual;
  // A view is enough here, since the literals live as long as the program. Its length is found by
  // searching for the terminating zero, so an expected text cannot contain a zero byte.
  std::string_view bytes;
};

// The table is filled by hand: a new text is pinned once it has a row, and a deliberate change to
// a text must be made in its header and here.
TEST(Texts, EveryTextHasItsExactBytes) {
  // Formats are pinned unexpanded, with %s, %f and %v as they stand, while the functions that
  // build a text are called with a sample token. Punctuation width counts: the prompt's "(" and
  // ":" are one byte each, but the crash text's comma is the three bytes EF BC 8C, so swapping in
  // an ASCII comma fails. A hex escape takes in all hex digits after it; a digit or a letter from
  // a to f that follows one directly needs a break in the literal. The space before "debugger"
  // does that job here.
  const PinnedText texts[] = {
      {"coefficient prompt", std::string(kCoefficientPrompt),
       "\xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE8\xB7\xB3\xE8\xB7\x83\xE7\xB3\xBB\xE6\x95\xB0"
       "(\xE6\x8E\xA8\xE8\x8D\x90\xE5\x80\xBC 2.04):"},
      {"coefficient line", std::string(kCoefficientLineFormat),
       "\xE5\xBD\x93\xE5\x89\x8D\xE8\xB7\xB3\xE8\xB7\x83\xE7\xB3\xBB\xE6\x95\xB0\xE4\xB8\xBA %f"},
      {"line without a number", std::string(kUnexpectedNewlineText), "unexpected newline"},
      {"input ended", std::string(kEndOfInputText), "EOF"},
      {"more after the number", std::string(kExpectedNewlineText), "expected newline"},
      {"invalid number", invalidSyntaxText("na5"), "parsing \"na5\": invalid syntax"},
      {"number out of range", outOfRangeText("1e400"), "parsing \"1e400\": value out of range"},
      {"crash line", std::string(kCrashLineFormat), "%s: %s"},
      {"crash text", std::string(kCrashText),
       "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\xB7\xB2\xE5\xB4\xA9\xE6\xBA\x83\xEF\xBC\x8C\xE8\xAF\xB7"
       "\xE4\xBF\x9D\xE5\xAD\x98\xE6\x97\xA5\xE5\xBF\x97\xE5\x90\x8E\xE6\x8C\x89\xE4\xBB\xBB"
       "\xE6\x84\x8F\xE9\x94\xAE\xE9\x80\x80\xE5\x87\xBA\n"},
      {"unknown fault", std::string(kUnknownFaultText), "unknown fault"},
      {"start-up diagnostic", std::string(kStartupFailedText), "jumpbot: start-up failed: "},
      {"capture failure", std::string(kCaptureFailureText),
       "ADB \xE6\x89\xA7\xE8\xA1\x8C\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x8C\xE8\xAF\xB7\xE6\x89\x8B"
       "\xE5\x8A\xA8\xE6\x89\xA7\xE8\xA1\x8C \"adb shell screencap -p /sdcard/jump.png\" "
       "\xE7\x9C\x8B\xE6\x98\xAF\xE5\x90\xA6\xE6\x9C\x89\xE6\x8A\xA5\xE9\x94\x99"},
      {"copy failure", std::string(kCopyFailureText),
       "ADB \xE6\x89\xA7\xE8\xA1\x8C\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x8C\xE8\xAF\xB7\xE6\x89\x8B"
       "\xE5\x8A\xA8\xE6\x89\xA7\xE8\xA1\x8C \"adb pull /sdcard/jump.png .\" "
       "\xE7\x9C\x8B\xE6\x98\xAF\xE5\x90\xA6\xE6\x9C\x89\xE6\x8A\xA5\xE9\x94\x99"},
      {"press failure", std::string(kPressFailureText),
       "ADB \xE6\x89\xA7\xE8\xA1\x8C\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x8C\xE8\xAF\xB7\xE6\x89\x8B"
       "\xE5\x8A\xA8\xE6\x89\xA7\xE8\xA1\x8C \"adb shell input swipe 320 410 320 410 300\" "
       "\xE7\x9C\x8B\xE6\x98\xAF\xE5\x90\xA6\xE6\x9C\x89\xE6\x8A\xA5\xE9\x94\x99"},
      {"no piece", std::string(kNoJumpCubeText),
       "\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE8\xB5\xB7\xE7\x82\xB9\xEF\xBC\x8C\xE8\xAF\xB7"
       "\xE6\x8A\x8A debugger \xE7\x9B\xAE\xE5\xBD\x95\xE6\x89\x93\xE5\x8C\x85\xE5\x8F\x91"
       "\xE7\xBB\x99\xE5\xBC\x80\xE5\x8F\x91\xE8\x80\x85\xE6\xA3\x80\xE6\x9F\xA5\xE9\x97\xAE"
       "\xE9\xA2\x98\xE3\x80\x82"},
      {"no landing point", std::string(kNoTargetText),
       "\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE8\x90\xBD\xE8\x84\x9A\xE7\x82\xB9\xEF\xBC\x8C"
       "\xE8\xAF\xB7\xE6\x8A\x8A debugger \xE7\x9B\xAE\xE5\xBD\x95\xE6\x89\x93\xE5\x8C\x85"
       "\xE5\x8F\x91\xE7\xBB\x99\xE5\xBC\x80\xE5\x8F\x91\xE8\x80\x85\xE6\xA3\x80\xE6\x9F\xA5"
       "\xE9\x97\xAE\xE9\xA2\x98\xE3\x80\x82"},
      {"press line", std::string(kPressLineFormat), "from:%v to:%v press:%vms"},
      {"cut-short PNG", std::string(kUnexpectedEofText), "unexpected EOF"},
      {"malformed PNG", std::string(kInvalidFormatPrefix), "png: invalid format: "},
      {"no PNG", std::string(kNotPngText), "png: invalid format: not a PNG file"},
      {"refused feature", std::string(kUnsupportedFeaturePrefix), "png: unsupported feature: "},
      {"image too large", std::string(kImageTooLargeText),
       "png: unsupported feature: image too large"},
      {"unknown critical chunk", std::string(kUnknownCriticalChunkText),
       "png: unsupported feature: unknown critical chunk"},
      {"chunk limits", std::string(kChunkLimitsText),
       "png: unsupported feature: ancillary chunks beyond the decoder's limits"},
      {"decoder out of memory", std::string(kOutOfMemoryText),
       "png: unsupported feature: image or chunks too large for memory"},
      {"no decoder", std::string(kNoDecoderText), "png: unsupported feature: out of memory"},
      {"too narrow", std::string(kTooNarrowText),
       "png: unsupported feature: image too narrow to widen to 720 pixels"},
      {"wrong pixel model", std::string(kWrongPixelModelText),
       "getRGB: colour value is not in the image's pixel model"},
  };
  // Taken by reference, so that the strings are not copied for the comparison.
  for (const PinnedText& text : texts) {
    // Compares length and content, so a line feed gained or lost at the end fails too: the crash
    // text has one, the prompt has none. EXPECT lets the loop go on, and one run lists all rows
    // that differ.
    EXPECT_EQ(text.actual, text.bytes) << text.name;
  }
}

}  // namespace
}  // namespace jumpbot
