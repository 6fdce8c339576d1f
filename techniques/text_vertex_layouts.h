// The vertex layouts of the text batches, the same in the renderer
// library's text techniques (techniques/effects/tech_text_sprite.cpp) and
// the card and label library: what the text renderers fill.
#pragma once

#include "techniques/technique_records.h"

namespace vitrel {

// Signed-distance glyphs: position, fill colour (normalised bytes),
// texture coordinate, halo colour (normalised bytes), sdfparam (weight
// offset, size, halo width).
inline constexpr auto kSdfGlyphAttributes = AttributesInOrder(
    {kPositionRow, AttributeUByte4Norm("color", kAttributeUsageTexcoord), kTexcoordRow,
     AttributeUByte4Norm("bcolor", kAttributeUsageTexcoord), AttributeVec3("sdfparam", kAttributeUsageTexcoord)});

// Label batches: position, colour (floats), texture coordinate.
inline constexpr auto kLabelBatchAttributes =
    AttributesInOrder({kPositionRow, AttributeVec4("color", kAttributeUsageColor), kTexcoordRow});

}  // namespace vitrel
