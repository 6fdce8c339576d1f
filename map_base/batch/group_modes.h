// The line category of a style's two line-kind codes, and the one table that
// gives a line geometry group its mode. Strip groups of 2D batches and the
// geometry groups of 3D batches use the same mode numbers
// (line_batch_constants.h), which the layout and the render effects read.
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

// The mode of a strip group of a 2D batch: a z-level stretch first, then a
// code of 10, then a code of 7; with none of them the group keeps `current`.
int32_t StripGroupMode(int32_t current, bool stretch, uint32_t firstCode, uint32_t secondCode);

// The mode of a new geometry group of a 3D batch: z-level batches first,
// then a code of 10, then a code of 7, else the default mode.
int32_t Line3DGroupMode(bool zLevelBatch, uint32_t firstCode, uint32_t secondCode);

}  // namespace maco
