// The coefficient reader on any input line. The first byte of an input
// chooses how the input ends once its bytes run out (bit 0 clear: the end of
// input; set: a failed read); the rest is what the user typed. Beyond what
// the sanitizers catch, it checks that the reader asks for nothing past the
// first line feed and nothing after the input has ended or failed, and that
// its result is one of the forms it promises.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/coefficient.h"
#include "fuzz_check.h"
#include "platform/console.h"

namespace {

constexpr std::string_view kReadError = "read failed (fuzz)";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool endsInError = (data[0] & 1) != 0;
  const std::string_view typed(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t taken = 0;          // bytes handed out
  bool sawLineFeed = false;       // the last byte handed out was a line feed
  bool sawEnd = false;            // the end or the failure was handed out
  const auto next = [&]() -> jumpbot::platform::InputByte {
    FUZZ_CHECK(!sawLineFeed);  // nothing past the line feed is asked for
    FUZZ_CHECK(!sawEnd);       // nor anything after the end or a failure
    jumpbot::platform::InputByte in;
    if (taken < typed.size()) {
      in.kind = jumpbot::platform::InputByte::kByte;
      in.byte = static_cast<unsigned char>(typed[taken++]);
      sawLineFeed = in.byte == '\n';
    } else {
      sawEnd = true;
      if (endsInError) {
        in.kind = jumpbot::platform::InputByte::kError;
        in.status = jumpbot::platform::Status::failure(std::string(kReadError));
      } else {
        in.kind = jumpbot::platform::InputByte::kEnd;
      }
    }
    return in;
  };

  const jumpbot::CoefficientReading reading = jumpbot::readCoefficient(next);

  const std::size_t lineFeed = typed.find('\n');
  if (reading.status.ok()) {
    // A number is only taken once the line has ended: at its line feed, or
    // at the end of input.
    FUZZ_CHECK(sawLineFeed || (sawEnd && !endsInError && lineFeed == std::string_view::npos));
    FUZZ_CHECK(!sawLineFeed || taken == lineFeed + 1);
  } else {
    const std::string_view error = reading.status.error();
    FUZZ_CHECK(error == "unexpected newline" || error == "EOF" || error == "expected newline" ||
               error == kReadError ||
               (startsWith(error, "parsing \"") &&
                (endsWith(error, "invalid syntax") || endsWith(error, "value out of range"))));
    if (error == "unexpected newline") FUZZ_CHECK(sawLineFeed);
    if (error == "EOF" || error == kReadError) FUZZ_CHECK(sawEnd);
    if (error == "EOF") FUZZ_CHECK(!endsInError);
    if (error == kReadError) FUZZ_CHECK(endsInError);
  }
  return 0;
}
