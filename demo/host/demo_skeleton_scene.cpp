#include "demo/host/demo_skeleton_scene.h"

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

#include "devkit/model_fixture/model_packs.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "engine/map_view_entry.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace demo_host {

bool DemoSetUpSkeletonSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                  std::function<void()>* remove) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : nullptr;
  if (!overlays) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the skeleton scene\n", index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypeSkeleton, true);
  veld::MapOverlayItemWrap item =
      overlay ? overlays->createOverlayItem(veld::kMapOverlayItemTypeSkeleton, 0, true) : veld::MapOverlayItemWrap();
  auto* skeleton = item ? dynamic_cast<veld::MapSkeletonOverlayItem*>(item->getImpl()) : nullptr;
  if (skeleton == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no skeleton overlay item\n", index);
    return false;
  }
  const std::vector<uint8_t> model = model_fixture::MakeSkeletonFixtureLitFile();
  if (!skeleton->setBinaryData(model.data(), static_cast<int32_t>(model.size()), kDemoSkeletonUri)) {
    fprintf(stderr, "mapdemo: map %d: the skeleton item refused the fixture model\n", index);
    return false;
  }
  // The fixture's image-based light: its textures are made at the item's
  // first layout and shared by the skeletons of every map under the uri.
  const std::vector<uint8_t> light = model_fixture::MakeSkyIblPack();
  if (!skeleton->SetBinaryIbl(light.data(), static_cast<int32_t>(light.size()), kDemoSkeletonIblUri)) {
    fprintf(stderr, "mapdemo: map %d: the skeleton item refused the lighting pack\n", index);
    return false;
  }
  skeleton->setPosition(veld::Coord3D<double>{longitude, latitude, 0.0}, veld::kOverlayCoordLonLat, false);
  skeleton->pose().setScaleWithMap(false);
  skeleton->pose().setScaleRation(kDemoSkeletonScale);
  skeleton->pose().setRotateAngles(kDemoSkeletonTurnX, 0.0f, 0.0f);
  // The "bend" clip once: the model then holds its last frame, so every
  // picture taken a second after the start shows the same pose.
  skeleton->actions().setActionPlayList({{model_fixture::kSkeletonClipBend, 1}});
  overlay->addItem(item);
  overlays->addOverlay(overlay);
  *remove = [overlays, overlay]() { overlays->removeOverlay(overlay); };
  return true;
}

bool DemoSetUpSkeletonScene(DemoMap* map, double longitude, double latitude) {
  if (!DemoSetUpSceneOnMap(map, DemoSetUpSkeletonSceneOnView, longitude, latitude)) return false;
  // The clip plays on the monotonic clock from the item's first layout with
  // its model, which follows the set-up within the first frames: the
  // picture waits until the clip has surely ended and the bar holds its
  // last pose, however fast the tiles were ready.
  const auto settled = std::chrono::steady_clock::now() + kDemoSkeletonHoldAfterSetUp;
  std::function<bool()> before = map->sceneSettled;
  map->sceneSettled = [settled, before]() {
    return (!before || before()) && std::chrono::steady_clock::now() >= settled;
  };
  return true;
}

}  // namespace demo_host
