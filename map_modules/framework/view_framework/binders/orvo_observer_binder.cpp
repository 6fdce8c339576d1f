/*
 * Passes what the map core reports to one observer, with the engine id on each call. Simple events
 * and values go straight through, while indoor, scenic and parking changes are first copied into
 * records that the observer reads through an event's payload. Those records are locals, so a
 * payload is valid only during the call. Indoor activity also reads and writes the engine's state
 * machine, where one scene at a time owns the active building. Without an observer nothing is
 * reported and no state changes.
 */
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "app/scoped_statistics_event.h"
#include "app/statistics_service.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace {

constexpr char kObserverBinderIndoorTag[] = "indoor";
constexpr char kObserverBinderTag[] = "maps";
// Must equal the number of digits in ScenicBusinessId's table, because remainders of this base
// index it.
constexpr int32_t kScenicIdBase = 36;
// Statistics categories of indoor and scenic activations.
constexpr int32_t kStatisticsMainMap = 12;
constexpr int32_t kStatisticsSubIndoor = 14;
constexpr int32_t kStatisticsSubScenic = 15;

// The statistics service when it records (main, sub); null otherwise.
orvo_app::IStatisticsService* EnabledStatistics(int32_t mainType, int32_t subType) {
  // Callers test the result before they format any values, so a switched-off category costs no
  // more than this query.
  orvo_app::IStatisticsService* service = orvo_app::GetStatisticsService();
  return service != nullptr && service->isEnabled(mainType, subType) ? service : nullptr;
}

}  // namespace

OrvoObserverBinder::OrvoObserverBinder(vitrel::Framework* framework, int32_t engineId)
    : CZvRegisteredComponent(framework, kObserverBinderService, "OrvoObserverBinder"),
      m_engineId(engineId),
      m_framework(framework) {}

// With the observer gone, each notification returns at its first test, and States() gives null
// once the framework is gone.
void OrvoObserverBinder::Clear() {
  m_engineId = 0;
  m_framework = nullptr;
  m_observer = nullptr;
}

vitrel::StateMachine* OrvoObserverBinder::States() const {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

void OrvoObserverBinder::NotifyMapEvent(int32_t type) {
  // The type is used as an index into the code table on the next line, so both ends of the range
  // are checked before it is read.
  if (m_observer == nullptr || type < 0 || type >= kMapEventTypeCount) return;
  const int32_t code = kMapEventRenderCodes[type];
  // The table marks types that have no render code of their own with this value; they are dropped
  // without a call.
  if (code == kMapEventNone) return;
  m_observer->onMapRender(m_engineId, code);
}

void OrvoObserverBinder::NotifyMapValue(int32_t value) {
  if (m_observer != nullptr) m_observer->onMapValue(m_engineId, value);
}

// The business type and the display state are not set here, because they depend on the scene and
// the engine state; ForwardIndoorActivity fills them in.
veld::MapIndoorRecord OrvoObserverBinder::IndoorRecordOf(const maco::IndoorBuilding& building) {
  veld::MapIndoorRecord record;
  record.name = building.name;
  record.buildingId = building.building_id;
  // The building's id fills both id fields. onVisibleIndoor recognises repeated buildings by
  // poiId, so this field has to be filled.
  record.poiId = building.building_id;
  record.floorName = building.floor_name;
  record.extra = building.extra_text;
  record.activeFloorIndex = building.current_floor;
  // Floor numbers and floor names are parallel lists: a position found in the first is used to
  // read the second.
  record.floorIndexes = building.floor_numbers;
  record.floorNames = building.floor_names;
  record.floorAliases = building.third_floor_texts;
  record.floorIds = building.parking_floors;
  // The cast to a signed type is for the record's field; this value later becomes the active
  // building id in the engine state.
  record.floorValue = static_cast<int64_t>(building.building_id_hash);
  record.zoom = building.show_zoom;
  record.buildingFlag = building.host_flag;
  return record;
}

bool OrvoObserverBinder::onActivityIndoor(const maco::IndoorBuilding* building, int32_t sceneId) {
  // A null building is an ordinary request and means that the scene leaves its building.
  if (building == nullptr) return ForwardIndoorActivity(nullptr, sceneId);
  const veld::MapIndoorRecord record = IndoorRecordOf(*building);
  return ForwardIndoorActivity(&record, sceneId);
}

// The scene that activated a building owns it until it passes null. If scene 3 is the owner, a
// call from scene 5 returns false and changes nothing, while scene 3 may switch buildings or let
// go. An owner of 0 means that any scene may take over.
bool OrvoObserverBinder::ForwardIndoorActivity(const veld::MapIndoorRecord* building, int32_t sceneId) {
  // Without an observer the call counts as done: it returns true before the ownership test, and
  // the engine state stays as it is.
  if (m_observer == nullptr) return true;
  vitrel::StateMachine* states = States();
  const int32_t owner = states != nullptr ? states->GetInt(vitrel::kIntStateIndoorActiveScene) : 0;
  if (owner != 0 && owner != sceneId) return false;

  // The floor highlight starts over.
  if (states != nullptr) {
    // Name and building id are reset on every accepted call, so leaving a building, or entering
    // one whose active floor is not in its list, does not keep the previous floor highlighted.
    vitrel::Value name;
    name.SetString(std::string());
    states->SetValue(vitrel::kValueStateActiveFloorName, name);
    vitrel::Value floor;
    floor.SetInt64(0);
    states->SetValue(vitrel::kValueStateActiveBuildingId, floor);
  }
  veld::MapIndoorRecord record;
  int32_t index = -1;
  if (building != nullptr) {
    if (states != nullptr) states->SetInt(vitrel::kIntStateIndoorActiveScene, sceneId);
    // A copy, because the next lines add the business type and the display state while the
    // caller's record is const.
    record = *building;
    record.businessType = sceneId == kIndoorSceneId ? kIndoorBusinessTypeScene : kIndoorBusinessTypeOther;
    record.displayState = states != nullptr && states->GetBool(vitrel::kBoolStateIndoorDisplayState) ? 1 : 0;
    // The active floor is a floor number, not a position. With floors -2, -1 and 1, an active
    // floor of -1 gives index 1.
    const auto found = std::find(record.floorIndexes.begin(), record.floorIndexes.end(), record.activeFloorIndex);
    if (found != record.floorIndexes.end()) {
      index = static_cast<int32_t>(found - record.floorIndexes.begin());
      if (states != nullptr) {
        vitrel::Value name;
        // The name list can be shorter than the list of numbers. The value then stays as
        // constructed, and the building id is still set.
        if (static_cast<size_t>(index) < record.floorNames.size()) name.SetString(record.floorNames[index]);
        states->SetValue(vitrel::kValueStateActiveFloorName, name);
        vitrel::Value floor;
        floor.SetInt64(record.floorValue);
        states->SetValue(vitrel::kValueStateActiveBuildingId, floor);
      }
    }
  } else if (states != nullptr) {
    // Gives up the ownership, so that another scene can activate a building.
    states->SetInt(vitrel::kIntStateIndoorActiveScene, 0);
  }
  VELD_LOGI(kObserverBinderIndoorTag,
            "[this=%p]sceneId %d, businessType %d, displayState %d, indoor %p, floorName %s, poiId %s, index %d, "
            "zoom %f",
            this, sceneId, record.businessType, record.displayState, static_cast<const void*>(building),
            record.floorName.c_str(), record.poiId.c_str(), index, static_cast<double>(record.zoom));
  if (building != nullptr) {
    // Counted for activations only; leaving a building reaches the observer but adds no
    // statistics.
    if (orvo_app::IStatisticsService* service = EnabledStatistics(kStatisticsMainMap, kStatisticsSubIndoor)) {
      orvo_app::ScopedStatisticsEvent statistics(service, kStatisticsMainMap, kStatisticsSubIndoor);
      statistics.addInt("activeFloorIndex", record.activeFloorIndex);
      char zoom[32];
      snprintf(zoom, sizeof(zoom), "%f", static_cast<double>(record.zoom));
      statistics.addText("buildingZoom", zoom);
    }
  }
  veld::MapBusinessEvent event;
  event.type = veld::kBusinessEventIndoor;
  // A null payload tells the observer that no building is active any more.
  event.payload = building != nullptr ? &record : nullptr;
  // Called last, so an observer that reads the engine state during the call already finds the new
  // owner and floor.
  m_observer->onBusinessEvent(m_engineId, event);
  return true;
}

void OrvoObserverBinder::onVisibleIndoor(const std::vector<veld::MapIndoorRecord>& buildings) {
  if (m_observer == nullptr) return;
  VELD_LOGI(kObserverBinderTag, "[this=%p][engineid=%d]size = %zu", this, m_engineId, buildings.size());
  std::vector<veld::MapIndoorRecord> records;
  records.reserve(buildings.size());
  for (const veld::MapIndoorRecord& building : buildings) {
    // Each building is compared with all records kept so far, so the cost grows with the square of
    // the count. The result keeps the order in which the buildings first appear.
    auto seen = std::find_if(records.begin(), records.end(),
                             [&building](const veld::MapIndoorRecord& r) { return r.poiId == building.poiId; });
    if (seen == records.end()) {
      records.push_back(building);
      continue;
    }
    // For repeats the highest active floor wins, with its name; the other fields stay those of the
    // first entry. The same building on floor 1 and then on floor 3 gives one record with floor 3,
    // and an equal floor changes nothing.
    if (building.activeFloorIndex > seen->activeFloorIndex) {
      seen->activeFloorIndex = building.activeFloorIndex;
      seen->floorName = building.floorName;
    }
  }
  // An empty list is reported too, so the observer learns that no building is visible any more.
  m_observer->onVisibleIndoorBuildings(m_engineId, records);
}

std::string OrvoObserverBinder::ScenicBusinessId(uint64_t id) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  // The body runs once even for 0, which gives "0" instead of an empty text. The lowest digit
  // comes out first, hence the reversal below: 71 yields "Z", then "1", and ends as "1Z".
  do {
    text.push_back(kDigits[id % kScenicIdBase]);
    id /= kScenicIdBase;
  } while (id != 0);
  std::reverse(text.begin(), text.end());
  // A 64-bit value has at most 13 base-36 digits; the cap is the record's.
  if (text.size() > veld::kScenicBusinessIdChars) text.resize(veld::kScenicBusinessIdChars);
  return text;
}

void OrvoObserverBinder::onActivityScenic(const CZvScenicData* scenic) {
  if (m_observer == nullptr) return;
  veld::MapScenicRecord record;
  // Null data and an id of 0 mean the same here: no scenic area is active, and the record keeps
  // its initial values.
  const bool active = scenic != nullptr && scenic->id != 0;
  if (active) {
    const std::string id = ScenicBusinessId(scenic->id);
    // The extra byte copies the terminating zero that the %s formats below need. The id is capped
    // at kScenicBusinessIdChars, so the field has to hold one byte more than that.
    memcpy(record.aoiBusinessId, id.c_str(), id.size() + 1);
    record.hasWidget = scenic->hasWidget;
    record.hasGuideMap = scenic->hasGuideMap;
    record.hasScenicHDMap = scenic->hasScenicHDMap;
    record.hasScenicHDMapData = scenic->hasScenicHDMapData;
    record.hasGuideVoice = scenic->hasGuideVoice;
    record.hasFootPrint = scenic->hasFootPrint;
    record.hasThermal = scenic->hasThermal;
    record.hasRoute = scenic->hasRoute;
    record.routeNum = scenic->routeNum;
    VELD_LOGI(kObserverBinderTag, "[this=%p]m_aoi_businessid=%s", this, record.aoiBusinessId);
    if (orvo_app::IStatisticsService* service = EnabledStatistics(kStatisticsMainMap, kStatisticsSubScenic)) {
      // The scenic values as one object (the id is base-36 letters and
      // digits, nothing to escape).
      char text[320];
      // Limited to the buffer's size: a key added to the text needs room in it, or the end of the
      // object is cut off.
      snprintf(text, sizeof(text),
               "{\"aoiBusinessId\":\"%s\",\"hasGuideMap\":%d,\"hasScenicHDMap\":%d,\"hasScenicHDMapData\":%d,"
               "\"hasGuideVoice\":%d,\"hasFootPrint\":%d,\"hasWidget\":%d,\"hasThermal\":%d,\"hasRoute\":%d,"
               "\"routeNum\":%d}",
               record.aoiBusinessId, record.hasGuideMap, record.hasScenicHDMap, record.hasScenicHDMapData,
               record.hasGuideVoice, record.hasFootPrint, record.hasWidget, record.hasThermal, record.hasRoute,
               record.routeNum);
      orvo_app::ScopedStatisticsEvent statistics(service, kStatisticsMainMap, kStatisticsSubScenic);
      statistics.addText("activateScenic", text);
    }
  }
  VELD_LOGI(kObserverBinderTag,
            "[this=%p][Scenic] OnActivateScenic aoiBusinessId = %s, hasGuideMap = %d, hasScenicHDMap = %d, "
            "hasScenicHDMapData = %d, hasGuideVoice = %d, hasFootPrint = %d, hasWidget = %d, hasThermal = %d, "
            "hasRoute = %d, routeNum = %d",
            this, record.aoiBusinessId, record.hasGuideMap, record.hasScenicHDMap, record.hasScenicHDMapData,
            record.hasGuideVoice, record.hasFootPrint, record.hasWidget, record.hasThermal, record.hasRoute,
            record.routeNum);
  veld::MapBusinessEvent event;
  event.type = veld::kBusinessEventScenic;
  // Scenic data without an id deactivates: no record.
  event.payload = active ? &record : nullptr;
  m_observer->onBusinessEvent(m_engineId, event);
}

void OrvoObserverBinder::onNotifyPreLoadIndoorParkingResult(const maco::IndoorParkingPreLoadState& state) {
  if (m_observer == nullptr) return;
  veld::MapParkingPreloadRecord record;
  record.parkingId = state.parkingID;
  record.preLoadStatus = state.preLoadStatus ? 1 : 0;
  // The floor lists are copied for a successful preload only; otherwise the observer gets the
  // parking id with status 0 and the lists as constructed.
  if (state.preLoadStatus) {
    record.floorIndexes = state.floorIndexes;
    record.floorIds = state.parkingFloors;
    record.floorNames = state.floorNames;
  }
  VELD_LOGI(kObserverBinderIndoorTag, "[this=%p]IndoorParkingPreLoad_start parkingID = %s preLoadStatus = %d", this,
            record.parkingId.c_str(), record.preLoadStatus);
  veld::MapBusinessEvent event;
  event.type = veld::kBusinessEventParkingPreload;
  event.payload = &record;
  // Runs between the start and end log lines, so the log shows when the observer was entered and
  // left.
  m_observer->onBusinessEvent(m_engineId, event);
  VELD_LOGI(kObserverBinderIndoorTag, "[this=%p]IndoorParkingPreLoad_end parkingID = %s, preLoadStatus = %d", this,
            record.parkingId.c_str(), record.preLoadStatus);
}

void OrvoObserverBinder::onNotifyIndoorParkingShowState(const maco::IndoorParkingShowState& state) {
  if (m_observer == nullptr) return;
  veld::MapParkingShowRecord record;
  record.parkingId = state.parkingID;
  // Narrowed to the record's one-byte field, which keeps the low eight bits of the state.
  record.showStatus = static_cast<uint8_t>(state.showStatus);
  record.floorIndex = state.floorIndex;
  VELD_LOGI(kObserverBinderIndoorTag,
            "[this=%p]IndoorParkingShowState_start parkingID = %s, floorIndex = %d, showStatus = %d", this,
            record.parkingId.c_str(), record.floorIndex, record.showStatus);
  veld::MapBusinessEvent event;
  event.type = veld::kBusinessEventParkingShow;
  // Set in every case, also for a parking that is no longer shown: the observer has to read
  // showStatus, as the payload is not null here.
  event.payload = &record;
  m_observer->onBusinessEvent(m_engineId, event);
  VELD_LOGI(kObserverBinderIndoorTag,
            "[this=%p]IndoorParkingShowState_end parkingID = %s, floorIndex = %d, showStatus = %d", this,
            record.parkingId.c_str(), record.floorIndex, record.showStatus);
}
