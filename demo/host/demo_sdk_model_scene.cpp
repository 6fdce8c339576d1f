/*
 * Adds the glTF bar, the OBJ square and the model tile overlay to the map's overlay container and
 * has them drawn within the map's 3D scene. One shared scene object owns the overlays and their
 * options while the container is given plain pointers to them, so the scene must stay alive until
 * TakeDown has removed them. The tile provider works out each bundle from lists filled before it
 * is handed over, and the same code answers DemoSdkModelTileBytes. The listener must be in place
 * before the first Add, and options are filled before their overlay receives them.
 */
#include "demo/host/demo_sdk_model_scene.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/model_tile_overlay.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "OrvoCommon/tile/gl_tile_loader.h"
#include "app/geo_conversions.h"
#include "app/resource_request.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "devkit/model_fixture/model_tile_fixture.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "engine/orvo_engine_handle.h"

namespace demo_host {

namespace {

// The passes in the overlay layer's order, after the task pass.
constexpr int32_t kModelPasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
// The texture cache keys on image ids, so this one must differ from the ids of the overlay scene,
// which count up from 0x5d0e0000.
constexpr uint64_t kModelImageId = 0x5d5f0000u;
// The OBJ tile's texture: a checker of two colours.
constexpr int32_t kCheckerSide = 8;
constexpr uint8_t kCheckerA[3] = {240, 200, 40};
constexpr uint8_t kCheckerB[3] = {40, 120, 220};
// A square of side 1 with its texture, both windings (the program culls
// front faces).
constexpr char kObjTile[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3 4/4\nf 1/1 4/4 3/3 2/2\n";

// The mesh items stand meshes up at this many world units per mesh unit.
constexpr double kMeshUnitsWorld = 8.0;

// The app's 3D model tile provider: each level-15 tile gets a bundle of the
// scene's buildings (one message per category) and copies of the bar
// inside it, answered at once; a tile without any gets a bundle of one
// empty part (a loaded tile without items).
class DemoModelTileProvider : public GLTileProvider {
 public:
  // A building is listed under the one tile that holds its position and is not split or repeated
  // where it reaches over a tile's edge.
  struct Building {
    TileCoord tile;
    std::string category;
    model_fixture::FixtureBuilding building;
  };
  struct Copy {
    TileCoord tile;
    std::pair<double, double> lonLat;
  };

  int32_t TileWidth() override { return kTileOverlayDefaultTileSize; }
  int32_t TileHeight() override { return kTileOverlayDefaultTileSize; }
  // Answers through the handle before returning: loaded with the bundle, or failed with no data
  // when the buffer cannot be allocated. A request without a key or coordinate is dropped without
  // an answer.
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key == nullptr || key->coord == nullptr) return;
    const std::string bytes = BytesOf(*key->coord);
    auto raw = std::make_shared<RawTileData>();
    if (!raw->Allocate(static_cast<int32_t>(bytes.size()))) {
      handle.OnLoaded(nullptr, kTileStatusFailed);
      return;
    }
    // The bundle is copied into the shared buffer because the local string ends with this call.
    memcpy(raw->Buffer(), bytes.data(), bytes.size());
    handle.OnLoaded(std::make_shared<TileLayerData>(raw), kTileStatusLoaded);
  }

  // Depends only on the two lists and the tile, so repeated requests for a tile give the same
  // bundle. Building messages come first, one for each category present, and the message for the
  // bar's copies comes last.
  std::string BytesOf(const TileCoord& tile) const {
    std::vector<std::string> parts;
    // The ordered map fixes the order of the messages by category name: 3000 comes before 3001,
    // whatever order the buildings were listed in.
    std::map<std::string, std::vector<model_fixture::FixtureBuilding>> byCategory;
    for (const Building& b : buildings) {
      if (b.tile == tile) byCategory[b.category].push_back(b.building);
    }
    for (const auto& [category, list] : byCategory)
      parts.push_back(model_fixture::MakeBuildingTileMessage(list, category));
    model_fixture::FixtureModelPlacement placement;
    for (const Copy& c : copies) {
      if (c.tile == tile) placement.positions.push_back(c.lonLat);
    }
    if (!placement.positions.empty()) {
      placement.scale = static_cast<float>(kDemoTileModelScale);
      parts.push_back(model_fixture::MakeModelUrlTileMessage(kDemoTileModelUrl, placement));
    }
    // Adds one empty string, so the bundle has a part even where the tile has neither buildings
    // nor copies.
    if (parts.empty()) parts.emplace_back();
    return model_fixture::MakeModelTileBundle(parts);
  }

  // Both lists are filled by MakeTileProvider before the provider is shared; afterwards they are
  // only read.
  std::vector<Building> buildings;
  std::vector<Copy> copies;
};

// Asks for the tiles of a box shrunk to a single point and takes the first; an empty answer gives
// a default coordinate.
TileCoord ModelTileOf(double lon, double lat) {
  const std::vector<TileCoord> keys = ModelTileKeysBetween(kModelTileLevel, lon, lat, lon, lat);
  return keys.empty() ? TileCoord() : keys.front();
}

std::shared_ptr<DemoModelTileProvider> MakeTileProvider(double lon, double lat) {
  auto provider = std::make_shared<DemoModelTileProvider>();
  // World units per metre depend on the latitude, so the factor is taken once at the centre and
  // used for both rows.
  const double unitsPerMetre = orvo_app::P20PerMetre(lat);
  for (size_t row = 0; row < 2; ++row) {
    for (double column : kDemoBuildingColumns) {
      const double metres = kDemoBuildingMetres[row];
      model_fixture::FixtureBuilding b;
      b.longitude = lon + column;
      b.latitude = lat + kDemoBuildingRows[row];
      // Metres become world units and then mesh units, which the overlay scales up by 8 again. For
      // 45 metres the side is 5.625 times unitsPerMetre, and 8 times that is 45 metres in world
      // units.
      b.side = static_cast<float>(metres * unitsPerMetre / kMeshUnitsWorld);
      b.height = static_cast<float>(metres * unitsPerMetre / kMeshUnitsWorld);
      // Row 0, the northern one, gets the category with the custom colour; row 1 keeps the
      // built-in category.
      provider->buildings.push_back(
          {ModelTileOf(b.longitude, b.latitude), row == 0 ? kDemoCustomCategory : kDemoBuiltinCategory, b});
    }
  }
  // The copies stand on the centre's latitude, between the two rows. Each gets its own tile, since
  // a tile border may run between them.
  for (double column : kDemoTileModelColumns)
    provider->copies.push_back({ModelTileOf(lon + column, lat), {lon + column, lat}});
  return provider;
}

orvo_common::ImageRef Checker() {
  orvo_common::ImageRef image = MakeSceneImage(kModelImageId, kCheckerSide, kCheckerSide);
  for (int32_t y = 0; y < kCheckerSide; ++y) {
    for (int32_t x = 0; x < kCheckerSide; ++x)
      PutScenePixel(image.get(), x, y, (x + y) % 2 == 0 ? kCheckerA : kCheckerB);
  }
  return image;
}

struct SdkModelScene {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  // Each options object is declared before its overlay. Members are destroyed in reverse order, so
  // an overlay goes before the options it was given.
  GLTFOverlayOptions gltfOptions;
  GLTFOverlay gltf;
  GL3DModelOptions objOptions;
  GLObjModelOverlay obj;
  GL3DModelTileOptions tileOptions;
  GL3DModelTileOverlay tiles;

  void Draw() {
    // Inside the map's 3D scene, with its depth (no clear): the map's
    // buildings in front of a model hide it, the labels drawn after show
    // over it.
    container->Draw(orvo_common::kTaskPass);
    for (int32_t pass : kModelPasses) container->Draw(pass);
  }
  // The container lets go of all three before their resources are released, so it cannot draw a
  // released overlay. The listener is cleared only if it is still this scene's own, which leaves
  // one set by someone else in place.
  void TakeDown() {
    container->Remove(&tileOptions);
    container->Remove(&objOptions);
    container->Remove(&gltfOptions);
    gltf.Release();
    obj.Release();
    tiles.Release();
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

}  // namespace

std::string DemoSdkModelGlb() { return model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain); }

std::string DemoSdkModelTileBytes(double lon, double lat, int32_t x, int32_t y, int32_t z) {
  return MakeTileProvider(lon, lat)->BytesOf(TileCoord(x, y, z));
}

bool DemoSetUpSdkModelScene(DemoMap* map, double lon, double lat) {
  GLOverlayContainer* container = map->handle != nullptr ? GetEngineGlOverlayContainer(map->handle) : nullptr;
  if (container == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container for the SDK models\n", map->index);
    return false;
  }
  auto scene = std::make_shared<SdkModelScene>();
  scene->container = container;
  // The container keeps an overlay only through a listener, so one must be there before the first
  // Add. An existing listener stays.
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);

  const std::string glb = DemoSdkModelGlb();
  auto bytes = std::make_shared<GLByteString>(glb.size());
  memcpy(bytes->data(), glb.data(), glb.size());
  const orvo_app::P20Point at = SceneAt(lon, lat, kDemoGltfOffset[0], kDemoGltfOffset[1]);
  // Latitude comes before longitude here, the reverse of SceneAt, and the same place follows in
  // world units.
  scene->gltfOptions.SetPosition(lat + kDemoGltfOffset[1], lon + kDemoGltfOffset[0], at.x, at.y);
  scene->gltfOptions.SetModelData(bytes);
  scene->gltfOptions.SetGlbFormat(true);
  scene->gltfOptions.SetScale(kDemoGltfScale);
  scene->gltfOptions.SetAltitude(kDemoModelAltitude);
  scene->gltf.SetOptions(&scene->gltfOptions);
  // The first reading starts the animation at 200 ms, so holding the clock at 800 ms stops the bar
  // 600 ms into it. The same clock is used below to settle the scene.
  const SceneHeldClock barClock(kDemoGltfStepMs, kDemoGltfHeldMs);
  scene->gltf.SetClock(barClock.Clock());
  bool ok = container->Add(&scene->gltfOptions, &scene->gltf);

  const orvo_app::P20Point objAt = SceneAt(lon, lat, kDemoObjOffset[0], kDemoObjOffset[1]);
  scene->objOptions.SetPosition(lat + kDemoObjOffset[1], lon + kDemoObjOffset[0], objAt.x, objAt.y);
  scene->objOptions.SetTexture(Checker());
  // The square in the OBJ text has side 1; the fixed length gives its size in metres instead.
  scene->objOptions.SetFixedLength(kDemoObjMetres);
  scene->objOptions.SetAltitude(kDemoModelAltitude);
  scene->objOptions.SetModelData(std::make_shared<const std::string>(kObjTile));
  scene->obj.SetOptions(&scene->objOptions);
  // Add stands to the left of ok so that it still runs when an earlier overlay was refused.
  ok = container->Add(&scene->objOptions, &scene->obj) && ok;

  // The tiles' model file comes through the host's resource answers.
  DemoResourceListener::ServeFile(kDemoTileModelUrl, glb, orvo_app::kResourceTypeImageData);
  ModelTileCustomStyles styles;
  // Takes one byte of the ARGB colour and scales it to 0..1. For 0xffd04030, shift 16 gives 0xd0,
  // which is 208 / 255 or about 0.82 for red; the list below is in the order red, green, blue,
  // alpha.
  auto channel = [](int shift) { return static_cast<float>((kDemoCustomCategoryArgb >> shift) & 0xffu) / 255.0f; };
  styles.colors[kDemoCustomCategory] = {channel(16), channel(8), channel(0), channel(24)};
  scene->tileOptions.SetCustomStyles(styles);
  // The highest zoom is the first argument, the lowest the second.
  scene->tileOptions.SetZoomRange(kDemoTileMaxZoom, kDemoTileMinZoom);
  scene->tileOptions.SetTileProvider(MakeTileProvider(lon, lat));
  scene->tiles.ApplyOptions(&scene->tileOptions);
  ok = container->Add(&scene->tileOptions, &scene->tiles) && ok;
  // The scene is settled only when the container took all three overlays.
  if (ok) SettleSceneWithClock(map, barClock);
  // The hook is called even after a refused Add and is given ok, and its answer is the result of
  // the set-up.
  return HookSceneIntoMapScene(map, scene, ok, "model");
}

}  // namespace demo_host
