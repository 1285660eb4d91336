// The coefficient reader: one number token read rune by rune from a line of input, and converted.
#include "app/coefficient.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/texts.h"
#include "base/utf8.h"

namespace jumpbot {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One decoded character of input, the end of input, or a failed read.
struct Rune {
  enum Kind { kRune, kEnd, kError };
  Kind kind = kEnd;
  char32_t value = 0;
};

// Decodes UTF-8 from single bytes. A byte that does not begin a well-formed
// sequence decodes as U+FFFD on its own; the bytes read after it while
// finding that out are kept and decoded next. With one character of
// look-ahead, nothing past the character last looked at is read, and once
// the input has ended it is not read again.
class RuneSource {
 public:
  explicit RuneSource(const std::function<platform::InputByte()>& next) : next_(next) {}

  // The next character, without taking it.
  Rune peek() {
    if (!peeked_) peeked_ = decode();
    return *peeked_;
  }

  // Takes the character that peek showed.
  void take() { peeked_.reset(); }

  // The message of the failed read, after peek gave kError.
  const std::string& error() const { return error_; }

 private:
  platform::InputByte::Kind readByte(unsigned char* byte) {
    if (!pending_.empty()) {
      *byte = pending_.front();
      pending_.pop_front();
      return platform::InputByte::kByte;
    }
    if (ended_) return platform::InputByte::kEnd;
    if (failed_) return platform::InputByte::kError;
    platform::InputByte in = next_();
    switch (in.kind) {
      case platform::InputByte::kByte:
        *byte = in.byte;
        break;
      case platform::InputByte::kEnd:
        ended_ = true;
        break;
      case platform::InputByte::kError:
        failed_ = true;
        error_ = in.status.error();
        break;
    }
    return in.kind;
  }

  Rune decode() {
    unsigned char first = 0;
    switch (readByte(&first)) {
      case platform::InputByte::kByte:
        break;
      case platform::InputByte::kEnd:
        return {Rune::kEnd, 0};
      case platform::InputByte::kError:
        return {Rune::kError, 0};
    }
    if (first < 0x80) return {Rune::kRune, first};

    // The sequence length and the range of the second byte.
    const Utf8Lead lead = utf8Lead(first);
    if (lead.length == 0) return {Rune::kRune, kReplacement};
    const int length = lead.length;
    unsigned char low = lead.low;
    unsigned char high = lead.high;

    char32_t value = first & (0x7F >> length);
    unsigned char taken[3];
    int count = 0;
    for (int i = 1; i < length; ++i) {
      unsigned char byte = 0;
      platform::InputByte::Kind kind = readByte(&byte);
      if (kind == platform::InputByte::kError) return {Rune::kError, 0};
      bool fits = kind == platform::InputByte::kByte && byte >= low && byte <= high;
      if (kind == platform::InputByte::kByte) taken[count++] = byte;
      if (!fits) {
        for (int j = count - 1; j >= 0; --j) pending_.push_front(taken[j]);
        return {Rune::kRune, kReplacement};
      }
      value = value << 6 | (byte & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    return {Rune::kRune, value};
  }

  const std::function<platform::InputByte()>& next_;
  std::deque<unsigned char> pending_;
  std::optional<Rune> peeked_;
  bool ended_ = false;
  bool failed_ = false;
  std::string error_;
};

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the next character into *token when it is one of `accepted`.
bool accept(RuneSource& in, std::string* token, std::string_view accepted) {
  Rune next = in.peek();
  if (next.kind != Rune::kRune || next.value >= 0x80 ||
      accepted.find(static_cast<char>(next.value)) == std::string_view::npos) {
    return false;
  }
  token->push_back(static_cast<char>(next.value));
  in.take();
  return true;
}

// Collects the longest run of characters that may belong to a number. What a
// partly fitting form took stays in the token, so it may be malformed.
std::string collectToken(RuneSource& in) {
  constexpr std::string_view kDigits = "0123456789";
  std::string token;
  if (accept(in, &token, "nN") && accept(in, &token, "aA") && accept(in, &token, "nN")) {
    return token;
  }
  accept(in, &token, "+-");
  if (accept(in, &token, "iI") && accept(in, &token, "nN") && accept(in, &token, "fF")) {
    return token;
  }
  while (accept(in, &token, kDigits)) {
  }
  if (accept(in, &token, ".")) {
    while (accept(in, &token, kDigits)) {
    }
  }
  if (accept(in, &token, "eEp")) {
    accept(in, &token, "+-");
    while (accept(in, &token, kDigits)) {
    }
  }
  return token;
}

CoefficientReading failure(std::string error) {
  return {platform::Status::failure(std::move(error)), 0};
}

CoefficientReading invalidSyntax(const std::string& token) {
  return failure(invalidSyntaxText(token));
}

CoefficientReading outOfRange(const std::string& token) {
  return failure(outOfRangeText(token));
}

// For a well-formed decimal text whose value lies outside the finite range
// of a double: whether it is too large, rather than too small, in magnitude.
bool tooLarge(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // The decimal exponent of the first significant digit, less the exponent
  // written after e.
  long long position = 0;
  bool significant = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (significant) {
      ++position;
    } else if (text[i] != '0') {
      significant = true;
    }
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      if (!significant) {
        --position;
        if (text[i] != '0') significant = true;
      }
    }
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr long long kCap = 1'000'000'000'000LL;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      if (exponent < kCap) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

// Converts a decimal number with optional sign and e or E exponent, or nan
// or inf, rounding to the nearest double. Errors quote `token`.
CoefficientReading convertDecimal(std::string_view text, const std::string& token) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  double value = 0;
  auto [stop, status] = std::from_chars(text.data(), end, value);
  if (status == std::errc::invalid_argument || stop != end) return invalidSyntax(token);
  if (status == std::errc::result_out_of_range) {
    if (tooLarge(text)) return outOfRange(token);
    // Too small for any double but zero: that is the nearest value.
    value = text.front() == '-' ? -0.0 : 0.0;
  }
  return {{}, value};
}

// Converts the token read by collectToken.
CoefficientReading convert(const std::string& token) {
  std::size_t mark = token.find('p');
  if (mark == std::string::npos) return convertDecimal(token, token);

  // A decimal mantissa times two to the power of a decimal exponent.
  CoefficientReading mantissa = convertDecimal(std::string_view(token).substr(0, mark), token);
  if (!mantissa.status.ok()) return mantissa;
  std::string_view digits = std::string_view(token).substr(mark + 1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return invalidSyntax(token);
  // Beyond this the power of two is out of every double's reach anyway.
  constexpr int kCap = 100000;
  int exponent = 0;
  for (char c : digits) {
    if (!isDigit(c)) return invalidSyntax(token);
    if (exponent < kCap) exponent = exponent * 10 + (c - '0');
  }
  if (negative) exponent = -exponent;
  double value = std::ldexp(mantissa.value, exponent);
  if (std::isinf(value) && !std::isinf(mantissa.value)) return outOfRange(token);
  return {{}, value};
}

}  // namespace

CoefficientReading readCoefficient(const std::function<platform::InputByte()>& next) {
  RuneSource in(next);
  for (;;) {
    Rune rune = in.peek();
    if (rune.kind == Rune::kError) return failure(in.error());
    if (rune.kind == Rune::kEnd) return failure(std::string(kEndOfInputText));
    if (rune.value == '\n') {
      in.take();
      return failure(std::string(kUnexpectedNewlineText));
    }
    if (!isSpace(rune.value)) break;
    in.take();
  }

  std::string token = collectToken(in);
  if (in.peek().kind == Rune::kError) return failure(in.error());
  CoefficientReading reading = convert(token);
  if (!reading.status.ok()) return reading;

  for (;;) {
    Rune rune = in.peek();
    if (rune.kind == Rune::kError) return failure(in.error());
    if (rune.kind == Rune::kEnd) return reading;
    if (rune.value == '\n') {
      in.take();
      return reading;
    }
    if (!isSpace(rune.value)) return failure(std::string(kExpectedNewlineText));
    in.take();
  }
}

}  // namespace jumpbot
