/*
 * Builds one particle overlay with a single item on a view and hands back a closure that takes it
 * off. The on-view function does the work, and the map variant passes that function to the shared
 * scene helper. Objects are created and checked first, then the renderer factory, effect data and
 * position are set. The overlay joins the view only after the last check, so a failed set-up has
 * nothing to take off.
 */
#include "demo/host/demo_particle_scene.h"

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/map_view_entry.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "particle/render/map_particle_renderer.h"
#include "tools/particle_fixture/sprite_effect_package.h"

namespace demo_host {

::particle::ParticleClock DemoHeldParticleClock() {
  // The cast truncates, so adding 0.5 rounds to the nearest millisecond: a quotient of 999.7 gives
  // 1000, not 999.
  constexpr int64_t kHeldMs =
      static_cast<int64_t>(static_cast<float>(kDemoParticleFrame) / ::particle::kEffectFramesPerMillisecond + 0.5f);
  // The count sits behind a shared pointer because the returned function may be copied: copies
  // continue one count instead of each starting again at 0. Each call of this function makes a new
  // count, so every renderer the factory creates gets its own first reading of 0.
  auto calls = std::make_shared<int64_t>(0);
  return [calls]() { return (*calls)++ == 0 ? int64_t{0} : kHeldMs; };
}

// `remove` must not be null; it is written only on success and keeps the overlay and its operator
// referenced.
bool DemoSetUpParticleSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                  std::function<void()>* remove) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : nullptr;
  if (!overlays) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the particle scene\n", index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypeParticle, true);
  // A missing overlay yields an empty item, which becomes a null `particles` below, so one check
  // covers both failures.
  veld::MapOverlayItemWrap item =
      overlay ? overlays->createOverlayItem(veld::kMapOverlayItemTypeParticle, 0, true) : veld::MapOverlayItemWrap();
  auto* particles = item ? dynamic_cast<veld::MapParticleOverlayItem*>(item->getImpl()) : nullptr;
  if (particles == nullptr || particles->particleComponent() == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no particle overlay item\n", index);
    return false;
  }
  // Nothing lays the item out yet: its component is the host's to set.
  particles->particleComponent()->setRendererFactory(
      [] { return ::particle::createParticleRenderer(DemoHeldParticleClock()); });
  const std::vector<uint8_t> package = ::particle::test::SpriteEffectPackage(kDemoParticleSprites, kDemoParticleConfig);
  if (!particles->setData(package.data(), static_cast<uint32_t>(package.size()), true)) {
    fprintf(stderr, "mapdemo: map %d: the particle item refused the fixture effect\n", index);
    return false;
  }
  particles->setPosition(veld::Coord3D<double>{longitude, latitude, 0.0}, veld::kOverlayCoordLonLat);
  overlays->addOverlay(overlay);
  overlay->addItem(item);
  particles->start();
  *remove = [overlays, overlay]() { overlays->removeOverlay(overlay); };
  return true;
}

bool DemoSetUpParticleScene(DemoMap* map, double longitude, double latitude) {
  return DemoSetUpSceneOnMap(map, DemoSetUpParticleSceneOnView, longitude, latitude);
}

}  // namespace demo_host
