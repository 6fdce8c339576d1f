/*
 * Takes a batch of index resources through one local data request and parses each answer as it
 * arrives. AddGridResource fills three lists that share one index (resource, key, request flag),
 * and the request's listener reports by that same index, so the lists must keep their order until
 * RunTask ends. RunTask sends the request and hands each answer to OnIndexData, which picks by the
 * record's status between ParseData and the requested state. RunTask then empties the resource
 * list, so the destructor only gives back resources of a task that did not run.
 */
#include "map_base/core/index/indexed_async_task.h"

#include <inttypes.h>
#include <stdio.h>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/data_access/data_access_constants.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/index_constants.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// Cuts the fraction off, so 15.9 gives 15. Zero, negative and NaN zooms all fail the comparison
// and give 0, which matters because converting a negative float to an unsigned type is undefined.
uint32_t IndexTaskZoomLevelOf(float zoom) { return zoom > 0.0f ? static_cast<uint32_t>(zoom) : 0u; }

}  // namespace

IndexedAsyncTask::IndexedAsyncTask(int32_t data_type, vitrel::Framework* framework, uint32_t task_type)
    : TileLoadTaskBase(framework, data_type, kLoadTaskCategory, kLoadTaskPriority, static_cast<int32_t>(task_type)),
      task_type_(task_type) {
  create_time_ = LoadFrameClock(framework);
  // The state is copied once here, so the request and the parser later see the view as it was when
  // the task was created, not as it is when the worker gets to it.
  load_state_ = ReadLoadState(framework, 0);
  char name[kIndexTaskNameSize];
  snprintf(name, sizeof name, "indexed_task-%d", data_type);
  name_ = name;
  SetName(name);
}

IndexedAsyncTask::~IndexedAsyncTask() {
  for (const auto& resource : resources_) resource->SetState(vitrel::kTileNeedsData);
  resources_.clear();
}

void IndexedAsyncTask::Run() { RunTask(); }

void IndexedAsyncTask::SetDataProvider(LocalDataProvider* provider) { TileLoadTaskBase::SetProvider(provider); }

void IndexedAsyncTask::AddResource(vitrel::GraphicsResource* resource) {
  // A null pointer or a resource of another type fails the cast and is dropped without a state
  // change.
  if (auto* index = dynamic_cast<IndexResource*>(resource)) AddGridResource(index);
}

void IndexedAsyncTask::AddGridResource(IndexResource* resource) {
  if (resource == nullptr) return;
  resource->SetState(vitrel::kTileQueuedLocal);
  resources_.emplace_back(resource);
  request_keys_.push_back(resource->GetGridKey());
  request_flags_.push_back(!resource->IsReplacement());
  // The first resource that has a source supplies it; later ones do not replace it. It serves as a
  // fallback, since ParseData prefers each resource's own source.
  if (source_ == nullptr && resource->GetOwnerSource() != nullptr) source_ = resource->GetOwnerSource();
}

void IndexedAsyncTask::RunTask() {
  vitrel::Framework* framework = GetFramework();
  TileLoader* loader = GetProvider() != nullptr ? GetProvider()->GetLoader() : nullptr;
  // The loader is only needed to find the data cache; without a provider that has one, the
  // source's loader is asked, and without either the cache version stays 0.
  if (loader == nullptr && source_ != nullptr) loader = source_->GetLoader();
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(GetDataType()) : nullptr;
  // Read before the request goes out, so the stamp OnIndexData puts on the resources describes the
  // cache as it stood before the load.
  cache_version_ = cache != nullptr ? cache->GetVersion() : 0;

  DataAccessMgr* access = GetDataAccessMgr(framework);
  const uint32_t version =
      access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(GetDataType()), 0, 0) : 0u;
  if (TileSourceAttr* attributes = source_ != nullptr ? source_->GetSourceAttr() : nullptr) {
    attributes->RaiseDataVersion(GetDataType(), version);
  }
  MACO_LOAD_LOGI(kIndexLogTagLoadData, "[this=%p]global batch version(%d, %d)", static_cast<void*>(this), GetDataType(),
                 static_cast<int32_t>(version));

  if (!request_keys_.empty()) {
    LocalDataParameter parameter;
    parameter.dataType = GetDataType();
    parameter.geoType = load_state_.geometry_type;
    parameter.zoom = static_cast<int32_t>(IndexTaskZoomLevelOf(load_state_.zoom));
    parameter.value1 = load_state_.map_mode;
    parameter.value2 = load_state_.map_time;
    if (request_text_) {
      auto* core = framework != nullptr ? dynamic_cast<CoreUserParameter*>(GetCullServices(framework)) : nullptr;
      if (core != nullptr) parameter.secondText = core->GetViewTables().GetTextRecord().text;
    }
    const size_t count = resources_.size();
    std::vector<bool> reported(count, false);
    // The provider gets copies, so the task's own keys and flags stay as AddGridResource listed
    // them.
    std::vector<uint64_t> keys = request_keys_;
    std::vector<bool> flags = request_flags_;
    std::vector<uint32_t> level_flags;
    // The request runs through a provider created for this run, not through the one set on the
    // task, which was only asked for its loader.
    auto provider = vitrel::MakeSmart<LocalDataProvider>(GetDataType(), nullptr, framework);
    provider->LoadDataByListener(parameter, keys, flags, level_flags,
                                 [this, &reported](int32_t index, CZvCommonGridData* record) {
                                   if (index < 0 || static_cast<size_t>(index) >= reported.size()) return;
                                   if (reported[index]) return;
                                   reported[index] = true;
                                   OnIndexData(index, record);
                                 });
    // A key the data service never answered has no record: its resource
    // waits for the data cache instead of staying queued for good.
    for (size_t i = 0; i < count; ++i) {
      if (!reported[i]) OnIndexData(static_cast<int32_t>(i), nullptr);
    }
  }
  // Clearing must come after the loop above, because OnIndexData finds its resource through this
  // list and ignores any index past its end. The destructor would otherwise set the finished
  // resources back to needing data.
  resources_.clear();
  MACO_LOAD_LOGI(kIndexLogTagIndex, "[this=%p]LoadData: %s", static_cast<void*>(this), name_.c_str());
}

void IndexedAsyncTask::OnIndexData(int32_t index, CZvCommonGridData* record) {
  if (index < 0 || static_cast<size_t>(index) >= resources_.size()) return;
  IndexResource* resource = resources_[index].Get();
  resource->SetVersionStamp(cache_version_);
  // A replacement refuses a record marked refreshing and goes to the requested state, just as if
  // no record had come. A resource that is not a replacement takes a record of any status.
  const bool accepted =
      record != nullptr && (!resource->IsReplacement() || record->GetStatus() != kRecordCodeRefreshing);
  if (!accepted) {
    resource->SetState(vitrel::kTileRequested);
    return;
  }
  const uint16_t status = record->GetStatus();
  // Refreshing sets the unchanged flag and current clears it; any other status leaves the flag as
  // it was.
  if (status == kRecordCodeRefreshing || status == kRecordCodeCurrent) {
    resource->SetUnchanged(status == kRecordCodeRefreshing);
  }
  // Time and batch version are set before the parse, so the parser already finds them on the
  // resource; IndexedParser writes the batch version to its log.
  resource->SetDataTime(record->GetDataTime());
  resource->SetBatchVersion(record->GetVersion());
  ParseData(GetFramework(), resource, record);
}

void IndexedAsyncTask::ParseData(vitrel::Framework* framework, IndexResource* resource, CZvCommonGridData* record) {
  if (resource == nullptr) return;
  TileSource* source = resource->GetOwnerSource() != nullptr ? resource->GetOwnerSource() : source_.Get();
  vitrel::SmartPtr<vitrel::Parser> parser =
      source != nullptr ? source->CreateParser(static_cast<uint32_t>(GetDataType())) : nullptr;
  if (parser == nullptr) {
    // Without a parser the resource can be asked for again, and the function leaves before the
    // redraw request.
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  vitrel::ParserParameter parameter;
  parameter.framework = framework;
  parameter.resource = resource;
  parameter.data = record;
  parameter.value_d = static_cast<int32_t>(kIndexParserScale);
  // The parser gets a pointer to the task's member, not a copy, so it must not keep it beyond the
  // life of the task.
  parameter.auxiliary = &load_state_;
  parameter.source = source;
  parameter.key = resource->GetGridKey();
  if (parser->Parse(&parameter) == nullptr) {
    MACO_LOAD_LOGI(kIndexLogTagIndex, "[this=%p]resource id: %" PRIu64 " ParseData failed.", static_cast<void*>(this),
                   resource->GetGridKey());
    resource->SetState(kIndexStateParseFailed);
  } else {
    resource->SetState(vitrel::kTileExpanded);
  }
  parser.Reset();
  // Reached after a failed parse too, so both outcomes ask for a redraw.
  if (LoadServices* services = framework != nullptr ? GetLoadServices(framework) : nullptr) {
    services->RequireRender(kIndexRedrawReason);
  }
}

}  // namespace maco
