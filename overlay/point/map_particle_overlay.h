// The particle overlay: holds particle items and starts, stops and asks
// all of them at once. Leaving its view clears its items' effect data.
#pragma once

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

class MapParticleOverlay : public MapBaseOverlay {
 public:
  explicit MapParticleOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeParticle, lock) {}

  void startAll();
  void stopAll();
  // True at the first item, in list order, that runs.
  bool isAnyRunning() const;

  void setMapView(IMapView* view) override;
};

class MapParticleOverlayProxy : public MapOverlayProxyOf<MapParticleOverlay> {
 public:
  explicit MapParticleOverlayProxy(bool lock) : MapOverlayProxyOf<MapParticleOverlay>(lock) {}

  void startAll() { impl()->startAll(); }
  void stopAll() { impl()->stopAll(); }
  bool isAnyRunning() const { return impl()->isAnyRunning(); }
};

}  // namespace veld
