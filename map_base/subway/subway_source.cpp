/*
 * Supplies the subway scene with its grids, parsers and background tasks, and runs the source's
 * update. The factory methods tell the index data type apart where it needs its own parser or load
 * task, and treat any other type as subway tiles. Initialize sets up the grid table and the
 * request settings first; Update then refreshes the data versions, runs the shared tile update and
 * looks at its result.
 */
#include "map_base/subway/subway_source.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/indexed_async_task.h"
#include "map_base/core/index/indexed_parser.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_parser.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr char kSubwaySourceTag[] = "bmd";

vitrel::StateMachine* SubwaySourceStates(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

}  // namespace

SubwaySource::SubwaySource() { SetDataType(kSubwayDataType); }

SubwaySource::~SubwaySource() = default;

// The request settings are registered only when a data access manager exists; without one the
// source still reports success.
bool SubwaySource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    access->SetRequestConfig(static_cast<uint32_t>(kSubwayDataType), kSubwayRequestExpiry, kSubwayRequestPriority,
                             kSubwayRequestGroup);
  }
  return true;
}

// The cast is needed because the table look-up is not const. Callers can change the table through
// a const source.
GridTable* SubwaySource::GetKeyGroup() const {
  return const_cast<SubwaySource*>(this)->GetGridTable(static_cast<uint32_t>(kSubwayDataType));
}

void SubwaySource::SetFilterInputs(vitrel::VisitorParameter* param) {
  SetCullInputs(param, static_cast<uint32_t>(kSubwayDataType), &cull_settings_);
}

void SubwaySource::LogEmptyGroup(const VisibleArea& area) const {
  // The corners of the default family's view, as whole world units.
  const FamilyView& view = area.families[kViewFamilyDefault];
  int32_t corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (view.known) {
    for (int i = 0; i < 4; ++i) {
      corners[2 * i] = static_cast<int32_t>(view.quad.p[i].x);
      corners[2 * i + 1] = static_cast<int32_t>(view.quad.p[i].y);
    }
  }
  const float zoom = area.styleZoom;
  VITREL_LOGI(kSubwaySourceTag, "[this=%p]Road Cull not data level:[%u], corner:[%d, %d, %d, %d, %d, %d, %d, %d]",
              static_cast<const void*>(this), zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u, corners[0], corners[1],
              corners[2], corners[3], corners[4], corners[5], corners[6], corners[7]);
}

// Both data versions are refreshed before the base update, so that it does not run on the versions
// of the previous pass. The group is checked for emptiness only afterwards. Neither the log nor
// the capacity step changes the result, which is the base update's own.
bool SubwaySource::Update(vitrel::VisitorParameter* param) {
  RefreshBatchDataVersion(this, kSubwayDataType);
  RefreshBatchDataVersion(this, kSubwayIndexDataType);
  const bool result = TileSource::Update(param);
  TileGroup* group = GetVisibleGrids();
  if (group != nullptr && group->Count() == 0) LogEmptyGroup(GetVisibleArea(param));
  vitrel::StateMachine* states = SubwaySourceStates(GetFramework());
  // The switch is read on every update, so turning it on or off takes effect at the next one.
  if (states != nullptr && states->GetBool(kSubwayBoolEstimateCapacity)) AdjustCapacity(kSubwayCapacityFactor);
  return result;
}

// Each call makes a new grid tied to this source, whatever the data type.
vitrel::SmartPtr<GridBase> SubwaySource::CreateGrid(uint32_t data_type) {
  (void)data_type;
  return vitrel::MakeSmart<SubwayGrid>(this);
}

vitrel::SmartPtr<vitrel::Parser> SubwaySource::CreateParser(uint32_t data_type) {
  if (data_type == static_cast<uint32_t>(kSubwayIndexDataType)) return vitrel::MakeSmart<IndexedParser>();
  return vitrel::MakeSmart<SubwayParser>();
}

// The task is created with plain new and the source keeps no pointer to it, so its lifetime is up
// to the receiver. The index task takes no geometry type.
zrc::AsyncTask* SubwaySource::CreateLoadTask(uint32_t data_type) {
  if (data_type == static_cast<uint32_t>(kSubwayIndexDataType)) {
    return new IndexedAsyncTask(kSubwayIndexDataType, GetFramework(), kSubwayTaskType);
  }
  return new TileLoadTask(kSubwayDataType, GetFramework(), kSubwayTaskType, kSubwayGeometryType);
}

// The task is made for the subway tile type even when another data type is asked for. As with the
// load task, the source does not hold on to it.
zrc::AsyncTask* SubwaySource::CreateExpandTask(uint32_t data_type) {
  (void)data_type;
  return new TileExpandTask(GetFramework(), kSubwayDataType, kSubwayExpandCategory, kSubwayExpandPriority,
                            static_cast<int32_t>(kSubwayTaskType));
}

}  // namespace maco
