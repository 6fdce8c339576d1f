// The text-format rule of card labels: a parameter value shown through the
// label's "text_format" (one printf conversion) after its "num_expression"
// ("/1000", "*2+1"). Formats come from layout text, so they are checked
// before use: exactly one d, f or s conversion (flags, a width of at most
// 32 and a precision of at most 10 allowed, "%%" anywhere); any other
// format leaves the text as it was.
//
// Pure functions; any thread.
#pragma once

#include <string>

namespace veld {
namespace card {

inline constexpr int kMaxFormatWidth = 32;
inline constexpr int kMaxFormatPrecision = 10;

// Applies the operators of `expression` from left to right to `x`: each of
// + - * / followed by a run of digits; another character in operator place
// makes its digit run be ignored; division by 0 is skipped.
double applyNumberExpression(const std::string& expression, double x);

// The text of `value` through `format` and `expression`; false (and `out`
// untouched) when the format is not a safe one-conversion format.
bool formatCardText(const std::string& format, const std::string& expression, const std::string& value,
                    std::string& out);

}  // namespace card
}  // namespace veld
