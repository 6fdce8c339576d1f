/*
 * Reduces a font style word to one small code in a single pass. Boldness is tested first, then
 * slant, then the two light weights, so the order of the tests decides the result.
 */
#include "glyph/cache/glyph_requests.h"

namespace {

// Weights are compared without their lowest 3 bits.
constexpr uint32_t kWeightIgnoredBits = 3;
constexpr uint32_t kWeightMask = 0xFFFFu;
constexpr uint32_t kSlantShift = 24;
constexpr uint32_t kBoldWeight = 600;
constexpr uint32_t kLightWeight = 300;
constexpr uint32_t kThinWeight = 100;
constexpr int32_t kStyleCodeBold = 2;
constexpr int32_t kStyleCodeBoldSlanted = 1;
constexpr int32_t kStyleCodeSlanted = 3;
constexpr int32_t kStyleCodeLight = 4;
constexpr int32_t kStyleCodeThin = 5;
constexpr int32_t kStyleCodeRegular = 0;

}  // namespace

int32_t FontStyleCode(uint32_t faceWord) {
  // Weights 296 to 303 shift to 37, as 300 does, and give 4 when upright; 599 shifts to 74, below
  // the 75 of 600, and is not bold.
  const uint32_t weight = (faceWord & kWeightMask) >> kWeightIgnoredBits;
  const bool slanted = (faceWord >> kSlantShift) != 0;
  if (weight >= (kBoldWeight >> kWeightIgnoredBits)) return slanted ? kStyleCodeBoldSlanted : kStyleCodeBold;
  if (slanted) return kStyleCodeSlanted;
  if (weight == (kLightWeight >> kWeightIgnoredBits)) return kStyleCodeLight;
  if (weight == (kThinWeight >> kWeightIgnoredBits)) return kStyleCodeThin;
  return kStyleCodeRegular;
}
