/*
 * Maps a chapter type to its bit in the flag word; a type without a case gets mask 0, so the test
 * is false whatever bits are set.
 */
#include "map_base/subway/subway_layer_flags.h"

#include "map_base/subway/subway_constants.h"

namespace maco {

bool SubwayLayerFlags::IsChapterOn(int chapter) const {
  uint32_t mask = 0;
  switch (chapter) {
    case kSubwayChapterLines:
      mask = kSubwayFlagLines;
      break;
    case kSubwayChapterPolygons:
      mask = kSubwayFlagStationAreas;
      break;
    case kSubwayChapterPoints:
      mask = kSubwayFlagPoints;
      break;
    default:
      mask = 0;
      break;
  }
  return (GetFlags() & mask) != 0;
}

}  // namespace maco
