// The structured route record that the application layer builds from the
// host's route object and hands to the route overlay in memory.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/route/route_data_constants.h"

namespace veld {

// A geographic point (1/3,600,000 degree units).
struct MapRouteOverlayPoint2D {
  int32_t lon = 0;
  int32_t lat = 0;
};

// A geographic point with its altitude in centimetres.
struct MapRouteOverlayPoint3D {
  int32_t lon = 0;
  int32_t lat = 0;
  int32_t altitude = 0;
};

// One traffic-status run: its status, first 2D point and its 3D range.
struct MapRouteOverlayTrafficState {
  int32_t state = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t point3DCount = 0;
};

// One road of the route with its UTF-8 name.
struct MapRouteOverlayRoadName {
  std::string name;
  int32_t point2DIndex = 0;
  int32_t point2DSize = 0;
  int32_t point3DIndex = 0;
  int32_t point3DSize = 0;
  int32_t roadLength = 0;
  int32_t roadClass = 0;
};

// A colour, the first 2D point it applies to (kNoPoint2DIndex: none) and
// the range of 3D points it colours.
struct MapRouteOverlayColorIndex {
  int32_t nColor = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t piont3DCount = 0;
};

// An index range over the 3D points.
struct MapRouteOverlayRange {
  int32_t start = 0;
  int32_t end = 0;
};

struct MapRouteOverlayData {
  uint32_t checkFlag = route_data::kRecordCheckFlag;
  int32_t routeType = route_data::kRouteTypeTrafficState;
  int32_t updateType = 0;
  std::vector<MapRouteOverlayPoint2D> point2DVector;
  std::vector<MapRouteOverlayTrafficState> trafficStateVector;
  std::vector<MapRouteOverlayRoadName> roadNameVector;
  std::vector<uint8_t> point2DFlagVector;
  std::vector<MapRouteOverlayPoint3D> point3DVector;
  std::vector<uint8_t> point3DFlagVector;
  std::vector<MapRouteOverlayColorIndex> colorIndexVector;
  std::vector<MapRouteOverlayRange> point3DRangeVector;
};

}  // namespace veld
