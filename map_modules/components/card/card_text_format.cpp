/*
 * Turns a parameter's text into the text a label shows, with a printf format chosen at run time.
 * The format is checked first, and the letter found there decides how the value is parsed and
 * which C type goes to snprintf, so type and conversion agree. For d and f the expression runs on
 * a double in between; s skips it. A refused format returns before the value is parsed.
 */
#include "map_modules/components/card/card_text_format.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace veld {
namespace card {

namespace {

constexpr int kTextFormatBase = 10;
constexpr double kMaxIntegerValue = 2147483647.0;
constexpr double kMinIntegerValue = -2147483648.0;

bool IsFormatDigit(char c) { return c >= '0' && c <= '9'; }

// The one conversion of a format: its letter ('d', 'f' or 's'), or 0 when
// the format is not safe.
char CheckFormat(const std::string& format) {
  char conversion = 0;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    while (i < format.size() &&
           (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '#' || format[i] == '0')) {
      ++i;
    }
    int width = 0;
    while (i < format.size() && IsFormatDigit(format[i])) {
      width = width * kTextFormatBase + (format[i] - '0');
      // Tested after each digit, so a long digit run is refused before the int can overflow:
      // "%100d" stops at 100.
      if (width > kMaxFormatWidth) return 0;
      ++i;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      int precision = 0;
      while (i < format.size() && IsFormatDigit(format[i])) {
        precision = precision * kTextFormatBase + (format[i] - '0');
        if (precision > kMaxFormatPrecision) return 0;
        ++i;
      }
    }
    // The format ended inside a conversion, as in "5%".
    if (i >= format.size()) return 0;
    const char letter = format[i];
    // Only one argument is passed, so a second conversion would read one that isn't there. Length
    // modifiers and "*" fail here too: "%ld" stops at the l.
    if ((letter != 'd' && letter != 'f' && letter != 's') || conversion != 0) return 0;
    conversion = letter;
    ++i;
  }
  return conversion;
}

template <typename T>
bool Format(const std::string& format, T value, std::string& out) {
  // The first call only measures; the extra byte below holds the terminator and is cut off again.
  const int needed = snprintf(nullptr, 0, format.c_str(), value);
  if (needed < 0) return false;
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&text[0], text.size(), format.c_str(), value);
  text.resize(static_cast<size_t>(needed));
  // Assigned last, so a failure leaves out unchanged.
  out = text;
  return true;
}

}  // namespace

// No operator precedence: "+1*2" on 3 gives 8.
double applyNumberExpression(const std::string& expression, double x) {
  size_t i = 0;
  while (i < expression.size()) {
    const char op = expression[i++];
    double operand = 0.0;
    size_t digits = 0;
    while (i < expression.size() && IsFormatDigit(expression[i])) {
      operand = operand * kTextFormatBase + (expression[i] - '0');
      ++digits;
      ++i;
    }
    // An operator without digits does nothing, and the next character is taken as the operator.
    if (digits == 0) continue;
    switch (op) {
      case '+':
        x += operand;
        break;
      case '-':
        x -= operand;
        break;
      case '*':
        x *= operand;
        break;
      case '/':
        if (operand != 0.0) x /= operand;
        break;
      default:
        break;  // not an operator: its digits are ignored
    }
  }
  return x;
}

bool formatCardText(const std::string& format, const std::string& expression, const std::string& value,
                    std::string& out) {
  switch (CheckFormat(format)) {
    case 'd': {
      const double number =
          applyNumberExpression(expression, static_cast<double>(strtoll(value.c_str(), nullptr, kTextFormatBase)));
      // Clamped before the cast: a value outside int has no integer.
      const double clamped = isnan(number) ? 0.0 : fmin(fmax(number, kMinIntegerValue), kMaxIntegerValue);
      // The cast cuts the fraction: "2500" through "/1000" shows 2.
      return Format(format, static_cast<int>(clamped), out);
    }
    case 'f':
      return Format(format, applyNumberExpression(expression, strtod(value.c_str(), nullptr)), out);
    case 's':
      return Format(format, value.c_str(), out);
    default:
      return false;
  }
}

}  // namespace card
}  // namespace veld
