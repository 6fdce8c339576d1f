// The app's building hide requests (business data 122): a polygon hides
// the buildings whose footprint lies inside it on every building tile of
// the view, those loaded later too, until the request is undone.
#pragma once

#include <stdint.h>

#include <vector>

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// A polygon point of a hide request: world (level-20) x, y and a height.
struct MapHidePoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The identifier of one hide answer as the view reports it: `first` the
// request's id, `second` 0.
struct MapBuildingId {
  int32_t first = 0;
  int32_t second = 0;
};

// Operation words of the two payloads of business data 122.
inline constexpr int32_t kBuildingHideOpHide = 1;
inline constexpr int32_t kBuildingHideOpShow = 3;

// The hide payload of command 122. The facet answers, through the command's
// output (a std::vector<MapBuildingId>), the request it keeps (one entry,
// empty when the view has no building scene or the polygon is refused).
struct MapBuildingHideRequest {
  int32_t op = kBuildingHideOpHide;
  float distance = 1000.0f;
  int32_t kind = 9;
  std::vector<MapHidePoint> polygon;
};

// The show payload of command 122: one answered identifier, second value
// first.
struct MapBuildingShowRequest {
  int32_t op = kBuildingHideOpShow;
  int32_t values[2] = {0, 0};
};

// What runs a payload of command 122 on the building scene of the view
// whose map environment is `framework` (installed by the view layer, which
// knows the building scene; any thread: the scene's collision tables are
// locked). `in` starts with its operation word; `out` (hide only, may be
// null) gets the answer. False when the payload is refused or the view has
// no building scene.
using BuildingHideRunner = bool (*)(vitrel::Framework* framework, const void* in, void* out);
// Installs the runner (process-wide; the same runner again changes nothing).
void SetBuildingHideRunner(BuildingHideRunner runner);
// The installed runner's answer; false without one.
bool RunBuildingHideCommand(vitrel::Framework* framework, const void* in, void* out);

}  // namespace veld
