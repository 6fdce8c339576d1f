/*
 * Carries a map view's requests and events to the host's callback object, turning the map's
 * records into the host's on the way. Requests hand back the callback's answer, while events are
 * filtered by kind and passed as records that live only for the call. The callback pointer is
 * fixed at construction and read without a lock; the observer target can be replaced and is
 * reached only under the mutex.
 */
#include "engine/orvo_map_view_proxy.h"

#include "engine/orvo_engine_callback.h"

ClickedPoiInfo OrvoClickedPoi(const veld::MapClickPoi& poi) {
  ClickedPoiInfo info;
  info.poiid = poi.id;
  info.name = poi.name;
  info.longitude = poi.x;
  info.latitude = poi.y;
  info.poiType = poi.poiType;
  info.subType = poi.subType;
  info.mainKey = poi.mainKey;
  info.subKey = poi.subKey;
  info.extendInfo = poi.extendInfo;
  return info;
}

// The generically named source fields get their meaning here: value1 becomes the floor index,
// value2 the show zoom, text4 the second name and floorIds the parking floors.
IndoorActivityInfo OrvoIndoorActivityInfo(const veld::MapIndoorBuilding& building) {
  IndoorActivityInfo info;
  info.name = building.name;
  info.secondName = building.text4;
  info.floorName = building.floorName;
  info.floorIndex = static_cast<int32_t>(building.value1);
  info.poiId = building.id;
  info.furtherText = building.text5;
  info.floorIndexes = building.floors;
  info.floorNames = building.floorNames;
  info.thirdList = building.floorAliases;
  info.parkingFloors = building.floorIds;
  info.showZoom = building.value2;
  return info;
}

OrvoMapViewProxy::OrvoMapViewProxy(IOrvoEngineCallback* callback) : m_callback(callback) {}

OrvoMapViewProxy::~OrvoMapViewProxy() {}

veld::IMapObserverTarget* OrvoMapViewProxy::observerTarget() const {
  // The lock covers only the read of the pointer and is released before the caller uses the
  // target.
  qtk::AutoLock lock(m_mutex);
  return m_target;
}

bool OrvoMapViewProxy::requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                         std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  return m_callback->requireCharBitmap(engineId, chars, count, fontSize, out);
}

bool OrvoMapViewProxy::requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                                          std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  return m_callback->requireCharsWidths(engineId, chars, count, fontSize, out);
}

bool OrvoMapViewProxy::requireMapResource(int32_t engineId, const char* name, std::vector<uint8_t>* out) {
  if (m_callback == nullptr) return false;
  // Constructing a string from null is undefined, so a null name becomes an empty one. The request
  // keeps a bare pointer into `copy`, which must therefore outlive the callback's call.
  const std::string copy = name != nullptr ? name : "";
  MapResourceRequest request;
  request.name = copy.c_str();
  return m_callback->requireMapResource(engineId, request, out);
}

void OrvoMapViewProxy::cancelRequireMapData(int32_t engineId, const char* key) {
  if (m_callback != nullptr) m_callback->cancelRequireMapData(engineId, key);
}

void OrvoMapViewProxy::onMapClick(int32_t engineId, const veld::MapClickResult& result) {
  if (m_callback == nullptr) return;
  if (result.kind == veld::kMapClickBlank) {
    m_callback->onMapBlandClick(engineId, result.x, result.y);
  } else if (result.kind == veld::kMapClickPois) {
    std::vector<ClickedPoiInfo> pois;
    pois.reserve(result.pois.size());
    for (const veld::MapClickPoi& poi : result.pois) pois.push_back(OrvoClickedPoi(poi));
    m_callback->onMapPOIClick(engineId, pois);
  }
}

void OrvoMapViewProxy::onMapRender(int32_t engineId, int32_t stage) {
  if (m_callback != nullptr) m_callback->onMapRender(engineId, stage);
}

void OrvoMapViewProxy::onIndoorActivity(int32_t engineId, const veld::MapIndoorEvent& event) {
  if (m_callback == nullptr || event.type != veld::kMapIndoorBuildingActivity) return;
  // Declared outside the condition because `activity.info` points to it until the callback
  // returns. An event without a building is still reported, with a null info.
  IndoorActivityInfo info;
  if (event.building != nullptr) info = OrvoIndoorActivityInfo(*event.building);
  IndoorActivityEvent activity;
  activity.kind = kIndoorActivityBuilding;
  activity.info = event.building != nullptr ? &info : nullptr;
  m_callback->OnIndoorBuildingActivity(engineId, activity);
}

void OrvoMapViewProxy::setObserverTarget(veld::IMapObserverTarget* target) {
  qtk::AutoLock lock(m_mutex);
  // The old target hears of the detachment while the mutex is held and before m_target changes. A
  // null `target` thus detaches the old one and keeps none.
  if (m_target != nullptr) m_target->onObserverDetached(this);
  m_target = target;
}
