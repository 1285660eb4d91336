// The formatter's verbs and number texts (see format.h).
#include "base/format.h"

#include <charconv>
#include <cmath>

namespace jumpbot {

namespace {

std::string fixedText(double value) {
  // Handled before to_chars, which would write its own spellings, such as "inf" without a plus
  // sign.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // to_chars gives the exact decimal expansion, correctly rounded.
  char buffer[400];
  // The longest result, a sign, 309 integer digits, the point and six decimals, is 317 characters,
  // so the buffer suffices and the error code is not checked.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

std::string naturalText(const FormatArg& arg) {
  // One overload per alternative of FormatArg's variant; a type added there needs its text here.
  struct Visitor {
    std::string operator()(double v) const { return fixedText(v); }
    std::string operator()(std::int64_t v) const { return decimalText(v); }
    std::string operator()(Point p) const {
      return "[" + decimalText(p.x) + " " + decimalText(p.y) + "]";
    }
    std::string operator()(std::string_view s) const { return std::string(s); }
  };
  return std::visit(Visitor{}, arg.value());
}

}  // namespace

std::string decimalText(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
  // so the string ends at result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string formatString(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A "%" that ends the format has no verb and is copied as it is.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    // Values left over once the format ends are ignored.
    const FormatArg& arg = *next++;
    // The verb's letter is not checked against the value: "%s" or "%f" with the integer 5 prints
    // "5" through naturalText.
    if (verb == 'f' && std::holds_alternative<double>(arg.value())) {
      out += fixedText(std::get<double>(arg.value()));
    } else {
      out += naturalText(arg);
    }
  }
  return out;
}

}  // namespace jumpbot
