// Where a card marker's current card is on the screen: its box, the hit
// tests against it, whether it is near the screen, and its collision
// rectangles. The public questions run under the marker's lock; the
// "Locked" ones are for the marker's own steps that already hold it. The
// body reads the marker that holds it: map_deepinfo_marker_placement.cpp.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/components/map_card_component.h"
#include "overlay/point/point_card_marker.h"
#include "render/math/math.h"

namespace veld {

class MapDeepInfoCardMarker;
struct CardMarkerClickInfo;
struct DeepInfoCardEntry;

class DeepInfoCardPlacement {
 public:
  explicit DeepInfoCardPlacement(MapDeepInfoCardMarker& marker) : m_marker(marker) {}
  DeepInfoCardPlacement(const DeepInfoCardPlacement&) = delete;
  DeepInfoCardPlacement& operator=(const DeepInfoCardPlacement&) = delete;

  PointCardMarkerBox getScreenBox();
  bool hitTest(const vitrel::Vector3d& point, float x, float y);
  bool hitTestWithClickInfo(const vitrel::Vector3d& point, float x, float y, CardMarkerClickInfo& info);
  // Left, top, right, bottom.
  bool isCardOnScreen(const float rect[4]);
  // The collision rectangles of the card of (state index, focus sub-state)
  // at its screen place; a stored card layout is applied and the request
  // repeated once when the card cannot give them. False without a view,
  // that card or rectangles.
  bool getCollisionRects(std::vector<CardCollisionRect>& out);

  PointCardMarkerBox screenBoxLocked();
  // The screen point the card is placed from: its screen position or its
  // projected world position, moved by the marker's position and offset.
  // False when the world position cannot be projected.
  bool cardScreenReference(DeepInfoCardEntry& entry, double& x, double& y);
  bool isCardOnScreenLocked(const float rect[4]);

 private:
  MapDeepInfoCardMarker& m_marker;
};

}  // namespace veld
