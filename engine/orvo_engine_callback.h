// The callback object through which the host bridge hears from one engine:
// glyph and resource requests of its map view, render notifications,
// clicks and indoor activity, and the listener that serves the engine
// container's asynchronous resource requests. One per engine; the engine
// does not own it.
//
// Every operation has a default that does nothing and answers null, false
// or 0, so a host implements only what it serves. The slot order of the
// virtual operations is a binary contract with the host bridge, which calls
// them by vtable slot (the destructors take slots 0 and 1, the reservedN
// operations hold slot N); engine/tests/interface_slots_test.cpp checks
// every slot. Do not reorder, add or remove operations.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"

namespace orvo_app {
class IResourceRequestListener;
}  // namespace orvo_app

// A map resource the view asks the host for. Only variant 0 is served; the
// name lives for the call.
struct MapResourceRequest {
  int32_t kind = 0;
  int32_t variant = 0;
  const char* name = nullptr;
  int64_t extra = 0;
};

// One tapped POI.
struct ClickedPoiInfo {
  float screenX = 0.0f;
  float screenY = 0.0f;
  double longitude = 0.0;
  double latitude = 0.0;
  int64_t reserved = 0;
  int32_t iconXMin = 0;
  int32_t iconXMax = 0;
  int32_t iconYMin = 0;
  int32_t iconYMax = 0;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  std::string name;
  std::string poiid;
  int32_t poiType = 0;
  int32_t subType = 0;
  uint8_t isFocus = 0;
  int32_t timestamp = 0;
  std::string extendInfo;
};

// The active indoor building as the host hears of it.
struct IndoorActivityInfo {
  std::string name;
  std::string secondName;
  std::string floorName;   // the active floor
  int32_t floorIndex = 0;  // the active floor
  std::string poiId;
  std::string furtherText;
  std::vector<int32_t> floorIndexes;
  std::vector<std::string> floorNames;  // parallel to floorIndexes
  std::vector<std::string> thirdList;   // parallel to floorIndexes
  std::vector<int32_t> parkingFloors;
  float showZoom = 0.0f;
};

// Indoor activity: kind 2 is building activity; a null info means that no
// building is active. The info lives for the call.
inline constexpr int32_t kIndoorActivityBuilding = 2;
struct IndoorActivityEvent {
  int32_t kind = 0;
  const IndoorActivityInfo* info = nullptr;
};

// One entry of the host's tile provider list; kind 4 is a provider whose
// tiles the SDK overlay engine draws itself (the base map is not rendered).
inline constexpr int32_t kTileProviderKindSdkDrawn = 4;
struct OrvoTileProviderEntry {
  int32_t kind = 0;
  int32_t id = 0;
};

class IOrvoEngineCallback {
 public:
  virtual ~IOrvoEngineCallback() {}
  virtual void reserved2() {}
  virtual void cancelRequireMapData(int32_t /*engineId*/, const char* /*key*/) {}
  // Glyph bitmaps and widths of `count` UTF-16 units; false: none.
  virtual bool requireCharBitmap(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                 int32_t /*fontSize*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual bool requireCharsWidths(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                  int32_t /*fontSize*/, std::vector<uint8_t>* /*widths*/) {
    return false;
  }
  // The requested map resource; false: none.
  virtual bool requireMapResource(int32_t /*engineId*/, const MapResourceRequest& /*request*/,
                                  std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual void reserved7() {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  virtual void reserved9() {}
  virtual void reserved10() {}
  virtual void reserved11() {}
  virtual void reserved12() {}
  virtual void reserved13() {}
  // Indoor activity; the event and its info live for the call.
  virtual void OnIndoorBuildingActivity(int32_t /*engineId*/, const IndoorActivityEvent& /*event*/) {}
  virtual void reserved15() {}
  virtual void reserved16() {}
  // The clicked POIs, nearest first.
  virtual void onMapPOIClick(int32_t /*engineId*/, const std::vector<ClickedPoiInfo>& /*pois*/) {}
  virtual void onMapBlandClick(int32_t /*engineId*/, double /*x*/, double /*y*/) {}
  virtual void onOrvoAppResourceRequest(int32_t /*engineId*/, const std::string& /*request*/) {}
  virtual void* getTerrainTileProvider() { return nullptr; }
  virtual bool getStorageInitParam(void* /*out*/) { return false; }
  virtual std::vector<OrvoTileProviderEntry> getTileProviderList() { return {}; }
  // The image the terrain draws where a tile has no elevation texture,
  // asked once when the terrain is made; none by default.
  virtual orvo_common::ImageRef getDefaultTerrainImage() { return nullptr; }
  // The sky box faces (in the cube texture's order), asked once when the
  // sky box is made; none by default.
  virtual std::vector<orvo_common::ImageRef> getSkyBoxImages() { return {}; }
  // Synchronous resource request: a buffer from malloc (the caller frees
  // it) and its length, or null.
  virtual uint8_t* requireMapResourceSync(int32_t /*requestId*/, const char* /*path*/, int32_t* /*outLength*/) {
    return nullptr;
  }
  virtual int32_t generateRequestId() { return 0; }
  // The listener through which the hub's resource request handler reaches
  // the host for this engine; null: the engine serves no resource requests.
  virtual std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() { return nullptr; }
};
