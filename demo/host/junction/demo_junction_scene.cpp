/*
 * Loads a junction fixture from disk and shows it through a vector junction overlay above a flat
 * backdrop. DemoSetUpJunctionSceneOnView does the work for a view and hands back a closure that
 * undoes it; DemoSetUpJunctionScene finds a map's view and ties that closure to the map's
 * destruction. The backdrop texture and the image folder are put in place before the overlay
 * receives its data.
 */
#include "demo/host/junction/demo_junction_scene.h"

#include <stdio.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/map_view_entry.h"
#include "junction/vector_cross_scene.h"
#include "junction/vector_cross_types.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_vector_overlay.h"
#include "style/service/style_resource_utils.h"

namespace demo_host {
namespace {

constexpr int32_t kBackdropSide = 8;
constexpr uint8_t kBackdropRgb[3] = {0x3C, 0x46, 0x50};

// Fills an 8 x 8 opaque RGBA image (256 bytes) with one colour and registers it under the id the
// overlay later names as its background. A negative result from createTexture counts as a refusal.
bool AddBackdrop(veld::OverlayTextureHandler* textures) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kBackdropSide) * kBackdropSide * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = kBackdropRgb[0];
    pixels[i + 1] = kBackdropRgb[1];
    pixels[i + 2] = kBackdropRgb[2];
    pixels[i + 3] = 0xFF;
  }
  veld::OverlayTextureParam param;
  param.resID = kDemoJunctionBackgroundTexture;
  param.iconType = veld::kOverlayIconRGBA;
  param.dataBuffer = pixels.data();
  param.dataSize = static_cast<int32_t>(pixels.size());
  param.width = kBackdropSide;
  param.height = kBackdropSide;
  return textures->createTexture(kDemoJunctionBackgroundTexture, param) >= 0;
}

}  // namespace

bool DemoSetUpJunctionSceneOnView(veld::CMapView* view, int index, int32_t width, int32_t height,
                                  std::function<void()>* remove) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  // With a null view both pointers stay empty, so the test below handles a missing view and a
  // missing facet alike.
  if (view != nullptr) {
    overlays = veld::GetMapOverlaysOperator(view);
    textures = veld::GetTypedMapFacet<veld::OverlayTextureHandler>(view, veld::kFacetOverlayTextures);
  }
  if (!overlays || !textures) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the junction scene\n", index);
    return false;
  }
  const std::string dir = DEMO_JUNCTION_FIXTURE;
  std::ifstream file(dir + "/junction.bin", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration. A file that cannot be opened gives an empty buffer, the same as an empty file.
  const std::vector<uint8_t> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (buffer.empty()) {
    fprintf(stderr, "mapdemo: map %d: no junction buffer at %s/junction.bin\n", index, dir.c_str());
    return false;
  }
  if (!AddBackdrop(textures.Get())) {
    fprintf(stderr, "mapdemo: map %d: the junction backdrop texture was refused\n", index);
    return false;
  }
  // What a host's style service does: the junction images' folder. The
  // map style's word that it carries junction records comes from the style
  // itself: the day and night styles hold them, and the view's style
  // framework tells the junction scene so when it installs them.
  CCustomResPathManager::Instance().SetCusResPath((dir + "/res").c_str(), kCrossCloudResourceKind);
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypeVectorJunction, true);
  auto* junction = overlay ? dynamic_cast<veld::MapVectorOverLay*>(overlay->getImpl()) : nullptr;
  if (junction == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no junction-view overlay\n", index);
    return false;
  }
  // The overlay is on the view before it has its data, so a refusal from setVectorData has to take
  // it off again.
  overlays->addOverlay(overlay);
  junction->setBackgroundResId(kDemoJunctionBackgroundTexture);
  VectorCrossAttr attr;
  attr.minX = 0;
  attr.minY = 0;
  attr.maxX = width;
  // Integer division: a height of 1081 gives 540, and the odd row stays with the lower half.
  attr.maxY = height / 2;
  const int32_t result = junction->setVectorData(attr, buffer.data(), static_cast<int32_t>(buffer.size()), nullptr);
  // Any result but 0 is a refusal. `remove` is not assigned on this or any earlier failure, so
  // callers may run it only after true.
  if (result != 0) {
    fprintf(stderr, "mapdemo: map %d: the junction overlay refused the fixture junction (%d)\n", index, result);
    overlays->removeOverlay(overlay);
    return false;
  }
  *remove = [overlays, overlay]() { overlays->removeOverlay(overlay); };
  return true;
}

bool DemoSetUpJunctionScene(DemoMap* map, int32_t width, int32_t height) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  std::function<void()> remove;
  // A missing handle or entry is passed on as a null view, and the callee then reports it with the
  // map's index.
  if (!DemoSetUpJunctionSceneOnView(entry != nullptr ? entry->getView() : nullptr, map->index, width, height,
                                    &remove)) {
    return false;
  }
  // The earlier hook runs first and the junction overlay goes after it. The test inside matters
  // because calling an empty std::function throws.
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [remove, before]() {
    if (before) before();
    remove();
  };
  return true;
}

}  // namespace demo_host
