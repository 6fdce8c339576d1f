// The compass of the own position: a ring texture under the position with
// four direction markers around it, scaled by the compass and marker
// animations (the item scale is the ring's, the animated scale pair the
// markers').
//
// Placeholder: stands in for the navigation point item until that kind
// exists. It is a 3D point item that draws its compass texture as its first
// icon layer and each direction marker as a sub-icon at its offset; it
// keeps the mode and the 3D switch it is given and changes nothing else
// with them.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/business/overlay/map_3d_point_overlay_item.h"

namespace veld {

// One direction marker: its size, a second value kept for the caller, and
// its texture (id and scale).
struct CompassMarkerDesc {
  float size = 0.0f;
  float value = 0.0f;
  int32_t textureId = -1;
  float textureScale = 1.0f;
};

class MapGPSCompassItem : public MapPoint3DOverlayItem {
 public:
  MapGPSCompassItem(int32_t itemCode, bool threadSafe);
  ~MapGPSCompassItem() override;

  void setMode(int32_t mode);
  int32_t getMode() const;
  void set3DMode(bool on);
  bool is3DMode() const;

  void clearDirectionMarkers();
  // A marker at the pixel offset (dx, dy) from the position.
  void addDirectionMarker(double dx, double dy, const CompassMarkerDesc& marker);
  int32_t getDirectionMarkerCount() const;

  void setCompassTexture(int32_t textureId, double scale);
  int32_t getCompassTexture() const;

 private:
  int32_t m_mode = 0;
  bool m_3DMode = false;
  int32_t m_nextMarkerId = 1;
};

using MapGPSCompassItemProxy = MapOverlayItemProxyOf<MapGPSCompassItem>;

}  // namespace veld
