#include "map_base/buildings/building_interface.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/base_collision_filter.h"
#include "map_base/buildings/building_batch_model.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_tile_batch_mesh.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {

struct VisibleTile {
  BuildingGrid* grid = nullptr;
  BuildingGridResource* resource = nullptr;
};

VisibleTile TileAt(TileGroup* group, size_t index, vitrel::SmartPtr<GridBase>* keep) {
  *keep = group->GetAt(index);
  VisibleTile tile;
  tile.grid = dynamic_cast<BuildingGrid*>(keep->Get());
  tile.resource = tile.grid != nullptr ? dynamic_cast<BuildingGridResource*>(tile.grid->GetCurrentResource()) : nullptr;
  return tile;
}

vitrel::AABBox3d WorldBox(const BuildingBatchModel& model, double ox, double oy) {
  const double* b = model.box;
  return vitrel::AABBox3d({b[0] + ox, b[1] + oy, b[2]}, {b[3] + ox, b[4] + oy, b[5]});
}

bool IsComplete(const BuildingGridResource* resource) {
  return resource != nullptr && resource->GetState() > vitrel::kTileQueuedForCreation &&
         resource->GetState() != vitrel::kTileNoData && resource->GetTile() != nullptr;
}

}  // namespace

BuildingInterfaceImp::BuildingInterfaceImp(BuildingScene* scene) : scene_(scene) {}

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
    if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) {
      found = tile;
      keep = held;
    }
  }
  if (found.grid == nullptr || !IsComplete(found.resource)) return false;

  const uint64_t key = found.grid->GetKey();
  std::set<uint64_t> ids;
  for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : found.resource->GetTile()->meshes) {
    if (mesh == nullptr) continue;
    double ox = 0.0, oy = 0.0;
    mesh->GetOrigin(&ox, &oy);
    for (const BuildingBatchModel* model : mesh->GetModels()) {
      const vitrel::AABBox3d box = WorldBox(*model, ox, oy);
      if (point.x >= box.minimum.x - kBuildingQueryTolerance && point.x <= box.maximum.x + kBuildingQueryTolerance &&
          point.y >= box.minimum.y - kBuildingQueryTolerance && point.y <= box.maximum.y + kBuildingQueryTolerance) {
        ids.insert(model->id_a);
      }
    }
  }
  std::string text = "tileId:(" + std::to_string(static_cast<int64_t>(key)) + "), buildingId:";
  for (uint64_t id : ids) text += "(" + std::to_string(static_cast<int64_t>(id)) + ")";
  AreaEffectLog(kBuildingLogDebug, kBuildingSceneLogTag, __func__, __LINE__, "[this=%p]%s", static_cast<void*>(this),
                text.c_str());
  (*out)[key].insert(ids.begin(), ids.end());
  return true;
}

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
        for (int c = 0; c < 6; ++c) result.box[c] = static_cast<int32_t>(corners[c]);
        char part[96];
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

int32_t BuildingInterfaceImp::GetVisibleTileCount() {
  vitrel::SmartPtr<TileGroup> group = scene_ != nullptr ? scene_->GetVisibleGrids() : nullptr;
  return group != nullptr ? static_cast<int32_t>(group->Count()) : 0;
}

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

}  // namespace maco
