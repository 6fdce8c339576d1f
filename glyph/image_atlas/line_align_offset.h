// The offset of one line of an aligned text (atlas texts and card texts):
// modes 3 and 4 mirror the line about a given x or y, modes 5 and 6 move it
// by the alignment rectangle's width or height.
#pragma once

#include "glyph/layout/text_layout_span.h"

namespace zrc {

struct LineAlignOffset {
  float dx = 0.0f;
  float dy = 0.0f;
};

// `rect` is left, top, right, bottom; (x, y) the text origin.
LineAlignOffset GetLineAlignOffset(const glyph::TextLayoutLine& line, const float rect[4], int32_t mode, float a,
                                   float spanHeight, float x, float y);

}  // namespace zrc
