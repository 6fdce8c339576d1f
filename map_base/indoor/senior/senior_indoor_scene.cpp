/*
 * Runs the indoor map scene: operations arrive through `UpdateState` and are passed on to the
 * building manager, the source and the scene's own lists. `Initialize` has to come first, since
 * operations are ignored while the manager and state objects are missing. Within a frame,
 * `OnCulling` empties floor grids marked for clearing, `OnStage1` runs the step after culling, and
 * a callback registered by `OnStart` updates the ready floor grids after layout. The visible
 * buildings also feed a collision map, which tells the collision service what to add or withdraw,
 * and the label filter. The car park scene reuses this flow with its own manager and adds parking
 * status work around it.
 */
#include "map_base/indoor/senior/senior_indoor_scene.h"

#include <inttypes.h>

#include <unordered_set>
#include <utility>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/parking/indoor_parking_status.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr char kSceneTag[] = "indoor";

// A new layout of every floor of the grid: the effects rebuild the render
// queues of its sub-resources.
void MarkFloorGridForLayout(SeniorIndoorFloorGrid* grid) {
  // A null grid, a missing resource and a resource of another type all end up as a null `resource`
  // here, so callers may pass whatever grid they hold.
  auto* resource = grid != nullptr ? dynamic_cast<SeniorIndoorFloorResource*>(grid->GetCurrentResource()) : nullptr;
  if (resource == nullptr) return;
  for (const auto& floor : resource->Floors()) {
    if (!floor) continue;
    for (IndoorSubResources* list : {&floor->Floors(), &floor->Roofs(), &floor->Sides(), &floor->Shops(),
                                     &floor->Roads(), &floor->ShopBatches()}) {
      for (const auto& sub : *list) {
        IndoorEffectHolder* holder = sub ? sub->Holder() : nullptr;
        if (holder == nullptr) continue;
        // Both steps belong together: emptied queues with `queue_built` still set would be marked
        // as built while holding nothing.
        holder->ClearQueues();
        holder->queue_built = false;
      }
    }
  }
}

// `format` must take the scene pointer, the tile key and the building id, in that order, as one %p
// and two 64-bit unsigned values. One line is logged per id, so a tile without ids logs nothing.
void LogIds(const void* scene, const char* format, const std::vector<IndoorRefBuildings>& list) {
  for (const IndoorRefBuildings& tile : list) {
    for (uint64_t id : tile.building_ids) VITREL_LOGI(kSceneTag, format, scene, tile.tile_key, id);
  }
}

// Makes one service call per tile. The mask and tag must stay equal to those in `RemoveAll`, so
// that a removal names the same registration as the add did.
void AddAll(IndoorCollisionService* service, const std::vector<IndoorRefBuildings>& list, const void* scene,
            const char* format) {
  LogIds(scene, format, list);
  for (const IndoorRefBuildings& tile : list)
    service->AddBuildingIdList(tile.tile_key, tile.building_ids, kIndoorCollisionMask, kIndoorCollisionTag);
}

void RemoveAll(IndoorCollisionService* service, const std::vector<IndoorRefBuildings>& list, const void* scene,
               const char* format) {
  LogIds(scene, format, list);
  for (const IndoorRefBuildings& tile : list)
    service->RemoveBuildingIdList(tile.tile_key, tile.building_ids, kIndoorCollisionMask, kIndoorCollisionTag);
}

// The comparison depends on order: ids {7, 8} and {8, 7} under one tile key count as different.
// For the caller that means a full remove and add instead of no work.
bool SameLists(const std::vector<IndoorRefBuildings>& a, const std::vector<IndoorRefBuildings>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].tile_key != b[i].tile_key || a[i].building_ids != b[i].building_ids) return false;
  }
  return true;
}

// Null counts as not ready, so callers may dereference the building once this returns true.
bool BuildingReady(const IndoorOverallBuilding* building) {
  return building != nullptr && IsIndoorStateReady(building->GetStatus());
}

}  // namespace

// Chooses the receiving scene from the business type and the operation from the building id. The
// result points at `building` and does not copy it, so the building must outlive the handling of
// the target.
IndoorSceneOpTarget RouteIndoorActivation(const IndoorBuilding& building, int32_t last_reporter) {
  IndoorSceneOpTarget target;
  if (building.business_type == kIndoorBusinessDetail) {
    target.scene_type = kIndoorDetailSceneType;
  } else if (building.business_type != kIndoorBusinessLastReporter) {
    target.scene_type = kIndoorParkingSceneType;
  } else {
    // Only an indoor scene reads the building: any other last reporter
    // counts as none.
    const bool indoor = last_reporter == kIndoorDetailSceneType || last_reporter == kIndoorParkingSceneType;
    target.scene_type = indoor ? last_reporter : kIndoorDetailSceneType;
  }
  // The reserved id turns the request into a deactivation. The scene type chosen above still
  // applies, so it goes to the scene an activation of the same business type would reach, and
  // `argument` is not set.
  if (building.building_id == kIndoorDeactivateId) {
    target.op = kIndoorOpDeactivate;
  } else {
    target.op = kIndoorOpActivate;
    target.argument = &building;
  }
  return target;
}

// Labels that are not indoor POIs are answered by their id through `CoversLabel`. Indoor POI
// labels are answered by the manager for the building they belong to. A missing scene, label or
// style manager, a nonzero label state and the pass-through type all give false before either
// question is asked.
bool IndoorLabelFilter::Filter(veld::BaseLabelItem* label) {
  if (scene_ == nullptr || label == nullptr) return false;
  StyleManager* styles = scene_->Styles();
  if (styles == nullptr || label->state != 0) return false;
  if (label->label_type == kIndoorFilterPassLabelType) return false;
  if (label->label_type != kIndoorPoiLabelType) return scene_->CoversLabel(label->GetPoiId());
  // This compares identity, not content: only indoor POI labels carrying this scene's own style
  // manager go on to the manager, so the labels of another indoor scene get false here.
  if (label->Reserved15() != static_cast<void*>(styles)) return false;
  const uint64_t building = LabelBuilding(label);
  IndoorBuildingManager* manager = scene_->GetManager();
  return building != 0 && manager != nullptr && manager->IsBuildingLabelVisible(building, false);
}

bool IndoorLabelFilter::IsEnabled() const { return scene_ != nullptr && scene_->IsShown(); }

// The manager is not made here but in `Initialize`, because a call from a base constructor would
// not reach the `MakeManager` of the car park scene.
SeniorIndoorScene::SeniorIndoorScene(IndoorViewLinks* view, int32_t type_code)
    : view_(view),
      type_code_(type_code),
      floor_grids_(vitrel::MakeSmart<TileGroup>()),
      label_filter_(std::make_unique<IndoorLabelFilter>(this)) {
  collision_.max_load_factor(1.0f);
  if (view_ != nullptr) view_->AddScene(this);
}

SeniorIndoorScene::~SeniorIndoorScene() {
  // The callback after layout is bound to this object, so it is taken off the framework before
  // anything it uses is torn down.
  OnShut();
  // The layout node may keep the manager past the scene: it must not reach
  // back into it.
  if (manager_) manager_->DetachScene();
  manager_ = nullptr;
  if (view_ != nullptr) view_->RemoveScene(this);
  collision_.clear();
}

// Called when the view goes first. With `view_` null the destructor no longer calls `RemoveScene`,
// and the collision code finds no service and leaves it alone.
void SeniorIndoorScene::DetachView() {
  if (manager_) manager_->DetachScene();
  view_ = nullptr;
}

int32_t SeniorIndoorScene::DoBuildingCollision() {
  ProcessBuildingCollision();
  // The scene registers covered buildings with the collision service and
  // keeps no collision filter of its own: the frame count is the answer.
  vitrel::StateMachine* states = States();
  return states != nullptr ? states->GetInt(kIndoorParamFramesSinceChange) : 0;
}

// Keeps a typed pointer beside the one given to the base class. Both must name the same source, so
// a change has to go through here. The scene's own uses of `source_` test it for null.
void SeniorIndoorScene::SetIndoorSource(SeniorIndoorSource* source) {
  source_ = source;
  SetSource(source);
}

vitrel::SmartPtr<IndoorBuildingManager> SeniorIndoorScene::MakeManager() {
  return vitrel::MakeSmart<IndoorBuildingManager>(this);
}

// Repeated calls return true and change nothing, so an existing manager with its active building
// is not replaced.
bool SeniorIndoorScene::Initialize(vitrel::Framework* framework) {
  if (initialized_) return true;
  initialized_ = true;
  MapCoreScene::Initialize(framework);
  // Scenes are found in the framework's scene table by their type code.
  SetId(type_code_);
  state_ = vitrel::MakeSmart<SeniorIndoorSceneState>();
  // The state object is made before the manager. Code that has found a manager, such as the style
  // case of the car park scene, relies on `state_` being there too.
  manager_ = MakeManager();
  manager_->Initialize();
  return true;
}

// Empties the source and the scene's floor grid group but leaves the grids held by the manager.
// Operations that must lose those as well call `DropAllGrids` themselves.
void SeniorIndoorScene::EmptySourceLists() {
  if (source_ != nullptr) source_->Clear();
  floor_grids_->Clear();
}

// The type behind `argument` depends on `op`: a bool for the show state, the change flag and the
// network state, an `IndoorBuilding` for activation, and unused otherwise. A null pointer where a
// bool is expected reads as false. The casts are unchecked, so a wrong pair of operation and
// argument is undefined behaviour.
void SeniorIndoorScene::UpdateState(int32_t op, void* argument) {
  if (!manager_ || !state_) return;
  switch (op) {
    case kIndoorOpShowState: {
      const bool shown = argument != nullptr && *static_cast<bool*>(argument);
      // Set before `ProcessIndoorActivity`, which asks `IsShown()` to decide whether an active
      // building or none is reported.
      state_->SetShown(shown);
      ProcessIndoorActivity();
      // Clears only on the change from shown to hidden. For the sequence true, false, false the
      // lists are emptied once, at the second call.
      if (previous_shown_ && !shown) {
        EmptySourceLists();
        ClearCollisioMap();
      }
      previous_shown_ = shown;
      break;
    }
    case kIndoorOpClearGpuCache:
      ClearCollisioMap();
      manager_->DropAllGrids();
      if (source_ != nullptr) source_->Clear();
      break;
    case kIndoorOpClearByStatus:
    case kIndoorOpClearByStatusCompanion:
      ClearCollisioMap();
      break;
    case kIndoorOpResetVisibleGrid:
      EmptySourceLists();
      break;
    case kIndoorOpResetAll:
      EmptySourceLists();
      // The withdrawal reads its id lists through the building kept in each collision entry, not
      // through the source, so it can follow the emptying of the source.
      ClearCollisioMap();
      manager_->DropAllGrids();
      manager_->ResetAll();
      break;
    case kIndoorOpStyleChanged:
      state_->MarkStyleChanged(qtk::WallClockMillis());
      break;
    case kIndoorOpDeactivate:
      manager_->ResetCurrentBuilding();
      manager_->DropActiveBuilding();
      break;
    case kIndoorOpActivate:
      manager_->SetActiveBuildingInfo(static_cast<const IndoorBuilding*>(argument));
      // The old floors stay in the group until the next `OnCulling`, which empties it just before
      // the new culling pass.
      clear_floor_grids_ = true;
      break;
    case kIndoorOpDropActive:
      manager_->DropActiveBuilding();
      break;
    case kIndoorOpChangeFlag:
      manager_->change_flag = argument != nullptr && *static_cast<bool*>(argument);
      break;
    case kIndoorOpRefreshRenderSettings:
      RefreshGridSettings();
      break;
    case kIndoorOpEffectChanged:
      // A grid may be both active and a candidate. Marking it twice does no harm, as the second
      // pass only clears what is already clear.
      MarkFloorGridForLayout(manager_->ActiveGrid());
      for (const IndoorBuildingManager::FloorGridRef& grid : manager_->Candidates()) MarkFloorGridForLayout(grid.Get());
      break;
    case kIndoorOpNetworkState:
      if (HttpDataObserver* cache = DataCache()) cache->SetOnline(argument != nullptr && *static_cast<bool*>(argument));
      break;
    default:
      // The source operation (48) is not taken: the indoor source has no
      // operation of its own to run for it.
      break;
  }
}

// Reaches further than the effect change operation: it walks all tiles of the source's main data
// type and the floor grids of their buildings, not just the active grid and the candidates.
void SeniorIndoorScene::RefreshGridSettings() {
  TileGroup* group = source_ != nullptr ? source_->TileGroupFor(source_->MainDataType()) : nullptr;
  if (group == nullptr) return;
  // Holds a reference for the length of the walk, so the group cannot be freed while it is being
  // read.
  vitrel::SmartPtr<TileGroup> keep(group);
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> base = group->GetAt(i);
    auto* grid = dynamic_cast<CZvCommonGrid*>(base.Get());
    auto* resource = grid != nullptr ? dynamic_cast<SeniorIndoorGridResource*>(grid->GetCurrentResource()) : nullptr;
    if (resource == nullptr) continue;
    for (auto& entry : resource->Buildings()) {
      if (!entry.second) continue;
      for (const IndoorFloorGridEntry& floor : entry.second->floor_grids) {
        MarkFloorGridForLayout(dynamic_cast<SeniorIndoorFloorGrid*>(floor.grid.Get()));
      }
    }
  }
}

// `target` is the scene pointer bound in `OnStart`. The cast is right only as long as
// registrations pass a `SeniorIndoorScene`.
void SeniorIndoorScene::OnGridUpdate(void* target, void* argument) {
  (void)argument;
  static_cast<SeniorIndoorScene*>(target)->UpdateFloorGrids();
}

void SeniorIndoorScene::UpdateFloorGrids() {
  vitrel::SmartPtr<TileGroup> group(floor_grids_);
  // An installed callback sees the group first and can stop this frame's updates by returning
  // false. Without a callback the update goes ahead.
  if (floor_grid_callback_ && !floor_grid_callback_(group.Get())) return;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> base = group->GetAt(i);
    auto* grid = dynamic_cast<SeniorIndoorFloorGrid*>(base.Get());
    CZvCommonGridResource* resource = grid != nullptr ? grid->GetCurrentResource() : nullptr;
    // Grids still loading are passed over. They are looked at again on the next call, so nothing
    // has to be queued for them.
    if (resource != nullptr && IsIndoorStateReady(resource->GetState())) grid->Update(nullptr);
  }
}

HttpDataObserver* SeniorIndoorScene::DataCache() const {
  TileLoader* loader = source_ != nullptr ? source_->GetLoader() : nullptr;
  return loader != nullptr ? loader->GetDataCache() : nullptr;
}

void SeniorIndoorScene::OnStart() {
  if (started_) return;
  // Any network but none at all lets the data cache go online.
  vitrel::StateMachine* states = States();
  // A missing state machine is treated like a working network. Only a reported "none" leaves the
  // cache as it was.
  if (states == nullptr || states->GetInt(vitrel::kIntStateNetworkType) != kIndoorNetworkTypeNone) {
    bool online = true;
    UpdateState(kIndoorOpNetworkState, &online);
  }
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr) return;
  // `started_` takes the result of the registration. If that fails, or there is no framework yet,
  // a later `OnStart` tries again and `OnShut` has nothing to undo.
  started_ = framework->AddNodeList(vitrel::kNodeListAfterLayout,
                                    vitrel::StateObserver::BindFunction(&SeniorIndoorScene::OnGridUpdate, this));
}

void SeniorIndoorScene::OnShut() {
  if (!started_) return;
  started_ = false;
  if (vitrel::Framework* framework = GetFramework()) {
    // Names the same function and target as the registration in `OnStart`; the two must be changed
    // together.
    framework->RemoveNodeList(vitrel::kNodeListAfterLayout,
                              vitrel::StateObserver::BindFunction(&SeniorIndoorScene::OnGridUpdate, this));
  }
}

void SeniorIndoorScene::OnCulling(vitrel::VisitorParameter* param) {
  // The clearing comes before the base class culls, so that it removes the floors of the previous
  // building and not those this pass collects.
  if (clear_floor_grids_) {
    floor_grids_->Clear();
    clear_floor_grids_ = false;
  }
  MapCoreScene::OnCulling(param);
}

void SeniorIndoorScene::OnStage1(vitrel::VisitorParameter* param) {
  MapCoreScene::OnStage1(param);
  PostCullStep();
}

// Ends the culling part of the frame. The dirty and style marks are dropped only after the manager
// has checked the buildings in view, so a mark set earlier in the frame is still visible to that
// check, and one set later lasts until the next frame's step.
void SeniorIndoorScene::PostCullStep() {
  if (!manager_ || !state_) return;
  all_in_view_ready_ = manager_->CheckIndoorBuildingsWithInView();
  state_->SetDirty(false);
  state_->ClearStyleChanged();
  state_->post_cull = true;
}

// Not a pure question: it also stores the new key, so a true result must be followed by a report.
// Building "B1" on floor 2 gives true, the same again false, then no record true once and false
// after that. The caller must make sure `manager_` is set.
bool SeniorIndoorScene::ReportKeyChanged(const IndoorBuildingFloorRecord* record) {
  vitrel::StateMachine* states = States();
  const bool display = states != nullptr && states->GetBool(kIndoorParamDisplayState);
  // A flip of the display state asks for a report even when building and floor are unchanged.
  if (display != manager_->last_reported_display_state) {
    manager_->last_reported_display_state = display;
    return true;
  }
  if (record != nullptr) {
    if (record->info.building_id == manager_->last_reported_poi_id &&
        record->info.current_floor == manager_->last_reported_floor)
      return false;
    manager_->last_reported_poi_id = record->info.building_id;
    manager_->last_reported_floor = record->info.current_floor;
    return true;
  }
  // An empty stored id means that no building is currently reported, so a second "none" in a row
  // is held back.
  if (manager_->last_reported_poi_id.empty()) return false;
  manager_->last_reported_poi_id.clear();
  manager_->last_reported_floor = 0;
  return true;
}

void SeniorIndoorScene::Report(const IndoorBuilding* building) {
  IndoorObserver* observer = Observer();
  if (observer == nullptr) return;
  if (!observer->onActivityIndoor(building, type_code_)) {
    // The host could not take it: report again on the next frame.
    manager_->last_reported_poi_id.clear();
    manager_->last_reported_floor = 0;
  }
}

// A hidden scene, a cleared `activity_` and a missing active floor all take the same path: the
// observer gets a null building. `ReportKeyChanged` keeps either kind of report from being
// repeated on each call.
void SeniorIndoorScene::ProcessIndoorActivity() {
  manager_->DropActiveBuilding();
  IndoorBuildingFloorRecord* record = IsShown() && activity_ ? manager_->GetActiveFloorRecord() : nullptr;
  if (record != nullptr) {
    if (!ReportKeyChanged(record)) return;
    VITREL_LOGI(kSceneTag,
                "[this=%p]onActivityIndoor sceneId %d pAIndoorBuilding %p activeFloorName %s poiId %s index %d",
                static_cast<void*>(this), type_code_, static_cast<void*>(record), record->info.floor_name.c_str(),
                record->info.building_id.c_str(), record->info.current_floor);
    Report(&record->info);
    return;
  }
  if (!ReportKeyChanged(nullptr)) return;
  VITREL_LOGI(kSceneTag,
              "[this=%p]onActivityIndoor sceneId %d pAIndoorBuilding %p activeFloorName %s poiId %s index %d",
              static_cast<void*>(this), type_code_, static_cast<void*>(nullptr), "", "", 0);
  Report(nullptr);
}

// Works in two passes. The first compares the visible buildings with the entries and only sets
// states; the second carries those states out against the service and erases what has gone.
void SeniorIndoorScene::ProcessBuildingCollision() {
  // Each entry is presumed gone until the loop below finds its building. One that has left the
  // view, is not ready or has its display switched off therefore keeps this state and is
  // withdrawn.
  for (auto& entry : collision_) entry.second.state = kCollisionRemove;
  if (source_ != nullptr) {
    for (const auto& building : source_->GetCullResult()->visible_buildings) {
      if (!BuildingReady(building.Get()) || !manager_->IsBuildingShowEnabled(building->info.building_id)) continue;
      const int16_t floor = building->info.current_floor;
      // `emplace` does not overwrite: a new building enters as an add, while a known one keeps its
      // stored floor, which the comparison below needs.
      auto inserted = collision_.emplace(building->info.building_id, CollisionEntry{kCollisionAdd, floor, building});
      if (inserted.second) continue;
      CollisionEntry& entry = inserted.first->second;
      entry.state = kCollisionKeep;
      entry.building = building;
      if (entry.floor == floor) continue;
      // Going from floor 1 to 2 with the same covered buildings just stores 2 and calls nothing.
      // If they differ, the entry stays at 1, so that the second pass can still look up the list
      // registered for floor 1.
      if (building->SameRefBuildings(entry.floor, floor)) {
        entry.floor = floor;
      } else {
        // The entry keeps the old floor until the pass below applies the new one.
        entry.state = kCollisionUpdate;
      }
    }
  }
  IndoorCollisionService* service = view_ == nullptr ? nullptr : view_->CollisionService();
  if (service == nullptr) return;
  service->Prepare();
  for (auto it = collision_.begin(); it != collision_.end();) {
    CollisionEntry& entry = it->second;
    IndoorOverallBuilding* building = entry.building.Get();
    switch (entry.state) {
      case kCollisionUpdate: {
        const int16_t new_floor = building->info.current_floor;
        VITREL_LOGI(kSceneTag, "[this=%p]update collision indoor id %s old floor %d new floor %d",
                    static_cast<void*>(this), it->first.c_str(), entry.floor, new_floor);
        const std::vector<IndoorRefBuildings>& old_list = building->GetRefBuildings(entry.floor);
        const std::vector<IndoorRefBuildings>& new_list = building->GetRefBuildings(new_floor);
        // Equal lists leave the service untouched; only the stored floor moves on.
        if (!SameLists(old_list, new_list)) {
          RemoveAll(service, old_list, this, "[this=%p]remove collision %" PRIu64 ", %" PRIu64);
          AddAll(service, new_list, this, "[this=%p]add collision %" PRIu64 ", %" PRIu64);
        }
        entry.floor = new_floor;
        ++it;
        break;
      }
      case kCollisionAdd:
        VITREL_LOGI(kSceneTag, "[this=%p]add collision indoor id %s floor %d", static_cast<void*>(this),
                    it->first.c_str(), entry.floor);
        AddAll(service, building->GetRefBuildings(entry.floor), this, "[this=%p]add collision %" PRIu64 ", %" PRIu64);
        ++it;
        break;
      case kCollisionRemove:
        VITREL_LOGI(kSceneTag, "[this=%p]remove collision indoor id %s floor %d", static_cast<void*>(this),
                    it->first.c_str(), entry.floor);
        // Uses the stored floor, not the building's current one, because the stored floor is the
        // one whose list was registered.
        RemoveAll(service, building->GetRefBuildings(entry.floor), this,
                  "[this=%p]remove collision %" PRIu64 ", %" PRIu64);
        // `erase` returns the next entry, so this case must not advance the iterator itself.
        // `entry` and `building` are not used after it.
        it = collision_.erase(it);
        break;
      default:
        ++it;
        break;
    }
  }
}

// Withdraws each entry's list and forgets the entries. Buildings still visible at the next
// `ProcessBuildingCollision` then count as new and are registered again. Without a service the
// entries are simply dropped.
void SeniorIndoorScene::ClearCollisioMap() {
  if (collision_.empty()) return;
  IndoorCollisionService* service = view_ == nullptr ? nullptr : view_->CollisionService();
  if (service != nullptr) {
    service->Prepare();
    for (const auto& entry : collision_) {
      if (entry.second.building)
        RemoveAll(service, entry.second.building->GetRefBuildings(entry.second.floor), this,
                  "[this=%p]clear collision %" PRIu64 ", %" PRIu64);
    }
  }
  collision_.clear();
}

// Applies the same conditions as the collision pass: visible, ready and enabled for display. It
// reads the current cull result, not the collision map, so the answer does not depend on that pass
// having run.
bool SeniorIndoorScene::CoversLabel(uint64_t id) {
  if (source_ == nullptr || !manager_) return false;
  for (const auto& building : source_->GetCullResult()->visible_buildings) {
    if (BuildingReady(building.Get()) && manager_->IsBuildingShowEnabled(building->info.building_id) &&
        building->HasId(id))
      return true;
  }
  return false;
}

namespace {

// Leaves out the two values that stand for no id, zero and all ones, and keeps the order of first
// appearance. Building hashes and shop ids share one set, so a number found as both is listed
// once.
void AppendShownValue(uint64_t value, std::vector<uint64_t>* out, std::unordered_set<uint64_t>* seen) {
  if (value == 0 || value == kIndoorAllOnesShopId) return;
  if (seen->insert(value).second) out->push_back(value);
}

// The shop ids on the floors of a floor resource: the shops its batches
// draw and those of its unbatched shop and wall items.
void AppendFloorIds(SeniorIndoorFloorResource* resource, std::vector<uint64_t>* out,
                    std::unordered_set<uint64_t>* seen) {
  for (const auto& floor : resource->Floors()) {
    if (!floor) continue;
    for (const auto& sub : floor->ShopBatches()) {
      auto* batch = dynamic_cast<IndoorShopBatchSubResource*>(sub.Get());
      IndoorShopBatch* shops = batch != nullptr ? batch->BatchIfMade() : nullptr;
      // A shop batch that has not been made yet has no records to give and is passed over, not
      // built for this query.
      if (shops == nullptr) continue;
      for (const IndoorShopDrawRecord& record : shops->Records()) AppendShownValue(record.shop_id, out, seen);
    }
    for (const IndoorSubResources* array : {&floor->Shops(), &floor->Sides()}) {
      for (const auto& sub : *array) {
        if (!sub) continue;
        for (const auto& item : sub->Items()) {
          for (const IndoorShopIds& ids : item->shops) AppendShownValue(ids.shop_id, out, seen);
        }
      }
    }
  }
}

}  // namespace

// Appends to `out` without clearing it: first the building hashes of the active grid and the shown
// candidates, then the shop ids of their floors. Duplicates are caught only within one call, since
// `seen` starts empty.
void SeniorIndoorScene::CollectShownFloorData(std::vector<uint64_t>* out) {
  if (out == nullptr || !manager_ || !manager_->IsIndoorShowEnabled()) return;
  std::unordered_set<uint64_t> seen;
  auto building_of = [](SeniorIndoorFloorResource* resource) -> uint64_t {
    const IndoorBuilding* info = resource != nullptr ? resource->BuildingInfo() : nullptr;
    return info != nullptr ? info->building_id_hash : 0;
  };
  auto resource_of = [](SeniorIndoorFloorGrid* grid) -> SeniorIndoorFloorResource* {
    return grid != nullptr ? dynamic_cast<SeniorIndoorFloorResource*>(grid->GetCurrentResource()) : nullptr;
  };
  SeniorIndoorFloorResource* active = resource_of(manager_->ActiveGrid());
  if (active != nullptr) AppendShownValue(building_of(active), out, &seen);
  const IndoorBuildingFloorRecord* record = manager_->GetActiveFloorRecord();
  // The active building was handled through its own grid, so candidates with this id are left out.
  // An empty string means there is no active floor record, and then no candidate is skipped by id.
  const std::string skipped = record != nullptr ? record->id : std::string();
  std::vector<SeniorIndoorFloorGrid*> shown;
  for (const IndoorBuildingManager::FloorGridRef& grid : manager_->Candidates()) {
    if (!grid || (!skipped.empty() && grid->building_id == skipped)) continue;
    SeniorIndoorFloorResource* resource = resource_of(grid.Get());
    if (resource == nullptr) continue;
    int16_t floor = kIndoorNoFloor;
    manager_->GetShowFloorIndex(resource, grid->building_id, &floor);
    // With floor 2 shown, a candidate grid for floor 1 is dropped and the one for floor 2 stays.
    // If the manager names no floor, the candidate is kept whatever its index.
    if (floor != kIndoorNoFloor && floor != grid->floor_index) continue;
    AppendShownValue(building_of(resource), out, &seen);
    shown.push_back(grid.Get());
  }
  // The display switch of a building holds back its shop ids only; its hash has already been added
  // above. `ActiveGrid()` needs no null test, as `active` could not have been found without a
  // grid.
  if (active != nullptr && manager_->IsBuildingShowEnabled(manager_->ActiveGrid()->building_id)) {
    AppendFloorIds(active, out, &seen);
  }
  for (SeniorIndoorFloorGrid* grid : shown) {
    if (manager_->IsBuildingShowEnabled(grid->building_id)) AppendFloorIds(resource_of(grid), out, &seen);
  }
}

// --- car park scene -------------------------------------------------------------------------

IndoorParkingScene::IndoorParkingScene(IndoorViewLinks* view) : SeniorIndoorScene(view, kIndoorParkingSceneType) {}

IndoorParkingScene::~IndoorParkingScene() {
  // The link is cut only if it still names this scene, since another scene may have taken it over
  // in the meantime.
  if (plugin_link_ && plugin_link_->scene == this) plugin_link_->scene = nullptr;
}

// Releases the old link before taking the new one, so it does not keep pointing here. A null
// `link` just unbinds the scene.
void IndoorParkingScene::SetPluginLink(vitrel::SmartPtr<IndoorParkingSceneLink> link) {
  if (plugin_link_ && plugin_link_->scene == this) plugin_link_->scene = nullptr;
  plugin_link_ = std::move(link);
  if (plugin_link_) plugin_link_->scene = this;
}

vitrel::SmartPtr<IndoorBuildingManager> IndoorParkingScene::MakeManager() {
  vitrel::SmartPtr<IndoorParkingManager> manager = vitrel::MakeSmart<IndoorParkingManager>(this);
  // Hands over an address that was set before `Initialize`, when there was no manager to receive
  // it.
  manager->parking_server_url = parking_server_url_;
  return manager;
}

void IndoorParkingScene::SetParkingServerUrl(const std::string& url) {
  parking_server_url_ = url;
  if (IndoorParkingManager* manager = GetParkingManager()) manager->parking_server_url = url;
}

// The unchecked cast holds because `MakeManager` of this class creates an `IndoorParkingManager`.
// The result is null until `Initialize` has run.
IndoorParkingManager* IndoorParkingScene::GetParkingManager() const {
  return static_cast<IndoorParkingManager*>(manager_.Get());
}

// Handles the operations that also concern the parking status and leaves the rest to the base
// class. The style and activation cases repeat the base class's work here, so a change to it there
// must be made here too.
void IndoorParkingScene::UpdateState(int32_t op, void* argument) {
  IndoorParkingManager* manager = GetParkingManager();
  if (manager == nullptr) return;
  CZvIndoorParkingStatusHandle* status = manager->GetParkingStatusHandle();
  switch (op) {
    case kIndoorOpShowState: {
      vitrel::StateMachine* states = States();
      // Worked out before the base class call, because `ProcessIndoorActivity` reads `activity_`
      // during it. Without a state machine the scene counts as active.
      activity_ = states == nullptr || states->GetInt(kIndoorParamCullMode) == kIndoorCullModeView;
      SeniorIndoorScene::UpdateState(op, argument);
      break;
    }
    case kIndoorOpReapplyStatus:
      status->RequireImmediately(false);
      break;
    case kIndoorOpStyleChanged:
      state_->MarkStyleChanged(qtk::WallClockMillis());
      status->RequireImmediately(true);
      break;
    case kIndoorOpActivate:
      manager->SetActiveBuildingInfo(static_cast<const IndoorBuilding*>(argument));
      clear_floor_grids_ = true;
      status->RequireImmediately(true);
      break;
    default:
      SeniorIndoorScene::UpdateState(op, argument);
      break;
  }
}

void IndoorParkingScene::OnPrepareCulling(vitrel::VisitorParameter* param) {
  // Tracking has to begin before the base class prepares culling, so that it covers the whole
  // pass.
  FrameUpdate();
  SeniorIndoorScene::OnPrepareCulling(param);
}

void IndoorParkingScene::FrameUpdate() {
  IndoorParkingManager* manager = GetParkingManager();
  if (manager == nullptr) return;
  // Starts for a hidden scene as well; only the parking status update depends on the scene being
  // shown.
  manager->BeginVisibleTracking();
  if (IsShown()) manager->GetParkingStatusHandle()->Update();
}

void IndoorParkingScene::PostCullStep() {
  IndoorParkingManager* manager = GetParkingManager();
  if (manager == nullptr) return;
  // Both callbacks come before the base step, which clears the dirty and style marks, and the
  // shown car parks are updated last, after the manager's check of the buildings in view.
  manager->DealIndoorParkingActiveParkingCallBack(floor_grids_.Get());
  if (source_ != nullptr) manager->DealIndoorParkingPreLoadCallBack(*source_->GetCullResult());
  SeniorIndoorScene::PostCullStep();
  manager->UpdateShownParkings();
}

}  // namespace maco
