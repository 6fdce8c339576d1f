// The building-hiding service of a view: the building layer's object that
// hides buildings a host does not want drawn. The host hands it polygons
// (the buildings-hidden business data); every building whose footprint
// centre lies inside one is left out of the frame until the polygon is
// taken back. The building room implements it and registers it in the
// view framework's service table under kBuildingHidingService; the
// business-data functors find it there.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

// A polygon point of a hide request: world (level-20 pixel) x and y and a
// height.
struct MapHidePoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The identifier of a hiding the service answers: the polygon's id and the
// caller's tag.
struct MapBuildingId {
  int32_t first = 0;
  int32_t second = 0;
};

// Polygons with more corners are refused (a host's polygon is a block or a
// few, not a trace).
inline constexpr size_t kBuildingHidingMaxPoints = 4096;

class BuildingHidingService : public vitrel::RegistryObject {
 public:
  // Called once the buildings of a new polygon were looked at: the number
  // of buildings it hides among the tiles loaded so far.
  using Done = std::function<void(int32_t polygonId, int32_t hidden)>;

  ~BuildingHidingService() override {}

  // Adds a hiding polygon (world coordinates, at least three points): its
  // buildings leave the frame at once. Its identifier {polygon id, `tag`}
  // is appended to `result`; `value` is kept with it. False, nothing
  // added, for a polygon of fewer than three or more than
  // kBuildingHidingMaxPoints points, one with a coordinate that is not
  // finite, or one whose bounds have no width or no height.
  virtual bool addHidingPolygon(std::vector<MapBuildingId>* result, const std::vector<MapHidePoint>& polygon,
                                const Done& done, int32_t tag, float value) = 0;
  // Kind 3 of the business data: `on` (value != 0) hides the buildings of
  // polygon `polygonId` again, 0 shows them (the polygon is dropped). False
  // for an unknown polygon.
  virtual bool hideBy(float value, int32_t polygonId) = 0;
  // Kind 2: the polygon of the body replaces the one of `polygonId`'s
  // hiding (`value` kept with it). False for an unknown polygon or a
  // refused body.
  virtual bool applyBody(const std::vector<MapHidePoint>& polygon, float value, int32_t polygonId) = 0;
  // The buildings the polygons hide among the tiles the layers hold now.
  virtual int32_t countHidden() = 0;
};

inline constexpr vitrel::ServiceKey<BuildingHidingService> kBuildingHidingService{vitrel::ServiceSlot::kBuildingHiding};

// The service of `framework`, or null (no framework or none registered).
inline BuildingHidingService* FindBuildingHidingService(vitrel::Framework* framework) {
  return framework != nullptr ? vitrel::ServiceTable(framework).Find(kBuildingHidingService).Get() : nullptr;
}

}  // namespace veld
