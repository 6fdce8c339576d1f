// The smart-map service of a map view.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/map_thread_message_proxy.h"

// Placeholder: keeps its settings, the touch buffer and run/release flags;
// runs no smart-map work yet.
class SmartMapService {
 public:
  SmartMapService() {}
  ~SmartMapService() { VELD_LOGI("lifecycle", "[this=%p]~SmartMapService", this); }
  SmartMapService(const SmartMapService&) = delete;
  SmartMapService& operator=(const SmartMapService&) = delete;

  void setNeedSmartMap(bool need) { m_needSmartMap = need; }
  void setEngineId(int32_t engineId) { m_engineId = engineId; }
  void start() { m_running = true; }
  void stop() { m_running = false; }
  void releaseResources() { m_released = true; }
  void setTouchBuffer(void* data, int32_t size, int32_t capacity) {
    m_touchData = data;
    m_touchSize = size;
    m_touchCapacity = capacity;
  }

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
};
