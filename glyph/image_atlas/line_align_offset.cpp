/*
 * Shifts a line along one axis, chosen by mode; unlisted modes give no shift.
 */
#include "glyph/image_atlas/line_align_offset.h"

namespace zrc {

LineAlignOffset GetLineAlignOffset(const glyph::TextLayoutLine& line, const float rect[4], int32_t mode, float a,
                                   float spanHeight, float x, float y) {
  LineAlignOffset o;
  switch (mode) {
    case 3:
      // With x 10, a 4 and w 6, dx is -18: 10..16 lands on -8..-2.
      o.dx = -2.0f * (x - a) - line.w;
      break;
    case 4:
      o.dy = -2.0f * (y - a) - spanHeight;
      break;
    case 5:
      o.dx = -(rect[0] + rect[2]);
      break;
    case 6:
      o.dy = -(rect[1] + rect[3]);
      break;
    default:
      break;
  }
  return o;
}

}  // namespace zrc
