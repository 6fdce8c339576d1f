// VeldOrvoEngine: the life cycle, which runs the parts in their order, and
// the operations of the three interfaces, each handed to its part.
#include "engine/veld_orvo_engine.h"

#include "app/app_context.h"

VeldOrvoEngine::VeldOrvoEngine(bool sdkEmbedded)
    : m_binding(sdkEmbedded),
      m_frames(m_binding, m_taskQueues),
      m_mapStates(m_binding),
      m_viewSettings(m_binding),
      m_overlays(this, m_binding) {}

VeldOrvoEngine::~VeldOrvoEngine() {
  // Work queued for the host's threads runs once more when it is due.
  m_taskQueues.drainOnce();
  m_binding.leaveRegistry(this);
  m_frames.forgetSavedBindings();
  m_binding.dropCallbackRecord();
  m_overlays.release();
  // View and device go back to the hub; the queues' last work on the view
  // runs meanwhile. Then the timed queue goes, then the function queue.
  m_binding.detach(this, &m_taskQueues);
  m_taskQueues.stop();
}

void VeldOrvoEngine::init(EngineInitRecord* record) {
  // The queues first: the record hands them to the device the hub makes.
  if (m_taskQueues.start(record)) m_binding.attach(this, *record);
}

void VeldOrvoEngine::createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                                           int32_t a7, int32_t a8) {
  if (m_binding.createView(this, engineId, a2, a3, a4, a5, a6, a7, a8)) {
    m_viewSettings.applyNewViewDefaults(engineId, a4, a5);
  }
}

// ---------------------------------------------------------------------------
// Life cycle and callbacks

void VeldOrvoEngine::setEngineCallback(IOrvoEngineCallback* callback) { m_binding.setEngineCallback(callback); }

IOrvoEngineCallback* VeldOrvoEngine::getEngineCallback() { return m_binding.engineCallback(); }

void VeldOrvoEngine::setMapCallback(void* callback) { m_binding.setMapCallback(callback); }

int32_t VeldOrvoEngine::getEngineId() { return m_binding.engineId(); }

bool VeldOrvoEngine::isSdkEmbedded() { return m_binding.sdkEmbedded(); }

void VeldOrvoEngine::runMainThreadTasks() { OrvoEngineTaskQueues::drainMainThread(); }

IOrvoMapOperations* VeldOrvoEngine::getMapOperations() { return this; }

IOrvoScreenShotProvider* VeldOrvoEngine::getScreenShotProvider() { return this; }

// ---------------------------------------------------------------------------
// Hub and view entry

veld::CZvOrvoController* VeldOrvoEngine::getNativeMapController() { return m_binding.mapController(); }

veld::MapViewEntry* VeldOrvoEngine::getMapView(int32_t engineId) { return m_binding.findEntry(engineId); }

bool VeldOrvoEngine::isEngineCreated(int32_t engineId) { return m_binding.isViewCreated(engineId); }

int32_t VeldOrvoEngine::getRegisteredEngineId() { return m_binding.registeredEngineId(); }

void VeldOrvoEngine::clearMapCache() { m_binding.clearMapCache(); }

void VeldOrvoEngine::switchLanguage(const std::string& language) { m_binding.switchLanguage(language); }

void VeldOrvoEngine::setCurrentLocation(double latitude, double longitude) {
  orvo_app::AppContext::get().setLocation(longitude, latitude);
}

float VeldOrvoEngine::getDeviceFloat() { return m_binding.deviceFloat(); }

bool VeldOrvoEngine::isEngineValid() { return true; }

// A map without the SDK wrapper has no terrain and no contour lines: the
// three terrain calls act only through the wrapper (OrvoSdkMapEngine hands
// them to its overlay dispatcher). Here the options and the flag change
// nothing, and no point has a known elevation: every query answers false
// and leaves *out untouched, so that a caller never mistakes a missing
// height for a height of 0.
void VeldOrvoEngine::initContourLineOptions(const OrvoContourLineOptions* /*options*/) {}

bool VeldOrvoEngine::getTerrainElevation(float* /*out*/, double /*x*/, double /*y*/, int32_t /*level*/) {
  return false;
}

void VeldOrvoEngine::setTerrainAuth(bool /*flag*/) {}

bool VeldOrvoEngine::QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) {
  return m_overlays.queryPoiFeatures(out, tileKeys);
}

// ---------------------------------------------------------------------------
// Frames

void VeldOrvoEngine::setRenderFlags(bool flag) { m_frames.setRenderFlags(flag); }

void VeldOrvoEngine::render(int32_t /*engineId*/) { m_frames.render(); }

void VeldOrvoEngine::postRender(int32_t /*engineId*/) {}

void VeldOrvoEngine::pushRendererState() { m_frames.pushRendererState(); }

void VeldOrvoEngine::popRenderState() { m_frames.popRenderState(); }

// ---------------------------------------------------------------------------
// Map states and camera

orvo_app::MapStateAccessor* VeldOrvoEngine::newMapState(int32_t engineId) { return m_mapStates.newMapState(engineId); }

void VeldOrvoEngine::destroyMapState(orvo_app::MapStateAccessor* state) { m_mapStates.destroyMapState(state); }

orvo_app::MapStateAccessor* VeldOrvoEngine::getCurrentMapState(int32_t engineId) {
  return m_mapStates.getCurrentMapState(engineId);
}

void VeldOrvoEngine::setMapState(int32_t engineId, orvo_app::MapStateAccessor* state) {
  m_mapStates.setMapState(engineId, state);
}

void VeldOrvoEngine::setProjectionCenter(int32_t engineId, float x, float y) {
  m_mapStates.setProjectionCenter(engineId, x, y);
}

OrvoSize2D VeldOrvoEngine::getViewSize() { return m_mapStates.getViewSize(); }

OrvoRect2D VeldOrvoEngine::getVisibleWorldRect() { return m_mapStates.getVisibleWorldRect(); }

OrvoPoint2D VeldOrvoEngine::getMapCenter() { return m_mapStates.getMapCenter(); }

float VeldOrvoEngine::getMapZoomer() { return m_mapStates.getMapZoomer(); }

float VeldOrvoEngine::getCameraDegree() { return m_mapStates.getCameraDegree(); }

float VeldOrvoEngine::getMapAngle() { return m_mapStates.getMapAngle(); }

OrvoMatrix4 VeldOrvoEngine::getViewMatrix() { return m_mapStates.getViewMatrix(); }

OrvoMatrix4 VeldOrvoEngine::getProjectionMatrix() { return m_mapStates.getProjectionMatrix(); }

OrvoMatrix4 VeldOrvoEngine::getViewProjectionMatrix() { return m_mapStates.getViewProjectionMatrix(); }

void VeldOrvoEngine::screenToP20Point(float screenX, float screenY, double* outX, double* outY) {
  m_mapStates.screenToP20Point(screenX, screenY, outX, outY);
}

void VeldOrvoEngine::p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) {
  m_mapStates.p20ToScreenPoint(x, y, z, outX, outY);
}

float VeldOrvoEngine::getGLUnitWithWin(int32_t pixels, float zoom) {
  return m_mapStates.getGLUnitWithWin(pixels, zoom);
}

OrvoQuad2D VeldOrvoEngine::getVisibleWorldQuad() { return m_mapStates.getVisibleWorldQuad(); }

float VeldOrvoEngine::getFieldOfView() { return m_mapStates.getFieldOfView(); }

// ---------------------------------------------------------------------------
// View settings

void VeldOrvoEngine::setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) {
  m_viewSettings.setServiceViewRect(engineId, rect);
}

void VeldOrvoEngine::setRenderListenerStatus(int32_t engineId, int32_t status) {
  m_viewSettings.setRenderListenerStatus(engineId, status);
}

void VeldOrvoEngine::setLabelEnable(int32_t engineId, bool flag) { m_viewSettings.setLabelEnable(engineId, flag); }

void VeldOrvoEngine::setIndoorEnable(int32_t engineId, bool flag) { m_viewSettings.setIndoorEnable(engineId, flag); }

void VeldOrvoEngine::getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) {
  m_viewSettings.getMapModeState(out, engineId, which);
}

bool VeldOrvoEngine::setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) {
  return m_viewSettings.setMapModeAndStyle(engineId, type, flag);
}

void VeldOrvoEngine::setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2, int32_t value3,
                                  int32_t value4) {
  m_viewSettings.setParameter(engineId, parameterId, value1, value2, value3, value4);
}

void VeldOrvoEngine::setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) {
  m_viewSettings.setMapBackgroundColor(engineId, red, green, blue, alpha);
}

void VeldOrvoEngine::setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) {
  m_viewSettings.setSrvViewStateBoolValue(engineId, stateId, value);
}

void VeldOrvoEngine::setControllerState(int32_t engineId, int32_t stateType, bool value) {
  m_viewSettings.setControllerState(engineId, stateType, value);
}

bool VeldOrvoEngine::getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) {
  return m_viewSettings.getSrvViewStateBoolValue(engineId, stateType);
}

void VeldOrvoEngine::setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) {
  m_viewSettings.setCustomStyleData(engineId, bytes, length, kind);
}

int32_t VeldOrvoEngine::hideBuildings(const std::vector<veld::MapHidePoint>& polygon) {
  return m_viewSettings.hideBuildings(polygon);
}

void VeldOrvoEngine::showHideBuildings(int32_t id) { m_viewSettings.showHideBuildings(id); }

bool VeldOrvoEngine::setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                                 const char* textB) {
  return m_viewSettings.setIndoorBuildingToBeActive(engineId, textA, value, textB);
}

void VeldOrvoEngine::setRoadArrowEnable(int32_t engineId, bool flag) {
  m_viewSettings.setRoadArrowEnable(engineId, flag);
}

void VeldOrvoEngine::setStyleChangeGradualEnable(int32_t engineId, bool flag) {
  m_viewSettings.setStyleChangeGradualEnable(engineId, flag);
}

void VeldOrvoEngine::setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setSkyTexture(engineId, bytes, length);
}

void VeldOrvoEngine::setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setTrafficTextureAllInOne(engineId, bytes, length);
}

void VeldOrvoEngine::setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                       const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                       const OrvoColor4f& c5) {
  m_viewSettings.setTrafficTexture(engineId, bytes, length, c1, c2, c3, c4, c5);
}

void VeldOrvoEngine::setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setCustomStyleTexture(engineId, bytes, length);
}

bool VeldOrvoEngine::checkCustomStyleData(const uint8_t* bytes, int32_t length) {
  return m_viewSettings.checkCustomStyleData(bytes, length);
}

void VeldOrvoEngine::setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setBackgroundTexture(engineId, bytes, length);
}

void VeldOrvoEngine::setTrafficEnable(int32_t engineId, bool flag) { m_viewSettings.setTrafficEnable(engineId, flag); }

void VeldOrvoEngine::setBuildingEnable(int32_t engineId, bool flag) {
  m_viewSettings.setBuildingEnable(engineId, flag);
}

void VeldOrvoEngine::setViewState105(int32_t engineId, bool flag) { m_viewSettings.setViewState105(engineId, flag); }

void VeldOrvoEngine::setOfflineDataEnable(int32_t engineId, bool flag) {
  m_viewSettings.setOfflineDataEnable(engineId, flag);
}

void VeldOrvoEngine::setHighlightSubwayEnable(int32_t engineId, bool flag) {
  m_viewSettings.setHighlightSubwayEnable(engineId, flag);
}

void VeldOrvoEngine::setBuildingTextureEnable(int32_t engineId, bool flag) {
  m_viewSettings.setBuildingTextureEnable(engineId, flag);
}

void VeldOrvoEngine::setAllContentEnable(int32_t engineId, bool flag) {
  m_viewSettings.setAllContentEnable(engineId, flag);
}

void VeldOrvoEngine::initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.initOpenLayer(engineId, bytes, length);
}

void VeldOrvoEngine::setOpenLayerEnable(int32_t engineId, bool flag) {
  m_viewSettings.setOpenLayerEnable(engineId, flag);
}

void VeldOrvoEngine::setVectorOverlayPath(int32_t engineId, const char* path) {
  m_viewSettings.setVectorOverlayPath(engineId, path);
}

void VeldOrvoEngine::setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) {
  m_viewSettings.setNaviLabelEnable(engineId, flag, a, b);
}

void VeldOrvoEngine::addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                                  const OrvoPoiFilterRecord* record) {
  m_viewSettings.addPoiFilter(engineId, filterType, keyword, record);
}

void VeldOrvoEngine::clearPoiFilter(int32_t engineId) { m_viewSettings.clearPoiFilter(engineId); }

void VeldOrvoEngine::removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword) {
  m_viewSettings.removePoiFilter(engineId, filterType, keyword);
}

void VeldOrvoEngine::addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) {
  m_viewSettings.addGestureMessage(engineId, tap);
}

// ---------------------------------------------------------------------------
// Overlays, tile keys and screen shots

GLOverlayContainer* VeldOrvoEngine::getGlOverlayContainer() { return m_overlays.getGlOverlayContainer(); }

orvo_common::VectorLayerStyleStore* VeldOrvoEngine::getCustomLayerStyleHolder() {
  return m_overlays.getCustomLayerStyleHolder();
}

void VeldOrvoEngine::setCustomThirdLayerStyle(const char* style, int32_t length) {
  m_overlays.setCustomThirdLayerStyle(style, length);
}

orvo_app::OverlayWrapper* VeldOrvoEngine::createOverlay(int32_t engineId, int32_t overlayType) {
  return m_overlays.createOverlay(engineId, overlayType);
}

bool VeldOrvoEngine::createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                            int32_t* textureId, bool flag) {
  return m_overlays.createTextureFromImage(engineId, image, textureId, flag);
}

orvo_app::OverlayFacade* VeldOrvoEngine::getGlOverlayMgrPtr(int32_t engineId) {
  return m_overlays.getGlOverlayMgrPtr(engineId);
}

std::string VeldOrvoEngine::addNativeOverlay(int32_t engineId) { return m_overlays.addNativeOverlay(engineId); }

bool VeldOrvoEngine::updateNativeArrowOverlay(int32_t engineId, const std::string& name,
                                              const OrvoArrowOverlayOptions* parameters) {
  return m_overlays.updateNativeArrowOverlay(engineId, name, parameters);
}

void VeldOrvoEngine::removeNativeOverlay(int32_t engineId, const std::string& name) {
  m_overlays.removeNativeOverlay(engineId, name);
}

void VeldOrvoEngine::removeNativeAllOverlay(int32_t engineId) { m_overlays.removeNativeAllOverlay(engineId); }

void VeldOrvoEngine::clearNativeOverlays(int32_t engineId) { m_overlays.clearNativeOverlays(engineId); }

bool VeldOrvoEngine::getCurTileIds(std::vector<uint64_t>* keys, int32_t mode) {
  return m_overlays.getCurTileIds(keys, mode);
}

void VeldOrvoEngine::getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) {
  m_overlays.getTileItems(items, keys);
}

void VeldOrvoEngine::QueryTileLabels(const std::vector<uint64_t>& keys, orvo_common::TileLabelList* labels) {
  m_overlays.queryTileLabels(keys, labels);
}

void VeldOrvoEngine::getCurrentTileItems(int32_t engineId, std::vector<const OrvoTileItem*>* items) {
  m_overlays.getCurrentTileItems(engineId, items);
}

OrvoScreenShot VeldOrvoEngine::getScreenShot(double x, double y, double width, double height) {
  return m_overlays.getScreenShot(x, y, width, height);
}

OrvoScreenShot VeldOrvoEngine::getScreenShotInto(double x, double y, double width, double height,
                                                 IOrvoScreenShotSink* sink) {
  return m_overlays.getScreenShotInto(x, y, width, height, sink);
}
