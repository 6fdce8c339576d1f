/*
 * Sorts a style's two codes into a category by testing them in a fixed order, then maps the
 * category to a group type. Neither step keeps state, so the order of the tests settles any pair
 * that fits two categories.
 */
#include "map_base/geometry/batch/line_category.h"

#include "map_base/geometry/batch/line_batch_constants.h"

namespace maco {
namespace {

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

}  // namespace

int32_t LineCategoryOf(uint32_t lineType, uint32_t lineKind) {
  if (InRange(lineType, 19, 21)) return kLineCategorySpecial;
  const bool patternType =
      InRange(lineType, 3, 5) || lineType == 8 || lineType == 9 || lineType == 11 || lineType == 12;
  const bool patternKind =
      InRange(lineKind, 3, 5) || lineKind == 11 || lineKind == 12 || lineKind == 17 || lineKind == 18;
  // Tested before the plain type, so type 1 with kind 17 is a pattern line, while type 1 with kind
  // 7 stays plain.
  if (patternType || patternKind) return kLineCategoryPattern;
  if (lineType == 1) return kLineCategoryPlain;
  const bool stripType = lineType == 2 || lineType == 7 || lineType == 10 || lineType == 22;
  const bool stripKind = lineKind == 7 || lineKind == 10 || lineKind == 22;
  if (stripType || stripKind) return kLineCategoryStrip;
  return kLineCategoryNone;
}

int32_t GroupTypeForCategory(int32_t category) {
  switch (category) {
    case kLineCategoryPlain:
      return kGroupTypePlain;
    case kLineCategoryStrip:
      return kGroupTypeStrip;
    case kLineCategoryPattern:
      return kGroupTypePattern;
    default:
      return kGroupTypeNone;
  }
}

}  // namespace maco
