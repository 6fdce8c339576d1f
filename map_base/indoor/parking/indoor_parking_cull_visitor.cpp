/*
 * Decides on each visit which car park grids, buildings and floors are shown. DoVisit either keeps
 * the last result or clears it and runs three passes in a fixed order: Collect fills the grid
 * groups, ReadinessPass takes the buildings out of the loaded grids, and FloorPass picks the
 * floors to draw. ReadyCheck then updates the collected grids and notes whether all of them are
 * ready. The passes share the source's cull result and the scene's floor grids; `all_groups_ready`
 * and `complete` carry over to the next visit and decide whether it may reuse them.
 */
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"

#include <limits>

#include "map_base/core/grid/tile_group.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_cull.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

constexpr char kCullTag[] = "maps";

}  // namespace

// `scene` may be null: DoVisit then logs and returns false, and ReadyCheck has nothing to do. The
// passes themselves do not check it and rely on DoVisit having done so.
IndoorParkingCullVisitor::IndoorParkingCullVisitor(IndoorParkingScene* scene) : scene_(scene) {
  SetId(kIndoorParkingCullType);
}

IndoorParkingCullVisitor::~IndoorParkingCullVisitor() = default;

// The two arguments change places in the call. Both are int16_t, so the compiler would not notice
// a mix-up.
bool IndoorParkingCullVisitor::IsFloorDrawn(int16_t floor, int16_t chosen) { return IsIndoorFloorDrawn(chosen, floor); }

bool IndoorParkingCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  (void)param;
  IndoorParkingManager* manager = scene_ == nullptr ? nullptr : scene_->GetParkingManager();
  SeniorIndoorSource* source = scene_ == nullptr ? nullptr : scene_->IndoorSource();
  if (manager == nullptr || source == nullptr) {
    VITREL_LOGI(kCullTag, "IndoorParkingCullingError");
    return false;
  }
  SeniorIndoorSource::CullResult& result = *source->GetCullResult();
  vitrel::StateMachine* states = scene_->States();
  const int32_t frames = states != nullptr ? states->GetInt(kIndoorParamFramesSinceChange) : 0;
  // The old result is reused only when the view has been unchanged for enough frames, there is
  // something to show, every grid was ready, no floor change is running and the last index walk
  // was complete. If any of these fails, a rebuild is needed to pick up what has loaded or moved
  // since.
  if (frames >= kIndoorReuseMinFrames && result.groups->Count() != 0 && !result.visible_buildings.empty() &&
      scene_->FloorGrids()->Count() != 0 && result.all_groups_ready &&
      manager->animation.direction == kIndoorFloorStill && complete) {
    // Reuse skips Collect, which otherwise reports the visible car parks to the manager, so they
    // are reported here.
    for (const auto& building : result.visible_buildings)
      manager->TrackVisibleParking(building->info.building_id, building->info.building_id_hash);
    return true;
  }
  // The passes only append, so all three lists must be empty first or grids and floors would pile
  // up from visit to visit.
  result.groups->Clear();
  result.visible_buildings.clear();
  scene_->FloorGrids()->Clear();
  Collect();
  ReadinessPass();
  FloorPass();
  return true;
}

void IndoorParkingCullVisitor::Collect() {
  IndoorParkingManager* manager = scene_->GetParkingManager();
  vitrel::StateMachine* states = scene_->States();
  const bool refresh = !manager->GetRefreshList().empty();
  const int32_t mode = states != nullptr ? states->GetInt(kIndoorParamCullMode) : kIndoorCullModeView;
  // Outside view mode the manager's preload and active lists name the grids, and neither the index
  // nor the view is consulted. `complete` keeps its value from the last walk.
  if (mode != kIndoorCullModeView) {
    for (const auto& entry : manager->PreloadParkings())
      EnsureGrid(entry.second->info.building_id_hash, kIndoorParkingPreloadType, false);
    for (const auto& entry : manager->ActiveParkings())
      EnsureGrid(entry.second->info.building_id_hash, kIndoorParkingDataType, refresh);
    return;
  }
  // Without a state machine the mode defaults to view and ends here, so nothing is collected. The
  // groups stay empty, which also keeps the next visit from reusing the result.
  if (states == nullptr || !states->GetBool(kIndoorParamParkingLevel)) return;
  complete = true;
  std::vector<uint64_t> found;
  // `index_walk_`, when set, replaces the walk over the source's index. After an incomplete walk
  // the ids found are still used, but `complete` turns false and the next visit walks again.
  const bool walked = index_walk_ ? index_walk_(&found) : WalkSourceIndex(&found);
  if (!walked) complete = false;
  std::vector<uint64_t> keys;
  for (uint64_t id : found) {
    char text[kBase36BufferSize] = {0};
    EncodeBase36(id, text);
    // Every id found is reported as visible, but only car parks the manager lists get a grid.
    manager->TrackVisibleParking(text, id);
    if (manager->IsParkingListed(text)) keys.push_back(id);
  }
  for (uint64_t key : keys) EnsureGrid(key, kIndoorParkingDataType, refresh);
}

// Returns false if there is no index or view rectangle, or if the walk was incomplete; in the last
// case `ids` still receives the leaves reached. The local `complete` is not the member, which
// Collect sets from the return value.
bool IndoorParkingCullVisitor::WalkSourceIndex(std::vector<uint64_t>* ids) {
  SeniorIndoorSource* source = scene_ == nullptr ? nullptr : scene_->IndoorSource();
  IndexTree* index = source == nullptr ? nullptr : source->SpatialIndex();
  double rect[4] = {0.0, 0.0, 0.0, 0.0};
  if (index == nullptr || ids == nullptr || !scene_->ViewRect(rect)) return false;
  // Every height: the rectangle is the view's ground.
  const vitrel::AABBox3d volume(vitrel::Vector3d(rect[0], rect[1], -std::numeric_limits<double>::max()),
                                vitrel::Vector3d(rect[2], rect[3], std::numeric_limits<double>::max()));
  leaves_.clear();
  const bool complete = index->Walk(volume, &leaves_);
  CollectIndexLeafKeys(leaves_, ids);
  return complete;
}

// Reuses the grid with this key from the group of its data type and creates one only if there is
// none, so a grid keeps its loaded resource between visits. The key is set before the grid joins
// the group, since later lookups go by it.
void IndoorParkingCullVisitor::EnsureGrid(uint64_t key, int32_t data_type, bool refresh) {
  (void)refresh;
  SeniorIndoorSource* source = scene_->IndoorSource();
  TileGroup* group = source->TileGroupFor(data_type);
  if (group == nullptr) return;
  vitrel::SmartPtr<CZvCommonGrid> grid(FindGroupGrid(group, key));
  if (!grid) {
    vitrel::SmartPtr<GridBase> made = source->CreateGrid(static_cast<uint32_t>(data_type));
    grid = vitrel::SmartPtr<CZvCommonGrid>(dynamic_cast<CZvCommonGrid*>(made.Get()));
    if (!grid) return;
    grid->SetGuid(key);
    grid->SetDataType(data_type);
    group->Append(grid.Get());
  }
  source->GetCullResult()->groups->Append(grid.Get());
}

void IndoorParkingCullVisitor::ReadinessPass() {
  SeniorIndoorSource::CullResult& result = *scene_->IndoorSource()->GetCullResult();
  // Raised before the grids are looked at; ReadyCheck lowers it again when it meets one that is
  // not ready.
  result.all_groups_ready = true;
  const size_t count = result.groups->Count();
  for (size_t i = 0; i < count; ++i) {
    SeniorIndoorGridResource* resource = result.ReadyResource(i);
    // A grid without a ready resource adds no buildings yet, but it stays in the groups, so
    // ReadyCheck goes on updating it.
    if (resource == nullptr) continue;
    for (auto& entry : resource->Buildings()) {
      if (entry.second) result.visible_buildings.push_back(entry.second);
    }
  }
}

void IndoorParkingCullVisitor::FloorPass() {
  IndoorParkingManager* manager = scene_->GetParkingManager();
  const float zoom = scene_->CameraZoom();
  for (const auto& building : scene_->IndoorSource()->GetCullResult()->visible_buildings) {
    // A building below its own zoom draws no floor and keeps its current floor. With a show_zoom
    // of 17 it is skipped at 16.5 and handled at 17.
    if (zoom < building->info.show_zoom) continue;
    int16_t chosen = kIndoorNoFloor;
    SeniorIndoorFloorResource* resource = FirstFloorResource(*building);
    manager->GetShowFloorIndex(resource, building->info.building_id, &chosen);
    const int16_t previous = building->info.current_floor;
    // No choice leaves the remembered floor alone. A change is reported only when the floor
    // differs: going from 1 to 2 marks the building, choosing 2 again does not.
    if (chosen != kIndoorNoFloor) {
      building->info.current_floor = chosen;
      if (chosen != previous) manager->MarkFloorChanged(building->info.building_id_hash);
    }
    for (const IndoorFloorGridEntry& entry : building->floor_grids) {
      auto* floor = dynamic_cast<SeniorIndoorFloorGrid*>(entry.grid.Get());
      if (floor != nullptr && IsFloorDrawn(floor->floor_index, chosen)) scene_->FloorGrids()->Append(floor);
    }
  }
}

// The return value is true in every case; the outcome lies in `all_groups_ready`.
bool IndoorParkingCullVisitor::ReadyCheck(vitrel::VisitorParameter* param) {
  SeniorIndoorSource* source = scene_ == nullptr ? nullptr : scene_->IndoorSource();
  if (source == nullptr) return true;
  SeniorIndoorSource::CullResult& result = *source->GetCullResult();
  const size_t count = result.groups->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = result.groups->GetAt(i);
    if (!grid) continue;
    // The update comes before the state is read, so a resource that becomes ready in it counts at
    // once.
    grid->Update(param);
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    CZvCommonGridResource* resource = common == nullptr ? nullptr : common->GetCurrentResource();
    if (resource == nullptr || !IsIndoorStateReady(resource->GetState())) {
      // Only lowered here, which makes the next DoVisit rebuild and pick up buildings loaded in
      // the meantime. The loop goes on, so one slow grid does not hold back the updates of the
      // others.
      result.all_groups_ready = false;
      continue;
    }
    // A loaded car park lays its main POIs out; its buildings count as shown.
    if (auto* indoor = dynamic_cast<SeniorIndoorGridResource*>(resource)) indoor->Layout(param);
  }
  return true;
}

}  // namespace maco
