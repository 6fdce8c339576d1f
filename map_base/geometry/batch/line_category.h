// The line category of a style's two line-kind codes and the geometry group
// type it asks for.
#pragma once

#include <stdint.h>

namespace maco {

// The line category of a style's line type (first code) and line kind
// (second code): types 19-21 -> 5; types 3-5, 8, 9, 11, 12 or kinds 3-5, 11,
// 12, 17, 18 -> 4; type 1 -> 1; types 2, 7, 10, 22 or kinds 7, 10, 22 -> 3;
// anything else kLineCategoryNone.
int32_t LineCategoryOf(uint32_t lineType, uint32_t lineKind);

// The geometry group type a line category asks for (kGroupTypeNone for
// categories that build no group).
int32_t GroupTypeForCategory(int32_t category);

}  // namespace maco
