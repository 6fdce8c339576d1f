// Route-aware collision proxy of a map view: runs in each collision pass
// before the groups are resolved, picks the bubbles and route items, lets
// the offset algorithm move or hide the bubbles, and forwards the host's
// offset configuration to the algorithm.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collision/core/map_collision_proxy.h"
#include "collision/offset/map_collision_trip_intersect_checker.h"
#include "collision/offset/map_collision_trip_offset_algorithm.h"
#include "map_modules/business/map_business_data_types.h"

namespace vitrel {
class Framework;
}

namespace veld {

class IMapView;

class CZvTripCollisionProxy : public MapCollisionProxy {
 public:
  CZvTripCollisionProxy(IMapView* view, vitrel::Framework* framework);
  ~CZvTripCollisionProxy() override;
  CZvTripCollisionProxy(const CZvTripCollisionProxy&) = delete;
  CZvTripCollisionProxy& operator=(const CZvTripCollisionProxy&) = delete;

  void executeCollision(const collision::MapCollisionParam& param,
                        const collision::LayerDefinitionMapMap& layerDefinitions,
                        collision::ICollisionItemPtrVector& items) override;
  virtual void setViewFilters(const MapOverlayViewFilterList& areas);
  virtual void removeViewFilters(const MapOverlayViewIdList& viewIds);
  virtual void clearViewFilters();
  virtual void setMapAreaFilters(const std::vector<MapCollisionMapArea>& areas);
  virtual void removeMapAreaFilters(const MapOverlayViewIdList& viewIds);
  virtual void clearMapAreaFilters();

  void setCollisionAlgorithm(int32_t algorithm);
  void setDirectionConfig(const MapOverlayDirectionConfigValues& config);
  void setViewOffset(float offset);
  void setViewRect(const TripRect& rect);

  // Logic thread: the route items and map state the next passes work on,
  // and the view's density scale. A pass keeps what it started with. The
  // view's collision services hand over the lines of its route and
  // polyline overlays before every pass; without them every route check
  // answers false and the corridor stays empty.
  void setRouteSnapshot(TripRouteSnapshotPtr routes);
  // The snapshot the next pass takes.
  TripRouteSnapshotPtr routeSnapshot() const;
  void setScaleFactor(float scale);

  bool isActive() const;
  void setReady(bool ready) { m_ready.store(ready); }
  bool isReady() const { return m_ready.load(); }

  MapCollisionTripOffsetAlgorithm* algorithm() const { return m_algorithm.get(); }
  MapCollisionTripIntersectChecker* checker() const { return m_checker.Get(); }
  // Items selected by the last pass.
  size_t lastSelectedCount() const { return m_lastSelected.load(); }

 private:
  std::unique_ptr<MapCollisionTripOffsetAlgorithm> m_algorithm;
  vitrel::SmartPtr<MapCollisionTripIntersectChecker> m_checker;
  std::atomic<bool> m_ready{false};
  // Held by a running pass; the destructor takes it before the algorithm
  // goes, so it waits for that pass.
  std::mutex m_passMutex;
  mutable std::mutex m_inputMutex;
  TripRouteSnapshotPtr m_routes;
  float m_scale = 1.0f;
  std::atomic<size_t> m_lastSelected{0};
};

}  // namespace veld
