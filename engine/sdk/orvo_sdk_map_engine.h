// The SDK map-engine wrapper: the engine object of a map made through a
// handle of a non-zero holder kind. It offers the engine interface with a
// camera of its own (an orvo_common::SdkMapState seen through
// OrvoSdkMapState), owns the SDK overlay engine's per-map front
// (GLOverlayDispatcher) and the map-texture manager of the terrain, and
// wraps an inner VeldOrvoEngine whose map it renders at the wrapper's
// camera: straight into the host's frame, the inner view (made 256 x 256)
// taking the frame's size, or into the terrain's map textures. It is the
// inner engine's callback, so it draws the SDK overlays at the stages of the
// inner map's render and filters what reaches the host.
//
// Threads: no lock of its own. render, the inner engine's onMapRender and
// the dispatcher frame run on the host's GL thread; the other operations on
// the thread that calls them through the handle.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/labels/tile_label.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"

namespace orvo_common {
class SdkMapState;
}
class GLOverlayDispatcher;
class OrvoSdkMapCamera;
class OrvoSdkMapState;
class PixelReader;
class TerrainMapTextureManager;
class VeldOrvoEngine;

// The inner map view's frame, whatever the host's surface.
inline constexpr int32_t kSdkInnerViewSize = 256;
// The inner map state the wrapper's camera is copied to.
inline constexpr int32_t kSdkInnerMapStateId = 1;
// The most tiles getCurrentTileItems asks for at once.
inline constexpr size_t kSdkTileItemKeysMax = 1024;

// The tile keys (PackTileKey) of the equal-angle tiles of `level` between
// two corners (latitude, longitude in degrees), either way round, columns
// outside, rows inside. False, with no keys, for a level outside the grid
// or more than kSdkTileItemKeysMax tiles.
bool SdkTileKeysOfArea(int level, double lat1, double lon1, double lat2, double lon2, std::vector<uint64_t>* keys);
// Provider modes: the host has no provider of kind 4; it has one and the
// overlay back end is GL ES (1) or another (2).
inline constexpr int32_t kSdkProviderModeNone = 0;
inline constexpr int32_t kSdkProviderModeGles = 1;
inline constexpr int32_t kSdkProviderModeOtherBackend = 2;
// Stages of the inner render (onMapRender) and the passes of the inner
// overlay container drawn at them; the host hears stages 4 to 7 and 13.
inline constexpr int32_t kSdkStageFirstOverlays = 4;
inline constexpr int32_t kSdkStageLastOverlays = 7;
inline constexpr int32_t kSdkStageAfterFrame = 13;
// Passes of the wrapper's own frame.
inline constexpr int32_t kSdkFramePassMap = 0;
inline constexpr int32_t kSdkFramePassTop = 3;
// getFitZoom: the camera keeps this share of the elevation above it.
inline constexpr float kSdkFitZoomElevationMargin = 0.1f;

class OrvoSdkMapEngine : public IOrvoEngine, public IOrvoEngineCallback {
 public:
  explicit OrvoSdkMapEngine(bool sdkEmbedded);
  ~OrvoSdkMapEngine() override;
  OrvoSdkMapEngine(const OrvoSdkMapEngine&) = delete;
  OrvoSdkMapEngine& operator=(const OrvoSdkMapEngine&) = delete;

  // ---- IOrvoEngine ----
  void init(EngineInitRecord* record) override;
  void initContourLineOptions(const OrvoContourLineOptions* options) override;
  void setEngineCallback(IOrvoEngineCallback* callback) override { callback_ = callback; }
  IOrvoEngineCallback* getEngineCallback() override { return callback_; }
  // The inner view gets a 256 x 256 frame; the wrapper's view is a4 x a5.
  void createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                             int32_t a8) override;
  void setRenderFlags(bool flag) override;
  // Without a provider of kind 4 and with the base map on: the inner map at
  // the wrapper's camera; then the wrapper's own passes.
  void render(int32_t engineId) override;
  void postRender(int32_t engineId) override;
  orvo_app::MapStateAccessor* newMapState(int32_t engineId) override;
  void destroyMapState(orvo_app::MapStateAccessor* state) override;
  orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId) override;
  void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) override;
  void pushRendererState() override {}
  void popRenderState() override {}
  void setProjectionCenter(int32_t engineId, float x, float y) override;
  void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) override;
  GLOverlayContainer* getGlOverlayContainer() override;
  bool isSdkEmbedded() override { return sdkEmbedded_ != 0.0f; }
  bool getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) override;
  OrvoSize2D getViewSize() override;
  float getDeviceFloat() override { return deviceFloat_; }
  OrvoRect2D getVisibleWorldRect() override;
  OrvoPoint2D getMapCenter() override;
  float getMapZoomer() override;
  float getCameraDegree() override;
  float getMapAngle() override;
  OrvoMatrix4 getViewMatrix() override;
  OrvoMatrix4 getProjectionMatrix() override;
  OrvoMatrix4 getViewProjectionMatrix() override;
  void screenToP20Point(float screenX, float screenY, double* outX, double* outY) override;
  void p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) override;
  float getGLUnitWithWin(int32_t pixels, float zoom) override;
  bool getTerrainElevation(float* out, double x, double y, int32_t level) override;
  void setTerrainAuth(bool flag) override;
  bool isEngineValid() override;
  OrvoQuad2D getVisibleWorldQuad() override;
  void getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) override;
  void getCurrentTileItems(int32_t engineId, std::vector<const OrvoTileItem*>* items) override;
  // The labels of the loaded tiles that cover the wrapper's visible
  // rectangle at the level of the inner view's tiles (the others are loaded
  // for a later call).
  void RequestTileLabels(orvo_common::TileLabelList* labels);
  void setLabelEnable(int32_t engineId, bool flag) override;
  void setIndoorEnable(int32_t, bool) override {}
  veld::CZvOrvoController* getNativeMapController() override;
  IOrvoMapOperations* getMapOperations() override;
  IOrvoScreenShotProvider* getScreenShotProvider() override;
  orvo_common::VectorLayerStyleStore* getCustomLayerStyleHolder() override;
  float getFieldOfView() override;
  int32_t getEngineId() override;
  void runMainThreadTasks() override;
  void setCurrentLocation(double latitude, double longitude) override;
  void switchLanguage(const std::string& language) override;

  // After the engine interface's operations.
  virtual VeldOrvoEngine* getInnerEngine() { return inner_.get(); }

  // ---- IOrvoEngineCallback, as the inner engine's callback ----
  void reserved2() override;
  void cancelRequireMapData(int32_t engineId, const char* key) override;
  bool requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                         std::vector<uint8_t>* out) override;
  bool requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                          std::vector<uint8_t>* widths) override;
  bool requireMapResource(int32_t engineId, const MapResourceRequest& request, std::vector<uint8_t>* out) override;
  // Draws the inner overlay container's passes of stages 4 to 7, each once
  // per frame: the overlay layer's passes of the same numbers later in the
  // frame leave that container out; not forwarded.
  void onMapRender(int32_t engineId, int32_t stage) override;
  void reserved10() override;
  void reserved11() override;
  void reserved12() override;
  void reserved13() override;
  void OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) override;
  void reserved15() override;
  void reserved16() override;
  void onMapBlandClick(int32_t engineId, double x, double y) override;
  std::shared_ptr<GLTileProvider> getTerrainTileProvider() override;
  bool getStorageInitParam(OrvoStorageInitParam* out) override;
  std::vector<OrvoTileProviderEntry> getTileProviderList() override;
  orvo_common::ImageRef getDefaultTerrainImage() override;
  std::vector<orvo_common::ImageRef> getSkyBoxImages() override;
  // The host's resource services reach the inner map through the wrapper.
  uint8_t* requireMapResourceSync(int32_t requestId, const char* path, int32_t* outLength) override;
  int32_t generateRequestId() override;
  std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() override;

  // ---- the wrapper's own ----
  // The zoom to use for `zoom` so that the camera stays clear of the
  // terrain under it.
  float getFitZoom(float zoom);
  int32_t ProviderMode() const { return providerMode_; }
  GLOverlayDispatcher* Dispatcher() const { return dispatcher_.get(); }
  TerrainMapTextureManager* MapTextureManager() const { return textureManager_.get(); }
  orvo_common::SdkMapState* Style() const { return style_.get(); }

 private:
  // The tile keys of the visible rectangle at the inner view's tile level;
  // false when the inner view shows no tiles.
  bool visibleAreaKeys(std::vector<uint64_t>* keys);
  void CheckProviders();
  void SyncTerrainElevation();

  std::unique_ptr<orvo_common::SdkMapState> style_;
  std::unique_ptr<OrvoSdkMapState> mapState_;
  std::unique_ptr<OrvoSdkMapCamera> camera_;
  std::unique_ptr<VeldOrvoEngine> inner_;
  GLOverlayContainer* innerContainer_ = nullptr;
  IOrvoEngineCallback* callback_ = nullptr;
  std::unique_ptr<TerrainMapTextureManager> textureManager_;
  std::unique_ptr<GLOverlayDispatcher> dispatcher_;
  std::unique_ptr<PixelReader> pixelReader_;
  int32_t providerMode_ = kSdkProviderModeNone;
  // The host's label switch (any thread), read by every frame.
  std::atomic<bool> baseMapFlag_{true};
  uint8_t providersDirty_ = 1;
  float deviceFloat_ = 0.0f;
  float sdkEmbedded_ = 0.0f;
};
