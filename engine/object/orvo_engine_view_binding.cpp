// OrvoEngineViewBinding: the engine's attachment to the controller hub, its
// view and its callbacks.
#include "engine/object/orvo_engine_view_binding.h"

#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_task_queues.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_container.h"
#include "engine/orvo_engine_interfaces.h"
#include "platform/log.h"

namespace {

// Carries an engine through its life at the hub in a fixed order: `attach` takes the hub and asks
// it for a device, `createView` builds one view entry on that device, and `detach` hands view and
// device back in reverse. `m_hub`, `m_deviceId` and `m_viewEntry` hold the state between these
// steps; null or -1 means that a step gave nothing, and the later steps test for that. The
// look-ups and hub operations at the end forward to the hub and answer null or false, or do
// nothing, without one.
constexpr char kBindingLimitStars[] = "************************************************";
constexpr char kBindingLimitNotice[] = "*******地图同时创建已达上限，请检查地图使用*******";

}  // namespace

OrvoEngineViewBinding::OrvoEngineViewBinding(bool sdkEmbedded) : m_sdkEmbedded(sdkEmbedded ? 1.0f : 0.0f) {}

OrvoEngineViewBinding::~OrvoEngineViewBinding() = default;

void OrvoEngineViewBinding::attach(IOrvoEngine* engine, const EngineInitRecord& record) {
  m_deviceFloat = record.deviceFloat;
  m_hub = m_testHub != nullptr ? m_testHub : OrvoEngineApp::GetInstance()->getHub();
  m_resourceCallbackEnabled = record.resourceCallbackEnabled;
  if (m_hub != nullptr) {
    // The hub gets the callback as it is at this moment. `setEngineCallback` only changes the
    // member and does not register again, so a callback meant for the hub has to be set before
    // `attach`.
    m_hub->registerEngine(engine, engineCallback(), m_resourceCallbackEnabled != 0);
    // An engine inside the SDK's wrapper draws in the wrapper's frame.
    m_deviceId = m_hub->allocateDevice(record, sdkEmbedded());
  }
  // Also reached without a hub: the id then still has its initial -1, so the same notice is
  // logged.
  if (m_deviceId == -1) {
    // No render device: the engine lives on without a map view.
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kBindingLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kBindingLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kBindingLimitNotice);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kBindingLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kBindingLimitStars);
  }

  // Made even when there is no hub or device, so `setMapCallback` has a place to store its pointer
  // after any `attach`.
  m_callbackRecord = std::make_unique<CallbackRecord>();
  m_callbackRecord->owner = engine;
}

bool OrvoEngineViewBinding::createView(IOrvoMapOperations* registered, int32_t engineId, int32_t a2, int32_t a3,
                                       int32_t a4, int32_t a5, int32_t a6, int32_t a7, int32_t a8) {
  EngineFrameRecord record;
  record.engineId = engineId;
  record.viewX = a2;
  record.viewY = a3;
  record.viewWidth = a4;
  record.viewHeight = a5;
  record.screenWidth = a6;
  record.screenHeight = a7;
  record.taskThreadCount = a8;

  // Held to the end of the call, while `engineCallback()` below takes `m_callbackMutex` inside it.
  // The order is view mutex first, callback mutex second; code that holds the callback mutex must
  // not come back for this one.
  qtk::AutoLock lock(m_viewMutex);
  // One view per engine: a second frame on a live view is refused, for the
  // hub and every native still reach the view through the entry it has.
  if (m_viewEntry != nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "createEngineWithFrame: engine id %d already has the view of engine id %d, refused", engineId,
                       m_viewEntry->getEngineId());
    return false;
  }
  // Stored only after the refusal above, so a refused frame leaves the live view's id alone: with
  // a view made for id 1, a call for id 2 returns false and `engineId()` stays 1.
  m_engineId = engineId;
  if (m_hub == nullptr || m_deviceId == -1) return false;

  m_viewEntry = m_hub->createMapView(m_deviceId, engineCallback(), record);
  if (m_viewEntry == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "createEngineWithFrame: no map view for engine id %d on device %d", engineId, m_deviceId);
    return false;
  }
  m_currentMapState = m_viewEntry->getMapState();

  // Entered last, so the registry gets no engine from a call that returned false.
  OrvoEngineContainer::instance()->add(registered);
  return true;
}

void OrvoEngineViewBinding::leaveRegistry(IOrvoMapOperations* registered) {
  OrvoEngineContainer::instance()->remove(registered);
}

// From here on `setMapCallback` does nothing and `mapCallback` answers null, as before `attach`.
void OrvoEngineViewBinding::dropCallbackRecord() { m_callbackRecord.reset(); }

void OrvoEngineViewBinding::detach(IOrvoEngine* engine, OrvoEngineTaskQueues* queues) {
  qtk::AutoLock lock(m_viewMutex);
  if (m_hub != nullptr) {
    // The hub's resource handler must keep no callback of this engine.
    m_hub->registerEngine(engine, nullptr, m_resourceCallbackEnabled != 0);
    if (m_deviceId != -1) {
      if (m_viewEntry != nullptr) {
        // The hub gets a plain pointer; the entry is still owned here and has to live through the
        // drain below.
        m_hub->destroyMapView(m_viewEntry.get());
        // The device has no threads of its own: its view teardown runs
        // through the engine's queues and must finish before the device
        // goes.
        queues->drainUntilIdle();
      }
      m_hub->releaseDevice(m_deviceId);
    }
  }
  // Deleted only after the hub has finished with view and device. The map-state pointer was
  // borrowed from this entry, so it is cleared in the same locked section.
  m_viewEntry.reset();
  m_currentMapState = nullptr;
}

void OrvoEngineViewBinding::setEngineCallback(IOrvoEngineCallback* callback) {
  qtk::AutoLock lock(m_callbackMutex);
  m_engineCallback = callback;
}

IOrvoEngineCallback* OrvoEngineViewBinding::engineCallback() {
  qtk::AutoLock lock(m_callbackMutex);
  return m_engineCallback;
}

void OrvoEngineViewBinding::setMapCallback(void* callback) {
  if (m_callbackRecord != nullptr) m_callbackRecord->mapCallback = callback;
}

void* OrvoEngineViewBinding::mapCallback() const {
  return m_callbackRecord != nullptr ? m_callbackRecord->mapCallback : nullptr;
}

veld::MapViewEntry* OrvoEngineViewBinding::findEntry(int32_t engineId) const {
  return m_hub != nullptr ? m_hub->findEntry(engineId) : nullptr;
}

orvo_app::MapStateAccessor* OrvoEngineViewBinding::findMapState(int32_t engineId) const {
  return m_hub != nullptr ? m_hub->findMapState(engineId) : nullptr;
}

// An entry may exist without a view, so finding the entry is not enough.
bool OrvoEngineViewBinding::isViewCreated(int32_t engineId) const {
  veld::MapViewEntry* entry = findEntry(engineId);
  return entry != nullptr && entry->getView() != nullptr;
}

veld::CZvOrvoController* OrvoEngineViewBinding::mapController() const {
  return m_hub != nullptr ? m_hub->getController() : nullptr;
}

void OrvoEngineViewBinding::clearMapCache() {
  if (m_hub != nullptr) m_hub->clearCache();
}

void OrvoEngineViewBinding::switchLanguage(const std::string& language) {
  if (m_hub != nullptr) m_hub->switchLanguage(language.c_str());
}
