/*
 * Loads indoor tiles on a worker and keeps their groups current on the logic thread. The task
 * passes each loaded record to its group for acceptance, parses it into the resource and leaves
 * the outcome in the resource's state. The group's frame, expiry and style steps act on that
 * state. The two sides also meet in the cache and batch versions, which the task stores in the
 * group and the group later compares with newer ones.
 */
#include "map_base/indoor/senior/senior_indoor_group.h"

#include <inttypes.h>
#include <stdio.h>

#include <limits>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

constexpr char kIndoorGroupLogTag[] = "indoor";
// The load state of a resource whose tile did not parse.
constexpr int32_t kIndoorStateParseFailed = 12;
constexpr size_t kIndoorTaskNameSize = 49;

}  // namespace

// --- group --------------------------------------------------------------------------------

SeniorIndoorGroup::SeniorIndoorGroup(TileSource* source) : CZvCommonGrid(source) {
  bounds.minimum = vitrel::Vector3d(kIndoorEmptyBoundMin, kIndoorEmptyBoundMin, kIndoorEmptyBoundMin);
  bounds.maximum = vitrel::Vector3d(kIndoorEmptyBoundMax, kIndoorEmptyBoundMax, kIndoorEmptyBoundMax);
}

SeniorIndoorGroup::~SeniorIndoorGroup() = default;

vitrel::SmartPtr<CZvCommonGridResource> SeniorIndoorGroup::CreateGridResource() {
  auto resource = vitrel::MakeSmart<SeniorIndoorGridResource>();
  resource->BindGrid(this);
  // The flag is frozen with the resource: the parser reads it to decide whether all floors are
  // built, and IsDataExpired compares it with the group's present flag.
  resource->variant_at_build = VariantFlag();
  return resource;
}

SeniorIndoorGridResource* SeniorIndoorGroup::IndoorResource() const {
  return dynamic_cast<SeniorIndoorGridResource*>(GetCurrentResource());
}

bool SeniorIndoorGroup::IsDataExpired() {
  SeniorIndoorGridResource* resource = IndoorResource();
  if (resource != nullptr && resource->variant_at_build != VariantFlag()) return true;
  TileSource* source = GetSource();
  TileSourceAttr* attributes = source != nullptr ? source->GetSourceAttr() : nullptr;
  // A 0 on either side means there is nothing to compare. With a global version of 7, a held 5 is
  // expired and a held 0 is not; the test is for any difference, not for a lower number.
  const uint32_t global = attributes != nullptr ? attributes->GetDataVersion(GetDataType()) : 0u;
  const int32_t held = BatchVersion();
  if (global > 0 && held != 0 && static_cast<uint32_t>(held) != global) {
    MACO_LOAD_LOGI(kIndoorGroupLogTag,
                   "[this=%p]BatchVersion Expired：%" PRIu64 ", m_batchVersion=%d, globalBatchVersion=%d ",
                   static_cast<void*>(this), GetKey(), held, static_cast<int32_t>(global));
    return true;
  }
  // A tile parsed without the refresh flag has no floors for its refresh buildings, so it has to
  // be parsed again once the flag is set.
  if (!RefreshFlag() || resource == nullptr) return false;
  return resource->has_refresh_buildings && !resource->refresh_at_parse;
}

void SeniorIndoorGroup::Update(vitrel::VisitorParameter* param) {
  CZvCommonGridResource* current = GetCurrentResource();
  if (current != nullptr && current->GetState() == vitrel::kTileRequested && cache_version_query_) {
    const uint64_t now = cache_version_query_();
    const uint64_t held = GetCacheVersion();
    // The held < now test comes first, so the key is looked up only after the cache has moved. It
    // also keeps the unsigned subtraction below from wrapping. With held 100 and now 103, a cached
    // key is asked for at once, any other only if 3 exceeds the retry interval.
    const bool holds = held < now && cache_holds_query_ && cache_holds_query_(GetKey());
    if (held < now && (holds || now - held > static_cast<uint64_t>(kIndoorLoadRetryInterval))) {
      current->SetState(vitrel::kTileNeedsData);
    }
  }
  // Runs after the state change above, so the base step already sees the resource as needing data
  // in this same frame.
  CZvCommonGrid::Update(param);
  // The resource is looked up again because the base step may have put another one in place of
  // `current`.
  SeniorIndoorGridResource* resource = IndoorResource();
  if (resource == nullptr || !resource->IsComplete() || !update_visibility_ || !view_test_) return;
  for (auto& entry : resource->Buildings()) {
    if (entry.second) entry.second->UpdateVisibility(view_test_);
  }
}

// --- load task ----------------------------------------------------------------------------

SeniorIndoorDataAsyncTask::SeniorIndoorDataAsyncTask(int32_t data_type, vitrel::Framework* framework)
    : TileLoadTaskBase(framework, data_type, kLoadTaskCategory, kLoadTaskPriority, kIndoorTaskTypeCode) {
  // Read once and handed to each parse, so the whole batch is parsed under one load state.
  load_state_ = ReadLoadState(framework, 0);
  char name[kIndoorTaskNameSize];
  snprintf(name, sizeof name, "indexed_task-%d", data_type);
  name_ = name;
  SetName(name);
}

SeniorIndoorDataAsyncTask::~SeniorIndoorDataAsyncTask() {
  // RunTask empties the list when it is done, so this finds resources only when the task is
  // dropped before that. Giving them back lets them be requested again.
  for (const auto& resource : resources_) resource->SetState(vitrel::kTileNeedsData);
  resources_.clear();
}

void SeniorIndoorDataAsyncTask::AddResource(vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  if (grid_resource == nullptr) return;
  CZvCommonGrid* group = grid_resource->GetGrid();
  grid_resource->SetState(vitrel::kTileQueuedLocal);
  resources_.emplace_back(grid_resource);
  // Resources, groups, keys and first-load flags are parallel lists: one entry goes into each per
  // resource, a null group included, because OnRecord uses a single index for them.
  groups_.emplace_back(group);
  keys_.push_back(grid_resource->GetGuid() & qtk::kBareGridKeyMask);
  // A resource that is its group's pending one replaces data already there, which gives false
  // here; a resource without a group counts as a first load.
  first_load_.push_back(!(group != nullptr && group->GetPendingResource() == grid_resource));
  if (source_ == nullptr && grid_resource->GetSource() != nullptr) source_ = grid_resource->GetSource();
}

void SeniorIndoorDataAsyncTask::RunTask() {
  vitrel::Framework* framework = GetFramework();
  TileLoader* loader = GetProvider() != nullptr ? GetProvider()->GetLoader() : nullptr;
  if (loader == nullptr && source_ != nullptr) loader = source_->GetLoader();
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(GetDataType()) : nullptr;
  // Taken before any record is loaded. If the cache moves during the load, the groups hold the
  // older number and Update can see that asking again is worthwhile.
  cache_version_at_start_ = cache != nullptr ? cache->GetVersion() : 0;

  DataAccessMgr* access = GetDataAccessMgr(framework);
  const uint32_t version =
      access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(GetDataType()), 0, 0) : 0u;
  if (TileSourceAttr* attributes = source_ != nullptr ? source_->GetSourceAttr() : nullptr) {
    // This stored version is the global one that IsDataExpired compares with each group's batch
    // version.
    attributes->RaiseDataVersion(GetDataType(), version);
  }
  MACO_LOAD_LOGI(kIndoorGroupLogTag, "[this=%p]global batch version(%d, %d)", static_cast<void*>(this), GetDataType(),
                 static_cast<int32_t>(version));

  if (!keys_.empty()) {
    LocalDataParameter parameter;
    parameter.dataType = GetDataType();
    parameter.geoType = load_state_.geometry_type;
    parameter.zoom = load_state_.zoom > 0.0f ? static_cast<int32_t>(load_state_.zoom) : 0;
    parameter.value1 = load_state_.map_mode;
    parameter.value2 = load_state_.map_time;
    const size_t count = resources_.size();
    std::vector<bool> answered(count, false);
    // The provider gets copies, so the task's own lists stay as OnRecord needs them.
    std::vector<uint64_t> keys = keys_;
    std::vector<bool> flags = first_load_;
    std::vector<uint32_t> level_flags;
    auto provider = vitrel::MakeSmart<LocalDataProvider>(GetDataType(), nullptr, framework);
    provider->LoadDataByListener(parameter, keys, flags, level_flags,
                                 [this, &answered](int32_t index, CZvCommonGridData* record) {
                                   if (index < 0 || static_cast<size_t>(index) >= answered.size()) return;
                                   // A second answer for the same index is ignored and the first
                                   // one stands.
                                   if (answered[index]) return;
                                   answered[index] = true;
                                   OnRecord(index, record);
                                 });
    for (size_t i = 0; i < count; ++i) {
      // Without this a key that got no answer would stay queued for good; a null record normally
      // sends it to the waiting state instead.
      if (!answered[i]) OnRecord(static_cast<int32_t>(i), nullptr);
    }
  }
  resources_.clear();
  MACO_LOAD_LOGI(kIndoorGroupLogTag, "[this=%p]LoadData: %s", static_cast<void*>(this), name_.c_str());
}

void SeniorIndoorDataAsyncTask::OnRecord(int32_t index, CZvCommonGridData* record) {
  if (index < 0 || static_cast<size_t>(index) >= resources_.size()) return;
  CZvCommonGridResource* resource = resources_[index].Get();
  CZvCommonGrid* group = groups_[index].Get();
  // Stored even when the record is then refused, since the retry in Update measures from this
  // version.
  if (group != nullptr) group->SetCacheVersion(cache_version_at_start_);
  const bool replacement = !first_load_[index];
  const bool accepted = group != nullptr ? group->AcceptData(record, resource, replacement) : record != nullptr;
  if (!accepted) {
    // This is the state Update watches for, so a refused resource is asked for again once the
    // cache moves.
    resource->SetState(vitrel::kTileRequested);
    return;
  }
  resource->SetDataVersion(record->GetVersion());
  // The group needs its own copy of the version because IsDataExpired reads it there and not from
  // the resource.
  if (auto* indoor = dynamic_cast<SeniorIndoorGroup*>(group)) indoor->SetBatchVersion(record->GetVersion());
  ParseData(GetFramework(), resource, record);
}

void SeniorIndoorDataAsyncTask::ParseData(vitrel::Framework* framework, CZvCommonGridResource* resource,
                                          CZvCommonGridData* record) {
  if (resource == nullptr || record == nullptr) return;
  // An empty record is a valid answer and not a failure: UpdateStyleData later reports success for
  // it.
  if (record->HasNoData() || record->GetDataSize() <= 0) {
    resource->SetState(vitrel::kTileNoData);
    MACO_LOAD_LOGI(kIndoorGroupLogTag, "senior indoor GridData is empty");
    return;
  }
  TileSource* source = resource->GetSource() != nullptr ? resource->GetSource() : source_.Get();
  vitrel::SmartPtr<vitrel::Parser> parser =
      source != nullptr ? source->CreateParser(static_cast<uint32_t>(resource->GetDataType())) : nullptr;
  if (parser == nullptr) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  if (auto* senior = dynamic_cast<SeniorIndoorParser*>(parser.Get())) {
    auto* group = dynamic_cast<SeniorIndoorGroup*>(resource->GetGrid());
    // Has to be set before Parse, which decides by this flag whether the floors of refresh
    // buildings are built.
    senior->SetRefreshFlag(group != nullptr && group->RefreshFlag());
    senior->SetOwner(source);
  }
  vitrel::ParserParameter parameter;
  parameter.framework = framework;
  parameter.resource = resource;
  parameter.data = record;
  parameter.auxiliary = &load_state_;
  parameter.source = source;
  parameter.key = resource->GetGuid();
  if (parser->Parse(&parameter) == nullptr) {
    resource->SetState(kIndoorStateParseFailed);
  } else {
    // The state changes only after Parse has filled the resource, because the logic thread takes
    // it as the sign that the buildings can be read.
    resource->SetState(resource->GetDataType() == kIndoorParkingPreloadType ? vitrel::kTileExpansionEntrusted
                                                                            : vitrel::kTileExpanded);
  }
  parser.Reset();
  // A frame is requested after a failed parse as well, but not on the early returns above.
  if (LoadServices* services = framework != nullptr ? GetLoadServices(framework) : nullptr) {
    services->RequireRender(kIndoorFrameReason);
  }
}

bool SeniorIndoorGroup::UpdateStyleData(MapStyleParameter& style) {
  CZvCommonGridResource* current = GetCurrentResource();
  if (current == nullptr) return false;
  // The expansion still works on it.
  if (current->IsPending()) return true;
  if (!IsIndoorStateReady(current->GetState())) return current->GetState() == kIndoorStateNoData;
  vitrel::Framework* framework = GridFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // Cut to a whole level, so moving from 17.2 to 17.9 applies nothing new while reaching 18.0
  // does. last_zoom starts at -1, so a first call at level 0 or above gets through.
  const int32_t zoom = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateStyleZoom)) : 0;
  if (!style.style_changed && !style.state_changed && zoom == last_zoom) return true;
  last_zoom = zoom;
  style.data_type = GetDataType();
  style.style_level = zoom;
  style.copy_flag = current->GetCopyFlag();
  style.key = GetKey();
  ApplyStyle(style);
  return true;
}

void SeniorIndoorGroup::ApplyStyle(MapStyleParameter& style) {
  // The mark is set even when there is no indoor resource to pass the style to.
  style_marked_ = true;
  SeniorIndoorGridResource* resource = IndoorResource();
  if (resource == nullptr) return;
  SeniorIndoorGridResource::StyleParameter parameter;
  parameter.changed = style.style_changed || style.state_changed;
  parameter.level = style.style_level;
  parameter.zoom = static_cast<float>(style.style_level);
  resource->UpdateStyle(&parameter);
}

}  // namespace maco
