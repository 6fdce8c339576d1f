/*
 * Applies one request to the particle items of an overlay by walking items() under the overlay
 * guard and skipping entries of other kinds. The items do the work under their own lock, so the
 * overlay guard is taken first and the item lock second.
 */
#include "overlay/point/map_particle_overlay.h"

#include <vector>

#include "overlay/point/map_particle_overlay_item.h"

namespace veld {

namespace {

constexpr char kParticleOverlaySource[] = "map_particle_overlay";

MapParticleOverlayItem* AsParticleItemImpl(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = item ? item->getImpl() : nullptr;
  // The type bit, set in the item's constructor, is what makes the static_cast below valid;
  // without this test another kind of item would be cast wrongly.
  if (impl == nullptr || (impl->getItemType() & MapParticleOverlayItem::kItemTypeBit) == 0) return nullptr;
  return static_cast<MapParticleOverlayItem*>(impl);
}

}  // namespace

#define PARTICLE_OVERLAY_LOCKED() Guard guard_(this, kParticleOverlaySource, __LINE__, __func__)
#define PARTICLE_OVERLAY_LOCKED_READ() \
  Guard guard_(this, kParticleOverlaySource, __LINE__, __func__, Guard::Access::kRead)

void MapParticleOverlay::startAll() {
  PARTICLE_OVERLAY_LOCKED();
  for (const MapOverlayItemWrap& item : items())
    if (MapParticleOverlayItem* particle = AsParticleItemImpl(item)) particle->start();
}

void MapParticleOverlay::stopAll() {
  PARTICLE_OVERLAY_LOCKED();
  for (const MapOverlayItemWrap& item : items())
    if (MapParticleOverlayItem* particle = AsParticleItemImpl(item)) particle->stop();
}

bool MapParticleOverlay::isAnyRunning() const {
  PARTICLE_OVERLAY_LOCKED_READ();
  for (const MapOverlayItemWrap& item : items()) {
    MapParticleOverlayItem* particle = AsParticleItemImpl(item);
    if (particle != nullptr && particle->isRunning()) return true;
  }
  return false;
}

void MapParticleOverlay::setMapView(IMapView* view) {
  if (view == nullptr && getMapView() != nullptr) {
    // The guard ends with this block, before the base class changes the view.
    PARTICLE_OVERLAY_LOCKED();
    for (const MapOverlayItemWrap& item : items())
      if (MapParticleOverlayItem* particle = AsParticleItemImpl(item)) particle->clearData();
  }
  MapBaseOverlay::setMapView(view);
}

}  // namespace veld
