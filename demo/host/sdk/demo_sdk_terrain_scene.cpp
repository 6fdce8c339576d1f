#include "demo/host/sdk/demo_sdk_terrain_scene.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_sky_box_overlay.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/gl_tile_sources.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "demo/host/demo_sdk_scene_support.h"
#include "demo/host/sdk/demo_sdk_sprites.h"
#include "devkit/fixture/fixture_dem.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_handle.h"
#include "map_modules/config/default_map_profile_document.h"

namespace demo_host {
namespace {

// The passes in the overlay layer's order, after the task pass.
constexpr int32_t kTerrainPasses[] = {1, 2, 4, 7, 8, 9, 5, 6};
constexpr int32_t kElevationId = 1;
constexpr int32_t kSurfaceId = 2;
constexpr int32_t kDemPixels = 256;
// The surface is a region of a texture: the shaded sampling mode.
constexpr int32_t kShadedTextureMode = 2;
// Image ids of the contour lines' line images (the texture cache keys on them).
constexpr uint64_t kTerrainLineImageIdBase = 0x5d610000u;
// The cube's faces.
constexpr int32_t kSkyFaces = 6;
// The map profile's platform item that chooses where the camera's pitch
// limit comes from, and its value for the camera table at every level.
constexpr char kPitchModeRecord[] = R"(,"CONFIG_TYPE_PLATFORM":[{"order":1,"value":2,"name":"pitchmode"}])";
constexpr char kMaxPitchKey[] = "\"MaxPitchAngle\":";

// The direction of a face's pixel at (s, t), each -1 to 1 (the cube map's
// face coordinates: row 0 at t = -1).
void FaceDirection(int32_t face, double s, double t, double out[3]) {
  const double directions[kSkyFaces][3] = {
      {1.0, -t, -s}, {-1.0, -t, s}, {s, 1.0, t}, {s, -1.0, -t}, {s, -t, 1.0}, {-s, -t, -1.0},
  };
  for (int i = 0; i < 3; ++i) out[i] = directions[face][i];
}

uint8_t Mix(uint8_t from, uint8_t to, double share) { return static_cast<uint8_t>(lround(from + (to - from) * share)); }

// Answers elevation requests with the hill and surface requests with the
// meadow, at once, on the thread that asks; with a host's provider of the
// elevation tiles, elevation requests go to it (the surface, as the SDK
// wrapper's map textures, still comes from here).
class DemoTerrainProvider : public GLTileProvider {
 public:
  DemoTerrainProvider(GLOverlayMapContext* context, std::shared_ptr<GLTileProvider> elevation)
      : context_(context), elevation_(std::move(elevation)) {}
  int32_t TileWidth() override { return kDemPixels; }
  int32_t TileHeight() override { return kDemPixels; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key == nullptr || key->coord == nullptr) return;
    if (key->sourceId == kElevationId && elevation_ != nullptr) {
      elevation_->RequestTile(key, handle);
      return;
    }
    if (key->sourceId == kElevationId) {
      if (hill_ == nullptr)
        hill_ = orvo_common::MakeSharedImage(kDemPixels, kDemPixels, bmd::MakeFixtureDemPixels(kDemPixels));
      handle.OnLoaded(
          std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(hill_))),
          kTileStatusLoaded);
      return;
    }
    if (meadow_ == nullptr) {
      GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
      std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
      if (textures == nullptr) {
        handle.OnLoaded(nullptr, kTileStatusFailed);
        return;
      }
      meadowImage_ = orvo_common::MakeSharedImage(
          1, 1, {kDemoTerrainSurfaceRgb[0], kDemoTerrainSurfaceRgb[1], kDemoTerrainSurfaceRgb[2], 255});
      meadow_ = std::make_shared<TileTextureRegion>(textures->GetImageTexture(meadowImage_));
      meadow_->width = meadow_->height = 1;
    }
    handle.OnLoaded(std::make_shared<TileLayerData>(meadow_), kTileStatusLoaded);
  }
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    if (key != nullptr && key->sourceId == kElevationId && elevation_ != nullptr) elevation_->CancelTile(key, handle);
  }

 private:
  GLOverlayMapContext* context_;
  std::shared_ptr<GLTileProvider> elevation_;
  orvo_common::ImageRef hill_;
  orvo_common::ImageRef meadowImage_;
  std::shared_ptr<TileTextureRegion> meadow_;
};

std::shared_ptr<TileSourceRecord> Source(int32_t type, int32_t id) {
  auto source = std::make_shared<TileSourceRecord>();
  source->values[0] = type;
  source->values[1] = id;
  source->values[kTileSourceMinLevelValue] = kDemoTerrainMinLevel;
  source->values[kTileSourceMaxLevelValue] = kDemoTerrainMaxLevel;
  return source;
}

struct SdkTerrainScene : DemoSdkTerrainSceneRun {
  GLOverlayContainer* container = nullptr;
  SceneListener listener;
  GLTileOverlayOptions options{orvo_common::kTypeTerrain};
  TerrainTileOverlay terrain;
  GLSkyBoxOverlay sky;
  // The POIs over the terrain, drawn after the map's passes; they go
  // before the terrain whose heights lift them.
  DemoPoiSource pois;
  orvo_common::PoiIconStyleTable poiStyles = DemoPoiStyles();
  GLSpriteOverlay sprites;
  std::vector<TerrainView> views{1};
  uint64_t spriteSignature = 0;
  int sameSpriteFrames = 0;
  // The host's text service when the host had none.
  std::shared_ptr<DemoSpriteTextService> text;
  // After the terrain: they go first, the layer's worker with them.
  ContourLayerParts contours;
  std::shared_ptr<SceneLineImages> lineImages;

  void Draw() override {
    // The host's slot comes after the map's own drawing: the relief is
    // tested against its own depth only, as in a frame of its own.
    GLClearRecord depth;
    depth.clearDepth = true;
    container->GetRenderContext()->GetRenderDevice()->Clear(depth);
    container->Draw(orvo_common::kTaskPass);
    // The terrain in no container, before the passes, as the SDK wrapper's
    // dispatcher draws it: the contour lines (level 2) draw over it.
    terrain.Draw();
    // After the terrain: the sky shows only where no terrain is.
    sky.Draw();
    for (int32_t pass : kTerrainPasses) container->Draw(pass);
    DrawSprites();
  }
  // One view over the terrain's tiles, as the SDK wrapper's tile-provider
  // manager lists its views.
  void DrawSprites() {
    GLOverlayMapContext* context = container->GetMapContext();
    TerrainView& view = views[0];
    view.zoom = context->GetStableZoom();
    const std::vector<double> quad = context->GetVisibleQuad();
    std::copy(quad.begin(), quad.begin() + std::min<size_t>(quad.size(), 8), view.quad);
    view.tileKeys.clear();
    for (const std::shared_ptr<GLStandardTile>& tile : terrain.ActiveTiles()) {
      const std::shared_ptr<TileCoord>& c = tile->Coord();
      if (c != nullptr)
        view.tileKeys.push_back(
            PackTileKey(static_cast<uint32_t>(c->z), static_cast<uint32_t>(c->x), static_cast<uint32_t>(c->y)));
    }
    sprites.DrawSprites(views);
    NoteDrawnSprites();
  }
  // What the frame drew (which POIs, each item's bounds): the picture waits
  // until two frames in a row drew the same, so a POI whose tile or name
  // came late has had its say in the collisions.
  void NoteDrawnSprites() {
    uint64_t signature = 1469598103934665603ull;
    auto mix = [&signature](uint64_t v) { signature = (signature ^ v) * 1099511628211ull; };
    for (const GLSpriteItem* item : sprites.DrawnItems()) {
      mix(item->GetFeature() != nullptr ? item->GetFeature()->key : 0);
      const SpriteRect& b = item->GetBounds();
      for (double v : {b.x, b.y, b.width, b.height}) mix(static_cast<uint64_t>(llround(v * 4.0)));
    }
    sameSpriteFrames = signature == spriteSignature ? sameSpriteFrames + 1 : 0;
    spriteSignature = signature;
  }
  // Every name drawn has its bitmap.
  bool SpritesReady() const {
    for (const GLSpriteItem* item : sprites.DrawnItems()) {
      const GLSpriteLabelItem* label = item->GetKind() == kSpriteKindLabel
                                           ? static_cast<const GLSpriteLabelItem*>(item)
                                           : static_cast<const GLSpriteIconItem*>(item)->Label();
      if (label != nullptr && label->Width() > 0.0 && !label->HasBitmap()) return false;
    }
    return true;
  }
  bool ContoursBuilt() const {
    const float zoom = container->GetMapContext()->GetStableZoom();
    if (!(zoom >= kContourLayerMinZoom && zoom <= kContourLayerMaxZoom)) return true;
    auto* layer = static_cast<ContourLineLayerRenderer*>(contours.layer.get());
    const std::vector<std::shared_ptr<GLStandardTile>> tiles = layer->ActiveTiles();
    for (const std::shared_ptr<GLStandardTile>& tile : tiles) {
      if (!tile->IsBuilt()) return false;
    }
    return !tiles.empty();
  }
  // Every tile in view shows its own elevation: a sprite stands at the
  // height of the data its tile holds, so a tile still on its parent's data
  // would place the sprites (and their collisions) elsewhere.
  bool TerrainReady() const {
    const std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain.ActiveTiles();
    for (const std::shared_ptr<GLStandardTile>& tile : tiles) {
      if (!tile->IsReady()) return false;
    }
    return !tiles.empty();
  }
  bool Settled() const override { return TerrainReady() && ContoursBuilt() && SpritesReady() && sameSpriteFrames >= 1; }
  void TakeDown() override {
    if (contours.options != nullptr) container->Remove(contours.options.get());
    if (contours.layer != nullptr) contours.layer->Release();
    sprites.Release();
    sky.Release();
    terrain.Release();
    if (text != nullptr && GetGLHostIconSource() == text) SetGLHostIconSource(nullptr);
    if (lineImages != nullptr) container->GetStyleConfig()->SetResourceProvider({});
    if (container->GetListener() == &listener) container->SetListener(nullptr);
  }
};

// The scene in the map's overlay container, its elevation tiles from the
// provider `read` gives (the scene's own hill without one); null (reported
// on stderr) when a piece is missing or refused.
std::shared_ptr<SdkTerrainScene> MakeScene(OrvoEngineHandle* handle, int32_t index,
                                           const DemoTerrainOptionsReader& read) {
  GLOverlayContainer* container = handle != nullptr ? GetEngineGlOverlayContainer(handle) : nullptr;
  if (container == nullptr || container->GetMapContext() == nullptr) {
    fprintf(stderr, "demo host: map %d has no overlay container for the SDK terrain\n", index);
    return nullptr;
  }
  auto scene = std::make_shared<SdkTerrainScene>();
  scene->container = container;
  if (container->GetListener() == nullptr) container->SetListener(&scene->listener);
  scene->options.SetName(orvo_common::kTerrainOverlayName);
  scene->terrain.SetMapContext(container->GetMapContext());
  if (read) {
    if (!read(&scene->options, &scene->terrain) || scene->options.TileProvider() == nullptr ||
        scene->options.TileSources() == nullptr) {
      scene->TakeDown();
      fprintf(stderr, "demo host: map %d's terrain options give no tile provider or sources\n", index);
      return nullptr;
    }
  } else {
    scene->options.SetTileSources(std::make_shared<const TileSourceList>(
        TileSourceList{Source(kTerrainSourceElevation, kElevationId), Source(kTerrainSourceSurface, kSurfaceId)}));
  }
  scene->options.SetTileProvider(std::make_shared<DemoTerrainProvider>(container->GetMapContext(),
                                                                       read ? scene->options.TileProvider() : nullptr));
  scene->terrain.SetTextureSourceMode(kShadedTextureMode);
  // Tiles of the stable zoom's level: the flat selection.
  scene->terrain.SetBandMode(false);
  scene->terrain.ApplyOptions(&scene->options);
  // Options read from the host's description keep its visibility.
  if (!read) scene->terrain.SetHidden(false);
  // The sky box with the faces of the map's engine callback, as the SDK
  // wrapper's dispatcher asks its host for them.
  IOrvoEngineCallback* callback = handle->getEngineCallback();
  scene->sky.SetMapContext(container->GetMapContext());
  if (callback != nullptr) scene->sky.SetFaces(callback->getSkyBoxImages());
  scene->sky.SetHidden(false);
  // The height lines over it, made as the wrapper's dispatcher makes them;
  // they take the host's line images when it has none.
  if (container->GetStyleConfig()->ResourceProvider() == nullptr) {
    uint64_t nextId = kTerrainLineImageIdBase;
    scene->lineImages = std::make_shared<SceneLineImages>(&nextId);
    container->GetStyleConfig()->SetResourceProvider(scene->lineImages);
  }
  // The POI sprites: names are measured and drawn by the host's text
  // service (the host's fonts when it has none) on the map's worker (one
  // made for the scene when the map has none).
  if (GetGLHostIconSource() == nullptr) {
    scene->text = std::make_shared<DemoSpriteTextService>();
    SetGLHostIconSource(scene->text);
  }
  if (container->GetMapContext()->GetWorker() == nullptr)
    container->GetMapContext()->SetWorker(std::make_shared<OverlayWorker>(kOverlayContainerWorkerThreads));
  scene->sprites.SetMapContext(container->GetMapContext());
  scene->sprites.SetPoiSource(&scene->pois);
  scene->sprites.SetPoiStyles(&scene->poiStyles);
  scene->sprites.SetTerrainHeights(&scene->terrain);
  scene->contours = MakeContourLineLayer(&scene->terrain);
  const bool ok = container->Add(scene->contours.options.get(), scene->contours.layer.get());
  if (!ok) {
    scene->TakeDown();
    fprintf(stderr, "demo host: map %d refused an SDK terrain\n", index);
    return nullptr;
  }
  return scene;
}

}  // namespace

std::vector<orvo_common::ImageRef> DemoSkyBoxFaces() {
  std::vector<orvo_common::ImageRef> faces;
  constexpr int32_t n = kDemoSkyFacePixels;
  for (int32_t face = 0; face < kSkyFaces; ++face) {
    std::vector<uint8_t> pixels(static_cast<size_t>(n) * n * 4);
    for (int32_t row = 0; row < n; ++row) {
      for (int32_t column = 0; column < n; ++column) {
        double d[3];
        FaceDirection(face, (2.0 * column + 1.0) / n - 1.0, (2.0 * row + 1.0) / n - 1.0, d);
        // The sine of the direction's height above the horizon.
        const double up = d[2] / sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        uint8_t* p = &pixels[(static_cast<size_t>(row) * n + column) * 4];
        for (int c = 0; c < 3; ++c) p[c] = Mix(kDemoSkyHorizonRgb[c], kDemoSkyZenithRgb[c], std::max(up, 0.0));
        p[3] = 255;
      }
    }
    faces.push_back(orvo_common::MakeSharedImage(n, n, std::move(pixels)));
  }
  return faces;
}

std::string DemoTerrainMapProfile() {
  std::string document = veld::DefaultMapProfileDocument();
  char low[32];
  char raised[32];
  snprintf(low, sizeof low, "%s%.1f", kMaxPitchKey, static_cast<double>(veld::kDefaultProfileLowMaxPitch));
  snprintf(raised, sizeof raised, "%s%.1f", kMaxPitchKey, kDemoTerrainPitch);
  for (size_t at = document.find(low); at != std::string::npos; at = document.find(low, at + strlen(raised)))
    document.replace(at, strlen(low), raised);
  // The document is one object: the platform's record goes before its end.
  if (!document.empty() && document.back() == '}') document.insert(document.size() - 1, kPitchModeRecord);
  return document;
}

bool DemoSetUpSdkTerrainScene(DemoMap* map) {
  std::shared_ptr<SdkTerrainScene> scene = MakeScene(map->handle, map->index, nullptr);
  if (scene == nullptr || !HookSceneToMap(map, scene, true, "terrain")) return false;
  // The lines are built on the layer's worker: at the zooms they draw at,
  // the picture waits until every tile in view has its lines.
  // The scene is held weakly: it goes with the map's beforeDestroy, before
  // the map's container, whose map context the terrain's renderers read
  // when they go.
  std::function<bool()> before = map->sceneSettled;
  std::weak_ptr<SdkTerrainScene> weak = scene;
  map->sceneSettled = [weak, before]() {
    std::shared_ptr<SdkTerrainScene> alive = weak.lock();
    return (!before || before()) && (alive == nullptr || alive->Settled());
  };
  return true;
}

std::shared_ptr<DemoSdkTerrainSceneRun> DemoMakeSdkTerrainScene(OrvoEngineHandle* handle, int32_t index,
                                                                const DemoTerrainOptionsReader& read) {
  if (!read) return nullptr;
  return MakeScene(handle, index, read);
}

}  // namespace demo_host
