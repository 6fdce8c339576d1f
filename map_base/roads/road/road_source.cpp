/*
 * Each Update carries the data versions and the load tasks' feedback into the source attributes
 * and the engine state, hands the zoom and the frame clock to the tasks' channel, and then lets
 * TileSource cull, so the culling starts from this frame's values. The Create methods pick the
 * grid, parser or task; the spr and traffic switches decide what a road load asks for. Load tasks
 * and source share one channel, made with the source, while the traffic key group exists only
 * after Initialize. The traffic makers are process-wide and guarded by a mutex.
 */
#include "map_base/roads/road/road_source.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_parser.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"

namespace maco {

namespace {

// Null when there is no framework, so callers test one pointer for both cases.
vitrel::StateMachine* RoadSourceStatesOf(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool IsRoadSourceType(uint32_t data_type) {
  return data_type == static_cast<uint32_t>(kRoadDataType) || data_type == static_cast<uint32_t>(kRoadSprDataType);
}

}  // namespace

RoadSource::RoadSource() : channel_(vitrel::MakeSmart<LoadTaskChannel>()) { SetDataType(kRoadDataType); }

RoadSource::~RoadSource() = default;

// The main table has to be handed to the base before its frame filter is set, because the filter
// step asks the base for that table. Without a data access manager the request settings are
// skipped and the result is still true.
bool RoadSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  traffic_group_ = MakeGridTable();
  // The trim of both key groups always goes ahead.
  auto always = [](GridTable*, vitrel::VisitorParameter*) { return true; };
  if (GridTable* main = TileSource::GetGridTable(kRoadDataType)) main->SetFrameFilter(always);
  traffic_group_->SetFrameFilter(always);
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    access->SetRequestConfig(kRoadDataType, kRoadRequestExpiry, kRoadRequestPriority, kRoadRequestGroup);
    access->SetRequestConfig(kRoadTrafficDataType, kTrafficRequestExpiry, kTrafficRequestPriority, kRoadRequestGroup);
    access->SetRequestConfig(kRoadSprDataType, kRoadRequestExpiry, kRoadRequestPriority, kRoadRequestGroup);
  }
  return true;
}

// A version of zero means nothing changed. The traffic mark is stored as a signed engine integer
// but compared unsigned, so versions above 0x7fffffff still order correctly. It only rises: with 7
// stored, version 9 stores 9 and version 5 changes nothing.
void RoadSource::UpdateDataVersion(int32_t data_type) {
  const uint32_t version = TakeChangedBatchVersion(this, data_type);
  if (version == 0) return;
  if (data_type == kRoadTrafficDataType) {
    vitrel::StateMachine* states = RoadSourceStatesOf(GetFramework());
    if (states != nullptr && static_cast<uint32_t>(states->GetInt(kIntTrafficVersionMark)) < version) {
      states->SetInt(kIntTrafficVersionMark, static_cast<int32_t>(version));
    }
    return;
  }
  if (TileSourceAttr* attributes = GetSourceAttr()) attributes->RaiseDataVersion(data_type, version);
}

// Both values are taken from the channel before the state machine is tested, so they are consumed
// even when there is none to receive them. The traffic mark follows the same rising rule as in
// UpdateDataVersion.
void RoadSource::ApplyTaskFeedback() {
  vitrel::StateMachine* states = RoadSourceStatesOf(GetFramework());
  const uint32_t traffic_version = channel_->TakeTrafficVersion();
  const bool force_used = channel_->TakeForceTrafficUsed();
  if (states == nullptr) return;
  if (traffic_version != 0 && static_cast<uint32_t>(states->GetInt(kIntTrafficVersionMark)) < traffic_version) {
    states->SetInt(kIntTrafficVersionMark, static_cast<int32_t>(traffic_version));
  }
  if (force_used) states->SetBool(kBoolForceTrafficRequest, false);
}

bool RoadSource::Update(vitrel::VisitorParameter* param) {
  UpdateDataVersion(kRoadDataType);
  UpdateDataVersion(kRoadSprDataType);
  UpdateDataVersion(kRoadTrafficDataType);
  ApplyTaskFeedback();
  vitrel::StateMachine* states = RoadSourceStatesOf(GetFramework());
  // The tasks' data-level check takes the zoom of the frame's visible area.
  channel_->PublishZoom(GetVisibleArea(param).styleZoom);
  if (vitrel::Framework* framework = GetFramework()) channel_->PublishFrameClock(LoadFrameClock(framework));
  const bool result = TileSource::Update(param);
  // Runs after the base update and leaves the returned result untouched.
  if (states != nullptr && states->GetBool(kRoadBoolEstimateCapacity)) AdjustCapacity(kRoadCapacityFactor);
  return result;
}

// Starts from default settings on every call, so an earlier frame's size limit does not linger
// when the state machine, the camera or a viewport with positive sides is missing. The parameter
// itself must not be null.
void RoadSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  cull_settings_ = CullSettings();
  vitrel::StateMachine* states = RoadSourceStatesOf(GetFramework());
  vitrel::Camera* camera = param->GetCamera();
  if (states != nullptr && camera != nullptr) {
    const vitrel::CameraViewport& viewport = camera->GetViewport();
    const int32_t shorter = std::min(viewport.width, viewport.height);
    if (shorter > 0) {
      // With an engine value of 0.1 and a 1920 by 1080 viewport the limit is 0.1 * 1080 = 108
      // pixels.
      cull_settings_.minTileSize = states->GetFloat(kRoadFloatCullSize) * static_cast<float>(shorter);
      cull_settings_.sizeInPixels = kSizeInPixels;
    }
  }
  // The settings are passed by address, which is why they live in a member and not in a local that
  // would end with this call.
  SetCullInputs(param, static_cast<uint32_t>(CurrentDataType()), &cull_settings_);
}

bool RoadSource::OnFrame(vitrel::VisitorParameter* param) {
  TileSource::OnFrame(param);
  // The base call does not cover this second table, and the table is null until Initialize has
  // run.
  if (traffic_group_) traffic_group_->EvictExpired(param);
  return true;
}

namespace {

struct RoadSourceTrafficMakers {
  std::mutex lock;
  RoadSource::TrafficMakers makers;
};

// A function-local static is built on first use, so makers can be installed even during static
// initialization.
RoadSourceTrafficMakers& TrafficMakersStore() {
  static RoadSourceTrafficMakers store;
  return store;
}

// Returns a copy, so the makers run after the lock is released; a maker that itself calls
// SetTrafficMakers does not deadlock.
RoadSource::TrafficMakers CurrentTrafficMakers() {
  std::lock_guard<std::mutex> lock(TrafficMakersStore().lock);
  return TrafficMakersStore().makers;
}

}  // namespace

// Replaces both makers together; an empty one makes the matching Create method return null for
// traffic.
void RoadSource::SetTrafficMakers(TrafficMakers makers) {
  std::lock_guard<std::mutex> lock(TrafficMakersStore().lock);
  TrafficMakersStore().makers = std::move(makers);
}

vitrel::SmartPtr<GridBase> RoadSource::CreateGrid(uint32_t data_type) {
  if (IsRoadSourceType(data_type)) return vitrel::MakeSmart<RoadGrid>(this);
  if (data_type != static_cast<uint32_t>(kRoadTrafficDataType)) return nullptr;
  TrafficMakers makers = CurrentTrafficMakers();
  return makers.grid ? makers.grid(this) : nullptr;
}

vitrel::SmartPtr<vitrel::Parser> RoadSource::CreateParser(uint32_t data_type) {
  if (IsRoadSourceType(data_type)) return vitrel::MakeSmart<CZvRoadParser>();
  if (data_type != static_cast<uint32_t>(kRoadTrafficDataType)) return nullptr;
  TrafficMakers makers = CurrentTrafficMakers();
  return makers.parser ? makers.parser() : nullptr;
}

// The engine flag counts only while traffic is on; without a state machine the plain traffic type
// is used.
int8_t RoadSource::GeometryType() const {
  if (!traffic_on_) return kGeometryTypeRoad;
  vitrel::StateMachine* states = RoadSourceStatesOf(GetFramework());
  return states != nullptr && states->GetBool(kRoadBoolGeometryVariant) ? kGeometryTypeRoadTrafficAlt
                                                                        : kGeometryTypeRoadTraffic;
}

int32_t RoadSource::CurrentDataType() const { return spr_ ? kRoadSprDataType : kRoadDataType; }

// The argument is ignored: the data type and geometry type are those of the source's switches at
// this moment. The channel is how the task's results reach ApplyTaskFeedback.
zrc::AsyncTask* RoadSource::CreateLoadTask(uint32_t data_type) {
  (void)data_type;
  auto* task = new RoadTileLoadTask(CurrentDataType(), GetFramework(), GeometryType());
  task->SetChannel(channel_.Get());
  return task;
}

// Unlike CreateLoadTask, this keeps the caller's data type; the spr switch affects only the
// priority.
zrc::AsyncTask* RoadSource::CreateExpandTask(uint32_t data_type) {
  return new TileExpandTask(GetFramework(), static_cast<int32_t>(data_type), kRoadExpandCategory,
                            spr_ ? kRoadExpandPrioritySpr : kRoadExpandPriority, kRoadExpandTaskType);
}

GridTable* RoadSource::GetGridTable(uint32_t data_type) {
  // The qualified call reaches the base; an unqualified one would call this override again without
  // end.
  if (IsRoadSourceType(data_type)) return TileSource::GetGridTable(data_type);
  return traffic_group_.get();
}

namespace {

// The current resource of a visible grid when it is expanded or later.
CZvCommonGridResource* RoadSourceExpandedResource(GridBase* grid) {
  auto* common = dynamic_cast<CZvCommonGrid*>(grid);
  CZvCommonGridResource* resource = common != nullptr ? common->GetCurrentResource() : nullptr;
  if (resource == nullptr) return nullptr;
  const int32_t state = resource->GetState();
  // A range test, so it relies on the states being numbered in order from expanded to complete.
  return state >= vitrel::kTileExpanded && state <= vitrel::kTileComplete ? resource : nullptr;
}

}  // namespace

// Appends without clearing, so keys already in the vector stay.
void RoadSource::Get3DRoadGridKeys(std::vector<uint64_t>* keys) const {
  if (keys == nullptr) return;
  TileGroup* group = GetVisibleGrids();
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    CZvCommonGridResource* resource = RoadSourceExpandedResource(grid.Get());
    if (resource != nullptr && resource->Is3DRoad()) keys->push_back(grid->GetGuid());
  }
}

int32_t RoadSource::CheckViewport2DExist(float zoom) const {
  TileGroup* group = GetVisibleGrids();
  const size_t count = group->Count();
  // The fraction is cut off, so zoom 15.8 asks for the level of 15. Zero, negative and NaN zooms
  // become 0, which avoids an undefined float-to-unsigned conversion.
  const int32_t level =
      GetDataLevel(static_cast<uint32_t>(kRoadDataType), zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u);
  size_t flat = 0;
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    CZvCommonGridResource* resource = RoadSourceExpandedResource(grid.Get());
    if (resource == nullptr || resource->IsEmpty() || resource->Is3DRoad()) continue;
    if (GridKeyLevel(grid->GetGuid()) == level) ++flat;
  }
  // Tested first so that an empty group, where flat and count are both 0, does not pass as fully
  // covered. Grids still loading stay in the count: 3 flat grids of 4 give the "some" answer.
  if (flat == 0) return kRoadViewportNo2D;
  return flat == count ? kRoadViewportAll2D : kRoadViewportSome2D;
}

// Bits are only ever added, and the atomic OR keeps concurrent calls from losing each other's bit.
// With 32 bits, class 33 shares bit 1.
void RoadSource::SetRoadClass(uint32_t road_class) {
  road_classes_.fetch_or(1u << (road_class % kRoadClassBits), std::memory_order_acq_rel);
}

bool RoadSource::HasRoadClass(uint32_t road_class) const {
  return (GetRoadClassMask() & (1u << (road_class % kRoadClassBits))) != 0;
}

}  // namespace maco
