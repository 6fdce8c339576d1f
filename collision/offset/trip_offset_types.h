// Records of the route-aware bubble offset: the host's configuration
// records, the route lines a pass works on, and the route context a pass
// hands to the route checkers.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "collision/core/collision_offset_config.h"
#include "collision/core/collision_records.h"
#include "collision/offset/trip_offset_constants.h"
#include "qtk/screen_rect.h"
#include "render/base/ref_counted.h"

namespace veld {

using TripRect = Rect<int32_t>;

// Strict overlap, overlap area, inclusive containment of screen rectangles.
bool tripRectsOverlap(const TripRect& a, const TripRect& b);
int64_t tripOverlapArea(const TripRect& a, const TripRect& b);
int64_t tripRectArea(const TripRect& r);
bool tripRectContainsPoint(const TripRect& r, int32_t x, int32_t y);
bool tripRectContains(const TripRect& outer, const TripRect& inner);
TripRect tripMoveRect(const TripRect& r, int32_t dx, int32_t dy);

struct TripViewFilter {
  std::string id;
  std::string extra;
  TripRect rect;
};

struct TripMapArea {
  std::string id;
  std::vector<collision::MapCollisionPointD> points;
};

// One line of a route overlay item: level-20 world points and its width.
struct TripRouteLine {
  std::vector<collision::MapCollisionPointD> points;
  int32_t width = 0;
};

// A route overlay item as a pass sees it.
struct TripRouteItem {
  int32_t id = kTripNoRouteId;
  int32_t overlayItemType = 0;
  std::vector<TripRouteLine> lines;
};

// The route corridor service of a view (service 15 of its user
// parameters), which the host's navigation installs: the left and right
// sides of the corridor (longitude, latitude in degrees); false with none
// to give (the outputs are then empty).
class TripCorridorService {
 public:
  virtual ~TripCorridorService() {}
  virtual bool getCorridorSides(std::vector<collision::MapCollisionPointD>& left,
                                std::vector<collision::MapCollisionPointD>& right) = 0;
};

// What the logic thread hands over for the passes: the route items near the
// view, the map state and the corridor service's side lines (longitude,
// latitude in degrees; empty without a service). A pass keeps the snapshot
// it started with.
struct TripRouteSnapshot {
  std::vector<TripRouteItem> items;
  int32_t mapState = 0;
  std::vector<collision::MapCollisionPointD> serviceLeft, serviceRight;

  const TripRouteItem* find(int32_t id) const;
};
using TripRouteSnapshotPtr = std::shared_ptr<const TripRouteSnapshot>;

// The route roles of one pass, built on the collision thread.
class TripRouteContext {
 public:
  TripRouteContext(int32_t specialId, int32_t mainId, std::vector<int32_t> otherIds, TripRouteSnapshotPtr routes,
                   const TripRect& viewRect);
  virtual ~TripRouteContext() {}

  virtual int32_t getMainRouteId() const { return m_mainId; }
  virtual int32_t getSpecialRouteItemId() const { return m_specialId; }
  virtual bool isValidRouteId(int32_t id) const { return id != kTripNoRouteId; }
  virtual const TripRouteSnapshot* getRoutes() const { return m_routes.get(); }
  virtual int32_t getMapState() const { return m_routes ? m_routes->mapState : 0; }
  virtual bool hasNoRoute() const { return m_mainId == kTripNoRouteId && m_otherIds.empty(); }
  virtual size_t getOtherRouteCount() const { return m_otherIds.size(); }
  virtual int32_t getOtherRouteId(size_t index) const { return m_otherIds[index]; }
  virtual TripRect getViewRect() const { return m_viewRect; }

 private:
  int32_t m_specialId;
  int32_t m_mainId;
  std::vector<int32_t> m_otherIds;
  TripRouteSnapshotPtr m_routes;
  TripRect m_viewRect;
};

// A route checker of the offset algorithm's list.
class IMapCollisionTripChecker : public vitrel::RefCounted {
 public:
  ~IMapCollisionTripChecker() override {}
  virtual bool isRouteIntersect(const TripRect& rect, double& area, bool mainRoute) = 0;
  virtual bool buildRouteCorridor(std::vector<collision::MapCollisionPointD>& left,
                                  std::vector<collision::MapCollisionPointD>& right) {
    (void)left;
    (void)right;
    return false;
  }
  virtual bool isSpecialItemIntersect(const TripRect& rect, double& area) = 0;
};
using TripCheckerPtr = vitrel::SmartPtr<IMapCollisionTripChecker>;

}  // namespace veld
