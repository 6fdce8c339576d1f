/*
 * Sets up and drives the tile source for the two modes of its scene: data type 1 with task type 1,
 * or 41 with 2 in spr mode. Initialize installs the grid, parser and task factories. Afterwards
 * the mode is asked of the scene at each use instead of being stored here, so a switch takes
 * effect with the next cull or task. Update takes new batch versions first, then runs the base
 * update, then re-estimates the capacity if asked.
 */
#include "map_base/areas/standard/standard_source.h"

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_hooks.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/tile_expand_task.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

StandardSource::StandardSource() { SetDataType(kStandardDataType); }

StandardSource::~StandardSource() {}

bool StandardSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  SetGridFactory([](TileSource* source, uint32_t) -> vitrel::SmartPtr<GridBase> {
    return vitrel::MakeSmart<StandardGrid>(source);
  });
  // The full expansion's parser once it is installed (standard_hooks.h).
  SetParserFactory([](uint32_t) -> vitrel::SmartPtr<vitrel::Parser> { return MakeStandardParser(); });
  // The load task of the installed factory (standard_hooks.h), with the
  // task type of the scene's mode when the task is made.
  SetTaskFactory([this](vitrel::Framework* framework, uint32_t data_type) -> zrc::AsyncTask* {
    return MakeStandardLoadTask(framework, static_cast<int32_t>(data_type), TaskType());
  });
  // Both types are configured here because the scene may switch mode later without another
  // Initialize.
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    for (int32_t type : {kStandardDataType, kStandardSprDataType}) {
      access->SetRequestConfig(static_cast<uint32_t>(type), static_cast<uint16_t>(kStandardRequestA),
                               static_cast<uint16_t>(kStandardRequestB), kStandardRequestC);
    }
  }
  return true;
}

bool StandardSource::IsSpr() const {
  // The mode interface is no base of vitrel::Scene, so a dynamic_cast is needed to reach it; a
  // missing scene or one without the interface counts as normal mode.
  const auto* scene = dynamic_cast<const StandardSprMode*>(GetScene());
  return scene != nullptr && scene->IsSprMode();
}

int32_t StandardSource::CullDataType() const { return IsSpr() ? kStandardSprDataType : kStandardDataType; }

int32_t StandardSource::TaskType() const { return IsSpr() ? kStandardSprTaskType : kStandardTaskType; }

void StandardSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  SetCullInputs(param, static_cast<uint32_t>(CullDataType()), &settings_);
}

bool StandardSource::Update(vitrel::VisitorParameter* param) {
  // A batch version the data service reported since the last frame becomes
  // the attributes' version of its type (the grids of older data expire).
  RefreshBatchDataVersion(this, kStandardDataType);
  // Done whatever the mode, so that grids of the type not culled now do not keep an old version
  // until the next switch.
  RefreshBatchDataVersion(this, kStandardSprDataType);
  TileSource::Update(param);
  vitrel::Framework* framework = GetFramework();
  if (framework != nullptr && framework->GetStateMachine()->GetBool(kStandardBoolReestimateCapacity)) {
    AdjustCapacity(kStandardCapacityFactor);
  }
  return true;
}

zrc::AsyncTask* StandardSource::CreateExpandTask(uint32_t data_type) {
  return new TileExpandTask(GetFramework(), static_cast<int32_t>(data_type), kStandardExpandCategory,
                            kStandardExpandPriority, TaskType());
}

bool StandardSource::IsAnyKeyVisible(const std::vector<uint64_t>& keys) const {
  // Read once, so that all keys of the list are judged under one mode.
  const uint32_t type = static_cast<uint32_t>(CullDataType());
  for (uint64_t key : keys) {
    if (IsKeyInCommonView(GetFramework(), key, type)) return true;
  }
  return false;
}

bool StandardSource::IsWanted(GridBase* grid) {
  // A null grid counts as wanted: without a key there is nothing to test against the view.
  if (grid == nullptr) return true;
  return IsKeyInCommonView(GetFramework(), grid->GetGuid(), static_cast<uint32_t>(CullDataType()));
}

}  // namespace maco
