/*
 * Carries one tile resource through its expansion: SetResource claims it, SetRecord supplies the
 * data, and Run parses the data and finishes the resource. Both setters must be called before Run,
 * which returns at once when the resource, the record or its data is missing. Run lets go of the
 * resource only at its very end, so after an early return the destructor still finds it and sends
 * the tile back to be requested again.
 */
#include "map_base/core/load/tile_expand_task.h"

#include <inttypes.h>
#include <stdio.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

constexpr char kLogTagBmd[] = "bmd";

}  // namespace

TileExpandTask::TileExpandTask(vitrel::Framework* framework, int32_t data_type, bool scene_flag)
    : zrc::AsyncTask(framework, kExpandTaskArgA, kExpandTaskArgB,
                     scene_flag ? kExpandTaskArgCSceneFlag : kExpandTaskArgC),
      framework_(framework),
      data_type_(data_type) {
  SetKind(kExpandTaskKind);
}

TileExpandTask::TileExpandTask(vitrel::Framework* framework, int32_t data_type, int32_t category, int32_t priority,
                               int32_t task_type)
    : zrc::AsyncTask(framework, category, priority, task_type), framework_(framework), data_type_(data_type) {
  SetKind(kExpandTaskKind);
}

TileExpandTask::~TileExpandTask() {
  record_.Reset();
  if (resource_ != nullptr) {
    // The state is set while the reference is still held, because the Reset after it may be the
    // last one.
    resource_->SetState(vitrel::kTileNeedsData);
    resource_.Reset();
  }
  grid_.Reset();
}

bool TileExpandTask::SetResource(CZvCommonGridResource* resource) {
  return SetResource(resource, resource != nullptr ? resource->GetGrid() : nullptr);
}

// A successful call leaves the resource in the held state, so offering it again, to this task or
// another, gives false as long as it stays there.
bool TileExpandTask::SetResource(CZvCommonGridResource* resource, CZvCommonGrid* grid) {
  if (resource == nullptr || resource->GetState() != vitrel::kTileExpansionEntrusted) return false;
  resource_ = vitrel::SmartPtr<CZvCommonGridResource>(resource);
  grid_ = vitrel::SmartPtr<CZvCommonGrid>(grid);
  resource->SetState(vitrel::kTileHeldByExpansion);
  char name[kExpandTaskNameMax + 1];
  // Data type 3, task type 2 and key 77 give "expand-3-2-77"; snprintf cuts a name longer than
  // kExpandTaskNameMax.
  snprintf(name, sizeof name, "expand-%d-%d-%" PRIu64, data_type_, GetType(), resource->GetGuid());
  SetName(name);
  SetOwnerGuid(resource->GetGuid());
  return true;
}

void TileExpandTask::SetRecord(CZvCommonGridData* record) { record_ = vitrel::SmartPtr<CZvCommonGridData>(record); }

void TileExpandTask::Run() {
  if (resource_ == nullptr || record_ == nullptr || record_->GetData() == nullptr) return;
  // A grid handed to the reclaim list has left its table: nobody keeps its
  // tile any more.
  TileSource* source = resource_->GetSource();
  CZvCommonGrid* grid = grid_.Get();
  if (source == nullptr || grid == nullptr || grid->IsQueued() || !source->IsWanted(grid)) return;

  const uint64_t key = resource_->GetGuid();
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  DecodeGridKey(key, level, x, y);
  VITREL_LOGI(kLogTagBmd,
              "[this=%p]curr threadIndex=%d, datatype=%d, key=%" PRIu64 "[%d-%d-%d], dataSize=%d, exsize=%d",
              static_cast<void*>(this), GetWorkerIndex(), resource_->GetDataType(), key, x, y, level,
              record_->GetDataSize(), record_->GetExtraDataSize());

  vitrel::SmartPtr<vitrel::Parser> parser = source->CreateParser(static_cast<uint32_t>(data_type_));
  // Without a parser for the data type the steps below still run, and the resource still ends as
  // expanded.
  if (parser != nullptr) {
    vitrel::ParserParameter parameter;
    parameter.framework = framework_;
    parameter.resource = resource_.Get();
    parameter.data = record_.Get();
    parser->Parse(&parameter);
    parser.Reset();
  }
  // The record is not needed past the parser; FinishExpansion works on the resource alone.
  record_.Reset();

  ExpansionParameter expansion;
  expansion.render_system = framework_ != nullptr ? framework_->GetRenderSystem() : nullptr;
  resource_->FinishExpansion(&expansion);
  // Set after FinishExpansion, so that whoever sees this state finds the staging data prepared.
  resource_->SetState(vitrel::kTileExpanded);

  // The map counts as changed when the grid commits the tile (on the logic
  // thread, which owns the state machine).
  if (auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework_))) {
    core->RequireRender(kRenderReasonTileExpanded);
  }
  // With the reference gone the destructor has nothing to reset, and the expanded state stands.
  resource_.Reset();
  grid_.Reset();
}

}  // namespace maco
