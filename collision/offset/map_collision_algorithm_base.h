// The configuration half of the route-aware bubble offset: what the host
// sets between passes (view rectangle, view and map-area filters, direction
// configuration, view offset, algorithm switch) and the route checkers, with
// the measures the offset algorithm asks about a candidate rectangle.
// Setters run on the logic thread, measures on the collision thread; one
// lock serialises them.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "collision/offset/trip_offset_types.h"

namespace veld {

class MapCollisionAlgorithmBase {
 public:
  MapCollisionAlgorithmBase();
  virtual ~MapCollisionAlgorithmBase();
  MapCollisionAlgorithmBase(const MapCollisionAlgorithmBase&) = delete;
  MapCollisionAlgorithmBase& operator=(const MapCollisionAlgorithmBase&) = delete;

  // Kept only when valid.
  virtual void setViewRect(const TripRect& rect);
  virtual void setViewFilters(const std::vector<TripViewFilter>& filters);
  virtual void removeViewFilters(const std::vector<std::string>& ids);
  virtual void clearViewFilters();
  virtual void setMapAreaFilters(const std::vector<TripMapArea>& areas);
  virtual void removeMapAreaFilters(const std::vector<std::string>& ids);
  virtual void clearMapAreaFilters();
  virtual void addChecker(const TripCheckerPtr& checker);
  virtual void removeChecker(const TripCheckerPtr& checker);
  virtual void buildRoutePolygon(std::vector<collision::MapCollisionPointD>& left,
                                 std::vector<collision::MapCollisionPointD>& right);
  virtual bool isRectInView(double x, double y, const TripRect& rect);
  virtual bool checkRouteIntersect(const TripRect& rect, float& ratio, bool mainRoute);
  virtual bool checkSpecialItemIntersect(const TripRect& rect, float& ratio);
  virtual bool getOutOfViewRatio(const TripRect& rect, float& ratio);
  virtual bool getViewFilterCoverage(const TripRect& rect, float& coverage);
  virtual bool hasCommonGroup(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
  virtual bool isRectInsideView(const TripRect& rect);

  TripRect getViewRect() const;
  void setViewOffset(float offset);
  float getViewOffset() const;
  void setDirectionConfig(const DirectionConfig& config);
  DirectionConfig getDirectionConfig() const;
  // Marks the derived algorithm's remembered state for reset.
  void setCollisionAlgorithm(int32_t algorithm);
  int32_t getCollisionAlgorithm() const;

  std::vector<TripViewFilter> getViewFilters() const;
  std::vector<TripMapArea> getMapAreaFilters() const;
  size_t checkerCount() const;

 protected:
  // The flag is read and cleared by the derived algorithm at a pass start.
  bool takeDirty() { return m_dirty.exchange(false); }

 private:
  bool insideViewLocked(const TripRect& rect) const;

  std::atomic<bool> m_dirty{false};
  mutable std::mutex m_lock;
  TripRect m_viewRect;
  std::vector<TripViewFilter> m_viewFilters;
  std::vector<TripMapArea> m_mapAreas;
  std::vector<TripCheckerPtr> m_checkers;
  DirectionConfig m_direction;
  float m_viewOffset = 0.0f;
  int32_t m_algorithm = 0;
};

}  // namespace veld
