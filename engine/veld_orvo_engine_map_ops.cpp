// VeldOrvoEngine: the map operations. Almost each one looks up the view entry
// of its engine id at the hub and turns the call into one request on the
// view: a business-data record, a view state, a call of the view's posture,
// overlay or message facet, or a call of the hub. Without an entry the
// operation does nothing and answers its default.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/image_decoder.h"
#include "engine/custom_layer_style_holder.h"
#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/overlay_facade.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/map_message_functors.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_overlay_texture_cache.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/map_view_states_operator_impl.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/gl_pixel_reader.h"
#include "platform/log.h"

namespace {

// Bytes per pixel of a screen shot.
constexpr uint64_t kMapOpsScreenShotBytesPerPixel = 4;

}  // namespace

// ---------------------------------------------------------------------------
// Map state and camera

// Placeholder: ignores the options; no contour lines are drawn yet.
void VeldOrvoEngine::initContourLineOptions(const OrvoContourLineOptions* /*options*/) {}

// The state objects belong to the map-state part, which also takes them back: hand a state
// obtained here to destroyMapState of the same engine.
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

// This and the camera queries below take no engine id, so the caller cannot choose a view; which
// one answers is left to the map-state part.
OrvoSize2D VeldOrvoEngine::getViewSize() { return m_mapStates.getViewSize(); }

// Answered by the view binding, unlike its neighbours, which ask the map-state part.
float VeldOrvoEngine::getDeviceFloat() { return m_binding.deviceFloat(); }

OrvoRect2D VeldOrvoEngine::getVisibleWorldRect() { return m_mapStates.getVisibleWorldRect(); }

OrvoQuad2D VeldOrvoEngine::getVisibleWorldQuad() { return m_mapStates.getVisibleWorldQuad(); }

OrvoPoint2D VeldOrvoEngine::getMapCenter() { return m_mapStates.getMapCenter(); }

float VeldOrvoEngine::getMapZoomer() { return m_mapStates.getMapZoomer(); }

float VeldOrvoEngine::getCameraDegree() { return m_mapStates.getCameraDegree(); }

float VeldOrvoEngine::getMapAngle() { return m_mapStates.getMapAngle(); }

float VeldOrvoEngine::getFieldOfView() { return m_mapStates.getFieldOfView(); }

OrvoMatrix4 VeldOrvoEngine::getViewMatrix() { return m_mapStates.getViewMatrix(); }

OrvoMatrix4 VeldOrvoEngine::getProjectionMatrix() { return m_mapStates.getProjectionMatrix(); }

OrvoMatrix4 VeldOrvoEngine::getViewProjectionMatrix() { return m_mapStates.getViewProjectionMatrix(); }

void VeldOrvoEngine::screenToP20Point(float screenX, float screenY, double* outX, double* outY) {
  m_mapStates.screenToP20Point(screenX, screenY, outX, outY);
}

// Takes a height z, while screenToP20Point has no output for one, so a point sent through both
// calls does not bring its height back.
void VeldOrvoEngine::p20ToScreenPoint(double x, double y, double z, float* outX, float* outY) {
  m_mapStates.p20ToScreenPoint(x, y, z, outX, outY);
}

float VeldOrvoEngine::getGLUnitWithWin(int32_t pixels, float zoom) { return m_mapStates.getGLUnitWithWin(pixels, zoom); }

// Placeholder: the engine has no terrain data yet, so no point has a known
// elevation: every query answers false and leaves *out untouched, so that a
// caller never mistakes a missing height for a height of 0.
bool VeldOrvoEngine::getTerrainElevation(float* /*out*/, double /*x*/, double /*y*/, int32_t /*level*/) {
  return false;
}

// Placeholder: ignores the flag; there is no terrain yet.
void VeldOrvoEngine::setTerrainAuth(bool /*flag*/) {}

// A constant: neither the hub nor an entry is asked. To learn whether an engine id has a view,
// call isEngineCreated.
bool VeldOrvoEngine::isEngineValid() { return true; }

// The pointer is borrowed: the engine keeps the container, so the caller must not delete it.
GLOverlayContainer* VeldOrvoEngine::getGlOverlayContainer() { return m_glOverlayContainer.get(); }

CustomLayerStyleHolder* VeldOrvoEngine::getCustomLayerStyleHolder() { return m_customLayerStyleHolder.get(); }

veld::CZvOrvoController* VeldOrvoEngine::getNativeMapController() {
  return m_binding.mapController();
}

// The location goes to the app context and nothing is kept in this engine. The order of the
// arguments changes on the way: latitude 10, longitude 20 becomes setLocation(20, 10). Both are
// doubles, so the compiler would not notice a mix-up.
void VeldOrvoEngine::setCurrentLocation(double latitude, double longitude) {
  orvo_app::AppContext::get().setLocation(longitude, latitude);
}

void VeldOrvoEngine::switchLanguage(const std::string& language) {
  m_binding.switchLanguage(language);
}

// ---------------------------------------------------------------------------
// View settings

void VeldOrvoEngine::getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) {
  m_viewSettings.getMapModeState(out, engineId, which);
}

bool VeldOrvoEngine::setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) {
  return m_viewSettings.setMapModeAndStyle(engineId, type, flag);
}

void VeldOrvoEngine::setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2,
                                  int32_t value3, int32_t value4) {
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

// Copies the image's pixels into a texture record, draws a fresh id from the view entry and passes
// both to the view's texture handler. A false answer can come from a check here or from the
// handler itself.
bool VeldOrvoEngine::createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                            int32_t* textureId, bool /*flag*/) {
  if (m_binding.hub() == nullptr || !image) return false;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  // An entry may exist without a view, so both cases are folded into one null test.
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::OverlayTextureHandler> facet = veld::GetMapBusinessMessageFacet(view);
  if (!facet) return false;
  veld::OverlayTextureData data;
  data.width = image->width();
  data.height = image->height();
  // An image without pixels is not refused: it goes on to the handler with its width and height
  // and an empty pixel block.
  if (image->pixels() != nullptr && image->byteSize() > 0) {
    // The buffer must have its full size before the copy, because copyPixels writes into it and is
    // told that size as its limit.
    data.pixels.resize(image->byteSize());
    // Zero is the success answer of copyPixels. Leaving here, before an id is drawn, means a
    // failed copy uses up no texture id.
    if (image->copyPixels(data.pixels.data(), data.pixels.size()) != 0) return false;
  }
  const int32_t id = entry->nextTextureId();
  // The id is written before the handler runs, so after a false answer *textureId may already hold
  // a number; use it only when the call returned true. If an earlier check fails, it is left
  // untouched. A null textureId is allowed, and the texture is then created without reporting its
  // id.
  if (textureId != nullptr) *textureId = id;
  return facet->createTexture(id, data);
}

void VeldOrvoEngine::setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) {
  m_viewSettings.setServiceViewRect(engineId, rect);
}

// Needs only the entry: unlike getGlOverlayMgrPtr, it does not check here that the entry has a
// view.
orvo_app::OverlayWrapper* VeldOrvoEngine::createOverlay(int32_t engineId, int32_t overlayType) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  return entry != nullptr ? entry->createOverlay(overlayType) : nullptr;
}

// Builds one facade per engine id on first use and keeps it in the cache. The caller borrows the
// pointer, which stays good until clearOverlayManagerCache runs or the engine goes away.
orvo_app::OverlayFacade* VeldOrvoEngine::getGlOverlayMgrPtr(int32_t engineId) {
  auto it = m_overlayManagerCache.find(engineId);
  // A hit returns without looking at the hub again, so the facade is still the one built for the
  // view found on the first call. After the view of an id changes, only an emptied cache leads to
  // a new facade.
  if (it != m_overlayManagerCache.end()) return it->second.get();
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  // Failures are not cached, so a call made before the view exists can succeed when repeated
  // later.
  if (view == nullptr) return nullptr;
  std::unique_ptr<orvo_app::OverlayFacade> facade = orvo_app::OverlayFacade::ForView(view);
  if (facade == nullptr) return nullptr;
  // Taken before the move below, which leaves `facade` null; the object itself stays at the same
  // address.
  orvo_app::OverlayFacade* cached = facade.get();
  m_overlayManagerCache[engineId] = std::move(facade);
  return cached;
}

void VeldOrvoEngine::clearOverlayManagerCache() {
  // In engine id order.
  for (auto& item : m_overlayManagerCache) item.second.reset();
  // The loop leaves null facades under their ids. Without this line getGlOverlayMgrPtr would find
  // such an entry and return null for that id instead of building a new facade. Pointers it handed
  // out earlier are dangling from here on.
  m_overlayManagerCache.clear();
}

void VeldOrvoEngine::setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) {
  m_viewSettings.setCustomStyleData(engineId, bytes, length, kind);
}

int32_t VeldOrvoEngine::hideBuildings(const std::vector<veld::MapHidePoint>& polygon) {
  return m_viewSettings.hideBuildings(polygon);
}

void VeldOrvoEngine::showHideBuildings(int32_t id) { m_viewSettings.showHideBuildings(id); }

// Goes to the engine's style holder and not to a view, hence no engine id. Without a holder the
// style is dropped, not kept for later.
void VeldOrvoEngine::setCustomThirdLayerStyle(const char* style, int32_t length) {
  if (m_customLayerStyleHolder != nullptr) m_customLayerStyleHolder->setCustomThirdLayerStyle(style, length);
}

// Stricter than a non-null getMapView: an entry whose view is not there yet, or no longer, counts
// as not created.
bool VeldOrvoEngine::isEngineCreated(int32_t engineId) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  return entry != nullptr && entry->getView() != nullptr;
}

bool VeldOrvoEngine::setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                                 const char* textB) {
  return m_viewSettings.setIndoorBuildingToBeActive(engineId, textA, value, textB);
}

void VeldOrvoEngine::setRoadArrowEnable(int32_t engineId, bool flag) {
  m_viewSettings.setRoadArrowEnable(engineId, flag);
}

void VeldOrvoEngine::setLabelEnable(int32_t engineId, bool flag) { m_viewSettings.setLabelEnable(engineId, flag); }

void VeldOrvoEngine::setIndoorEnable(int32_t engineId, bool flag) { m_viewSettings.setIndoorEnable(engineId, flag); }

void VeldOrvoEngine::setBuildingTextureEnable(int32_t engineId, bool flag) {
  m_viewSettings.setBuildingTextureEnable(engineId, flag);
}

void VeldOrvoEngine::setViewState105(int32_t engineId, bool flag) { m_viewSettings.setViewState105(engineId, flag); }

void VeldOrvoEngine::setStyleChangeGradualEnable(int32_t engineId, bool flag) {
  m_viewSettings.setStyleChangeGradualEnable(engineId, flag);
}

void VeldOrvoEngine::setBuildingEnable(int32_t engineId, bool flag) {
  m_viewSettings.setBuildingEnable(engineId, flag);
}

void VeldOrvoEngine::setAllContentEnable(int32_t engineId, bool flag) {
  m_viewSettings.setAllContentEnable(engineId, flag);
}

void VeldOrvoEngine::setTrafficEnable(int32_t engineId, bool flag) { m_viewSettings.setTrafficEnable(engineId, flag); }

void VeldOrvoEngine::setOfflineDataEnable(int32_t engineId, bool flag) {
  m_viewSettings.setOfflineDataEnable(engineId, flag);
}

void VeldOrvoEngine::setHighlightSubwayEnable(int32_t engineId, bool flag) {
  m_viewSettings.setHighlightSubwayEnable(engineId, flag);
}

void VeldOrvoEngine::setOpenLayerEnable(int32_t engineId, bool flag) {
  m_viewSettings.setOpenLayerEnable(engineId, flag);
}

void VeldOrvoEngine::setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) {
  m_viewSettings.setNaviLabelEnable(engineId, flag, a, b);
}

void VeldOrvoEngine::setVectorOverlayPath(int32_t engineId, const char* path) {
  m_viewSettings.setVectorOverlayPath(engineId, path);
}

void VeldOrvoEngine::clearPoiFilter(int32_t engineId) { m_viewSettings.clearPoiFilter(engineId); }

void VeldOrvoEngine::removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword) {
  m_viewSettings.removePoiFilter(engineId, filterType, keyword);
}

void VeldOrvoEngine::addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                                  const OrvoPoiFilterRecord* record) {
  m_viewSettings.addPoiFilter(engineId, filterType, keyword, record);
}

void VeldOrvoEngine::initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.initOpenLayer(engineId, bytes, length);
}

// ---------------------------------------------------------------------------
// Textures

void VeldOrvoEngine::setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setSkyTexture(engineId, bytes, length);
}

void VeldOrvoEngine::setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setTrafficTextureAllInOne(engineId, bytes, length);
}

void VeldOrvoEngine::setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setCustomStyleTexture(engineId, bytes, length);
}

void VeldOrvoEngine::setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  m_viewSettings.setBackgroundTexture(engineId, bytes, length);
}

// ---------------------------------------------------------------------------
// Hub and entry

veld::MapViewEntry* VeldOrvoEngine::getMapView(int32_t engineId) {
  // Returns the entry, not the view: callers must test the entry for null and then its getView()
  // as well.
  return m_binding.findEntry(engineId);
}

int32_t VeldOrvoEngine::getRegisteredEngineId() { return m_binding.registeredEngineId(); }

void VeldOrvoEngine::clearMapCache() {
  m_binding.clearMapCache();
}

void VeldOrvoEngine::addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) {
  m_viewSettings.addGestureMessage(engineId, tap);
}

// ---------------------------------------------------------------------------
// Screen shot

OrvoScreenShot VeldOrvoEngine::getScreenShot(double x, double y, double width, double height) {
  // Each failure below returns this record as constructed; `valid` is set only at the very end, so
  // callers must test it before using the pixels.
  OrvoScreenShot shot;
  // The rectangle comes from the host: every value must be a finite,
  // non-negative 32-bit pixel position, the size positive, and the pixel
  // block must fit the record's 32-bit size.
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  const double values[4] = {x, y, width, height};
  for (double v : values) {
    // The finite test is needed for NaN, which would pass both comparisons because they are false
    // for it. The range test keeps the casts below defined, since converting a double outside the
    // int32_t range is undefined behaviour.
    if (!std::isfinite(v) || v < 0.0 || v > limit) return shot;
  }
  // The casts cut off the fraction: a left edge of 10.9 becomes pixel 10.
  const int32_t left = static_cast<int32_t>(x);
  const int32_t top = static_cast<int32_t>(y);
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);
  // Tested after the casts because a width of 0.5 passes the loop above but becomes 0 here.
  if (w <= 0 || h <= 0) return shot;
  // Widened before multiplying, as a 32-bit product could overflow. Even two sides of 2147483647
  // give a product just below 2^64, so the 64-bit value cannot wrap.
  const uint64_t size = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * kMapOpsScreenShotBytesPerPixel;
  // For example 32768 x 32768 pixels need 4294967296 bytes, one more than the limit, and are
  // refused; 32768 x 32767 need 4294836224 and pass.
  if (size > std::numeric_limits<uint32_t>::max()) return shot;
  uint8_t* pixels = platform::AllocatePixelBuffer(static_cast<size_t>(size));
  if (pixels == nullptr) {
    // The only failure logged here; a bad rectangle or a failed read returns silently.
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "getScreenShot: no memory for %dx%d pixels", w,
                       h);
    return shot;
  }
  // The record does not hold the buffer yet, so a failed read must free it here or it would leak.
  if (!m_screenShotReader.read(pixels, left, top, w, h)) {
    free(pixels);
    return shot;
  }
  shot.valid = 1;
  // Loses nothing, because the size was checked against the 32-bit limit above.
  shot.size = static_cast<uint32_t>(size);
  shot.width = w;
  shot.height = h;
  // Ownership passes to the caller with the record: nothing here keeps or frees the block after
  // this, and it is to be released with free(), as on the failure path above.
  shot.pixels = pixels;
  return shot;
}
