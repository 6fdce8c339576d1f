// The hand-over of road names from road tiles to the labels: the named road
// lines that a tile's expansion collects, and the line callback through
// which the application's label binder turns them into road-name labels.
// The map core finds the callback in the framework's object registry.
//
// Threads: the expansion worker collects the lines into the tile's grid
// resource; the grid hands them to the callback on the logic thread once
// the expansion is over, and keeps the labels the callback made.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/geometry/contour/road_line.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class RoadNameLineCallback;
// The road-name line callback's key in the view's service table.
inline constexpr vitrel::ServiceKey<RoadNameLineCallback> kRoadNameLineCallbackService{
    vitrel::ServiceSlot::kRoadNameLineCallback};

// A named road line of a tile; its points are relative to the tile origin.
struct RoadNameLine {
  vitrel::SmartPtr<CZvRoad> line;
  vitrel::SmartPtr<RoadName> name;
};

// The named lines of one tile and the tile's origin in world units.
struct RoadNameLines {
  double originX = 0.0;
  double originY = 0.0;
  std::vector<RoadNameLine> lines;
};

class RoadNameLineCallback : public vitrel::RegistryObject {
 public:
  ~RoadNameLineCallback() override = default;
  // Makes the road-name labels of `lines` and appends them to `labels`.
  virtual void OnRoadNameLines(vitrel::Framework* framework, const RoadNameLines& lines,
                               std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* labels) = 0;
};

// The view's line callback; null when none is registered.
vitrel::SmartPtr<RoadNameLineCallback> FindRoadNameLineCallback(vitrel::Framework* framework);

}  // namespace maco
