/*
 * Walks the grids of a tile group and settles each building model's hidden state. DecideModel
 * tries registered ids, collision shapes, the camera box and the camera ray in that order, and
 * skips the remaining tests once one has hidden the building. A changed model makes its mesh
 * update its visibility and its grid ask for a new layout. Results for owners are gathered over
 * the whole pass and delivered after the last tile.
 */
#include "map_base/buildings/building_collision_filter.h"

#include <inttypes.h>
#include <math.h>

#include <utility>
#include <vector>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_layer_tile.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"

namespace maco {

namespace {

constexpr float kCurveSameHeight = 1e-8f;

}  // namespace

// With heights 0, 10, 20, 30 and factors 1, 0.8, 0.5, 0.5, a height of 15 skips the first segment,
// gets t = 0.5 in the second and returns 0.65.
float HeightCurveFactor(const BuildingHeightCurve& curve, float height) {
  if (height < curve.heights[0]) return curve.factors[0];
  for (int i = 0; i + 1 < 4; ++i) {
    const float h0 = curve.heights[i];
    const float h1 = curve.heights[i + 1];
    if (height >= h1) continue;
    // Keeps the division below away from a divisor close to zero.
    if (fabsf(h1 - h0) < kCurveSameHeight) return curve.factors[i];
    const float t = (height - h0) / (h1 - h0);
    return curve.factors[i] + t * (curve.factors[i + 1] - curve.factors[i]);
  }
  return curve.factors[3];
}

BuildingCollisionFilter::BuildingCollisionFilter(vitrel::Framework* framework, Clock clock)
    : BaseCollisionFilter(framework), clock_(clock != nullptr ? clock : &qtk::WallClockMillis) {}

BuildingCollisionFilter::~BuildingCollisionFilter() = default;

// An empty callback removes the owner's entry, and a null owner is ignored.
void BuildingCollisionFilter::SetOwnerCallback(void* owner, BuildingCollisionOwnerCallback callback) {
  if (owner == nullptr) return;
  if (callback) {
    owner_callbacks_[owner] = std::move(callback);
  } else {
    owner_callbacks_.erase(owner);
  }
}

// The extra height scale applies only together with an enabled curve; otherwise, or for a top at
// or below zero, the factor is exactly 1.
float BuildingCollisionFilter::HeightFactor(float top) const {
  if (!curve_.enabled || top <= 0.0f) return 1.0f;
  return HeightCurveFactor(curve_, top) * height_scale_;
}

bool BuildingCollisionFilter::DecideModel(BuildingBatchModel* model, const double origin[2],
                                          const std::optional<CollisionTileBuildings>& entry,
                                          const std::vector<const CollisionShape*>& shapes, int64_t now_ms) {
  bool hidden = false;
  int32_t value = kBuildingVisible;
  const uint64_t id = model->id_a;
  // Being registered is enough to hide the building; the masks only choose the reported value.
  // Mask 16 is looked at last and so wins over mask 8 when both are set.
  if (entry.has_value() && entry->ids.count(id) != 0) {
    hidden = true;
    value = entry->HasMask(id, kCollisionMaskHidden) ? kBuildingHiddenByMask8 : kBuildingHiddenByCollision;
    if (entry->HasMask(id, kCollisionMaskReplaced)) value = kBuildingHiddenByMask16;
  }

  const double* b = model->box;
  // The curve is read at the unscaled top, so a top of 100 with a combined factor of 0.5 is tested
  // as 50. The box is relative to the mesh origin in x and y only, which is why z gets no offset
  // below.
  const double top = b[5] * HeightFactor(static_cast<float>(b[5]));
  const vitrel::AABBox3d box({b[0] + origin[0], b[1] + origin[1], b[2]}, {b[3] + origin[0], b[4] + origin[1], top});

  if (!hidden && !shapes.empty()) TestCollisionShapeList(&hidden, shapes, box, kCollisionSceneLevel);
  if (!hidden) {
    TestCameraBox(&hidden, box, static_cast<float>(top - b[2]),
                  static_cast<float>(kBuildingCameraBoxLimitMetres * kCollisionWorldUnitsPerMetre));
  }
  if (hidden) {
    // The shape and camera box tests set only the flag, so the value is still 0 here and is raised
    // to 1. The mask values 4 and 8 are larger and stay.
    if (value <= kBuildingHiddenByCollision) value = kBuildingHiddenByCollision;
  } else if (ray_mode_ == kBuildingRayModeTrianglesHide2 || ray_mode_ == kBuildingRayModeRaysHide1) {
    // Reached only by buildings nothing else has hidden. A hit is reported as 2 in mode 1 and as 1
    // in mode 2.
    TestCameraRay(&hidden, box);
    if (hidden) value = ray_mode_ == kBuildingRayModeTrianglesHide2 ? kBuildingHiddenByRay : kBuildingHiddenByCollision;
  }
  if (!hidden) value = kBuildingVisible;

  model->collision_value = value;
  if (hidden) {
    // Stamped on each pass that finds the building hidden, not only on the change, so the time
    // moves on for as long as it stays hidden.
    model->hidden_time_ms = now_ms;
    if (model->keep_time) model->kept_hidden_time_ms = now_ms;
  }
  // Only a flip of the hidden state counts as a change. A building that stays hidden while its
  // value goes from 4 to 1 gets the new value but is not reported.
  if (model->hidden == hidden) return false;
  model->hidden = hidden;
  AreaEffectLog(kBuildingLogDebug, kBuildingSceneLogTag, __func__, __LINE__,
                "[this=%p]building collision change: %" PRIu64 ", collision=%d, collisionValue=%d",
                static_cast<void*>(this), id, hidden ? 1 : 0, value);
  return true;
}

// Unites the ground rectangles of the tile's buildings, with z flattened to 0, and asks the base
// filter for the shapes in that area. Yields nullopt both when no building has a usable box and
// when no shape is found, so the caller needs one check.
std::optional<CollisionShapeSet> BuildingCollisionFilter::CollectTileShapes(const BuildingLayerTile& tile) {
  vitrel::AABBox3d bounds;
  bool any = false;
  for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : tile.meshes) {
    if (mesh == nullptr) continue;
    double ox = 0.0, oy = 0.0;
    mesh->GetOrigin(&ox, &oy);
    for (const BuildingBatchModel* model : mesh->GetModels()) {
      const double* b = model->box;
      // An inverted box covers nothing, and its corners would stretch the union wrongly.
      if (b[0] > b[3] || b[1] > b[4]) continue;
      const vitrel::AABBox3d box({b[0] + ox, b[1] + oy, 0.0}, {b[3] + ox, b[4] + oy, 0.0});
      if (any) {
        bounds.ExpandByBox(box);
      } else {
        // The first usable box seeds the union, so the default value of the bounds never enters
        // it.
        bounds = box;
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  CollisionShapeSet shapes;
  if (!CollectCollisionShapes(&shapes, bounds) || shapes.empty()) return std::nullopt;
  return shapes;
}

bool BuildingCollisionFilter::DoCollision(vitrel::VisitorParameter* param) {
  // The cast is unchecked: slot A must hold a TileGroup or null.
  TileGroup* group = param != nullptr ? static_cast<TileGroup*>(param->GetSlotA()) : nullptr;
  if (group == nullptr) return false;
  vitrel::SmartPtr<TileGroup> keep(group);
  // Read once, so that buildings hidden in the same pass share one time stamp.
  const int64_t now_ms = clock_();
  bool complete = true;
  std::map<void*, BuildingCollisionResults> results;

  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* building_grid = dynamic_cast<BuildingGrid*>(grid.Get());
    auto* resource =
        building_grid != nullptr ? dynamic_cast<BuildingGridResource*>(building_grid->GetCurrentResource()) : nullptr;
    if (resource == nullptr) {
      complete = false;
      continue;
    }
    const int32_t state = resource->GetState();
    // No data is a final answer and leaves the pass complete. A missing resource or any other
    // unfinished state makes the result false.
    if (state == vitrel::kTileNoData) continue;
    if (state != vitrel::kTileComplete) {
      complete = false;
      continue;
    }
    BuildingLayerTile* tile = resource->GetTile();
    if (tile == nullptr) continue;

    const uint64_t key = building_grid->GetKey();
    const std::optional<CollisionTileBuildings> entry = GetTileBuildingIds(key);
    // The shapes of the level-15 tiles the tile's buildings cover (a tile
    // of another level spans several of them or part of one).
    const std::optional<CollisionShapeSet> shape_set = CollectTileShapes(*tile);
    // Borrowed pointers into shape_set, which has to stay alive until the tile's models are
    // decided.
    std::vector<const CollisionShape*> shapes;
    if (shape_set.has_value()) {
      shapes.reserve(shape_set->size());
      for (const CollisionShapePtr& shape : *shape_set) shapes.push_back(shape.get());
    }
    const auto owners = GetOwnerTiles().find(ClearedCollisionTileId(key));
    PrepareCameraRay(nullptr);

    bool tile_changed = false;
    for (const vitrel::SmartPtr<BuildingTileBatchMesh>& mesh : tile->meshes) {
      if (mesh == nullptr) continue;
      double origin[2] = {0.0, 0.0};
      mesh->GetOrigin(&origin[0], &origin[1]);
      bool mesh_changed = false;
      for (BuildingBatchModel* model : mesh->GetModels()) {
        // Stored before it is combined: with the call placed after the || operator, the first
        // changed model would stop the rest of the mesh from being decided.
        const bool changed = DecideModel(model, origin, entry, shapes, now_ms);
        mesh_changed = mesh_changed || changed;
        if (owners == GetOwnerTiles().end()) continue;
        for (const auto& [owner, record] : owners->second) {
          if (record.ids.count(model->id_a) == 0) continue;
          // An owner with reportAll gets the current state of each watched building found; others
          // get only those that flipped. Map entries arise on first use, so an owner without
          // results does not appear.
          if (record.reportAll || changed) results[owner][key][model->id_a] = model->hidden;
        }
      }
      if (mesh_changed) mesh->UpdateTargetVisibility();
      tile_changed = tile_changed || mesh_changed;
    }
    if (tile_changed) building_grid->MarkRelayout();
  }

  // One call per owner, covering all its tiles of this pass. Results of an owner without a
  // callback are dropped.
  for (const auto& [owner, map] : results) {
    if (map.empty()) continue;
    auto callback = owner_callbacks_.find(owner);
    if (callback != owner_callbacks_.end() && callback->second) callback->second(map, 1);
  }
  return complete;
}

}  // namespace maco
