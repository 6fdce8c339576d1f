// Conversions of floating-point values from outside (documents, tiles,
// commands) to integer types. A cast of a double or float whose truncated
// value the integer type cannot hold (NaN and infinities included) is
// undefined behaviour, so every such value is checked here first.
#pragma once

#include <math.h>

#include <limits>
#include <type_traits>

namespace qtk {

// Whether `value`, truncated toward zero, fits the integer type `Int`.
template <typename Int>
bool FitsInteger(double value) {
  static_assert(std::numeric_limits<Int>::is_integer, "an integer type");
  if (!isfinite(value)) return false;
  // min() and max() + 1 are powers of two (or 0): exact as doubles.
  const double beyond = ldexp(1.0, std::numeric_limits<Int>::digits);
  const double lowest = static_cast<double>(std::numeric_limits<Int>::min());
  return value < beyond && value > lowest - 1.0;
}

// `value` truncated toward zero into `*out` when it fits `Int`; false (and
// `*out` unchanged) otherwise.
template <typename Int>
bool TruncateTo(double value, Int* out) {
  if (!FitsInteger<Int>(value)) return false;
  *out = static_cast<Int>(value);
  return true;
}

// `value` truncated toward zero, saturating at the limits of `Int`; NaN
// gives 0.
template <typename Int>
Int SaturatingCast(double value) {
  static_assert(std::numeric_limits<Int>::is_integer, "an integer type");
  if (isnan(value)) return 0;
  if (FitsInteger<Int>(value)) return static_cast<Int>(value);
  return value < 0.0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

}  // namespace qtk
