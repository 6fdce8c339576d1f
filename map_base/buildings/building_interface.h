// The building scene's queries: which buildings lie under a world point or
// along a ray, whether a building is hidden by the collision pass, and how
// far the visible building tiles are. Used by taps and by the indoor maps.
//
// Threads: the logic thread of the view; the visible tile group is held
// for the duration of each call.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/math/math.h"

namespace maco {

class BuildingScene;

// Kind of a ray-picked building.
inline constexpr int32_t kBuildingPickKind = 3;
// Widening of a building's box when a point is tested against it.
inline constexpr double kBuildingQueryTolerance = 0.0000001;

struct BuildingPickResult {
  uint64_t building_id = 0;
  uint64_t tile_key = 0;
  int32_t kind = kBuildingPickKind;
  // From the ray's start to the centre of the building's box.
  double distance = 0.0;
  // The box in whole world units (truncated): min x, y, z, max x, y, z.
  int32_t box[6] = {0, 0, 0, 0, 0, 0};
  // "(entityId:N)(tileId:x-y-level,)".
  std::string description;
};

class BuildingInterfaceImp {
 public:
  // `scene` is borrowed; it outlives the interface.
  explicit BuildingInterfaceImp(BuildingScene* scene);

  // The buildings whose x-y box (plus the tolerance) holds `point` (world
  // units of zoom 20) in the visible tile that contains it: tile key ->
  // building ids. False without visible tiles, or when the point's tile is
  // missing or not complete; `out` is then left unchanged.
  bool QueryBuildingID(const vitrel::Vector3d& point, std::map<uint64_t, std::set<uint64_t>>* out);
  // Every building of the visible tiles whose box the ray from `start`
  // towards `end` meets, in tile order. False without visible tiles.
  bool PickBuildingsByRay(const vitrel::Vector3d& start, const vitrel::Vector3d& end,
                          std::vector<BuildingPickResult>* out);
  // The hidden flag of the building with entity number `entity`, its
  // collision value into `value`; false when no visible building has it.
  bool GetBuildingCollisionState(uint64_t entity, int32_t* value);
  int32_t GetVisibleTileCount();
  // True when there are no visible tiles or every one is complete or has no
  // data.
  bool AreVisibleTilesReady();

 private:
  BuildingScene* scene_;
};

}  // namespace maco
