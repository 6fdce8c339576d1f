#include "engine/sdk/orvo_sdk_map_engine.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/style/sdk_map_state.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/overlay_facade.h"
#include "engine/sdk/orvo_sdk_map_camera.h"
#include "engine/sdk/orvo_sdk_map_state.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/sdk/terrain_tile_provider.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/i_map_posture.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"

using orvo_common::SdkMapState;

namespace {

// The passes of the inner overlay container drawn at stages 4 to 7.
struct StagePasses {
  int32_t passes[3];
  int32_t count;
};
constexpr StagePasses kSdkStagePasses[] = {{{5, 0, 0}, 1}, {{1, 6, 2}, 3}, {{4, 7, 8}, 3}, {{9, 0, 0}, 1}};
// Stages the host hears after the wrapper's frame.
constexpr int32_t kSdkHostStagesBeforeTop[] = {4, 5};
constexpr int32_t kSdkHostStagesAfterTop[] = {6, 7, kSdkStageAfterFrame};

// The terrain's provider over the host's terrain provider, with the host's
// tile sources, the process-wide disk tile store (started with the host's
// settings when it gives some; the first settings stay) and the wrapper's
// map-texture manager. Empty without a host provider.
TerrainProviderParts MakeSdkTerrainProvider(IOrvoEngineCallback* callback, TerrainMapTextureManager* manager) {
  TerrainProviderParts parts;
  if (callback == nullptr) return parts;
  std::shared_ptr<GLTileProvider> host = callback->getTerrainTileProvider();
  if (host == nullptr) return parts;
  auto sources = std::make_shared<TileSourceList>();
  for (const OrvoTileProviderEntry& entry : callback->getTileProviderList()) {
    auto record = std::make_shared<TileSourceRecord>();
    const int32_t values[kTileSourceRecordValues] = {entry.kind, entry.id, entry.flags, entry.minZoom, entry.maxZoom};
    std::copy(values, values + kTileSourceRecordValues, record->values);
    sources->push_back(std::move(record));
  }
  OpenStorage* store = nullptr;
  OrvoStorageInitParam param;
  if (callback->getStorageInitParam(&param) && !param.path.empty() && param.version >= 0 && param.maxFileCount >= 0 &&
      param.maxFileSize >= 0) {
    OpenStorageConfig config;
    config.version = static_cast<uint16_t>(std::min<int32_t>(param.version, UINT16_MAX));
    config.maxCount = static_cast<uint16_t>(std::min<int32_t>(param.maxFileCount, UINT16_MAX));
    config.maxRecordSize = static_cast<uint64_t>(param.maxFileSize);
    config.directory = param.path;
    store = &OpenStorage::instance();
    store->start(config);
  }
  parts.provider = std::make_shared<TerrainTileProvider>(std::move(host), sources, manager, store);
  parts.sources = std::move(sources);
  return parts;
}

// The inner view draws straight into the host's frame: it takes the
// frame's size, its projection centre the frame's middle, so that its map
// covers the frame and stands where the wrapper's camera puts it. The map
// textures' bands give the view their own sizes in between; the frame's
// size comes back on the next flat frame (nothing when the view has it).
void FitInnerViewToFrame(VeldOrvoEngine* engine, int32_t engineId, const OrvoSize2D& frame,
                         orvo_app::MapStateAccessor* inner) {
  const OrvoSize2D now = engine->getViewSize();
  if (frame.width <= 0.0 || frame.height <= 0.0) return;
  if (now.width == frame.width && now.height == frame.height) return;
  OrvoServiceViewRect rect;
  rect.width = static_cast<uint32_t>(frame.width);
  rect.height = static_cast<uint32_t>(frame.height);
  engine->setServiceViewRect(engineId, &rect);
  inner->setProjectionCenter(static_cast<float>(frame.width * 0.5), static_cast<float>(frame.height * 0.5));
}

// The inner zoom at which the inner view draws a pixel as long as `own`
// (the wrapper's camera) does, for this frame. The two count a zoom
// differently: a pixel of the wrapper's camera spans 2^(20 - zoom) / 2
// world units once it has a viewport; one of the inner camera spans the
// value of its level table at the zoom's level, interpolated linearly to
// the next level's, times its map scale (1.2 for the 256 x 256 screen the
// inner view is made with at a low dpi). Their ratio is about 2.4 and
// changes with the zoom, within a level too, so no fixed zoom offset or map
// scale makes them equal. The inner camera inverts its table: the zoom for
// a ground length per pixel, in metres at the equator (world length times
// the metres per unit). Clamped to the inner zoom limits; `own`'s zoom
// without an inner posture or pixel length.
float InnerZoomForOwnScale(orvo_app::MapStateAccessor* inner, orvo_app::MapStateAccessor* own) {
  const float ownUnits = own->getGLUnitWithWin(1);
  veld::IMapPosture* posture = inner->posture();
  if (posture == nullptr || !(ownUnits > 0.0f) || !isfinite(ownUnits)) return own->getMapZoomer();
  return posture->calculateZoomForDistance(0.0, 0.0, static_cast<double>(ownUnits) * veld::kMetresPerP20Unit, 1.0);
}

}  // namespace

OrvoSdkMapEngine::OrvoSdkMapEngine(bool sdkEmbedded) : sdkEmbedded_(sdkEmbedded ? 1.0f : 0.0f) {
  style_ = std::make_unique<SdkMapState>();
  mapState_ = std::make_unique<OrvoSdkMapState>(style_.get());
  camera_ = std::make_unique<OrvoSdkMapCamera>(mapState_.get());
  camera_->SetEngine(this);
  inner_ = std::make_unique<VeldOrvoEngine>(sdkEmbedded);
  innerContainer_ = inner_->getGlOverlayContainer();
  inner_->setEngineCallback(this);
  textureManager_ = std::make_unique<TerrainMapTextureManager>(inner_.get());
  dispatcher_ = std::make_unique<GLOverlayDispatcher>(camera_.get(), inner_.get(), innerContainer_,
                                                      textureManager_.get(), camera_.get());
  dispatcher_->SetOverlayMaker(CreateTileOverlayOfTypeCode);
  dispatcher_->SetContourLayerMaker(MakeContourLineLayer);
  dispatcher_->SetTerrainProviderMaker([this] { return MakeSdkTerrainProvider(callback_, textureManager_.get()); });
  // The sprites over the terrain take the inner map's POIs.
  dispatcher_->Sprites()->SetPoiSource(inner_.get());
  camera_->SetDispatcher(dispatcher_.get());
  // What the app files into the inner container is drawn at this map's
  // camera: the camera the app reads and its own overlays follow.
  if (innerContainer_ != nullptr && innerContainer_->owner() != nullptr)
    innerContainer_->owner()->SetFrameCamera(camera_.get());
  GLRenderContext* context = dispatcher_->GetRenderContext();
  pixelReader_ = std::make_unique<PixelReader>(context != nullptr ? context->GetRenderDevice() : nullptr);
}

OrvoSdkMapEngine::~OrvoSdkMapEngine() {
  // The dispatcher goes first: its containers ask the camera and the map
  // state while they wind down; the inner engine outlives what draws into
  // its container.
  camera_->SetDispatcher(nullptr);
  dispatcher_.reset();
  if (innerContainer_ != nullptr && innerContainer_->owner() != nullptr)
    innerContainer_->owner()->SetFrameCamera(nullptr);
  textureManager_.reset();
  pixelReader_.reset();
  inner_->setEngineCallback(nullptr);
  inner_.reset();
  camera_.reset();
  mapState_.reset();
  style_.reset();
}

// ---------------------------------------------------------------------------
// Engine interface

void OrvoSdkMapEngine::init(EngineInitRecord* record) {
  if (record == nullptr) return;
  deviceFloat_ = record->deviceFloat;
  EngineInitRecord copy = *record;
  inner_->init(&copy);
  record->executor = copy.executor;
  record->threadId = copy.threadId;
  record->threadProxy = copy.threadProxy;
}

void OrvoSdkMapEngine::initContourLineOptions(const OrvoContourLineOptions* options) {
  if (options != nullptr) dispatcher_->SetContourSwitch(options->enabled != 0);
}

void OrvoSdkMapEngine::createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                             int32_t /*a6*/, int32_t /*a7*/, int32_t a8) {
  inner_->createEngineWithFrame(engineId, a2, a3, kSdkInnerViewSize, kSdkInnerViewSize, kSdkInnerViewSize,
                                kSdkInnerViewSize, a8);
  inner_->setIndoorEnable(engineId, false);
  textureManager_->SetEngineId(engineId);
  OrvoServiceViewRect rect;
  rect.width = static_cast<uint32_t>(a4 > 0 ? a4 : 0);
  rect.height = static_cast<uint32_t>(a5 > 0 ? a5 : 0);
  setServiceViewRect(engineId, &rect);
}

void OrvoSdkMapEngine::setRenderFlags(bool flag) { inner_->setRenderFlags(flag); }

void OrvoSdkMapEngine::CheckProviders() {
  if (providersDirty_ == 0) return;
  providerMode_ = kSdkProviderModeNone;
  if (callback_ != nullptr) {
    for (const OrvoTileProviderEntry& entry : callback_->getTileProviderList()) {
      if (entry.kind != kTileProviderKindSdkDrawn) continue;
      GLRenderContext* context = dispatcher_->GetRenderContext();
      const int32_t backend = context != nullptr ? context->GetRenderDevice()->backendKind() : kGLBackendGles;
      providerMode_ = backend != kGLBackendGles ? kSdkProviderModeOtherBackend : kSdkProviderModeGles;
      break;
    }
  }
  providersDirty_ = 0;
}

void OrvoSdkMapEngine::render(int32_t engineId) {
  dispatcher_->BeginFrame();
  CheckProviders();
  // The map textures are rendered only where the terrain draws them (a
  // drawn provider): a flat frame runs one frame of the inner map, the
  // host's.
  textureManager_->SetMapTexturesDrawn(providerMode_ != kSdkProviderModeNone);
  textureManager_->RenderKept();
  // The sky box and the terrain are made on the first frame, with the
  // host's faces and default terrain image.
  if (dispatcher_->SkyBox() == nullptr && callback_ != nullptr)
    dispatcher_->SetSkyBoxFaces(callback_->getSkyBoxImages());
  if (dispatcher_->TerrainOverlay() == nullptr && callback_ != nullptr)
    dispatcher_->SetDefaultTerrainImage(callback_->getDefaultTerrainImage());
  dispatcher_->PrepareAuxOverlays(providerMode_);
  if (providerMode_ == kSdkProviderModeNone && baseMapFlag_.load(std::memory_order_relaxed)) {
    const orvo_app::MapStatePoint centre = mapState_->getMapCenter();
    if (orvo_app::MapStateAccessor* inner = inner_->getCurrentMapState(kSdkInnerMapStateId)) {
      FitInnerViewToFrame(inner_.get(), engineId, camera_->ViewSize(), inner);
      inner->setMapCenter(centre.x, centre.y);
      inner->setCameraDegree(mapState_->getCameraDegree());
      inner->setMapAngle(mapState_->getMapAngle());
      // At the zoom whose pixels are this camera's.
      inner->setMapZoomer(InnerZoomForOwnScale(inner, mapState_.get()));
    }
    // The wrapper's overlays drew with GL calls of their own since the inner
    // map's last frame: its render system forgets the GL state it remembers
    // before it draws, and again after, where the overlays draw on.
    inner_->popRenderState();
    inner_->render(engineId);
    inner_->pushRendererState();
  }
  dispatcher_->NotifyBeforePass();
  const OrvoSize2D size = camera_->ViewSize();
  GLViewportRecord viewport;
  viewport.width = static_cast<float>(size.width);
  viewport.height = static_cast<float>(size.height);
  dispatcher_->UpdateViewport(viewport);
  // The depth is cleared for the overlays; the colour the inner map drew
  // stays.
  GLClearRecord frame;
  frame.clearDepth = true;
  frame.depth = 1.0f;
  dispatcher_->ApplyFrameState(&frame);
  SyncTerrainElevation();
  dispatcher_->Draw(kSdkFramePassMap);
  dispatcher_->NotifyAfterPass();
  if (callback_ == nullptr) return;
  for (int32_t stage : kSdkHostStagesBeforeTop) callback_->onMapRender(engineId, stage);
  dispatcher_->NotifyBeforePass();
  dispatcher_->Draw(kSdkFramePassTop);
  dispatcher_->NotifyAfterPass();
  for (int32_t stage : kSdkHostStagesAfterTop) callback_->onMapRender(engineId, stage);
}

void OrvoSdkMapEngine::postRender(int32_t engineId) { inner_->postRender(engineId); }

orvo_app::MapStateAccessor* OrvoSdkMapEngine::newMapState(int32_t /*engineId*/) {
  return OrvoSdkMapState::OverCopy(*style_).release();
}

void OrvoSdkMapEngine::destroyMapState(orvo_app::MapStateAccessor* state) {
  if (state == nullptr || state == mapState_.get()) return;
  // Only states this wrapper made (over a copy) are deleted here.
  auto* own = dynamic_cast<OrvoSdkMapState*>(state);
  if (own == nullptr || !own->ownsStyle()) return;
  std::unique_ptr<OrvoSdkMapState> dropped(own);
}

orvo_app::MapStateAccessor* OrvoSdkMapEngine::getCurrentMapState(int32_t /*engineId*/) { return mapState_.get(); }

void OrvoSdkMapEngine::SyncTerrainElevation() {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  style_->getCameraPosition(&a, &b, &c);
  float elevation = 0.0f;
  if (getTerrainElevation(&elevation, static_cast<int32_t>(a), static_cast<int32_t>(b), 0) &&
      elevation != style_->groundHeight()) {
    style_->setGroundHeight(elevation);
  }
}

float OrvoSdkMapEngine::getFitZoom(float zoom) {
  const orvo_app::MapStatePoint centre = mapState_->getMapCenter();
  const float e = style_->groundHeight();
  float a = 0.0f, b = 0.0f, c = 0.0f;
  style_->getCameraPosition(&a, &b, &c);
  std::unique_ptr<OrvoSdkMapState> probe = OrvoSdkMapState::OverCopy(*style_);
  probe->setMapCenter(centre.x, centre.y);
  probe->setMapZoomer(zoom);
  probe->setCameraDegree(mapState_->getCameraDegree());
  probe->setMapAngle(mapState_->getMapAngle());
  const float limit = e + e * kSdkFitZoomElevationMargin;
  if (c > 0.0f && c < limit) {
    float z = probe->getMapZoomer() - static_cast<float>(log2(limit / c));
    if (z <= probe->getMinZoomer()) {
      z = probe->getMinZoomer();
    } else if (z >= probe->getMaxZoomer()) {
      printf("getFitZoom : zoom = %f\n", z);
    }
    probe->setMapZoomer(z);
  }
  return probe->getMapZoomer();
}

void OrvoSdkMapEngine::setMapState(int32_t /*engineId*/, orvo_app::MapStateAccessor* state) {
  if (state == nullptr) return;
  const orvo_app::MapStatePoint centre = state->getMapCenter();
  const orvo_app::MapStatePoint own = mapState_->getMapCenter();
  if (centre.x != own.x || centre.y != own.y) {
    mapState_->setMapCenter(centre.x, centre.y);
    SyncTerrainElevation();
  }
  if (state->getMapAngle() != mapState_->getMapAngle()) mapState_->setMapAngle(state->getMapAngle());
  if (state->getCameraDegree() != mapState_->getCameraDegree()) mapState_->setCameraDegree(state->getCameraDegree());
  const float zoom = getFitZoom(state->getMapZoomer());
  if (zoom != mapState_->getMapZoomer()) mapState_->setMapZoomer(zoom);
  SyncTerrainElevation();
}

void OrvoSdkMapEngine::setProjectionCenter(int32_t /*engineId*/, float x, float y) {
  mapState_->setProjectionCenter(x, y);
}

void OrvoSdkMapEngine::setServiceViewRect(int32_t /*engineId*/, const OrvoServiceViewRect* rect) {
  if (rect == nullptr) return;
  style_->setViewport(static_cast<int32_t>(rect->width), static_cast<int32_t>(rect->height));
  camera_->SetViewSize(rect->width, rect->height);
  textureManager_->SetSurfaceSize(rect->width, rect->height);
}

GLOverlayContainer* OrvoSdkMapEngine::getGlOverlayContainer() { return dispatcher_->OwnContainer(); }

bool OrvoSdkMapEngine::getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) {
  return inner_->getCurTileIds(keys, mode);
}

OrvoSize2D OrvoSdkMapEngine::getViewSize() { return camera_->ViewSize(); }

OrvoRect2D OrvoSdkMapEngine::getVisibleWorldRect() { return camera_->VisibleWorldRect(); }

OrvoPoint2D OrvoSdkMapEngine::getMapCenter() {
  const orvo_app::MapStatePoint centre = mapState_->getMapCenter();
  return OrvoPoint2D{centre.x, centre.y};
}

float OrvoSdkMapEngine::getMapZoomer() { return mapState_->getMapZoomer(); }

float OrvoSdkMapEngine::getCameraDegree() { return mapState_->getCameraDegree(); }

float OrvoSdkMapEngine::getMapAngle() { return mapState_->getMapAngle(); }

OrvoMatrix4 OrvoSdkMapEngine::getViewMatrix() { return camera_->ViewMatrix(); }

OrvoMatrix4 OrvoSdkMapEngine::getProjectionMatrix() { return camera_->ProjectionMatrix(); }

OrvoMatrix4 OrvoSdkMapEngine::getViewProjectionMatrix() { return camera_->ViewProjectionMatrix(); }

void OrvoSdkMapEngine::screenToP20Point(float screenX, float screenY, double* outX, double* outY) {
  camera_->ScreenToWorld(screenX, screenY, outX, outY);
}

void OrvoSdkMapEngine::p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) {
  const orvo_app::MapStatePoint p = mapState_->p20ToScreenPoint(x, y, z);
  if (outX != nullptr) *outX = static_cast<float>(p.x);
  if (outY != nullptr) *outY = static_cast<float>(p.y);
}

float OrvoSdkMapEngine::getGLUnitWithWin(int32_t pixels, float /*zoom*/) { return mapState_->getGLUnitWithWin(pixels); }

bool OrvoSdkMapEngine::getTerrainElevation(float* out, double x, double y, int32_t level) {
  return dispatcher_->GetTerrainAltitude(out, static_cast<int32_t>(x), static_cast<int32_t>(y), level);
}

void OrvoSdkMapEngine::setTerrainAuth(bool flag) { dispatcher_->SetTerrainAuth(flag); }

bool OrvoSdkMapEngine::isEngineValid() { return inner_->isEngineValid(); }

OrvoQuad2D OrvoSdkMapEngine::getVisibleWorldQuad() { return camera_->VisibleWorldQuad(); }

void OrvoSdkMapEngine::getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) {
  inner_->getTileItems(items, keys);
}

bool OrvoSdkMapEngine::visibleAreaKeys(std::vector<uint64_t>* keys) {
  std::vector<uint64_t> inner;
  if (!inner_->getCurTileIds(&inner, kTileItemKeysMode) || inner.empty()) return false;
  // The inner keys are packed tile keys: the level comes from them.
  uint32_t level = 0, ignoredX = 0, ignoredY = 0;
  UnpackTileKey(inner.front(), &level, &ignoredX, &ignoredY);
  const OrvoRect2D rect = camera_->VisibleWorldRect();
  double lat1 = 0.0, lon1 = 0.0, lat2 = 0.0, lon2 = 0.0;
  orvo_app::WrappedPixel20ToLonLat(rect.x, rect.y, &lat1, &lon1);
  orvo_app::WrappedPixel20ToLonLat(rect.x + rect.width, rect.y + rect.height, &lat2, &lon2);
  return SdkTileKeysOfArea(static_cast<int>(level), lat1, lon1, lat2, lon2, keys);
}

void OrvoSdkMapEngine::getCurrentTileItems(int32_t /*engineId*/, std::vector<const OrvoTileItem*>* items) {
  std::vector<uint64_t> keys;
  if (visibleAreaKeys(&keys)) inner_->getTileItems(items, keys);
}

void OrvoSdkMapEngine::RequestTileLabels(orvo_common::TileLabelList* labels) {
  std::vector<uint64_t> keys;
  if (visibleAreaKeys(&keys)) inner_->QueryTileLabels(keys, labels);
}

bool SdkTileKeysOfArea(int level, double lat1, double lon1, double lat2, double lon2, std::vector<uint64_t>* keys) {
  keys->clear();
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!qtk::geo::TileOfLonLatUnits(level, lat1, lon1, c1, r1) ||
      !qtk::geo::TileOfLonLatUnits(level, lat2, lon2, c2, r2)) {
    return false;
  }
  // Rows count northwards: the rectangle's first corner (north-west) has
  // the larger row.
  const int64_t columns = int64_t{std::max(c1, c2)} - std::min(c1, c2) + 1;
  const int64_t rows = int64_t{std::max(r1, r2)} - std::min(r1, r2) + 1;
  if (columns * rows > static_cast<int64_t>(kSdkTileItemKeysMax)) return false;
  keys->reserve(static_cast<size_t>(columns * rows));
  for (int32_t c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
    for (int32_t r = std::min(r1, r2); r <= std::max(r1, r2); ++r) {
      keys->push_back(PackTileKey(static_cast<uint32_t>(level), static_cast<uint32_t>(c), static_cast<uint32_t>(r)));
    }
  }
  return true;
}

void OrvoSdkMapEngine::setLabelEnable(int32_t engineId, bool flag) {
  if (baseMapFlag_.exchange(flag, std::memory_order_relaxed) == flag) return;
  inner_->setLabelEnable(engineId, flag);
  dispatcher_->SetSpriteSwitch(flag);
}

veld::CZvOrvoController* OrvoSdkMapEngine::getNativeMapController() { return inner_->getNativeMapController(); }

IOrvoMapOperations* OrvoSdkMapEngine::getMapOperations() { return inner_->getMapOperations(); }

IOrvoScreenShotProvider* OrvoSdkMapEngine::getScreenShotProvider() { return pixelReader_.get(); }

orvo_common::VectorLayerStyleStore* OrvoSdkMapEngine::getCustomLayerStyleHolder() {
  return inner_->getCustomLayerStyleHolder();
}

float OrvoSdkMapEngine::getFieldOfView() { return mapState_->fieldOfView(); }

int32_t OrvoSdkMapEngine::getEngineId() { return inner_->getEngineId(); }

void OrvoSdkMapEngine::runMainThreadTasks() { inner_->runMainThreadTasks(); }

void OrvoSdkMapEngine::setCurrentLocation(double latitude, double longitude) {
  inner_->setCurrentLocation(latitude, longitude);
}

void OrvoSdkMapEngine::switchLanguage(const std::string& language) { inner_->switchLanguage(language); }

// ---------------------------------------------------------------------------
// The inner engine's callback

void OrvoSdkMapEngine::reserved2() {
  if (callback_ != nullptr) callback_->reserved2();
}

void OrvoSdkMapEngine::cancelRequireMapData(int32_t engineId, const char* key) {
  if (callback_ != nullptr) callback_->cancelRequireMapData(engineId, key);
}

bool OrvoSdkMapEngine::requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                         std::vector<uint8_t>* out) {
  return callback_ != nullptr && callback_->requireCharBitmap(engineId, chars, count, fontSize, out);
}

bool OrvoSdkMapEngine::requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                          std::vector<uint8_t>* widths) {
  return callback_ != nullptr && callback_->requireCharsWidths(engineId, chars, count, fontSize, widths);
}

bool OrvoSdkMapEngine::requireMapResource(int32_t engineId, const MapResourceRequest& request,
                                          std::vector<uint8_t>* out) {
  return callback_ != nullptr && callback_->requireMapResource(engineId, request, out);
}

void OrvoSdkMapEngine::onMapRender(int32_t /*engineId*/, int32_t stage) {
  if (innerContainer_ == nullptr || stage < kSdkStageFirstOverlays || stage > kSdkStageLastOverlays) return;
  const StagePasses& passes = kSdkStagePasses[stage - kSdkStageFirstOverlays];
  inner_->pushRendererState();
  dispatcher_->NotifyBeforePass();
  for (int32_t i = 0; i < passes.count; ++i) dispatcher_->DrawEngineStagePass(passes.passes[i]);
  dispatcher_->NotifyAfterPass();
  inner_->popRenderState();
}

void OrvoSdkMapEngine::reserved10() {
  if (callback_ != nullptr) callback_->reserved10();
}

void OrvoSdkMapEngine::reserved11() {
  if (callback_ != nullptr) callback_->reserved11();
}

void OrvoSdkMapEngine::reserved12() {
  if (callback_ != nullptr) callback_->reserved12();
}

void OrvoSdkMapEngine::reserved13() {
  if (callback_ != nullptr) callback_->reserved13();
}

void OrvoSdkMapEngine::OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) {
  if (callback_ != nullptr) callback_->OnIndoorBuildingActivity(engineId, event);
}

void OrvoSdkMapEngine::reserved15() {
  if (callback_ != nullptr) callback_->reserved15();
}

void OrvoSdkMapEngine::reserved16() {
  if (callback_ != nullptr) callback_->reserved16();
}

void OrvoSdkMapEngine::onMapBlandClick(int32_t engineId, double x, double y) {
  if (callback_ != nullptr) callback_->onMapBlandClick(engineId, x, y);
}

std::shared_ptr<GLTileProvider> OrvoSdkMapEngine::getTerrainTileProvider() {
  return callback_ != nullptr ? callback_->getTerrainTileProvider() : nullptr;
}

bool OrvoSdkMapEngine::getStorageInitParam(OrvoStorageInitParam* out) {
  return callback_ != nullptr && callback_->getStorageInitParam(out);
}

std::vector<OrvoTileProviderEntry> OrvoSdkMapEngine::getTileProviderList() {
  return callback_ != nullptr ? callback_->getTileProviderList() : std::vector<OrvoTileProviderEntry>{};
}

orvo_common::ImageRef OrvoSdkMapEngine::getDefaultTerrainImage() {
  return callback_ != nullptr ? callback_->getDefaultTerrainImage() : nullptr;
}

std::vector<orvo_common::ImageRef> OrvoSdkMapEngine::getSkyBoxImages() {
  return callback_ != nullptr ? callback_->getSkyBoxImages() : std::vector<orvo_common::ImageRef>{};
}

uint8_t* OrvoSdkMapEngine::requireMapResourceSync(int32_t requestId, const char* path, int32_t* outLength) {
  if (callback_ != nullptr) return callback_->requireMapResourceSync(requestId, path, outLength);
  if (outLength != nullptr) *outLength = 0;
  return nullptr;
}

int32_t OrvoSdkMapEngine::generateRequestId() { return callback_ != nullptr ? callback_->generateRequestId() : 0; }

std::shared_ptr<orvo_app::IResourceRequestListener> OrvoSdkMapEngine::getResourceListener() {
  return callback_ != nullptr ? callback_->getResourceListener() : nullptr;
}
