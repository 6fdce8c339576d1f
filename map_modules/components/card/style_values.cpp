/*
 * Converts single style values from text: integers, numbers, lengths, colours, transforms and
 * points. The integer and number readers are lenient and fall back to zero, while the parse
 * functions return false for text that does not fit their form. Numbers are bounded by
 * kMaxStyleInteger before they are narrowed, so the casts stay in range. parseTransform() finds
 * its function names through StyleKeywords and reads arguments with readStyleNumber().
 */
#include "map_modules/components/card/style_values.h"

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "map_modules/components/card/style_keywords.h"

namespace veld {
namespace card {

namespace {

constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr int32_t kHexRgbDigits = 6;
constexpr int32_t kHexArgbDigits = 8;
constexpr uint32_t kOpaqueAlpha = 0xFFu;
constexpr uint32_t kByteMask = 0xFFu;
constexpr int32_t kRgbParts = 3;
constexpr int32_t kRgbaParts = 4;
constexpr double kAlphaScale = 255.0;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of a hex digit (IsHexDigit holds).
uint32_t HexValue(char c) {
  if (IsDigit(c)) return static_cast<uint32_t>(c - '0');
  // Relies on lower-case letters coming after upper-case ones in the character set: 'c' gives 2 +
  // 10 = 12 and 'F' gives 5 + 10 = 15.
  return static_cast<uint32_t>((c >= 'a' ? c - 'a' : c - 'A') + kDecimalBase);
}

int32_t ClampInteger(long long value) {
  if (value > kMaxStyleInteger) return static_cast<int32_t>(kMaxStyleInteger);
  if (value < -kMaxStyleInteger) return static_cast<int32_t>(-kMaxStyleInteger);
  return static_cast<int32_t>(value);
}

// strtoll skips leading white space, stops at the first character that does not fit and gives 0
// without digits: "12px" reads as 12, "abc" as 0. On overflow it saturates, and the clamp then
// applies.
int32_t ReadInteger(const std::string& text) { return ClampInteger(strtoll(text.c_str(), nullptr, kDecimalBase)); }

// The text between the first "(" and the first ")" after it; false when
// either is missing.
bool Parenthesised(const TextSlice& text, TextSlice* inner) {
  const int32_t open = text.indexOf('(');
  if (open < 0) return false;
  // The search starts after "(", so an earlier ")" is ignored: "a)(b)" yields "b".
  const int32_t close = text.indexOf(')', open + 1);
  if (close < 0) return false;
  *inner = text.sub(open + 1, close - open - 1);
  return true;
}

// Bounds the value first, because converting an out-of-range double to an integer is undefined.
// Then it truncates and keeps the low byte: 127.5 gives 127, while 510 gives 254.
uint32_t ClampedByte(double value) {
  if (!(value == value)) return 0;  // NaN
  const double bound = static_cast<double>(kMaxStyleInteger);
  if (value > bound) value = bound;
  if (value < -bound) value = -bound;
  return static_cast<uint32_t>(static_cast<int32_t>(value)) & kByteMask;
}

}  // namespace

int32_t readStyleInteger(const TextSlice& slice) { return ReadInteger(slice.toString()); }

double readStyleNumber(const TextSlice& slice) {
  const std::string text = slice.toString();
  const double value = strtod(text.c_str(), nullptr);
  // strtod accepts "nan", the only value that differs from itself; "inf" is caught by the bounds
  // below.
  if (!(value == value)) return 0.0;  // NaN
  const double bound = static_cast<double>(kMaxStyleInteger);
  return value > bound ? bound : (value < -bound ? -bound : value);
}

// Reads an optional minus, digits and a suffix: "50%" is 50 percent, "-12px" is -12 points, and
// "1.5" is 1 point because the digits end at the dot. Leading blanks or a plus sign are refused.
// The outputs are written only on success.
bool parseLength(const TextSlice& slice, int32_t* value, int32_t* unit) {
  const int32_t start = slice.length() > 0 && slice[0] == '-' ? 1 : 0;
  int32_t end = start;
  while (end < slice.length() && IsDigit(slice[end])) ++end;
  if (end == start) return false;  // no digit, with or without a sign
  // `end` counts the minus sign as well as the digits.
  if (end > kMaxLengthNumberChars) return false;
  // Digits past this limit are dropped without scaling the number up.
  const int32_t significant = end < kLengthSignificantChars ? end : kLengthSignificantChars;
  // At most kLengthSignificantChars digits: no overflow before the clamp.
  long long magnitude = 0;
  for (int32_t i = start; i < significant; ++i) magnitude = magnitude * kDecimalBase + (slice[i] - '0');
  const int32_t number = ClampInteger(start == 1 ? -magnitude : magnitude);
  TextSlice suffix = slice.from(end);
  if (suffix.length() > kLengthSignificantChars) suffix = suffix.sub(0, kLengthSignificantChars);
  *value = number;
  *unit = namesEqual(suffix, "%") ? kUnitPercent : kUnitPoint;
  return true;
}

bool parseColor(const TextSlice& text, int32_t colorFormat, uint32_t* argb) {
  // Only the prefix is checked, so "rgba(" takes this path too. A mixed-case "Rgb" does not, and
  // then fails the "#" test.
  if (text.startsWith("rgb") || text.startsWith("RGB")) {
    TextSlice inner;
    if (!Parenthesised(text, &inner)) return false;
    std::vector<std::string> parts;
    splitToStrings(inner, ',', parts);
    if (static_cast<int32_t>(parts.size()) < kRgbParts) return false;
    // Channels keep their low byte instead of saturating: 300 becomes 44.
    const uint32_t red = static_cast<uint32_t>(ReadInteger(parts[0])) & kByteMask;
    const uint32_t green = static_cast<uint32_t>(ReadInteger(parts[1])) & kByteMask;
    const uint32_t blue = static_cast<uint32_t>(ReadInteger(parts[2])) & kByteMask;
    uint32_t alpha = kOpaqueAlpha;
    // Alpha is read only when there are exactly four parts; with more, the colour stays opaque.
    // "rgba(255,0,0,0.5)" gives alpha 127 and the result 0x7FFF0000.
    if (static_cast<int32_t>(parts.size()) == kRgbaParts) {
      const float fraction = static_cast<float>(strtod(parts[3].c_str(), nullptr));
      alpha = ClampedByte(static_cast<double>(fraction) * kAlphaScale);
    }
    *argb = alpha << 24 | red << 16 | green << 8 | blue;
    return true;
  }
  const int32_t digits = text.length() - 1;
  // An empty text makes `digits` -1, and the length test comes first so that text[0] is not read.
  if (text.length() == 0 || text[0] != '#' || (digits != kHexRgbDigits && digits != kHexArgbDigits)) return false;
  for (int32_t i = 1; i < text.length(); ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  // Eight hex digits fill the 32 bits exactly, so the accumulation cannot overflow.
  uint32_t value = 0;
  for (int32_t i = 1; i < text.length(); ++i) value = value * kHexBase + HexValue(text[i]);
  // Six digits get an opaque alpha. In RGBA order the last byte moves to the front: #11223344
  // becomes 0x44112233. Otherwise eight digits are taken as ARGB already.
  if (digits == kHexRgbDigits) {
    *argb = kOpaqueAlpha << 24 | value;
  } else if (colorFormat == kColorFormatRgba) {
    *argb = (value >> 8) | (value & kByteMask) << 24;
  } else {
    *argb = value;
  }
  return true;
}

bool parseTransform(const TextSlice& slice, TransformTable& table) {
  std::vector<TextSlice> pieces;
  // Functions are separated by blanks, so an argument list must not contain any: "translate(1,2)
  // scale(2,2)" gives two pieces.
  slice.split(' ', pieces);
  for (const TextSlice& piece : pieces) {
    const int32_t open = piece.indexOf('(');
    if (open < 0) continue;
    int32_t kind = 0;
    if (!StyleKeywords::instance().lookup(KeywordTable::kTransformKind, piece.sub(0, open).trim(), &kind)) continue;
    const int32_t close = piece.lastIndexOf(')');
    if (close <= open) continue;
    std::vector<TextSlice> args;
    piece.sub(open + 1, close - open - 1).split(',', args);
    TransformValue value;
    // Two or three arguments are accepted, for any kind; with two, z keeps the default of
    // TransformValue. Other counts skip the piece without failing the rest.
    if (args.size() == 3) {
      value.z = static_cast<float>(readStyleNumber(args[2]));
    } else if (args.size() != 2) {
      continue;
    }
    value.x = static_cast<float>(readStyleNumber(args[0]));
    value.y = static_cast<float>(readStyleNumber(args[1]));
    // A later function of the same kind replaces the earlier one.
    table[kind] = value;
  }
  // Entries already in the table on entry count as well, so the answer reflects this text alone
  // only if the table was passed in empty.
  return !table.empty();
}

bool parsePoint(const TextSlice& slice, int32_t* x, int32_t* y) {
  TextSlice inner;
  // Anything before the "(" is ignored. "(10,20)" gives x 10 and y 20.
  if (!Parenthesised(slice.trim(), &inner)) return false;
  std::vector<TextSlice> parts;
  inner.splitOnce(',', parts);
  // Checked before writing, so x and y are set together or not at all.
  if (parts.size() != 2) return false;
  *x = readStyleInteger(parts[0]);
  *y = readStyleInteger(parts[1]);
  return true;
}

}  // namespace card
}  // namespace veld
