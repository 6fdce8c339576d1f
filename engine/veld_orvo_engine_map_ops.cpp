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

// Open-layer switch value.
constexpr int32_t kMapOpsOpenLayerId = 9006;
// Bytes of a keyword that a POI filter removal keeps.
constexpr size_t kMapOpsPoiKeywordMax = 19;
// Bytes per pixel of a screen shot.
constexpr uint64_t kMapOpsScreenShotBytesPerPixel = 4;

// The gesture message-type table: tap kind -> gesture type.
constexpr int32_t kMapOpsGestureTypes[] = {
    veld::MapViewGestureTypeClick,
    veld::MapViewGestureTypeLongPress,
    veld::MapViewGestureTypeBegin,
    veld::MapViewGestureTypeEnd,
};

// Business types whose record is not a plain block of at most 24 bytes: a
// MapParameter handed to them would be read as another record. The host's
// generic parameter setter never reaches them.
constexpr int32_t kMapOpsTypedRecordTypes[] = {
    veld::MAP_BUSINESSDATA_ACTIVATE_MAPHEAT,
    veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE,
    veld::MAP_BUSINESSDATA_REMOVE_POIFILTER,
    veld::MAP_BUSINESSDATA_SCREEN_SHOT,
    veld::MAP_BUSINESSDATA_QUERY_MAP_ITEMS,
    veld::MAP_BUSINESSDATA_MAPMODESTATE,
    veld::MAP_BUSINESSDATA_SET_SKYBOX,
    veld::MAP_BUSINESSDATA_SET_DYNAMIC_SKY,
    veld::MAP_BUSINESSDATA_SET_POINT_LIGHT,
    veld::MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW,
    veld::MAP_BUSINESSDATA_SET_3DFILTER,
    veld::MAP_BUSINESSDATA_AR_SETTING,
    veld::MAP_BUSINESSDATA_STYLE_ICON_UPDATE,
    veld::MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT,
    veld::MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH,
    veld::MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE,
    veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH,
    veld::MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD,
    veld::MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM,
    veld::MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP,
    veld::MAP_BUSINESSDATA_SET_SUN_DIRECTION,
    veld::MAP_BUSINESSDATA_TYPE_204,
    veld::MAP_BUSINESSDATA_SET_GIS_STATE,
    veld::MAP_BUSINESSDATA_UPDATE_SPM_PAGEID,
    veld::MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION,
    veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE,
    veld::MAP_BUSINESSDATA_PERFORMANCE_WARNING,
    veld::MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND,
    veld::MAP_BUSINESSDATA_SELECT_ALL_POI,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH,
    veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH,
    veld::MAP_BUSINESSDATA_CHECKIN_ENTER,
    veld::MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW,
    veld::MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO,
    veld::MAP_BUSINESSDATA_SET_PAGEID,
};

static_assert(sizeof(OrvoServiceViewRect) == sizeof(veld::MapParameter),
              "the view rectangle is the 24-byte record of business data 19");

bool MapOpsIsPlainParameterType(int32_t type) {
  for (int32_t typed : kMapOpsTypedRecordTypes) {
    if (typed == type) return false;
  }
  return true;
}

veld::MapParameter MapOpsParameter(int32_t v1, int32_t v2 = 0, int32_t v3 = 0, int32_t v4 = 0) {
  veld::MapParameter parameter;
  parameter.value1 = v1;
  parameter.value2 = v2;
  parameter.value3 = v3;
  parameter.value4 = v4;
  return parameter;
}

// Sets business data `type` with `record` on the view; false without a view
// or facet, else the facet's result.
bool MapOpsSetBusiness(veld::MapViewEntry* entry, int32_t type, const void* record) {
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
  if (!facet) return false;
  return facet->set(type, record, nullptr, nullptr);
}

void MapOpsSetViewState(veld::MapViewEntry* entry, int32_t stateId, bool value) {
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> facet = veld::GetMapViewStatesOperator(view);
  if (facet) facet->set(stateId, value ? 1 : 0, nullptr);
}

// Posts texture `kind` of `length` bytes (nothing for no bytes).
void MapOpsSetTexture(veld::MapViewEntry* entry, int32_t kind, const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  veld::MsgDataInternalTexture texture;
  texture.type = kind;
  texture.buffer = bytes;
  texture.bufferLen = static_cast<size_t>(length);
  MapOpsSetBusiness(entry, veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture);
}

}  // namespace

// ---------------------------------------------------------------------------
// Map state and camera

// Placeholder: ignores the options; no contour lines are drawn yet.
void VeldOrvoEngine::initContourLineOptions(const OrvoContourLineOptions* /*options*/) {}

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

bool VeldOrvoEngine::isEngineValid() { return true; }

GLOverlayContainer* VeldOrvoEngine::getGlOverlayContainer() { return m_glOverlayContainer.get(); }

CustomLayerStyleHolder* VeldOrvoEngine::getCustomLayerStyleHolder() { return m_customLayerStyleHolder.get(); }

veld::CZvOrvoController* VeldOrvoEngine::getNativeMapController() {
  return m_binding.mapController();
}

void VeldOrvoEngine::setCurrentLocation(double latitude, double longitude) {
  orvo_app::AppContext::get().setLocation(longitude, latitude);
}

void VeldOrvoEngine::switchLanguage(const std::string& language) {
  m_binding.switchLanguage(language);
}

// ---------------------------------------------------------------------------
// View settings

void VeldOrvoEngine::getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) {
  if (out == nullptr || m_binding.hub() == nullptr) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
  if (!facet) return;
  uint8_t record[32] = {};
  const int32_t type = which ? veld::MAP_BUSINESSDATA_RESTORED_MAPMODESTATE : veld::MAP_BUSINESSDATA_MAPMODESTATE;
  if (!facet->get(type, nullptr, record)) return;
  memcpy(out->values, record, 3 * sizeof(int32_t));
}

bool VeldOrvoEngine::setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) {
  return m_binding.hub() != nullptr && m_binding.hub()->setMapModeState(engineId, type, flag);
}

void VeldOrvoEngine::setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2,
                                  int32_t value3, int32_t value4) {
  if (m_binding.hub() == nullptr) return;
  if (!MapOpsIsPlainParameterType(parameterId)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "setParameter: parameter %d takes a record of its own, refused", parameterId);
    return;
  }
  const veld::MapParameter parameter = MapOpsParameter(value1, value2, value3, value4);
  MapOpsSetBusiness(m_binding.findEntry(engineId), parameterId, &parameter);
}

void VeldOrvoEngine::setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) {
  if (m_binding.hub() == nullptr) return;
  const float color[4] = {red, green, blue, alpha};
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_BACKGROUND_COLOR, color);
}

void VeldOrvoEngine::setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) {
  if (m_binding.hub() != nullptr) MapOpsSetViewState(m_binding.findEntry(engineId), stateId, value);
}

void VeldOrvoEngine::setControllerState(int32_t engineId, int32_t stateType, bool value) {
  if (m_binding.hub() != nullptr) m_binding.hub()->setControllerState(engineId, stateType, value);
}

bool VeldOrvoEngine::getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) {
  return m_binding.hub() != nullptr && m_binding.hub()->getControllerState(engineId, stateType);
}

bool VeldOrvoEngine::createTextureFromImage(int32_t engineId, const std::shared_ptr<orvo_app::IDecodedImage>& image,
                                            int32_t* textureId, bool /*flag*/) {
  if (m_binding.hub() == nullptr || !image) return false;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::OverlayTextureHandler> facet = veld::GetMapBusinessMessageFacet(view);
  if (!facet) return false;
  veld::OverlayTextureData data;
  data.width = image->width();
  data.height = image->height();
  if (image->pixels() != nullptr && image->byteSize() > 0) {
    data.pixels.resize(image->byteSize());
    if (image->copyPixels(data.pixels.data(), data.pixels.size()) != 0) return false;
  }
  const int32_t id = entry->nextTextureId();
  if (textureId != nullptr) *textureId = id;
  return facet->createTexture(id, data);
}

void VeldOrvoEngine::setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) {
  if (rect == nullptr) return;
  // The record is copied first: the caller's may go away meanwhile.
  const OrvoServiceViewRect copy = *rect;
  m_binding.setViewSize(static_cast<double>(copy.width), static_cast<double>(copy.height));
  if (m_binding.hub() != nullptr) MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_VIEW_PORT, &copy);
}

orvo_app::OverlayWrapper* VeldOrvoEngine::createOverlay(int32_t engineId, int32_t overlayType) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  return entry != nullptr ? entry->createOverlay(overlayType) : nullptr;
}

orvo_app::OverlayFacade* VeldOrvoEngine::getGlOverlayMgrPtr(int32_t engineId) {
  auto it = m_overlayManagerCache.find(engineId);
  if (it != m_overlayManagerCache.end()) return it->second.get();
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return nullptr;
  std::unique_ptr<orvo_app::OverlayFacade> facade = orvo_app::OverlayFacade::ForView(view);
  if (facade == nullptr) return nullptr;
  orvo_app::OverlayFacade* cached = facade.get();
  m_overlayManagerCache[engineId] = std::move(facade);
  return cached;
}

void VeldOrvoEngine::clearOverlayManagerCache() {
  // In engine id order.
  for (auto& item : m_overlayManagerCache) item.second.reset();
  m_overlayManagerCache.clear();
}

void VeldOrvoEngine::setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) {
  if (m_binding.hub() == nullptr) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry == nullptr) return;
  const veld::MapParameter clean = MapOpsParameter(1, 0, 0);
  MapOpsSetBusiness(entry, veld::MAP_BUSINESSDATA_CLEAN_INDOOR_DATA, &clean);
  veld::MapStyleDataRecord record;
  if (bytes != nullptr && length > 0) record.bytes.assign(bytes, bytes + length);
  record.kind = kind;
  MapOpsSetBusiness(entry, veld::MAP_BUSINESSDATA_SET_STYLE_DATA, &record);
}

int32_t VeldOrvoEngine::hideBuildings(const std::vector<veld::MapHidePoint>& polygon) {
  veld::MapViewEntry* entry = m_binding.findEntry(m_binding.engineId());
  if (entry == nullptr || entry->getView() == nullptr || polygon.size() < 3) return -1;
  return entry->hideBuildings(polygon);
}

void VeldOrvoEngine::showHideBuildings(int32_t id) {
  veld::MapViewEntry* entry = m_binding.findEntry(m_binding.engineId());
  if (entry != nullptr) entry->showBuildings(id);
}

void VeldOrvoEngine::setCustomThirdLayerStyle(const char* style, int32_t length) {
  if (m_customLayerStyleHolder != nullptr) m_customLayerStyleHolder->setCustomThirdLayerStyle(style, length);
}

bool VeldOrvoEngine::isEngineCreated(int32_t engineId) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  return entry != nullptr && entry->getView() != nullptr;
}

bool VeldOrvoEngine::setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                                 const char* textB) {
  if (m_binding.hub() == nullptr) return false;
  veld::MapIndoorBuildingRecord record;
  record.first = textA != nullptr ? textA : "";
  record.value = value;
  record.second = textB != nullptr ? textB : "";
  return MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING, &record);
}

void VeldOrvoEngine::setRoadArrowEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_ROAD_ARROW_ON, flag);
}

void VeldOrvoEngine::setLabelEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_POI_ON, flag);
}

void VeldOrvoEngine::setIndoorEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_INDOOR_ON, flag);
}

void VeldOrvoEngine::setBuildingTextureEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeBuildingTexture, flag);
}

void VeldOrvoEngine::setViewState105(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_LABLE_POI_ON, flag);
}

void VeldOrvoEngine::setStyleChangeGradualEnable(int32_t engineId, bool flag) {
  setParameter(engineId, veld::MAP_BUSINESSDATA_TYPE_89, flag ? 1 : 0, 0, 0, 0);
}

void VeldOrvoEngine::setBuildingEnable(int32_t engineId, bool flag) {
  setParameter(engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT, 2, flag ? 1 : 0, 0, 0);
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeBuilding, flag);
}

void VeldOrvoEngine::setAllContentEnable(int32_t engineId, bool flag) {
  if (m_binding.hub() == nullptr) return;
  const veld::MapParameter parameter = MapOpsParameter(-1, flag ? 1 : 0, 0, 0);
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_SHOW_CONTENT, &parameter);
}

void VeldOrvoEngine::setTrafficEnable(int32_t engineId, bool flag) {
  setControllerState(engineId, veld::kMapStateTypeTraffic, flag);
  // The traffic content (show-option bit 3) and the view's traffic state:
  // the traffic layers draw while both are on.
  setParameter(engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT, static_cast<int32_t>(veld::kShowOptionTraffic),
               flag ? 1 : 0, 0, 0);
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_TRAFFIC_ON, flag);
}

void VeldOrvoEngine::setOfflineDataEnable(int32_t engineId, bool flag) {
  if (m_binding.hub() == nullptr) return;
  const veld::MapParameter parameter = MapOpsParameter(flag ? 1 : 0);
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, &parameter);
}

void VeldOrvoEngine::setHighlightSubwayEnable(int32_t engineId, bool flag) {
  if (flag || m_binding.hub() == nullptr) return;
  const veld::MapParameter parameter = MapOpsParameter(0);
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, &parameter);
}

void VeldOrvoEngine::setOpenLayerEnable(int32_t engineId, bool flag) {
  if (m_binding.hub() == nullptr) return;
  const veld::MapParameter parameter = MapOpsParameter(flag ? 1 : 0, kMapOpsOpenLayerId, 0, 0);
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_OPENLAYER_ON, &parameter);
}

void VeldOrvoEngine::setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) {
  if (m_binding.hub() == nullptr) return;
  const veld::MapParameter parameter = MapOpsParameter(flag ? 1 : 0, a, b);
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL, &parameter);
}

void VeldOrvoEngine::setVectorOverlayPath(int32_t engineId, const char* path) {
  if (m_binding.hub() == nullptr) return;
  veld::MsgDataCustomResPath record;
  record.value = 1;
  record.path = path != nullptr ? path : "";
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH, &record);
}

void VeldOrvoEngine::clearPoiFilter(int32_t engineId) {
  if (m_binding.hub() == nullptr) return;
  // The facet copies eight bytes of this record.
  const int32_t record[2] = {1, 0};
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_CLEAR_POIFILTER, record);
}

void VeldOrvoEngine::removePoiFilter(int32_t engineId, int32_t /*filterType*/, const std::string& keyword) {
  if (m_binding.hub() == nullptr) return;
  veld::MsgDataPoiFilterRemove record;
  record.name = keyword.substr(0, kMapOpsPoiKeywordMax);
  record.filterType = 1;
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_REMOVE_POIFILTER, &record);
}

void VeldOrvoEngine::addPoiFilter(int32_t engineId, int32_t /*filterType*/, const std::string& /*keyword*/,
                                  const OrvoPoiFilterRecord* record) {
  if (m_binding.hub() == nullptr || record == nullptr) return;
  const OrvoPoiFilterRecord copy = *record;
  MapOpsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ADD_POIFILTER, &copy);
}

void VeldOrvoEngine::initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) {
  if (m_binding.hub() == nullptr) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry == nullptr) return;
  const veld::MapParameter on = MapOpsParameter(1, 0, 0);
  MapOpsSetBusiness(entry, veld::MAP_BUSINESSDATA_OPENLAYER_ON, &on);
  veld::MapBusinessBytesRecord record;
  if (bytes != nullptr && length > 0) record.bytes.assign(bytes, bytes + length);
  MapOpsSetBusiness(entry, veld::MAP_BUSINESSDATA_APPEND_OPENLAYER, &record);
}

// ---------------------------------------------------------------------------
// Textures

void VeldOrvoEngine::setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  if (m_binding.hub() != nullptr) MapOpsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureSky, bytes, length);
}

void VeldOrvoEngine::setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) {
  if (m_binding.hub() != nullptr) MapOpsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureTraffic, bytes, length);
}

void VeldOrvoEngine::setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  if (m_binding.hub() != nullptr) MapOpsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureCustomStyle, bytes, length);
}

void VeldOrvoEngine::setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  if (m_binding.hub() != nullptr) MapOpsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureBackground, bytes, length);
}

// ---------------------------------------------------------------------------
// Hub and entry

veld::MapViewEntry* VeldOrvoEngine::getMapView(int32_t engineId) {
  return m_binding.findEntry(engineId);
}

int32_t VeldOrvoEngine::getRegisteredEngineId() { return m_binding.registeredEngineId(); }

void VeldOrvoEngine::clearMapCache() {
  m_binding.clearMapCache();
}

void VeldOrvoEngine::addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) {
  if (tap == nullptr || m_binding.hub() == nullptr) return;
  const int32_t tableSize = static_cast<int32_t>(sizeof kMapOpsGestureTypes / sizeof kMapOpsGestureTypes[0]);
  if (tap->kind < 0 || tap->kind >= tableSize) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapMessageManager> manager = veld::GetMapMessageManager(view);
  if (!manager) return;
  veld::MapGesturePayload payload;
  payload.type = kMapOpsGestureTypes[tap->kind];
  payload.value1 = tap->x;
  payload.value2 = tap->y;
  payload.value3 = tap->value3;
  payload.value4 = tap->value4;
  payload.userData = tap->userData;
  manager->add(manager->buildGestureMessage(&payload));  // null: nothing is added
}

// ---------------------------------------------------------------------------
// Screen shot

OrvoScreenShot VeldOrvoEngine::getScreenShot(double x, double y, double width, double height) {
  OrvoScreenShot shot;
  // The rectangle comes from the host: every value must be a finite,
  // non-negative 32-bit pixel position, the size positive, and the pixel
  // block must fit the record's 32-bit size.
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
  const double values[4] = {x, y, width, height};
  for (double v : values) {
    if (!std::isfinite(v) || v < 0.0 || v > limit) return shot;
  }
  const int32_t left = static_cast<int32_t>(x);
  const int32_t top = static_cast<int32_t>(y);
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);
  if (w <= 0 || h <= 0) return shot;
  const uint64_t size = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * kMapOpsScreenShotBytesPerPixel;
  if (size > std::numeric_limits<uint32_t>::max()) return shot;
  uint8_t* pixels = platform::AllocatePixelBuffer(static_cast<size_t>(size));
  if (pixels == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "getScreenShot: no memory for %dx%d pixels", w,
                       h);
    return shot;
  }
  if (!m_screenShotReader.read(pixels, left, top, w, h)) {
    free(pixels);
    return shot;
  }
  shot.valid = 1;
  shot.size = static_cast<uint32_t>(size);
  shot.width = w;
  shot.height = h;
  shot.pixels = pixels;
  return shot;
}
