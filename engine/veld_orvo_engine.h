// VeldOrvoEngine: the per-map engine object. It ties one map of the host to
// the process-wide controller hub: `init` registers it with the hub and
// obtains a render device, `createEngineWithFrame` has the hub create the
// map view of that device, and the destructor gives view and device back.
// In between it offers its frames, its map operations, and owns the two
// timed task queues through which the render device's work reaches the
// host's threads.
//
// The class is the face of its three interfaces, whose slot order the host
// bridge relies on; each operation is one call of a part (engine/object/):
//   OrvoEngineViewBinding   hub, device, view entry, engine id, callbacks
//   OrvoEngineTaskQueues    the two timed task queues
//   OrvoEngineFrames        render and the host's GL state
//   OrvoEngineMapStates     map-state objects and camera queries
//   OrvoEngineViewSettings  business data, view states, textures, filters
//   OrvoEngineOverlays      overlay pieces, named overlays, tile keys,
//                           screen shots
// veld_orvo_engine.cpp holds the life cycle, which runs the parts in order,
// and the delegations.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "engine/object/orvo_engine_frames.h"
#include "engine/object/orvo_engine_map_states.h"
#include "engine/object/orvo_engine_overlays.h"
#include "engine/object/orvo_engine_task_queues.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "engine/object/orvo_engine_view_settings.h"
#include "engine/orvo_engine_interfaces.h"

class VeldOrvoEngine : public IOrvoEngine,
                       public IOrvoMapOperations,
                       public IOrvoScreenShotProvider,
                       public PoiFeatureSource {
 public:
  explicit VeldOrvoEngine(bool sdkEmbedded);
  ~VeldOrvoEngine() override;
  VeldOrvoEngine(const VeldOrvoEngine&) = delete;
  VeldOrvoEngine& operator=(const VeldOrvoEngine&) = delete;

  // ---- life cycle and callbacks (view binding, task queues) ----
  void init(EngineInitRecord* record) override;
  void setEngineCallback(IOrvoEngineCallback* callback) override;
  IOrvoEngineCallback* getEngineCallback() override;
  void setMapCallback(void* callback) override;
  void createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                             int32_t a8) override;
  int32_t getEngineId() override;
  bool isSdkEmbedded() override;
  void runMainThreadTasks() override;
  IOrvoMapOperations* getMapOperations() override;
  IOrvoScreenShotProvider* getScreenShotProvider() override;

  // ---- hub and view entry (view binding) ----
  veld::CZvOrvoController* getNativeMapController() override;
  veld::MapViewEntry* getMapView(int32_t engineId) override;
  bool isEngineCreated(int32_t engineId) override;
  int32_t getRegisteredEngineId() override;
  void clearMapCache() override;
  void switchLanguage(const std::string& language) override;
  void setCurrentLocation(double latitude, double longitude) override;
  float getDeviceFloat() override;
  bool isEngineValid() override;
  // No terrain of its own: these act through the SDK wrapper only.
  void initContourLineOptions(const OrvoContourLineOptions* options) override;
  bool getTerrainElevation(float* out, double x, double y, int32_t level) override;
  void setTerrainAuth(bool flag) override;
  // The POIs of the loaded base-map tiles among `tileKeys` (the others are
  // loaded for a later call); from the one thread that draws the SDK
  // sprites.
  bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) override;

  // ---- frames ----
  void setRenderFlags(bool flag) override;
  void render(int32_t engineId) override;
  void postRender(int32_t engineId) override;
  void pushRendererState() override;
  void popRenderState() override;

  // ---- map states and camera ----
  orvo_app::MapStateAccessor* newMapState(int32_t engineId) override;
  void destroyMapState(orvo_app::MapStateAccessor* state) override;
  orvo_app::MapStateAccessor* getCurrentMapState(int32_t engineId) override;
  void setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) override;
  void setProjectionCenter(int32_t engineId, float x, float y) override;
  OrvoSize2D getViewSize() override;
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
  OrvoQuad2D getVisibleWorldQuad() override;
  float getFieldOfView() override;

  // ---- view settings ----
  // Serves both the engine's and the map operations' slot.
  void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) override;
  void setRenderListenerStatus(int32_t engineId, int32_t status) override;
  void setLabelEnable(int32_t engineId, bool flag) override;
  void setIndoorEnable(int32_t engineId, bool flag) override;
  void getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) override;
  bool setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) override;
  void setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2, int32_t value3,
                    int32_t value4) override;
  void setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) override;
  void setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) override;
  void setControllerState(int32_t engineId, int32_t stateType, bool value) override;
  bool getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) override;
  void setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) override;
  int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon) override;
  void showHideBuildings(int32_t id) override;
  bool setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value, const char* textB) override;
  void setRoadArrowEnable(int32_t engineId, bool flag) override;
  void setStyleChangeGradualEnable(int32_t engineId, bool flag) override;
  void setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) override;
  void setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) override;
  void setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1, const OrvoColor4f& c2,
                         const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5) override;
  void setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) override;
  bool checkCustomStyleData(const uint8_t* bytes, int32_t length) override;
  void setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) override;
  void setTrafficEnable(int32_t engineId, bool flag) override;
  void setBuildingEnable(int32_t engineId, bool flag) override;
  void setViewState105(int32_t engineId, bool flag) override;
  void setOfflineDataEnable(int32_t engineId, bool flag) override;
  void setHighlightSubwayEnable(int32_t engineId, bool flag) override;
  void setBuildingTextureEnable(int32_t engineId, bool flag) override;
  void setAllContentEnable(int32_t engineId, bool flag) override;
  void initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) override;
  void setOpenLayerEnable(int32_t engineId, bool flag) override;
  void setVectorOverlayPath(int32_t engineId, const char* path) override;
  void setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) override;
  void addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                    const OrvoPoiFilterRecord* record) override;
  void clearPoiFilter(int32_t engineId) override;
  void removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword) override;
  void addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) override;

  // ---- overlays, tile keys and screen shots ----
  GLOverlayContainer* getGlOverlayContainer() override;
  // The host's drawing inside the 3D scene of the view of `engineId`
  // (OrvoEngineOverlays::setHostSceneDraw).
  bool setHostSceneDraw(int32_t engineId, std::function<void()> draw) {
    return m_overlays.setHostSceneDraw(engineId, std::move(draw));
  }
  orvo_common::VectorLayerStyleStore* getCustomLayerStyleHolder() override;
  void setCustomThirdLayerStyle(const char* style, int32_t length) override;
  orvo_app::OverlayWrapper* createOverlay(int32_t engineId, int32_t overlayType) override;
  bool createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                              int32_t* textureId, bool flag) override;
  orvo_app::OverlayFacade* getGlOverlayMgrPtr(int32_t engineId) override;
  std::string addNativeOverlay(int32_t engineId) override;
  bool updateNativeArrowOverlay(int32_t engineId, const std::string& name,
                                const OrvoArrowOverlayOptions* parameters) override;
  void removeNativeOverlay(int32_t engineId, const std::string& name) override;
  void removeNativeAllOverlay(int32_t engineId) override;
  void clearNativeOverlays(int32_t engineId) override;
  bool getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) override;
  void getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) override;
  void getCurrentTileItems(int32_t engineId, std::vector<const OrvoTileItem*>* items) override;
  // The labels of the loaded tiles among `keys` (view tile keys or
  // mortonTileId keys) appended to `labels`; the other tiles are loaded in
  // the background for a later call.
  void QueryTileLabels(const std::vector<uint64_t>& keys, orvo_common::TileLabelList* labels);
  OrvoScreenShot getScreenShot(double x, double y, double width, double height) override;
  OrvoScreenShot getScreenShotInto(double x, double y, double width, double height, IOrvoScreenShotSink* sink) override;

  // The parts, for tests and diagnostics (and the test hub:
  // viewBinding().setHubForTest before `init`).
  OrvoEngineViewBinding& viewBinding() { return m_binding; }
  const OrvoEngineTaskQueues& taskQueues() const { return m_taskQueues; }

 private:
  // Declared in construction order: the later parts work on the earlier.
  OrvoEngineViewBinding m_binding;
  OrvoEngineTaskQueues m_taskQueues;
  OrvoEngineFrames m_frames;
  OrvoEngineMapStates m_mapStates;
  OrvoEngineViewSettings m_viewSettings;
  OrvoEngineOverlays m_overlays;
};
