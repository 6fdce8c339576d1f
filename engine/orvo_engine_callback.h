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

namespace orvo_app {
class IResourceRequestListener;
}  // namespace orvo_app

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
  // The named map resource; false: none. The name lives for the call.
  virtual bool requireMapResource(int32_t /*engineId*/, const char* /*name*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual void reserved7() {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  virtual void reserved9() {}
  virtual void reserved10() {}
  virtual void reserved11() {}
  virtual void reserved12() {}
  virtual void reserved13() {}
  // Indoor building activity (type 2) with its building as JSON text.
  virtual void OnIndoorBuildingActivity(int32_t /*engineId*/, int32_t /*eventType*/, const std::string& /*record*/) {}
  virtual void reserved15() {}
  virtual void reserved16() {}
  // The clicked POIs as a JSON array.
  virtual void onMapPOIClick(int32_t /*engineId*/, const std::string& /*poi*/) {}
  virtual void onMapBlandClick(int32_t /*engineId*/, double /*x*/, double /*y*/) {}
  virtual void onOrvoAppResourceRequest(int32_t /*engineId*/, const std::string& /*request*/) {}
  virtual void* getTerrainTileProvider() { return nullptr; }
  virtual bool getStorageInitParam(void* /*out*/) { return false; }
  virtual void* getTileProviderList() { return nullptr; }
  virtual void* getDefaultTerrainImage() { return nullptr; }
  virtual void* getSkyBoxImages() { return nullptr; }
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
