/*
 * The four checks are independent, so an ordinary first point sets every side.
 */
#include "map_modules/business/overlay/arrow/arrow_bound_rects.h"

namespace veld {

void ArrowBoundRect::extend(float x, float y) {
  if (x < minX) minX = x;
  if (x > maxX) maxX = x;
  if (y < minY) minY = y;
  if (y > maxY) maxY = y;
}

}  // namespace veld
