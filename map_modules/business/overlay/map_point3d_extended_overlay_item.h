// The reduced 3D point marker (item type bits 0x2 | 0x2000000): the 3D
// point item's data and its three icon layers, drawn, hit-tested and
// recalculated by shorter rules of its own:
//
// - drawing: hidden for the frame when a whole layer lies in the sky band
//   (the bottom of its screen rectangle above the horizon); layers drawn in
//   the order 2, 1, 3 (layer indexes 1, 0, 2), each only when its texture
//   is ready, it is visible and not collision-hidden;
// - hit test: layers tried in the order 1, 2, 3 on their screen quads;
// - recalculate: steps the attached animation, wraps x into the world copy
//   nearest the map centre and projects the point.
//
// Consecutive markers of one texture, state and key share one streamed
// buffer and one draw per frame (the icon quad batching of the point item).
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay/map_3d_point_overlay_item.h"

namespace veld {

class IMapPosture;

class MapPoint3DExtendedOverlayItem : public MapPoint3DOverlayItem {
 public:
  MapPoint3DExtendedOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPoint3DExtendedOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const override;
  bool recalculate(IMapView* view, bool force) override;

  // Recomputes the screen bounds of the three layers at the current
  // position plus offset with the current texture set.
  virtual void updatePartBounds(IMapPosture* posture);

 protected:
  // The sky rule: false when some layer's rectangle bottom lies above the
  // horizon `skyHeight` (a height <= 0 always passes).
  bool passesSkyBand(double skyHeight) const;
  // The layer hit test of the point hit test.
  bool hitLayers(double x, double y) const;
};

using MapPoint3DExtendedOverlayItemProxy = MapOverlayItemProxyOf<MapPoint3DExtendedOverlayItem>;

}  // namespace veld
