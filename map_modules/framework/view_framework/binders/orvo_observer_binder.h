// The observer binder: carries the map core's notifications (render
// milestones, indoor and scenic activations, visible indoor buildings, car
// park preloads and floors) to the view's observer manager, tagged with the
// view's engine id.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/indoor/indoor_observer.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "map_modules/framework/view_framework/zv_framework_parts.h"

// NotifyMapEvent's types and what the observers' onMapRender receives.
inline constexpr int32_t kMapEventTypeCount = 10;
inline constexpr int32_t kMapEventNone = -1;
inline constexpr int32_t kMapEventRenderCodes[kMapEventTypeCount] = {2, 3, 4, kMapEventNone, 5, 6, 7, 999, 13, 15};
// The scene whose indoor activations are of business type 1.
inline constexpr int32_t kIndoorSceneId = 27;
inline constexpr int32_t kIndoorBusinessTypeScene = 1;
inline constexpr int32_t kIndoorBusinessTypeOther = 2;

// A scenic area the map core activates.
struct CZvScenicData {
  uint64_t id = 0;
  uint8_t hasWidget = 0;
  uint8_t hasGuideMap = 0;
  uint8_t hasScenicHDMap = 0;
  uint8_t hasScenicHDMapData = 0;
  uint8_t hasGuideVoice = 0;
  uint8_t hasFootPrint = 0;
  uint8_t hasThermal = 0;
  uint8_t hasRoute = 0;
  uint8_t routeNum = 0;
};

// Also the map core's indoor observer: the indoor scenes' active building
// and the car parks' notices arrive here in the indoor module's records.
class OrvoObserverBinder : public CZvRegisteredComponent, public maco::IndoorObserver {
 public:
  OrvoObserverBinder(vitrel::Framework* framework, int32_t engineId);
  ~OrvoObserverBinder() override {}

  // The view's observer manager (not owned; null drops every notice).
  void SetObserver(veld::IMapCoreEventSink* observer) { m_observer = observer; }
  veld::IMapCoreEventSink* GetObserver() const { return m_observer; }
  int32_t GetEngineId() const { return m_engineId; }

  // Types 0 to 9 but 3; others send nothing.
  void NotifyMapEvent(int32_t type);
  void NotifyMapValue(int32_t value);
  // An indoor building becomes active (null: none is): its record for the
  // host (poi id the building id, active floor index and names, show zoom)
  // goes on through ForwardIndoorActivity.
  bool onActivityIndoor(const maco::IndoorBuilding* building, int32_t sceneId) override;
  // The host record of an activation. False only when another scene owns
  // the indoor activation.
  bool ForwardIndoorActivity(const veld::MapIndoorRecord* building, int32_t sceneId);
  // The host record of an indoor building.
  static veld::MapIndoorRecord IndoorRecordOf(const maco::IndoorBuilding& building);
  // One record per POI id; a later building of a seen id with a higher
  // active floor index gives that record its index and floor name.
  void onVisibleIndoor(const std::vector<veld::MapIndoorRecord>& buildings);
  void onActivityScenic(const CZvScenicData* scenic);
  // The car park notices; the parking floors become the host's floor ids.
  void onNotifyPreLoadIndoorParkingResult(const maco::IndoorParkingPreLoadState& state) override;
  void onNotifyIndoorParkingShowState(const maco::IndoorParkingShowState& state) override;

  // The id written upper-case in base 36, at most kScenicBusinessIdChars.
  static std::string ScenicBusinessId(uint64_t id);

  void Clear();

 private:
  vitrel::StateMachine* States() const;

  int32_t m_engineId;
  vitrel::Framework* m_framework;
  veld::IMapCoreEventSink* m_observer = nullptr;
};
