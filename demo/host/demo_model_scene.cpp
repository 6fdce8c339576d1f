/*
 * Builds two model containers in memory, one from a glTF text and one from an OBJ block, and shows
 * them as two items of a single overlay. Each container is filed in the view's resource cache
 * under a uri, and the item then refers to it by that uri alone. The overlay goes onto the view
 * only after both items are made, so a refusal leaves no overlay there. The caller receives a
 * callback that takes the overlay off again.
 */
#include "demo/host/demo_model_scene.h"

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/model_fixture/model_container_writer.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "engine/map_view_entry.h"
#include "glyph/resource/map_resource_cache.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/view/map_view.h"
#include "model/model_names.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_model_overlay.h"

namespace demo_host {

namespace {

constexpr int64_t kDemoModelContext = 1;

// A unit block (x, y and z 0 to 1; y up in the file, z up after the OBJ
// reader's axis swap) with one blue material.
const char kDemoBlockObj[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nusemtl paint\n"
    "f 1//1 3//1 2//1\nf 1//1 4//1 3//1\nf 5//2 6//2 7//2\nf 5//2 7//2 8//2\n"
    "f 1//3 5//3 8//3\nf 1//3 8//3 4//3\nf 2//4 3//4 7//4\nf 2//4 7//4 6//4\n"
    "f 1//5 2//5 6//5\nf 1//5 6//5 5//5\nf 4//6 8//6 7//6\nf 4//6 7//6 3//6\n";
// The name paint must match the usemtl line of the OBJ text, which is how the faces find this
// material.
const char kDemoBlockMtl[] = "newmtl paint\nKd 0.3 0.5 0.9\n";

// Files `container` under `uri` in the view's resource cache and adds a
// model overlay item of it at (longitude, latitude), turned by `turn_x`
// degrees about x, to `overlay`.
bool AddModelItem(int index, veld::CMapOverlaysOperatorImpl* overlays, const veld::MapOverlayWrap& overlay,
                  zrc::IMapResourceCache* cache, const char* uri, std::vector<uint8_t> container, double longitude,
                  double latitude, float scale, float turn_x) {
  auto data = std::make_shared<zrc::MapAsyncData>();
  data->uri = uri;
  data->SetData(container.data(), container.size(), false);
  // The data is filed before the item below names the uri, so the container is already in the
  // cache when the model is asked for.
  cache->AddAsyncData(uri, data);
  veld::MapOverlayItemWrap item = overlays->createOverlayItem(veld::kMapOverlayItemTypeModel, 0, true);
  auto* model = item ? dynamic_cast<veld::MapModelOverlayItem*>(item->getImpl()) : nullptr;
  if (model == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no model overlay item\n", index);
    return false;
  }
  model->setModelResource(uri, kDemoModelContext);
  model->setPosition(veld::Coord3D<double>{longitude, latitude, 0.0}, veld::kOverlayCoordLonLat);
  // One factor for the three axes keeps the model's proportions.
  model->setScale(vitrel::Vector3f{scale, scale, scale});
  model->setRotation(vitrel::Vector3f{turn_x, 0.0f, 0.0f});
  overlay->addItem(item);
  return true;
}

}  // namespace

bool DemoSetUpModelSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                               std::function<void()>* remove) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : nullptr;
  // Overlays are looked up only for a view that isn't null, so passing this check also makes the
  // use of view below valid.
  if (!overlays) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the models scene\n", index);
    return false;
  }
  zrc::IMapResourceCache* cache = view->getMapResourceCache();
  if (cache == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no resource cache for the models scene\n", index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypeModel, true);
  if (!overlay) {
    fprintf(stderr, "mapdemo: map %d: no model overlay\n", index);
    return false;
  }
  const std::string gltf = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  model_fixture::DatSegmentSpec bar;
  bar.name = md::kSegmentGltf;
  bar.payload.assign(gltf.begin(), gltf.end());
  model_fixture::DatSegmentSpec block;
  block.name = md::kSegmentObj;
  // Both material files carry the same text, so the block has the same blue under either name.
  block.payload = model_fixture::ObjPayload(
      model_fixture::MakeObjBlock(kDemoBlockObj, {{"day.mtl", kDemoBlockMtl}, {"night.mtl", kDemoBlockMtl}}));
  // The bar is added first, and if it is refused the block isn't tried. The block's longitude is
  // shifted by 0.0012 degrees, so a scene at longitude 116.0 has it at 116.0012. Only the bar is
  // turned, by 90 degrees.
  if (!AddModelItem(index, overlays.Get(), overlay, cache, kDemoModelUri, model_fixture::MakeDat({bar}), longitude,
                    latitude, kDemoModelScale, kDemoBarTurnX) ||
      !AddModelItem(index, overlays.Get(), overlay, cache, kDemoBlockUri, model_fixture::MakeDat({block}),
                    longitude + kDemoBlockEast, latitude, kDemoBlockScale, 0.0f)) {
    return false;
  }
  overlays->addOverlay(overlay);
  *remove = [overlays, overlay]() { overlays->removeOverlay(overlay); };
  // The callback is written on this path only; after a false return, remove is as the caller left
  // it.
  return true;
}

bool DemoSetUpModelScene(DemoMap* map, double longitude, double latitude) {
  return DemoSetUpSceneOnMap(map, DemoSetUpModelSceneOnView, longitude, latitude);
}

}  // namespace demo_host
