/*
 * Fills smart-layer grids with tile data from within load and expansion tasks. A load task gathers
 * grids with their keys, and its run has the provider look up each key in the layer's store and
 * report one result per key; the keys not found then go to the source as one online request. An
 * accepted record with data is parsed into scene items on its grid, the resource state is settled
 * and the view is told. The expansion task does this for a single resource through its base class.
 * A key, its result and its resource are matched by index alone, so their order must not change.
 */
#include "smartmap/tile/smart_data_provider.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app_storage.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/keys/grid_key.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/kml_engine.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_log.h"
#include "smartmap/tile/smart_tile_receiver.h"
#include "smartmap/tile/smart_tile_source_core.h"

namespace smartmap {

namespace {

// The terminator is part of the mark, since the comparison in DoParse covers the whole array of
// five bytes.
constexpr char kVmp4Mark[5] = {'V', 'M', 'P', '4', '\0'};

struct FreeDeleter {
  void operator()(void* bytes) const { free(bytes); }
};

// Gives null for a null resource, for a resource without a grid and for a grid of another type, so
// callers need one check.
SmartGrid* GridOf(CZvCommonGridResource* resource) {
  return resource != nullptr ? dynamic_cast<SmartGrid*>(resource->GetGrid()) : nullptr;
}

// Labels are refreshed before the render is requested. The snapshot's own render callback takes
// precedence over the view's load services, and with a null source neither callback runs.
void TellView(SmartTileSourceCore* source, const SmartLoadSnapshot& load) {
  if (source == nullptr) return;
  if (load.labelRefresh) load.labelRefresh();
  if (load.renderRequest) {
    load.renderRequest(kRenderReasonSmartTile);
  } else if (maco::LoadServices* load = maco::GetLoadServices(source->GetFramework())) {
    // Without a service of its own, the view's load services ask for it.
    load->RequireRender(kRenderReasonSmartTile);
  }
}

}  // namespace

// --- provider ---

CZvSmartDataProvider::CZvSmartDataProvider(int32_t dataType, maco::TileLoader* loader, vitrel::Framework* framework)
    : maco::LocalDataProvider(dataType, loader, framework) {}

CZvSmartDataProvider::~CZvSmartDataProvider() = default;

void CZvSmartDataProvider::LoadMultiGridData(SmartDataParameter& param, std::vector<uint64_t>& keys,
                                             SmartTileSourceCore* source, maco::OnDataListener listener) {
  // Kept as a member because OnGetTileBlob delivers through it; it is set for the length of this
  // call and dropped at the end.
  m_listener = std::move(listener);
  // Stands in when the parameter carries no snapshot: its members are then read at their defaults
  // instead of through a null pointer.
  const SmartLoadSnapshot none;
  const SmartLoadSnapshot& load = param.load != nullptr ? *param.load : none;
  m_sceneKey = load.sceneKey;
  m_layerId = load.layerId;
  m_subLayerId = load.subLayerId;
  // The request carries the view's position: only its length is logged.
  SMART_LOGI(
      "[this=%p]sceneKey length: %zu, layerId: %d, subLayerId: %d, dataType:%d, tileCount: %zu, isOzk: %d, "
      "requestParam length: %zu",
      static_cast<void*>(this), m_sceneKey.size(), m_layerId, m_subLayerId, param.dataType, keys.size(),
      param.ozk ? 1 : 0, param.requestText.size());
  orvo_app::IAppStorage* store = load.store;
  std::vector<uint64_t> missing;
  for (size_t index = 0; index < keys.size(); ++index) {
    const uint64_t key = keys[index];
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    maco::DecodeGridKey(key, level, x, y);
    void* bytes = nullptr;
    uint32_t size = 0;
    const bool stored =
        store != nullptr &&
        store->ReadBlob(orvo_app::kStoreTypeSmartTile, load.storeName,
                        SmartTileStoreKey(m_subLayerId, SmartTileName(x, y, level), param.dataType), &bytes, &size);
    // Frees the store's buffer at the end of this iteration. The blob below only points into that
    // buffer, so its data must not be used after the result has been delivered.
    std::unique_ptr<void, FreeDeleter> held(bytes);
    veld::mapdata::MapDataBlob blob;
    blob.key = key;
    blob.layerId = static_cast<uint32_t>(m_layerId);
    blob.subLayerId = static_cast<uint32_t>(m_subLayerId);
    // The three words read below take up the first 12 bytes, so a shorter value is treated like a
    // key the store lacks and is requested online.
    if (stored && size >= kTileStoreHeaderBytes) {
      const auto* value = static_cast<const uint8_t*>(bytes);
      blob.status = 0;
      blob.time = ReadTileWord(value);
      blob.firstVersion = ReadTileWord(value + 4);
      blob.secondVersion = ReadTileWord(value + 8);
      blob.data = value;
      // The size covers the whole stored value, header included, because the parser's offsets
      // count from the start of the value.
      blob.size = size;
    } else {
      missing.push_back(key);
    }
    // Called for missing keys too, so the listener hears about each index, and hears of a miss
    // before the online request is made.
    OnGetTileBlob(static_cast<int32_t>(index), blob);
  }
  // Missing keys are sent together after the loop. A null source or a refused request is only
  // logged; the listener gets no second call for those keys.
  if (!missing.empty() && (source == nullptr || !source->RequestOnline(missing, load))) {
    SMART_LOGI("[this=%p]load smart tile data error! %d, %zu", static_cast<void*>(this), param.dataType,
               missing.size());
  }
  // Releases whatever the listener captured; a later OnGetTileBlob on this provider would log and
  // return.
  m_listener = maco::OnDataListener();
}

void CZvSmartDataProvider::OnGetTileBlob(int32_t index, const veld::mapdata::MapDataBlob& blob) {
  SMART_LOGI(
      "[this=%p]layerId: %d, subLayerId: %d, index(%d), type(%d), status(%d), version(%u,%u), time(%u), "
      "online(%d), size(%u)",
      static_cast<void*>(this), m_layerId, m_subLayerId, index, GetDataType(), blob.status, blob.firstVersion,
      blob.secondVersion, blob.time, blob.online, blob.size);
  if (!m_listener) return;
  // A nonzero status is passed on as a null record, which differs from a record marked as having
  // no data: the first means nothing was obtained, the second is an answer that the tile is empty.
  if (blob.status != 0) {
    m_listener(index, nullptr);
    return;
  }
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(GetDataType());
  record->SetGuid(blob.key);
  // The record takes a signed 32-bit size, so a blob above INT32_MAX counts as having no data
  // rather than turning negative in the cast.
  const bool hasData = blob.data != nullptr && blob.size > 0 && blob.size <= static_cast<uint32_t>(INT32_MAX);
  if (hasData) record->SetData(blob.data, static_cast<int32_t>(blob.size));
  record->SetNoData(!hasData);
  record->SetDataTime(static_cast<int32_t>(blob.time));
  // The local reference keeps the record alive during the call; a listener that needs it longer
  // must take its own.
  m_listener(index, record.Get());
}

// --- building one tile ---

void BuildSmartTile(SmartTileSourceCore* source, const SmartLoadSnapshot& load, CZvCommonGridResource* resource,
                    CZvCommonGridData* record) {
  // Setting this state first also replaces an earlier no-data state, so the check after the parse
  // reacts to what the parser decided.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  // For another data type, or without a source, nothing is parsed and the resource still ends up
  // expanded.
  if (source != nullptr && load.dataType == kSmartDataType) {
    SmartGridParser parser;
    vitrel::ParserParameter parameter;
    parameter.framework = source->GetFramework();
    parameter.resource = resource;
    parameter.data = record;
    parameter.value_a = load.subLayerId;
    parameter.source = source;
    parser.Parse(&parameter);
  }
  // A tile without data stays without it; any other is built.
  if (resource->GetState() != vitrel::kTileNoData) resource->SetState(vitrel::kTileExpanded);
  // Comes after the state is final, so a redraw triggered here finds the finished tile. It also
  // runs when the parser found no data.
  TellView(source, load);
}

// --- load task ---

SmartLoadTask::SmartLoadTask(SmartTileSourceCore* source, int32_t dataType, SmartLoadSnapshot load)
    : maco::TileLoadTaskBase(source != nullptr ? source->GetFramework() : nullptr, dataType, kSmartTaskCategory,
                             kSmartTaskPriority, kSmartTaskType),
      m_source(source),
      m_load(std::make_unique<SmartLoadSnapshot>(std::move(load))) {
  // The prefix takes 10 characters, three 32-bit numbers up to 11 each and the two dashes 2, so at
  // most 45 plus the terminator are needed.
  char name[64];
  // The sub-layer is read through m_load because the load argument has already been moved from.
  snprintf(name, sizeof name, "SmartLoad-%d-%d-%d", dataType, kSmartTaskType, m_load->subLayerId);
  SetName(name);
  if (source != nullptr) SetOwnerGuid(source->OwnerId());
}

SmartLoadTask::~SmartLoadTask() = default;

void SmartLoadTask::AddResource(vitrel::GraphicsResource* resource) {
  auto* grid = dynamic_cast<CZvCommonGridResource*>(resource);
  // Leaving before the base call keeps a resource of another type out of both lists; OnResult
  // relies on a key and its resource having the same index.
  if (grid == nullptr) return;
  maco::TileLoadTaskBase::AddResource(resource);
  m_keys.push_back(grid->GetGuid());
}

void SmartLoadTask::Run() {
  if (GetResources().empty()) return;
  if (!m_source || m_source->stopped()) {
    for (const auto& resource : GetResources()) {
      // Puts a grid that is still queued back to needing data, as this run will not serve it.
      // Grids already in another state keep it.
      if (resource->GetState() == vitrel::kTileQueuedLocal) resource->SetState(vitrel::kTileNeedsData);
    }
    return;
  }
  SmartDataParameter param;
  param.dataType = GetDataType();
  param.ozk = m_load->ozk;
  param.requestText = m_load->requestText;
  // Borrowed, not copied: the task owns the snapshot, and the provider uses it only inside the
  // call below.
  param.load = m_load.get();
  maco::TileLoader* loader = m_source->GetLoader();
  maco::HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(GetDataType()) : nullptr;
  // Read before the store is queried, so a version change during the load leaves the grids with
  // the earlier number. Without a data cache the number is 0.
  m_cacheVersion = cache != nullptr ? cache->GetVersion() : 0;
  if (!m_keys.empty()) {
    CZvSmartDataProvider provider(GetDataType(), loader, GetFramework());
    provider.LoadMultiGridData(param, m_keys, m_source.Get(),
                               [this](int32_t index, CZvCommonGridData* record) { OnResult(index, record); });
  }
  m_keys.clear();
}

void SmartLoadTask::OnResult(int32_t index, CZvCommonGridData* record) {
  const auto& resources = GetResources();
  // The index comes back through the provider, so it is checked against the resource list before
  // use.
  if (index < 0 || static_cast<size_t>(index) >= resources.size()) return;
  auto* resource = dynamic_cast<CZvCommonGridResource*>(resources[static_cast<size_t>(index)].Get());
  SmartGrid* grid = GridOf(resource);
  if (grid == nullptr) return;
  grid->SetCacheVersion(m_cacheVersion);
  // A refused record (none: the tile is not stored yet) leaves the grid
  // waiting for it.
  if (!grid->AcceptData(record, resource, false)) return;
  // An empty tile is a finished result: it skips the parse and the view notification but still
  // gets its expiry below.
  if (record->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
  } else {
    BuildSmartTile(m_source.Get(), *m_load, resource, record);
  }
  grid->SetExpiry(record->GetDataTime(), m_load->updatePeriod);
}

// --- expansion task ---

SmartTileExpandTask::SmartTileExpandTask(int32_t dataType, SmartTileSourceCore* source, SmartLoadSnapshot load)
    : maco::TileExpandTask(source != nullptr ? source->GetFramework() : nullptr, dataType, kSmartTaskCategory,
                           kSmartTaskPriority, kSmartTaskType),
      m_source(source),
      m_load(std::make_unique<SmartLoadSnapshot>(std::move(load))) {
  char name[64];
  snprintf(name, sizeof name, "SmartTileExpand-%d-%d-%d", dataType, kSmartTaskType, m_load->subLayerId);
  SetName(name);
}

SmartTileExpandTask::~SmartTileExpandTask() = default;

void SmartTileExpandTask::Run() {
  if (!m_source || m_source->stopped()) return;
  // Holds a reference across the base run, so the resource can still be examined afterwards.
  vitrel::SmartPtr<CZvCommonGridResource> resource(GetResource());
  maco::TileExpandTask::Run();
  // A tile the parser found unusable has no data, whatever the base set.
  if (resource && resource->IsEmpty()) resource->SetState(vitrel::kTileNoData);
  TellView(m_source.Get(), *m_load);
}

// --- grid parser ---

void* SmartGridParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<CZvCommonGridResource*>(param->resource);
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (resource == nullptr) return nullptr;
  if (record == nullptr) {
    resource->SetState(vitrel::kTileNoData);
    return nullptr;
  }
  const uint8_t* blob = record->GetData();
  const int32_t size = record->GetDataSize();
  // At least 26 bytes are required, one more than the offset of the scene records. This also keeps
  // the length word at byte 12 and the five mark bytes from there within the blob.
  if (blob == nullptr || size <= kTileBlobMinBytes) {
    resource->SetEmpty(true);
    resource->SetState(vitrel::kTileNoData);
    return nullptr;
  }
  const uint32_t contentLength = ReadTileWord(blob + kTileContentOffset);
  // A zero length is a tile without scene content, not an unusable one: the record is returned and
  // the grid gets no items.
  if (contentLength < 1) return record;
  // The mark sits where the length word would be, so this test must come before the length is used
  // for arithmetic.
  if (memcmp(blob + kTileContentOffset, kVmp4Mark, sizeof kVmp4Mark) == 0) {
    SMART_LOGI("[this=%p]KmlParser not support VMP4 format", static_cast<void*>(this));
    resource->SetEmpty(true);
    resource->SetState(vitrel::kTileNoData);
    return nullptr;
  }
  // Lengths 1 to 9 leave no record bytes. Without this check the unsigned subtraction below would
  // wrap, for example 5 - 9 to 4294967292.
  if (contentLength < kTileContentSkip + 1) return record;
  auto* source = dynamic_cast<SmartTileSourceCore*>(resource->GetSource());
  const std::string sceneKey = source != nullptr ? source->sceneKey() : std::string();
  const bool lonLat = source != nullptr && source->coordinateType() == kTileCoordinateLonLat;
  SmartGrid* grid = GridOf(resource);
  if (grid == nullptr) return record;
  maco::GridRect bounds{};
  maco::GetGridKeyBounds(bounds, resource->GetGuid(), lonLat);
  // Never more than the blob holds after the content head.
  const uint32_t available = static_cast<uint32_t>(size - kTileRecordsOffset);
  // With a blob of 125 bytes, 100 follow the record offset: a length of 109 gives 100 bytes, and a
  // length of 500 is cut from 491 to 100.
  const uint32_t count = std::min(contentLength - kTileContentSkip, available);
  // The left and top of the grid's bounds go along with the bytes, in the form chosen by the
  // source's coordinate type.
  SmartDataCachePtr cache = KmlEngine::ParseToCache(sceneKey, blob + kTileRecordsOffset, static_cast<int32_t>(count),
                                                    nullptr, KmlParseSceneContext(), bounds.left, bounds.top);
  // When parsing yields no cache the grid is left unfilled, yet the tile still counts as non-empty
  // and its record is returned.
  if (cache) {
    vitrel::SmartPtr<SmartGrid> target(grid);
    KmlEngine::FillGrid(param->framework, target, cache.Get(), std::string());
    // The items' components, made on this pool thread (the manager's add
    // operations take its lock); the grid removes them when released.
    if (DynamicSceneApi* components = grid->ComponentApi()) {
      for (const veld::MapDataPtr& item : grid->m_items) {
        if (item) components->AddItemComponent(item);
      }
    }
  }
  // Clears a flag left by an earlier unusable blob; otherwise SmartTileExpandTask::Run would mark
  // this tile as having no data.
  resource->SetEmpty(false);
  return record;
}

}  // namespace smartmap
