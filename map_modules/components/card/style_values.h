// Parsers of card style values: lengths with an optional percent sign,
// colours in hex and functional notation, transform functions and points.
// Pure functions over their arguments; any thread.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_modules/components/card/text_slice.h"

namespace veld {
namespace card {

// Integers read from style text are clamped to this magnitude.
inline constexpr int64_t kMaxStyleInteger = 100000;
// The number of a length is at most this long, and only this many of its
// characters count (the suffix too).
inline constexpr int32_t kMaxLengthNumberChars = 32;
inline constexpr int32_t kLengthSignificantChars = 15;

// Colour formats of eight-digit hex colours: AARRGGBB, or RRGGBBAA.
inline constexpr int32_t kColorFormatArgb = 0;
inline constexpr int32_t kColorFormatRgba = 1;

struct TransformValue {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
// Transform kind (style_keywords.h) to its numbers.
using TransformTable = std::unordered_map<int32_t, TransformValue>;

// An integer with an optional leading "-" and a suffix: unit kUnitPercent
// when the suffix is "%" (any case), else kUnitPoint. False without digits
// or with a number longer than kMaxLengthNumberChars.
bool parseLength(const TextSlice& slice, int32_t* value, int32_t* unit);

// "#RRGGBB", "#AARRGGBB" ("#RRGGBBAA" in kColorFormatRgba), "rgb(r,g,b)"
// and "rgba(r,g,b,a)" (a a fraction). False, `argb` untouched, otherwise.
bool parseColor(const TextSlice& text, int32_t colorFormat, uint32_t* argb);

// Space-separated functions kind(x,y[,z]); true when `table` holds an entry
// afterwards.
bool parseTransform(const TextSlice& slice, TransformTable& table);

// "(x,y)"; extra parts after the second are ignored.
bool parsePoint(const TextSlice& slice, int32_t* x, int32_t* y);

// The integer at the start of `slice` (blanks skipped, trailing bytes
// ignored, 0 without digits), clamped to kMaxStyleInteger.
int32_t readStyleInteger(const TextSlice& slice);
// The decimal number at the start of `slice` (0 without one, and for NaN),
// clamped to kMaxStyleInteger.
double readStyleNumber(const TextSlice& slice);

}  // namespace card
}  // namespace veld
