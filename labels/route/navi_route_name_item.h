// The records of a navigation route's road names: the route's integer
// points, the name boxes laid along a road and the named road section that
// a route-name group fills and a navigation line label shows.
//
// Threads: the view's logic thread, as the group that holds them.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/route/route_name_constants.h"
#include "labels/text/label_text.h"
#include "render/base/ref_counted.h"

namespace veld {

// One integer world point (the system's P20 units).
struct RoutePoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

// One name box along a road.
struct NameRect {
  // Route distance of the box.
  double distance = 0.0;
  double world[3] = {0.0, 0.0, 0.0};
  int32_t kind = veld::kNameRectOnRoad;
  int32_t status = veld::kNameRectUnchecked;
  // left, top, right, bottom (pixels).
  double screenBox[4] = {0.0, 0.0, 0.0, 0.0};
  // x, y, depth.
  float screen[3] = {0.0f, 0.0f, 0.0f};
};

// Whether a road's point range (start, count) lies inside n points; in 64
// bits, so no sum wraps.
bool RouteRoadRangeValid(int64_t start, int64_t count, int64_t n);

// One named road section of a route.
struct NaviRouteNameItem {
  NaviRouteNameItem();
  // The road's name (the glyph count is its cluster count).
  vitrel::SmartPtr<LabelText> name;
  // The group's current point array (not owned).
  const RoutePoint* points = nullptr;
  // Number of points of that array.
  int32_t arrayCount = 0;
  int32_t routeTag = 0;
  // 1-based position of the road in the route data.
  int32_t roadNumber = 0;
  int32_t startIndex = 0;
  int32_t endIndex = 0;
  int32_t pointCount = 0;
  // Road class code of the route data.
  int32_t type = 0;
  float rank = 0.0f;
  double length = 0.0;
  double startDistance = 0.0;
  double endDistance = 0.0;
  double lastBoxDistance = 0.0;
  double nameLength = 0.0;
  double requiredLength = 0.0;
  // min x, min y, max x, max y.
  double bounds[4] = {0.0, 0.0, 0.0, 0.0};
  // Equal hashes mean the same name.
  int32_t nameHash = 0;
  int32_t start2D = 0;
  int32_t count2D = 0;
  int32_t start3D = 0;
  int32_t count3D = 0;
  std::vector<std::unique_ptr<NameRect>> rectList;
  int32_t showFrom = veld::kRouteNoShowFrom;
  int32_t runStart = 0;
  int32_t runEnd = 0;
  int32_t reference[3] = {0, 0, 0};
  int32_t searchState = veld::kRouteSearchReachedEnd;
  bool keep = false;
  bool wholeRoadInView = false;

  // The glyph count of the name, read under the name's lock.
  int32_t GlyphCount() const;
  // Whether the road's range lies inside its point array.
  bool HasValidRange() const { return points != nullptr && RouteRoadRangeValid(startIndex, pointCount, arrayCount); }
  // The road's name in UTF-8 (empty without one).
  std::string NameUtf8() const;
};

}  // namespace veld
