// What the observer and proxy binders hand up to the view: the records of
// the map core's business events and the two sinks the view implements (its
// observer manager and its proxy). The view layer sits above the per-view
// framework, so the binders reach it only through these interfaces.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace maco {
struct RequireStyleParam;
}  // namespace maco

namespace veld {

// Business event types of onBusinessEvent.
inline constexpr int32_t kBusinessEventScenic = 1;
inline constexpr int32_t kBusinessEventIndoor = 2;
inline constexpr int32_t kBusinessEventParkingPreload = 5;
inline constexpr int32_t kBusinessEventParkingShow = 6;
// A smart-map scene drew its content (payload: smartmap::SmartRenderReadyRecord).
inline constexpr int32_t kBusinessEventSmartRenderReady = 7;
// A smart-map scene asks for a camera posture (payload: veld::SmartPostureDesc).
inline constexpr int32_t kBusinessEventSmartPosture = 8;
// A smart-map timeline animation started or stopped (payload:
// smartmap::SmartTimelineRecord).
inline constexpr int32_t kBusinessEventSmartTimeline = 9;

// An indoor building as the map core reports it, and as the observers get
// it (the binder fills businessType and displayState).
struct MapIndoorRecord {
  std::string name;
  std::string buildingId;
  std::string floorName;
  std::string poiId;
  std::string extra;
  int16_t activeFloorIndex = 0;
  std::vector<int32_t> floorIndexes;
  std::vector<std::string> floorNames;
  std::vector<std::string> floorAliases;
  std::vector<int32_t> floorIds;
  // The building's 64-bit floor value (the floor highlight's).
  int64_t floorValue = 0;
  float zoom = 0.0f;
  // 1 when the activation came from the indoor scene, else 2.
  int32_t businessType = 2;
  uint8_t buildingFlag = 1;
  uint8_t displayState = 0;
  // Blocks of the visible-building records, copied as they are.
  uint8_t block16[16] = {};
  uint8_t block32[32] = {};
};

// Most characters of a scenic area's business id.
inline constexpr size_t kScenicBusinessIdChars = 20;

struct MapScenicRecord {
  char aoiBusinessId[kScenicBusinessIdChars + 1] = {};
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

struct MapParkingPreloadRecord {
  std::string parkingId;
  uint8_t preLoadStatus = 0;
  // Only when the status is not 0.
  std::vector<int32_t> floorIndexes;
  std::vector<int32_t> floorIds;
  std::vector<std::string> floorNames;
};

struct MapParkingShowRecord {
  std::string parkingId;
  uint8_t showStatus = 0;
  int32_t floorIndex = 0;
};

// A business event: `payload` points at the record of the type (or is null)
// for the duration of the call.
struct MapBusinessEvent {
  int32_t type = 0;
  const void* payload = nullptr;
};

// The view's observer manager as the observer binder sees it.
class IMapCoreEventSink {
 public:
  virtual ~IMapCoreEventSink() {}
  virtual void onMapRender(int32_t engineId, int32_t renderType) = 0;
  virtual void onMapValue(int32_t engineId, int32_t value) = 0;
  virtual void onBusinessEvent(int32_t engineId, const MapBusinessEvent& event) = 0;
  virtual void onVisibleIndoorBuildings(int32_t engineId, const std::vector<MapIndoorRecord>& buildings) = 0;
};

// Resource request kinds of requireMapResource.
inline constexpr int32_t kMapResourceHost = 0;
inline constexpr int32_t kMapResourceModel3d = 1;
inline constexpr int32_t kMapResourceIcon = 2;

// A resource request to the view's proxy.
struct MapResourceRequest {
  int32_t resourceId = 0;
  int32_t kind = kMapResourceHost;
  std::string name;
  uint16_t option = 0;
};

// Style request sources of requireStyle.
inline constexpr int32_t kStyleRequestByName = 1;
inline constexpr int32_t kStyleRequestIcon = 2;

// The view's proxy as the proxy binder sees it.
class IMapCoreProxySink {
 public:
  virtual ~IMapCoreProxySink() {}
  // The host's first and second operations.
  virtual void hostNotify(int32_t engineId, int32_t first, int32_t second) = 0;
  virtual void hostRequest(int32_t engineId, int64_t a, int64_t b, int64_t c, int64_t d) = 0;
  // Bytes of a resource; `status` gets the loader's status (0 unless it
  // set one). False: none.
  virtual bool requireMapResource(const MapResourceRequest& request, std::vector<uint8_t>* out, int32_t* status) = 0;
  // Source kStyleRequestByName: the style loads the named resource (the
  // style of the current map mode state without a name).
  virtual bool requireStyle(int32_t source, const char* name) = 0;
  virtual void requireStyleData(const maco::RequireStyleParam& param) = 0;
  virtual void requireMapRender(int32_t reason) = 0;
};

}  // namespace veld
