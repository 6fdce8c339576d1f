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

#include "map_base/common/base_collision_filter.h"
#include "map_base/core/node/depth_readback_component.h"
#include "render/framework/scenes/component_table.h"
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

class BuildingInterfaceImp : public vitrel::Component, public ScreenHitTestService {
 public:
  static constexpr uint32_t kKey = 0x4D430210u;

  // `scene` is borrowed; it outlives the interface.
  explicit BuildingInterfaceImp(BuildingScene* scene);

  // The centres of the boxes of the buildings the ray meets
  // (PickBuildingsByRay), nearest first: the depth read-back's hit test of
  // the building plugin.
  bool HitTestRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                  std::vector<vitrel::Vector3d>* results) override;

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

// The building scene's collision interface: the filter's table operations
// for other scenes and controllers, and the scene's collision step.
class BuildingCollisionInterfaceImp : public vitrel::Component {
 public:
  static constexpr uint32_t kKey = 0x4D430211u;

  explicit BuildingCollisionInterfaceImp(BuildingScene* scene);

  bool AddCollisionBox(const vitrel::AABBox3d& box, std::function<void(int32_t)> callback, uint32_t* id, float level);
  bool AddCollisionPoints(const std::vector<vitrel::Vector3d>& points, std::function<void(int32_t)> callback,
                          uint32_t* id, float level);
  void UpdateCollisionBox(uint32_t id, const vitrel::AABBox3d& box);
  void UpdateCollisionPoints(uint32_t id, const std::vector<vitrel::Vector3d>& points);
  void RemoveCollisionBox(uint32_t id);
  void RemoveCollisionPoints(uint32_t id);
  bool AddBuildingId(uint64_t tile_id, uint64_t building_id, CollisionBuidingIdMask mask);
  bool AddBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids, CollisionBuidingIdMask mask);
  bool AddBuildingIdMap(const std::map<uint64_t, std::vector<uint64_t>>& ids, CollisionBuidingIdMask mask);
  void RemoveBuildingId(uint64_t tile_id, CollisionBuidingIdMask mask);
  void RemoveBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids, CollisionBuidingIdMask mask);
  void SetCameraRayPoints(const std::vector<vitrel::Vector3d>& points, int32_t ray_mode);
  void ClearCameraRayPoints();
  bool AddGlobalBuildingId(uint64_t building_id, CollisionBuidingIdMask mask);
  bool RemoveGlobalBuildingId(uint64_t building_id);
  bool AddOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids, bool report_all);
  bool RemoveOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids);
  bool RemoveOwner(void* owner);
  // The scene's collision step over its visible tiles.
  void RunCollisionStep(vitrel::VisitorParameter* param);

 private:
  BaseCollisionFilter* Filter() const;

  BuildingScene* scene_;
};

// The building plugin's component host: attached to a building scene it
// makes the scene's building interface and collision interface.
class BuildingComponentHost : public vitrel::ComponentHost {
 public:
  BuildingComponentHost() = default;
  ~BuildingComponentHost() override;
  void AttachScene(vitrel::Scene* scene) override;
};

// The building plugin's component id (one per process).
int32_t GetBuildingComponentId();

}  // namespace maco
