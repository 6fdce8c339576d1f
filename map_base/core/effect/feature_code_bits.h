// The bit layout of feature class codes (kind, class letter, six-digit
// number) and the constant maker the code tables are written with.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// Bit positions and widths of a feature code.
inline constexpr uint32_t kFeatureKindShift = 28;
inline constexpr uint32_t kFeatureKindMask = 0xFu;
inline constexpr uint32_t kFeatureClassShift = 20;
inline constexpr uint32_t kFeatureClassMask = 0xFFu;
inline constexpr uint32_t kFeatureNumberMask = 0xFFFFFu;
// Decimal steps of the number's parts.
inline constexpr uint32_t kFeatureMajorStep = 10000;
inline constexpr uint32_t kFeatureMiddleStep = 100;
inline constexpr uint32_t kFeaturePartModulus = 100;
// Text form: the class letter and six digits; an eight-character text has
// no class letter the reader takes.
inline constexpr size_t kFeatureTextLength = 7;
inline constexpr size_t kFeatureLongTextLength = 8;
inline constexpr size_t kFeatureTextDigits = 6;
// Kind that a parsed text gets.
inline constexpr uint8_t kFeatureTextKind = 1;

// The code of kind `kind`, class `letter` and six-digit number `number`.
constexpr uint32_t MakeFeatureCode(uint32_t kind, char letter, uint32_t number) {
  return ((kind & kFeatureKindMask) << kFeatureKindShift) |
         ((static_cast<uint32_t>(static_cast<unsigned char>(letter)) & kFeatureClassMask) << kFeatureClassShift) |
         (number & kFeatureNumberMask);
}

}  // namespace maco
