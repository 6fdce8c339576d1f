/*
 * Places one Lottie item on a map's view, built from a document read from disk and held at a fixed
 * frame. Everything that can be refused is obtained first, so a failed setup returns before
 * anything is put on the view or the map's teardown hook is touched. The item is then configured,
 * paused and added to its overlay. Removal is chained onto the map's beforeDestroy hook.
 */
#include "demo/host/demo_lottie_scene.h"

#include <stdio.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/map_view_entry.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"

namespace demo_host {

namespace {

// The item's placement: centred on its point, playing on and held.
std::string LottieConfig() {
  char text[256];
  snprintf(text, sizeof text, R"({"anchorX":0.5,"anchorY":0.5,"scale":%.3f,"repeatCount":-1,"stopedFrame":%d})",
           static_cast<double>(kDemoLottieScale), kDemoLottieFrame);
  return text;
}

bool ReadDocument(std::string* out) {
  std::ifstream in(DEMO_LOTTIE_DOCUMENT, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  // An empty file inserts nothing here and leaves the string empty, which the return below reports
  // as a failure just like a file that can't be opened.
  text << in.rdbuf();
  *out = text.str();
  return !out->empty();
}

}  // namespace

bool DemoSetUpLottieScene(DemoMap* map, double longitude, double latitude) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : nullptr;
  std::string document;
  // The file is read only once the overlays are known to exist.
  if (!overlays || !ReadDocument(&document)) {
    fprintf(stderr, "mapdemo: map %d: no overlays or no Lottie document for the lottie scene\n", map->index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypeLottie, true);
  auto* lottie = dynamic_cast<veld::MapLottieOverlay*>(veld::OverlayImpl(overlay));
  // Without a Lottie overlay the item stays empty, so the single null check on animation below
  // covers both casts.
  veld::MapOverlayItemWrap item = lottie != nullptr
                                      ? overlays->createOverlayItem(veld::kMapOverlayItemTypeLottie, 0, true)
                                      : veld::MapOverlayItemWrap();
  auto* animation = item ? dynamic_cast<veld::MapLottieOverlayItem*>(item->getImpl()) : nullptr;
  if (animation == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no Lottie overlay item\n", map->index);
    return false;
  }
  // The overlay takes items once it is on the view.
  overlays->addOverlay(overlay);
  lottie->setLottieJson(0, document);
  animation->setConfigJson(LottieConfig());
  animation->setAnimationPosition(longitude, latitude, 0.0);
  animation->pauseAnimation(true);
  overlay->addItem(item);
  // The earlier hook is kept and run first, so cleanup registered before this scene still happens.
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, before]() {
    if (before) before();
    overlays->removeOverlay(overlay);
  };
  return true;
}

}  // namespace demo_host
