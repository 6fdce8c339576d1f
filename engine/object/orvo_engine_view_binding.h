// OrvoEngineViewBinding: what ties one engine object to the controller hub.
// It keeps the hub, the render device the hub gave, the map view entry of
// that device with its map-state object, the engine id, the view size and
// device float the host gave, and the host's callbacks (the engine callback
// under its mutex, and the callback record that keeps the map callback).
// The engine's life cycle at the hub runs here: attaching at `init`, making
// the view at `createEngineWithFrame`, handing view and device back at
// destruction. The hub-level map operations (controller, cache, language,
// view look-up) ask the hub through it.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "qtk/lock.h"

class IOrvoEngine;
class IOrvoEngineCallback;
class IOrvoMapOperations;
class OrvoControllerHub;
class OrvoEngineTaskQueues;
struct EngineInitRecord;

namespace orvo_app {
class MapStateAccessor;
}  // namespace orvo_app

namespace veld {
class CZvOrvoController;
class MapViewEntry;
}  // namespace veld

class OrvoEngineViewBinding {
 public:
  explicit OrvoEngineViewBinding(bool sdkEmbedded);
  ~OrvoEngineViewBinding();
  OrvoEngineViewBinding(const OrvoEngineViewBinding&) = delete;
  OrvoEngineViewBinding& operator=(const OrvoEngineViewBinding&) = delete;

  // ---- life cycle ----
  // The hub part of `init`: keeps the record's device float and resource
  // callback flag, takes the hub, registers `engine` there with the engine
  // callback, asks for a render device (the limit message when none is
  // free) and makes the callback record.
  void attach(IOrvoEngine* engine, const EngineInitRecord& record);
  // The view part of `createEngineWithFrame`: keeps the engine id, has the
  // hub create the view of the device and enters `registered` in the engine
  // registry. False when no view was made (no hub, no device, or refused).
  bool createView(IOrvoMapOperations* registered, int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                  int32_t a6, int32_t a7, int32_t a8);
  // Erases `registered` from the engine registry.
  void leaveRegistry(IOrvoMapOperations* registered);
  void dropCallbackRecord();
  // Takes the engine's callback out of the hub, destroys the view (running
  // the queues until its teardown has finished) and releases the device;
  // then deletes the view entry.
  void detach(IOrvoEngine* engine, OrvoEngineTaskQueues* queues);

  // ---- callbacks ----
  void setEngineCallback(IOrvoEngineCallback* callback);
  IOrvoEngineCallback* engineCallback();
  // Kept in the callback record; nothing before `attach` made it.
  void setMapCallback(void* callback);
  // The map callback kept by the callback record; null before `attach`.
  void* mapCallback() const;

  // ---- the hub and the view ----
  OrvoControllerHub* hub() const { return m_hub; }
  int32_t deviceId() const { return m_deviceId; }
  int32_t engineId() const { return m_engineId; }
  bool sdkEmbedded() const { return m_sdkEmbedded != 0.0f; }
  // The engine's own view entry; null until a view was made.
  veld::MapViewEntry* viewEntry() const { return m_viewEntry.get(); }
  // The map-state object of the engine's own view entry (not owned).
  orvo_app::MapStateAccessor* currentMapState() const { return m_currentMapState; }
  // The hub's entry, and its map-state object, of any engine id; null
  // without a hub.
  veld::MapViewEntry* findEntry(int32_t engineId) const;
  orvo_app::MapStateAccessor* findMapState(int32_t engineId) const;
  // True when the entry of `engineId` has a view.
  bool isViewCreated(int32_t engineId) const;
  // The engine id once a hub exists, else 0.
  int32_t registeredEngineId() const { return m_hub != nullptr ? m_engineId : 0; }
  veld::CZvOrvoController* mapController() const;
  void clearMapCache();
  void switchLanguage(const std::string& language);

  // ---- view size and device float ----
  double viewWidth() const { return m_viewWidth; }
  double viewHeight() const { return m_viewHeight; }
  void setViewSize(double width, double height) {
    m_viewWidth = width;
    m_viewHeight = height;
  }
  float deviceFloat() const { return m_deviceFloat; }

  // Makes `attach` use `hub` instead of the engine application's hub (tests
  // that build their own hub). Call before `init`.
  void setHubForTest(OrvoControllerHub* hub) { m_testHub = hub; }

 private:
  // Made at the end of `attach`.
  struct CallbackRecord {
    void* mapCallback = nullptr;
    IOrvoEngine* owner = nullptr;
  };

  OrvoControllerHub* m_hub = nullptr;
  // Owned; deleted by `detach` after the hub destroyed the view.
  std::unique_ptr<veld::MapViewEntry> m_viewEntry;
  int32_t m_deviceId = -1;
  // Not owned; guarded by m_callbackMutex.
  IOrvoEngineCallback* m_engineCallback = nullptr;
  std::unique_ptr<CallbackRecord> m_callbackRecord;
  // The view entry's map-state object (not owned).
  orvo_app::MapStateAccessor* m_currentMapState = nullptr;
  int32_t m_engineId = 0;
  uint8_t m_resourceCallbackEnabled = 0;
  double m_viewWidth = 0.0;
  double m_viewHeight = 0.0;
  float m_deviceFloat = 0.0f;
  // 1.0 or 0.0.
  float m_sdkEmbedded = 0.0f;
  qtk::Mutex m_callbackMutex;
  // Held while the view is made or taken down: two frames racing on one
  // engine make one view.
  qtk::Mutex m_viewMutex;
  OrvoControllerHub* m_testHub = nullptr;
};
