// The smart-map service of a map view.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/smart_map_component_source.h"

// Placeholder: keeps its settings, the touch buffer and run/release flags;
// runs no smart-map work yet. Its scenes are the components it is given
// (setSceneComponents: fixtures and the host stand-in); it records how
// often it was prepared and read, and serves the same components under
// every group key asked for.
class SmartMapService : public veld::SmartMapComponentSource {
 public:
  SmartMapService() {}
  ~SmartMapService() override { VELD_LOGI("lifecycle", "[this=%p]~SmartMapService", this); }
  SmartMapService(const SmartMapService&) = delete;
  SmartMapService& operator=(const SmartMapService&) = delete;

  void setNeedSmartMap(bool need) { m_needSmartMap = need; }
  void setEngineId(int32_t engineId) { m_engineId = engineId; }
  void start() { m_running = true; }
  void stop() { m_running = false; }
  void releaseResources() { m_released = true; }
  // A device message of the smart-map opcodes (0, 1, 32), as the view's
  // own copy.
  // Placeholder: the message is counted and kept as the last one; no
  // smart-map work runs on it, so it is not taken (false).
  bool takeDeviceMessage(std::shared_ptr<veld::MapViewMessage> message) {
    if (message == nullptr) return false;
    ++m_deviceMessageCount;
    m_lastDeviceMessage = std::move(message);
    return false;
  }
  int32_t getDeviceMessageCount() const { return m_deviceMessageCount; }
  const std::shared_ptr<veld::MapViewMessage>& getLastDeviceMessage() const { return m_lastDeviceMessage; }
  void setTouchBuffer(void* data, int32_t size, int32_t capacity) {
    m_touchData = data;
    m_touchSize = size;
    m_touchCapacity = capacity;
  }

  // The smart-map scenes' components, by group key.
  void setSceneComponents(veld::MapComponentGroups groups) { m_sceneComponents = std::move(groups); }
  void prepareComponents() override { ++m_prepareCount; }
  void fillComponents(const std::string& groupKey, veld::MapComponentGroups& out) override {
    (void)groupKey;
    ++m_fillCount;
    out = m_sceneComponents;
  }
  int32_t getPrepareCount() const { return m_prepareCount; }
  int32_t getFillCount() const { return m_fillCount; }

  bool isNeedSmartMap() const { return m_needSmartMap; }
  int32_t getEngineId() const { return m_engineId; }
  bool isRunning() const { return m_running; }
  bool isReleased() const { return m_released; }
  void* getTouchData() const { return m_touchData; }

 private:
  bool m_needSmartMap = false;
  int32_t m_engineId = 0;
  bool m_running = false;
  bool m_released = false;
  void* m_touchData = nullptr;
  int32_t m_touchSize = 0;
  int32_t m_touchCapacity = 0;
  veld::MapComponentGroups m_sceneComponents;
  int32_t m_prepareCount = 0;
  int32_t m_fillCount = 0;
  int32_t m_deviceMessageCount = 0;
  std::shared_ptr<veld::MapViewMessage> m_lastDeviceMessage;
};
