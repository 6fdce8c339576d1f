// Route-aware collision proxy of a map view.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/core/map_collision_proxy.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_types.h"

namespace veld {

// Placeholder: the route-aware offset algorithm is not built yet. The proxy
// keeps the view filters and map-area filters the host gives it, but it
// has no algorithm object, so the screen bound, direction, offset and
// algorithm settings do nothing (they answer false) and it feeds no
// collision items.
class CZvTripCollisionProxy : public MapCollisionProxy {
 public:
  CZvTripCollisionProxy() {}
  ~CZvTripCollisionProxy() override { VELD_LOGI("lifecycle", "[this=%p]~CZvTripCollisionProxy", this); }
  CZvTripCollisionProxy(const CZvTripCollisionProxy&) = delete;
  CZvTripCollisionProxy& operator=(const CZvTripCollisionProxy&) = delete;

  void SetViewFilter(const MapOverlayViewFilterList& areas) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const MapOverlayViewFilterArea& area : areas) m_viewFilters[area.id] = area;
  }
  void RemoveViewFilter(const MapOverlayViewIdList& viewIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& id : viewIds) m_viewFilters.erase(id);
  }
  void ClearViewFilter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewFilters.clear();
  }
  void SetMapAreaFilter(const std::vector<MapCollisionMapArea>& areas) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const MapCollisionMapArea& area : areas) m_mapAreas[area.id] = area;
  }
  void RemoveMapAreaFilter(const MapOverlayViewIdList& viewIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& id : viewIds) m_mapAreas.erase(id);
  }
  void ClearMapAreaFilter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapAreas.clear();
  }
  // Need the algorithm object, which does not exist yet: false.
  bool SetScreenBound(int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
    (void)w0;
    (void)w1;
    (void)w2;
    (void)w3;
    return false;
  }
  bool SetDirectionConfig(const MapOverlayDirectionConfigValues& config) {
    (void)config;
    return false;
  }
  bool SetViewOffset(float offset) {
    (void)offset;
    return false;
  }
  bool SetAlgorithm(int32_t algorithm) {
    (void)algorithm;
    return false;
  }
  void setReady(bool ready) { m_ready = ready; }

  size_t viewFilterCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewFilters.size();
  }
  size_t mapAreaCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapAreas.size();
  }
  bool isReady() const { return m_ready; }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, MapOverlayViewFilterArea> m_viewFilters;
  std::unordered_map<std::string, MapCollisionMapArea> m_mapAreas;
  bool m_ready = true;
};

}  // namespace veld
