/*
 * Sorts data types into view families and builds an area in which the families share one view; a
 * type without a case of its own, such as 4, falls to the default family.
 */
#include "map_base/core/keys/visible_area.h"

#include <math.h>

namespace maco {

int32_t GetViewFamily(uint32_t dataType) {
  switch (dataType) {
    case 3:
    case 11:
      return kViewFamilyPoi;
    case 6:
    case 19:
    case 20:
    case 24:
    case 25:
    case 34:
    case 35:
    case 42:
    case 43:
    case 50:
    case 51:
      return kViewFamilyModel;
    case 48:
    case 49:
      return kViewFamilyIndoor;
    default:
      return kViewFamilyDefault;
  }
}

VisibleArea MakeVisibleArea(const ViewQuad& quad, const RectD& worldRect, const RectD& lonLatRect, float zoom) {
  VisibleArea area;
  for (FamilyView& family : area.families) {
    family.known = true;
    family.quad = quad;
    family.worldRect = worldRect;
    family.lonLatRect = lonLatRect;
  }
  area.styleZoom = zoom;
  // floorf rounds down, so zoom 15.9 gives 15 and -0.5 gives -1, where the cast alone would give
  // 0.
  area.integerZoom = static_cast<int32_t>(floorf(zoom));
  return area;
}

}  // namespace maco
