/*
 * Answers questions about the buildings in a scene's visible tiles, passes collision requests on
 * to the scene's collision filter, and registers both services as components when a building scene
 * is attached. The queries walk from the visible tile group through grid, resource and layer tile
 * to the batch models, holding a reference to the grid while they read it. Lookups and picks leave
 * out tiles that are not complete. The collision calls fetch the filter anew and do nothing, or
 * answer false, when there is none.
 */
#include "map_base/buildings/building_interface.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_scene.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/common/base_collision_filter.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/framework/resource_state.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// Both pointers are borrowed: they stay good only while the smart pointer filled by TileAt holds
// the grid.
struct VisibleTile {
  BuildingGrid* grid = nullptr;
  BuildingGridResource* resource = nullptr;
};

// The caller's `keep` takes the reference that keeps the grid alive. Either field is null when the
// grid or its resource is of another type, or when the grid has no current resource.
VisibleTile TileAt(TileGroup* group, size_t index, vitrel::SmartPtr<GridBase>* keep) {
  *keep = group->GetAt(index);
  VisibleTile tile;
  tile.grid = dynamic_cast<BuildingGrid*>(keep->Get());
  tile.resource = tile.grid != nullptr ? dynamic_cast<BuildingGridResource*>(tile.grid->GetCurrentResource()) : nullptr;
  return tile;
}

// Moves a model's box from mesh-relative to world coordinates. The origin has x and y only, so
// heights pass unchanged: x from 5 to 9 with ox = 100 becomes 105 to 109.
vitrel::AABBox3d WorldBox(const BuildingBatchModel& model, double ox, double oy) {
  const double* b = model.box;
  return vitrel::AABBox3d({b[0] + ox, b[1] + oy, b[2]}, {b[3] + ox, b[4] + oy, b[5]});
}

// The no-data state is ruled out separately from the lower bound, and the tile pointer is checked
// as well because GetTile stays null until the GPU buffers exist. Callers may therefore use
// GetTile()->meshes without another check.
bool IsComplete(const BuildingGridResource* resource) {
  return resource != nullptr && resource->GetState() > vitrel::kTileQueuedForCreation &&
         resource->GetState() != vitrel::kTileNoData && resource->GetTile() != nullptr;
}

}  // namespace

BuildingInterfaceImp::BuildingInterfaceImp(BuildingScene* scene) : scene_(scene) {}

// True means that a complete tile holds the point, even if no building does; the tile's key then
// gets an entry with an empty set. Ids are merged into what `out` already holds. False leaves
// `out` untouched.
bool BuildingInterfaceImp::QueryBuildingID(const vitrel::Vector3d& point, std::map<uint64_t, std::set<uint64_t>>* out) {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  if (group == nullptr || group->Count() == 0 || out == nullptr) return false;

  // The visible tile whose rectangle holds the point.
  VisibleTile found;
  vitrel::SmartPtr<GridBase> keep;
  for (size_t i = 0; i < group->Count() && found.grid == nullptr; ++i) {
    vitrel::SmartPtr<GridBase> held;
    VisibleTile tile = TileAt(group.Get(), i, &held);
    if (tile.grid == nullptr) continue;
    GridRect rect{};
    const uint64_t key = tile.grid->GetKey();
    if (!GetGridKeyBounds(rect, key, UsesLonLatGrid(static_cast<uint32_t>(GridKeyDataType(key))))) continue;
    // The rectangle is half open, so a point on a shared edge belongs to one tile: with tiles from
    // 0 to 100 and from 100 to 200, x = 100 falls into the second.
    if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) {
      found = tile;
      // `held` is released at the end of this pass, so the reference has to move to `keep` or the
      // pointers in `found` could dangle after the loop.
      keep = held;
    }
  }
  if (found.grid == nullptr || !IsComplete(found.resource)) return false;

  const uint64_t key = found.grid->GetKey();
  // A set, because a building can have a model in several meshes and should be named once.
  std::set<uint64_t> ids;
  for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : found.resource->GetTile()->meshes) {
    if (mesh == nullptr) continue;
    double ox = 0.0, oy = 0.0;
    mesh->GetOrigin(&ox, &oy);
    for (const BuildingBatchModel* model : mesh->GetModels()) {
      const vitrel::AABBox3d box = WorldBox(*model, ox, oy);
      // Tests the footprint box only, widened by the tolerance on all four sides; the point's
      // height plays no part.
      if (point.x >= box.minimum.x - kBuildingQueryTolerance && point.x <= box.maximum.x + kBuildingQueryTolerance &&
          point.y >= box.minimum.y - kBuildingQueryTolerance && point.y <= box.maximum.y + kBuildingQueryTolerance) {
        ids.insert(model->id_a);
      }
    }
  }
  // Keys and ids are logged as signed numbers, so a value with the top bit set shows up negative.
  std::string text = "tileId:(" + std::to_string(static_cast<int64_t>(key)) + "), buildingId:";
  for (uint64_t id : ids) text += "(" + std::to_string(static_cast<int64_t>(id)) + ")";
  AreaEffectLog(kBuildingLogDebug, kBuildingSceneLogTag, __func__, __LINE__, "[this=%p]%s", static_cast<void*>(this),
                text.c_str());
  (*out)[key].insert(ids.begin(), ids.end());
  return true;
}

// Appends the box centres of the buildings hit, nearest first. The direction is added to the
// origin because the pick takes an end point and subtracts the start again. A miss answers false,
// although the pick itself answers true in that case.
bool BuildingInterfaceImp::HitTestRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                                      std::vector<vitrel::Vector3d>* results) {
  std::vector<BuildingPickResult> picked;
  if (results == nullptr || !PickBuildingsByRay(origin, origin + direction, &picked) || picked.empty()) return false;
  // The order follows the distance to the box centre, not to the point where the ray enters, so a
  // large building entered first can come after a small one. Ties keep the pick order.
  std::stable_sort(picked.begin(), picked.end(),
                   [](const BuildingPickResult& a, const BuildingPickResult& b) { return a.distance < b.distance; });
  for (const BuildingPickResult& building : picked) {
    const int32_t* box = building.box;
    // The cast makes the sum a double; two int32 corners near 2,000,000,000 would overflow if
    // added as integers. The corners were already cut to whole units, so 10.7 and 20.9 give 15.0,
    // not 15.8.
    results->push_back(vitrel::Vector3d((box[0] + static_cast<double>(box[3])) * 0.5,
                                        (box[1] + static_cast<double>(box[4])) * 0.5,
                                        (box[2] + static_cast<double>(box[5])) * 0.5));
  }
  return true;
}

// Appends to `out` without clearing or sorting it, in tile, mesh and model order. True says that
// there were visible tiles to search, not that something was hit, so callers have to look at the
// list.
bool BuildingInterfaceImp::PickBuildingsByRay(const vitrel::Vector3d& start, const vitrel::Vector3d& end,
                                              std::vector<BuildingPickResult>* out) {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  if (group == nullptr || group->Count() == 0 || out == nullptr) return false;
  const vitrel::Vector3d dir = end - start;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> held;
    VisibleTile tile = TileAt(group.Get(), i, &held);
    if (!IsComplete(tile.resource)) continue;
    const uint64_t key = tile.grid->GetKey();
    // A building appears once per mesh kind; it is reported once.
    std::set<uint64_t> reported;
    for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : tile.resource->GetTile()->meshes) {
      if (mesh == nullptr) continue;
      double ox = 0.0, oy = 0.0;
      mesh->GetOrigin(&ox, &oy);
      for (const BuildingBatchModel* model : mesh->GetModels()) {
        const vitrel::AABBox3d box = WorldBox(*model, ox, oy);
        // An id is noted only after a hit, so when the ray misses a building's box in one mesh,
        // its box in a later mesh still gets its chance.
        if (reported.count(model->id_a) != 0 || !RayHitsBox(start, dir, box, nullptr)) continue;
        reported.insert(model->id_a);
        BuildingPickResult result;
        result.building_id = model->id_a;
        result.tile_key = key;
        const vitrel::Vector3d centre = box.GetCenter();
        const vitrel::Vector3d d = centre - start;
        result.distance = sqrt(vitrel::Vector3d::Dot(d, d));
        const double corners[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                   box.maximum.x, box.maximum.y, box.maximum.z};
        // The cast cuts toward zero: 10.7 becomes 10 and -3.7 becomes -3.
        for (int c = 0; c < 6; ++c) result.box[c] = static_cast<int32_t>(corners[c]);
        char part[96];
        // The text is built in two steps through one buffer, copied out before it is reused.
        // Building 42 in tile x 3, y 5, level 17 gives "(entityId:42)(tileId:3-5-17,)".
        snprintf(part, sizeof part, "(entityId:%" PRId64 ")(tileId:", static_cast<int64_t>(model->id_a));
        result.description = part;
        snprintf(part, sizeof part, "%d-%d-%d,", static_cast<int32_t>(WrapGridKeyX(key)),
                 static_cast<int32_t>(GridKeyY(key)), static_cast<int32_t>(GridKeyLevel(key)));
        result.description += part;
        result.description += ")";
        out->push_back(std::move(result));
      }
    }
  }
  return true;
}

// The answer is the hidden flag of the first model with this id; later meshes and tiles are not
// consulted. False can also mean that the building was not found, and `value` is then left as it
// was, so a caller can preset it to tell the two apart.
bool BuildingInterfaceImp::GetBuildingCollisionState(uint64_t entity, int32_t* value) {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  if (group == nullptr) return false;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> held;
    VisibleTile tile = TileAt(group.Get(), i, &held);
    if (!IsComplete(tile.resource)) continue;
    for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : tile.resource->GetTile()->meshes) {
      if (mesh == nullptr) continue;
      for (const BuildingBatchModel* model : mesh->GetModels()) {
        if (model->id_a != entity) continue;
        if (value != nullptr) *value = model->collision_value;
        return model->hidden;
      }
    }
  }
  return false;
}

// Counts the group's entries whatever their load state.
int32_t BuildingInterfaceImp::GetVisibleTileCount() {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

// No group, or an empty one, counts as ready. The test is stricter than IsComplete: a resource has
// to be in exactly the complete or the no-data state, the latter so that an empty tile does not
// hold the answer back. A grid without a building resource makes it false.
bool BuildingInterfaceImp::AreVisibleTilesReady() {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  if (group == nullptr) return true;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> held;
    VisibleTile tile = TileAt(group.Get(), i, &held);
    if (tile.resource == nullptr) return false;
    const int32_t state = tile.resource->GetState();
    if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
  }
  return true;
}

// --- BuildingCollisionInterfaceImp ---

BuildingCollisionInterfaceImp::BuildingCollisionInterfaceImp(BuildingScene* scene) : scene_(scene) {}

// Looked up again on each call, so no filter pointer is kept here. Null is a normal answer that
// the methods below have to check.
BaseCollisionFilter* BuildingCollisionInterfaceImp::Filter() const {
  return scene_ != nullptr ? scene_->GetCollisionFilter() : nullptr;
}

// Without a filter the right side is not evaluated: `id` stays unwritten, the callback is dropped,
// and the caller sees false.
bool BuildingCollisionInterfaceImp::AddCollisionBox(const vitrel::AABBox3d& box, std::function<void(int32_t)> callback,
                                                    uint32_t* id, float level) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddCollisionBox(box, std::move(callback), id, level);
}
bool BuildingCollisionInterfaceImp::AddCollisionPoints(const std::vector<vitrel::Vector3d>& points,
                                                       std::function<void(int32_t)> callback, uint32_t* id,
                                                       float level) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddCollisionPoints(points, std::move(callback), id, level);
}
// Takes no level from the caller; areas are entered at the scene level.
bool BuildingCollisionInterfaceImp::AddCollisionArea(const std::vector<vitrel::Vector3d>& points, uint32_t* id) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddCollisionArea(points, id, kCollisionSceneLevel);
}
// Updates and removals of this kind return nothing, so a call made while there is no filter is
// lost without notice.
void BuildingCollisionInterfaceImp::UpdateCollisionBox(uint32_t id, const vitrel::AABBox3d& box) {
  if (BaseCollisionFilter* f = Filter()) f->UpdateCollisionBox(id, box);
}
void BuildingCollisionInterfaceImp::UpdateCollisionPoints(uint32_t id, const std::vector<vitrel::Vector3d>& points) {
  if (BaseCollisionFilter* f = Filter()) f->UpdateCollisionPoints(id, points);
}
void BuildingCollisionInterfaceImp::RemoveCollisionBox(uint32_t id) {
  if (BaseCollisionFilter* f = Filter()) f->RemoveCollisionBox(id);
}
void BuildingCollisionInterfaceImp::RemoveCollisionPoints(uint32_t id) {
  if (BaseCollisionFilter* f = Filter()) f->RemoveCollisionPoints(id);
}
// False may come from the filter itself or from its absence; the caller cannot tell which.
bool BuildingCollisionInterfaceImp::AddBuildingId(uint64_t tile_id, uint64_t building_id, CollisionBuidingIdMask mask) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddBuildingId(tile_id, building_id, mask);
}
bool BuildingCollisionInterfaceImp::AddBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids,
                                                      CollisionBuidingIdMask mask) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddBuildingIdList(tile_id, ids, mask);
}
bool BuildingCollisionInterfaceImp::AddBuildingIdMap(const std::map<uint64_t, std::vector<uint64_t>>& ids,
                                                     CollisionBuidingIdMask mask) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddBuildingIdMap(ids, mask);
}
void BuildingCollisionInterfaceImp::RemoveBuildingId(uint64_t tile_id, CollisionBuidingIdMask mask) {
  if (BaseCollisionFilter* f = Filter()) f->RemoveBuildingId(tile_id, mask);
}
void BuildingCollisionInterfaceImp::RemoveBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids,
                                                         CollisionBuidingIdMask mask) {
  if (BaseCollisionFilter* f = Filter()) f->RemoveBuildingIdList(tile_id, ids, mask);
}
void BuildingCollisionInterfaceImp::SetCameraRayPoints(const std::vector<vitrel::Vector3d>& points, int32_t ray_mode) {
  if (BaseCollisionFilter* f = Filter()) f->SetCameraRayPoints(points, ray_mode);
}
void BuildingCollisionInterfaceImp::ClearCameraRayPoints() {
  if (BaseCollisionFilter* f = Filter()) f->ClearCameraRayPoints();
}
bool BuildingCollisionInterfaceImp::AddGlobalBuildingId(uint64_t building_id, CollisionBuidingIdMask mask) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddGlobalBuildingId(building_id, mask);
}
bool BuildingCollisionInterfaceImp::RemoveGlobalBuildingId(uint64_t building_id) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->RemoveGlobalBuildingId(building_id);
}
bool BuildingCollisionInterfaceImp::AddOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids,
                                                    bool report_all) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->AddOwnerTileIds(owner, tile_id, ids, report_all);
}
bool BuildingCollisionInterfaceImp::RemoveOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->RemoveOwnerTileIds(owner, tile_id, ids);
}
bool BuildingCollisionInterfaceImp::RemoveOwner(void* owner) {
  BaseCollisionFilter* f = Filter();
  return f != nullptr && f->RemoveOwner(owner);
}
// Runs through the scene and not through the filter, and is skipped while the scene has no state.
void BuildingCollisionInterfaceImp::RunCollisionStep(vitrel::VisitorParameter* param) {
  if (scene_ != nullptr && scene_->GetState() != nullptr) scene_->RunCollision(param);
}

// --- BuildingComponentHost ---

BuildingComponentHost::~BuildingComponentHost() { DeleteComponents(); }

// The base attach runs first and for any scene; one that is not a building scene gets no
// interfaces and no hit-test registration.
void BuildingComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* building = dynamic_cast<BuildingScene*>(scene);
  if (building == nullptr) return;
  // A second attach keeps the first interfaces; a component that cannot be
  // registered goes with its unique pointer.
  if (GetComponent(BuildingInterfaceImp::kKey) == nullptr) {
    // Held as the base type because AddComponent is given the pointer variable itself, and a
    // unique pointer to the derived class would not fit it.
    std::unique_ptr<vitrel::Component> face = std::make_unique<BuildingInterfaceImp>(building);
    AddComponent(BuildingInterfaceImp::kKey, face);
  }
  // Taps on the map reach the buildings through the depth read-back.
  RegisterHitTestService(HitTestSlot::kBuildings, {GetBuildingComponentId(), BuildingInterfaceImp::kKey});
  // Checked apart from the first interface, so if just one of the two is present, the other is
  // still added.
  if (GetComponent(BuildingCollisionInterfaceImp::kKey) == nullptr) {
    std::unique_ptr<vitrel::Component> face = std::make_unique<BuildingCollisionInterfaceImp>(building);
    AddComponent(BuildingCollisionInterfaceImp::kKey, face);
  }
}

// The id is drawn on the first call and stays the same for the life of the process, so the
// hit-test registration and other callers name the same component. The static's initialisation
// runs once even when threads race for it.
int32_t GetBuildingComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

}  // namespace maco
