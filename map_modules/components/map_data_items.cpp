/*
 * Passes the shown flag of a line surface, an area or a group on to the items it holds, after
 * storing its own, skipping empty pointers.
 */
#include "map_modules/components/map_data_items.h"

namespace veld {

void LineSurfaceData::SetShow(bool show) {
  MapData::SetShow(show);
  if (attached) attached->SetShow(show);
}

void AreaData::SetShow(bool show) {
  MapData::SetShow(show);
  for (const MapDataPtr& child : children) {
    if (child) child->SetShow(show);
  }
}

void GroupData::SetShow(bool show) {
  MapData::SetShow(show);
  for (const MapDataPtr& child : children) {
    if (child) child->SetShow(show);
  }
}

}  // namespace veld
