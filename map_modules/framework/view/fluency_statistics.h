// Fluency statistics of a map view: its gesture, animation, navigation and
// show-map switches.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/ref_counted.h"

namespace veld {

// Statistics times of the process, set from the main view's configuration.
struct MapFluencyStatisticsTimes {
  int64_t gestureMinMicros = 0;
  int64_t gestureMaxMicros = 0;
  int64_t animationMinMicros = 0;
  int64_t naviLoseMicros = 0;
  int64_t naviDelayMicros = 0;
  int64_t naviMinMicros = 0;
  int64_t naviMaxMicros = 0;
  int64_t showMapMillis = 0;
};
const MapFluencyStatisticsTimes& GetMapFluencyStatisticsTimes();

// Placeholder: keeps the switches and counts navigation events and frame
// steps; measures and reports no fluency yet.
class FluencyStatistics : public vitrel::RefCounted {
 public:
  FluencyStatistics() {}
  ~FluencyStatistics() override { VELD_LOGI("lifecycle", "[this=%p]~FluencyStatistics", this); }
  FluencyStatistics(const FluencyStatistics&) = delete;
  FluencyStatistics& operator=(const FluencyStatistics&) = delete;

  void setGestureAnimationEnabled(bool on) { m_gestureAnimation.store(on, std::memory_order_relaxed); }
  void setNavigationEnabled(bool on) { m_navigation.store(on, std::memory_order_relaxed); }
  void setShowMapEnabled(bool screen, bool tile) {
    m_screenShowMap.store(screen, std::memory_order_relaxed);
    m_tileShowMap.store(tile, std::memory_order_relaxed);
  }
  bool isGestureAnimationEnabled() const { return m_gestureAnimation.load(std::memory_order_relaxed); }
  bool isNavigationEnabled() const { return m_navigation.load(std::memory_order_relaxed); }
  bool isScreenShowMapEnabled() const { return m_screenShowMap.load(std::memory_order_relaxed); }
  bool isTileShowMapEnabled() const { return m_tileShowMap.load(std::memory_order_relaxed); }

  void onNaviEvent(bool event) {
    (void)event;
    m_naviEvents.fetch_add(1, std::memory_order_relaxed);
  }
  // The per-frame statistics step; counts the call.
  void Process() { m_processed.fetch_add(1, std::memory_order_relaxed); }
  int32_t getProcessCount() const { return m_processed.load(std::memory_order_relaxed); }
  int32_t getNaviEventCount() const { return m_naviEvents.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_gestureAnimation{false};
  std::atomic<bool> m_navigation{false};
  std::atomic<bool> m_screenShowMap{false};
  std::atomic<bool> m_tileShowMap{false};
  std::atomic<int32_t> m_naviEvents{0};
  std::atomic<int32_t> m_processed{0};
};

}  // namespace veld
