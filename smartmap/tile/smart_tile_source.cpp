/*
 * Keeps the tile grids of one smart layer and runs them from visible area to drawn, pickable
 * content. CullArea turns the area into grid keys, PlaceGrids finds or makes the grids for them,
 * and DriveGrid moves them on through loading. Load tasks work from a snapshot of the settings,
 * RequestOnline sends the request, and the answer is cut up by a receiver whose tile keys wait in
 * m_arrived until the next CullArea. The in-flight, early and arrived lists are shared between
 * threads under m_arrivalMutex. An expired grid stays visible until its replacement is built, and
 * PrepareFrame then releases what has left.
 */
#include "smartmap/tile/smart_tile_source.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "app/app_storage.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_data/online_data/online_data_constants.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/smart_log.h"
#include "smartmap/tile/smart_data_provider.h"

namespace smartmap {

namespace {

// Categories of the tasks a source deletes when it stops.
constexpr uint32_t kSmartTaskCategories = 7;
constexpr int32_t kWorldBits = 28;
constexpr double kDegreesAround = 360.0;
constexpr double kDegreesPole = 180.0;
constexpr double kNorthLatitude = 90.0;
// How far ahead of now a commit is stamped (as the base grids stamp it).
constexpr int64_t kCommitAheadMs = 1;
constexpr double kWestLongitude = -180.0;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kMaxPacingMinutes = 0xFFFF;
constexpr uint16_t kSmartRequestLimit = 50;
constexpr uint32_t kLoadCostLogLevel = 128;

SmartGrid* AsSmartGrid(vitrel::ResourceNode* node) { return dynamic_cast<SmartGrid*>(node); }

vitrel::SmartPtr<SmartGrid> FindIn(maco::GridTable& table, uint64_t key) {
  vitrel::SmartPtr<vitrel::ResourceNode> node = table.Find(key);
  return vitrel::SmartPtr<SmartGrid>(AsSmartGrid(node.Get()));
}

// Answers -1 for a null grid as well as for one without a current resource, so callers can compare
// states without testing for either.
int32_t StateOf(const SmartGrid* grid) {
  const CZvCommonGridResource* resource = grid != nullptr ? grid->GetCurrentResource() : nullptr;
  return resource != nullptr ? resource->GetState() : -1;
}

// A linear search by key; it keeps PlaceGrids from appending a grid twice when the key list
// repeats a key.
bool GroupHoldsKey(maco::TileGroup& group, uint64_t key) {
  for (size_t i = 0; i < group.Count(); ++i) {
    vitrel::SmartPtr<maco::GridBase> grid = group.GetAt(i);
    if (grid && grid->GetGuid() == key) return true;
  }
  return false;
}

// A tile that turned out to have no data counts as built too, so an empty replacement can also
// take over from an expired tile.
bool Built(int32_t state) { return state == vitrel::kTileComplete || state == vitrel::kTileNoData; }

// The parse fills a grid on a worker before its state reaches 7.
bool HasContent(const SmartGrid* grid) {
  const int32_t state = StateOf(grid);
  return grid != nullptr && state >= vitrel::kTileExpanded && state <= vitrel::kTileComplete;
}

// Visits the visible grids whose content is in place until `visit` answers
// true.
template <typename Visit>
void ForContentGrids(CZvSmartTileSource& source, const Visit& visit) {
  maco::TileGroup* visible = source.GetVisibleGrids();
  for (size_t i = 0; i < visible->Count(); ++i) {
    SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get());
    if (HasContent(grid) && grid->m_dataCache && visit(*grid)) return;
  }
}

}  // namespace

CZvSmartTileSource::CZvSmartTileSource(int32_t coordinateType)
    : SmartTileSourceCore(coordinateType), m_pendingLoad(vitrel::MakeSmart<maco::TileGroup>()) {}

// Stop comes first, so waiting tasks and the response listener are gone before the loader lets go
// of its providers. The provider was made with a pointer to that loader.
CZvSmartTileSource::~CZvSmartTileSource() {
  Stop();
  if (maco::TileLoader* loader = GetLoader()) loader->ReleaseProviders();
}

bool CZvSmartTileSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  m_requestHead = SmartRequestHead(m_services.deviceGrade);
  auto loader = vitrel::MakeSmart<maco::TileLoader>(kSmartDataType);
  auto provider = vitrel::MakeSmart<CZvSmartDataProvider>(kSmartDataType, loader.Get(), GetFramework());
  loader->AddLocalProvider(provider.Get());
  SetLoader(loader.Get());
  return true;
}

void CZvSmartTileSource::SetServices(SmartTileServices services) {
  // Leaves the old host's listener list before m_services is overwritten; afterwards the old host
  // could no longer be reached and its list would still hold this source.
  if (m_listening && m_services.host != nullptr && m_services.host->responseListeners() != nullptr) {
    m_services.host->responseListeners()->remove(this);
  }
  m_services = std::move(services);
  m_requestHead = SmartRequestHead(m_services.deviceGrade);
  m_listening = m_services.host != nullptr && m_services.host->responseListeners() != nullptr;
  if (m_listening) m_services.host->responseListeners()->add(this);
}

void CZvSmartTileSource::SetConfig(const TileSourceConfig& config) {
  m_config = config;
  const bool supported = m_config.layerType == kSmartLayerTypeWorld || m_config.layerType == kSmartLayerTypeLonLat;
  // An unsupported layer type leaves the source without a tile type: CreateGrid, CreateParser and
  // both task factories then return null, and CullArea stops before it computes keys.
  m_tileDataType = supported ? kSmartDataType : kNoTileDataType;
  SetDataType(m_tileDataType);
  BuildPreloadChain();
  // The layer's requests are paced by the data service: its update period
  // in minutes (at least one), under the layer's id.
  if (DataAccessMgr* access = maco::GetDataAccessMgr(GetFramework())) {
    // A period of 90 seconds gives 1 minute, 30 seconds gives 0 and is raised to 1. The upper
    // bound keeps the cast to 16 bits from wrapping.
    const int32_t minutes = std::min(std::max(1, m_config.updatePeriod / kSecondsPerMinute), kMaxPacingMinutes);
    access->SetRequestConfig(static_cast<uint32_t>(kSmartDataType), static_cast<uint16_t>(minutes), kSmartRequestLimit,
                             m_config.layerId);
  }
}

// Puts the layer id in the high half and the sub-layer id in the low half: layer 3, sub-layer 5
// gives 3 * 2^32 + 5 = 12884901893. Going through uint32_t stops a negative sub-layer id from
// spreading its sign over the layer's half.
int64_t CZvSmartTileSource::OwnerId() const {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_config.layerId)) << 32) |
                              static_cast<uint32_t>(m_config.subLayerId));
}

// Links each zoom reached on the way down to the data level of the nearest marked zoom below it.
// If zooms 10 and 11 use level 10 and zooms 12 and 13 use level 12, zooms 10 and 12 are marked.
// From 13 the walk sets entry 13 to 12 and goes to zoom 12, sets entry 12 to 10 and goes to zoom
// 10; entry 11 is jumped over and stays -1. The chain stays empty when preloading is off or the
// zoom table is incomplete.
void CZvSmartTileSource::BuildPreloadChain() {
  m_preloadChain.clear();
  if (!m_config.enablePreload || m_config.zoomToDataLevel.size() != static_cast<size_t>(kZoomTableEntries)) return;
  // The data level of each zoom where it differs from the zoom below.
  std::vector<int32_t> marked(kZoomTableEntries, -1);
  int32_t previous = -1;
  for (int32_t zoom = 0; zoom < kZoomTableEntries; ++zoom) {
    auto it = m_config.zoomToDataLevel.find(zoom);
    const int32_t level = it != m_config.zoomToDataLevel.end() ? it->second : -1;
    if (zoom == 0 || level != previous) marked[static_cast<size_t>(zoom)] = level;
    previous = level;
  }
  m_preloadChain.assign(kPreloadChainEntries, -1);
  int32_t i = kPreloadChainEntries - 1;
  while (i > m_config.preloadMinZoom && i > 0) {
    int32_t below = i - 1;
    while (below >= 0 && marked[static_cast<size_t>(below)] < 0) --below;
    // Nothing is marked below this zoom, so its entry keeps -1 and the walk steps down by one.
    if (below < 0) {
      --i;
      continue;
    }
    m_preloadChain[static_cast<size_t>(i)] = marked[static_cast<size_t>(below)];
    i = below;
  }
}

int64_t CZvSmartTileSource::FrameTime() const {
  if (m_services.frameTime) return m_services.frameTime();
  return FrameTimeOf(nullptr);
}

bool CZvSmartTileSource::IsZoomInWindow(float zoom) const {
  // The fraction is cut off before the comparison, so with a maxZoom of 17 a zoom of 17.9 is still
  // inside and 18.0 is not.
  const int32_t level = static_cast<int32_t>(zoom);
  return level >= m_config.minZoom && level <= m_config.maxZoom;
}

std::string CZvSmartTileSource::RequestQuery() const {
  TileRequestValues values;
  values.head = m_requestHead;
  values.layerType = m_config.layerType;
  values.subLayerId = m_config.subLayerId;
  values.commonParams = m_config.commonParams;
  values.appendParam = m_appendParam;
  if (m_services.styleVersion) values.styleVersion = m_services.styleVersion();
  // Called after the other values are filled in, so the callback sees them and can replace them.
  if (m_services.viewValues) m_services.viewValues(values);
  std::string query;
  AppendTileRequestQuery(values, query);
  return query;
}

bool CZvSmartTileSource::Update(vitrel::VisitorParameter* param) {
  if (param == nullptr) return false;
  return CullArea(maco::GetVisibleArea(param), param);
}

// Rebuilds the visible set from nothing: arrivals are taken in first, the old grids hidden, the
// keys computed, and the grids for them placed, driven and published. False means that the source
// is stopped, disabled or outside its zoom window; true does not promise that any grid is visible.
bool CZvSmartTileSource::CullArea(const maco::VisibleArea& area, vitrel::VisitorParameter* param) {
  if (stopped()) return false;
  const int32_t zoom = static_cast<int32_t>(area.styleZoom);
  if (!m_enabled || !IsZoomInWindow(area.styleZoom)) {
    HideVisibleGrids();
    return false;
  }
  // Comes before the grids are driven, so that a grid whose tile has just been stored can ask for
  // it in this same pass.
  TakeArrivals();
  m_cullRecord.dataLevel = 0;
  if (m_config.zoomToDataLevel.size() == static_cast<size_t>(kZoomTableEntries)) {
    auto it = m_config.zoomToDataLevel.find(zoom);
    if (it != m_config.zoomToDataLevel.end()) m_cullRecord.dataLevel = it->second;
  }
  HideVisibleGrids();
  if (m_tileDataType == kNoTileDataType) return true;
  // A data level of 0 stands for no answer from the zoom table, and the level then comes from the
  // general rule for the data type. A table entry of 0 is treated the same way.
  const int32_t level = m_cullRecord.dataLevel != 0
                            ? m_cullRecord.dataLevel
                            : maco::GetDataLevel(static_cast<uint32_t>(kSmartDataType), static_cast<uint32_t>(zoom));
  m_cullKeys.clear();
  ComputeKeys(area, level, m_cullKeys);
  const int64_t frame = FrameTime();
  // A swap takes effect in the next pass, since this one still shows the old grid; the render
  // request makes sure there is a next pass.
  if (!m_cullKeys.empty() && PlaceGrids(m_cullKeys, frame)) {
    if (m_services.renderRequest) m_services.renderRequest(kRenderReasonSmartTile);
    if (m_services.labelRefresh) m_services.labelRefresh();
  }
  // The grids' frame step: the visible ones, then the replacements.
  maco::TileGroup* visible = GetVisibleGrids();
  for (size_t i = 0; i < visible->Count(); ++i) DriveGrid(AsSmartGrid(visible->GetAt(i).Get()), param);
  for (size_t i = 0; i < m_pendingLoad->Count(); ++i) DriveGrid(AsSmartGrid(m_pendingLoad->GetAt(i).Get()), param);
  // The visible grids whose content is built publish their items for this
  // frame: the items a pick over the layer tests.
  m_cullFrame.framework = GetFramework();
  m_cullFrame.items.clear();
  m_cullFrame.reshownGrids.clear();
  for (size_t i = 0; i < visible->Count(); ++i) {
    SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get());
    if (HasContent(grid)) grid->OnCulled(m_cullFrame);
  }
  CullingVisibleTiles();
  return true;
}

// Adds the keys of the tiles that the area touches, row by row. In world coordinates a tile at
// level 10 is 2^18 = 262144 units wide, so a left edge at 600000 falls in column 2. In longitude
// and latitude level 3 has 8 columns of 45 degrees and 8 rows of 22.5, so longitude 100 falls in
// column 6 and latitude 50 in row 1. Nothing is added for an unknown view, a level outside 0 to 20
// or an unknown coordinate type.
void CZvSmartTileSource::ComputeKeys(const maco::VisibleArea& area, int32_t level, std::vector<uint64_t>& keys) const {
  const maco::FamilyView& view = area.ForDataType(static_cast<uint32_t>(kSmartDataType));
  if (!view.known || level < 0 || level > kTileMaxLevel) return;
  // Grids chosen per scene: longitude/latitude ones for an ozk scene.
  const bool lonLat =
      m_coordinateType == kTileCoordinateLonLat || (m_coordinateType == kTileCoordinatePerScene && m_sceneIsOzk);
  if (m_coordinateType != kTileCoordinateWorld && m_coordinateType != kTileCoordinatePerScene && !lonLat) return;
  const double tiles = static_cast<double>(int64_t{1} << level);
  double x0 = 0.0;
  double x1 = 0.0;
  double y0 = 0.0;
  double y1 = 0.0;
  if (lonLat) {
    // Columns from the antimeridian eastwards, rows from the north pole.
    const double column = kDegreesAround / tiles;
    const double row = kDegreesPole / tiles;
    x0 = floor((view.lonLatRect.x0 - kWestLongitude) / column);
    x1 = floor((view.lonLatRect.x1 - kWestLongitude) / column);
    // Rows count southwards while latitude grows northwards, so the first row comes from the
    // rectangle's upper latitude y1 and the last row from y0.
    y0 = floor((kNorthLatitude - view.lonLatRect.y1) / row);
    y1 = floor((kNorthLatitude - view.lonLatRect.y0) / row);
  } else {
    const double span = static_cast<double>(int64_t{1} << (kWorldBits - level));
    x0 = floor(view.worldRect.x0 / span);
    x1 = floor(view.worldRect.x1 / span);
    y0 = floor(view.worldRect.y0 / span);
    y1 = floor(view.worldRect.y1 / span);
  }
  y0 = std::max(0.0, y0);
  y1 = std::min(tiles - 1.0, y1);
  // Written with negated comparisons so that a NaN edge also ends here; a NaN would pass a plain
  // "x1 < x0" test.
  if (!(x1 >= x0) || !(y1 >= y0)) return;
  // An area with too many tiles gets no keys at all rather than a cut-off part. The product is
  // taken in doubles, so huge ranges cannot overflow an integer.
  if ((x1 - x0 + 1.0) * (y1 - y0 + 1.0) > static_cast<double>(kMaxCulledKeys)) return;
  for (double y = y0; y <= y1; y += 1.0) {
    for (double x = x0; x <= x1; x += 1.0) {
      // The level is also passed as the key's last part. TakeArrivals builds its keys in the same
      // way, and the two must agree or arrived tiles would not find their grids.
      keys.push_back(maco::MakeGridKeyEx(level, static_cast<int32_t>(x), static_cast<int32_t>(y),
                                         static_cast<uint32_t>(kSmartDataType), level));
    }
  }
}

// True when the tile overlaps at least one configured rectangle. The corners of a bound may come
// in any order. Touching edges are not an overlap: a tile from 100 to 200 is outside a bound from
// 0 to 100. With no bounds configured every tile is outside, so no grids are made.
bool CZvSmartTileSource::InsideBounds(uint64_t key) const {
  maco::GridRect rect{};
  if (!maco::GetGridKeyBounds(rect, key, m_coordinateType == kTileCoordinateLonLat)) return false;
  for (const TileBound& bound : m_config.bounds) {
    const int32_t left = std::min(bound.x1, bound.x2);
    const int32_t right = std::max(bound.x1, bound.x2);
    const int32_t top = std::min(bound.y1, bound.y2);
    const int32_t bottom = std::max(bound.y1, bound.y2);
    if (rect.left < right && rect.right > left && rect.top < bottom && rect.bottom > top) return true;
  }
  return false;
}

vitrel::SmartPtr<SmartGrid> CZvSmartTileSource::MakeGrid(uint64_t key) {
  vitrel::SmartPtr<maco::GridBase> made = CreateGrid(static_cast<uint32_t>(m_tileDataType));
  vitrel::SmartPtr<SmartGrid> grid(dynamic_cast<SmartGrid*>(made.Get()));
  if (!grid) return grid;
  grid->SetGuid(key);
  grid->m_layerId = m_config.layerId;
  grid->m_subLayerId = m_config.subLayerId;
  return grid;
}

// Makes sure that each usable key has a grid in m_current and puts that grid in the visible group.
// An expired grid goes on being shown while a second grid for the same key loads in m_replacement;
// once that one is built it moves to m_current. The result is true when at least one such swap
// took place.
bool CZvSmartTileSource::PlaceGrids(const std::vector<uint64_t>& keys, int64_t frame) {
  bool swapped = false;
  maco::TileGroup* visible = GetVisibleGrids();
  for (uint64_t listed : keys) {
    const uint64_t key = listed;
    if (key == 0 || !InsideBounds(key)) continue;
    vitrel::SmartPtr<SmartGrid> shown = FindIn(m_current, key);
    if (!shown) {
      shown = MakeGrid(key);
      if (!shown || !m_current.Add(shown.Get())) continue;
    } else if (shown->IsDataExpired()) {
      vitrel::SmartPtr<SmartGrid> replacement = FindIn(m_replacement, key);
      if (!replacement) {
        replacement = MakeGrid(key);
        if (replacement && !m_replacement.Add(replacement.Get())) replacement.Reset();
      } else if (Built(StateOf(replacement.Get()))) {
        // The replacement is built: it takes the key; the tile it
        // supersedes stays drawn for this frame and goes at the next.
        m_retired.Add(shown.Get());
        m_current.Remove(key);
        if (m_current.Add(replacement.Get())) m_replacement.Remove(key);
        // Cleared so that the block below does not queue the finished grid for loading again.
        // `shown` still points to the old grid, which is the one appended to the visible group.
        replacement.Reset();
        swapped = true;
      }
      if (replacement) {
        replacement->Touch();
        replacement->SetTime(frame);
        if (!GroupHoldsKey(*m_pendingLoad, key)) m_pendingLoad->Append(replacement.Get());
      }
    }
    // Stamped with the frame: a grid out of view for its lifetime leaves.
    shown->Touch();
    shown->SetTime(frame);
    if (!GroupHoldsKey(*visible, key)) {
      visible->Append(shown.Get());
      shown->SetComponentsVisible(true);
    }
  }
  return swapped;
}

// With visitor parameters the grid runs its own update; without them its current resource is moved
// on here, by at most one step for each call.
void CZvSmartTileSource::DriveGrid(SmartGrid* grid, vitrel::VisitorParameter* param) {
  if (grid == nullptr) return;
  if (param != nullptr) {
    grid->Update(param);
    return;
  }
  // A standalone view: a grid that needs data asks the loader itself, and
  // an expanded one goes to the framework's resource queue, whose creation
  // completes it (drawn, picked and collided from then on).
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  if (resource == nullptr) return;
  maco::TileLoader* loader = GetLoader();
  if (loader != nullptr && resource->GetState() == vitrel::kTileNeedsData) {
    loader->RequestData(resource);
  } else if (resource->GetState() == vitrel::kTileExpanded) {
    vitrel::Framework* framework = GetFramework();
    vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
    if (queue == nullptr) return;
    queue->Commit(resource, false);
    // The commit asks for a rendered frame, where the queue creates it.
    framework->GetFrameRecord().last_commit_ms.store(vitrel::EngineTimeMillis() + kCommitAheadMs,
                                                     std::memory_order_release);
    if (m_services.renderRequest) m_services.renderRequest(kRenderReasonSmartTile);
  }
}

void CZvSmartTileSource::LoadRequests() {
  if (maco::TileLoader* loader = GetLoader()) loader->LoadRequests(nullptr);
}

// Collects the leaving grids first and releases their content last, when the tables no longer list
// them. `leaving` holds references, so a grid lives on after its table has removed it.
bool CZvSmartTileSource::PrepareFrame(vitrel::VisitorParameter* param) {
  (void)param;
  std::vector<vitrel::SmartPtr<SmartGrid>> leaving;
  m_retired.RemoveIf([&leaving](vitrel::ResourceNode* node) {
    if (SmartGrid* grid = AsSmartGrid(node)) leaving.emplace_back(grid);
    return true;
  });
  // Grids that left the view a while ago (held by nothing else, their time
  // run out, no task holding their resource) go too.
  const int64_t now = FrameTime();
  for (maco::GridTable* table : {&m_current, &m_replacement}) {
    std::vector<vitrel::ResourceNode*> expired;
    table->FindIf([&expired, now](vitrel::ResourceNode* node) {
      if (node->IsExpired(now, maco::GridTable::kExpiryFactor)) expired.push_back(node);
      // Answering false keeps the search going through the whole table. Nodes are removed after
      // the search, because removing them during it would change the table being walked.
      return false;
    });
    for (vitrel::ResourceNode* node : expired) {
      // The reference has to be taken before the Remove in the next statement, which may give up
      // the last other one.
      if (SmartGrid* grid = AsSmartGrid(node)) leaving.emplace_back(grid);
      table->Remove(node->GetGuid());
    }
  }
  for (const auto& grid : leaving) grid->ReleaseContent();
  return true;
}

// True when the visible grids have all been expanded or ended without data; a grid without a
// resource counts as not ready, and an empty group counts as ready. The logging runs only with its
// state switch on, and each of its two messages is written once per source.
bool CZvSmartTileSource::CullingVisibleTiles() {
  maco::TileGroup* visible = GetVisibleGrids();
  bool ready = true;
  for (size_t i = 0; i < visible->Count(); ++i) {
    const int32_t state = StateOf(AsSmartGrid(visible->GetAt(i).Get()));
    if (state < vitrel::kTileExpanded || state > vitrel::kTileNoData) ready = false;
  }
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (ready && states != nullptr && states->GetBool(kBoolStateLoadCostLog)) {
    if (!m_tilesReadyLogged) {
      m_tilesReadyLogged = true;
      SmartLog(kLoadCostLogLevel, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
               "[this=%p]load_cost all_visible_tiles_ready sceneKey length: %zu, layerId: %d, subLayerId: %d",
               static_cast<void*>(this), m_sceneKey.size(), m_config.layerId, m_config.subLayerId);
    }
    if (!m_poiReadyLogged && states->GetBool(kBoolStatePoiResourceWanted) &&
        states->GetBool(kBoolStatePoiResourceReady)) {
      m_poiReadyLogged = true;
      SmartLog(kLoadCostLogLevel, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
               "[this=%p]load_cost all_visible_poi_resource_ready layerId: %d", static_cast<void*>(this),
               m_config.layerId);
    }
    // Set after the test above, so the resource message appears in a later pass unless the flag
    // was already set when this pass began.
    states->SetBool(kBoolStatePoiResourceReady, true);
  }
  return ready;
}

// Does nothing while the parameter stays the same, even with clearCache set. With a new parameter
// and no clearing, existing grids keep their content and just later requests carry the new text.
void CZvSmartTileSource::refresh(const std::string& appendParam, bool clearCache) {
  if (appendParam == m_appendParam) return;
  m_appendParam = appendParam;
  if (!clearCache) return;
  SMART_LOGI("[this=%p]Cleared tile cache by refresh.", static_cast<void*>(this));
  // Expired grids are not dropped: PlaceGrids keeps showing them and loads replacements for those
  // in view, so the map does not go blank.
  ForAllGrids([](SmartGrid* grid) { grid->MarkExpired(); });
  clearDBCache();
}

void CZvSmartTileSource::clearDBCache() {
  orvo_app::IAppStorage* store = m_services.store;
  SMART_LOGI("[this=%p]cacheLoader:%p", static_cast<void*>(this), static_cast<void*>(store));
  if (store != nullptr && !dbCacheName.empty()) store->DeleteFile(orvo_app::kStoreTypeSmartTile, dbCacheName);
}

void CZvSmartTileSource::SetZoomRangeAndAlpha(int32_t minZoom, int32_t maxZoom, float alpha) {
  // The range can only be narrowed: with a window of 10 to 18 a call with 12 to 16 is taken, after
  // which 10 to 18 is refused. A refused range does not hold back the alpha, and a negative alpha
  // leaves the old one in place.
  if (minZoom <= maxZoom && minZoom >= m_config.minZoom && maxZoom <= m_config.maxZoom) {
    m_config.minZoom = minZoom;
    m_config.maxZoom = maxZoom;
  }
  if (alpha >= 0.0f) m_config.alpha = alpha;
}

// Empties the groups but not the tables, so PlaceGrids finds the same grids again and shows them
// without a new load.
void CZvSmartTileSource::HideVisibleGrids() {
  maco::TileGroup* visible = GetVisibleGrids();
  for (size_t i = 0; i < visible->Count(); ++i) {
    if (SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get())) grid->SetComponentsVisible(false);
  }
  visible->Clear();
  m_pendingLoad->Clear();
}

template <typename Visit>
void CZvSmartTileSource::ForAllGrids(const Visit& visit) {
  std::vector<vitrel::SmartPtr<SmartGrid>> grids;
  auto collect = [&grids](vitrel::ResourceNode* node) {
    if (SmartGrid* grid = AsSmartGrid(node)) grids.emplace_back(grid);
    return false;
  };
  m_current.FindIf(collect);
  m_replacement.FindIf(collect);
  for (const auto& grid : grids) visit(grid.Get());
}

template <typename Visit>
void CZvSmartTileSource::ForReadyGrids(const Visit& visit) {
  maco::TileGroup* visible = GetVisibleGrids();
  for (size_t i = 0; i < visible->Count(); ++i) {
    SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get());
    if (grid != nullptr && StateOf(grid) == vitrel::kTileComplete) visit(grid);
  }
}

// Forgets the grids and deletes the layer's store file as well, whatever `unload` says; that flag
// just decides whether content is released at once. UnloadAllGrids, by contrast, leaves the grids
// in their tables.
void CZvSmartTileSource::ClearGrids(bool unload) {
  ForAllGrids([unload](SmartGrid* grid) {
    grid->SetComponentsVisible(false);
    if (unload) grid->ReleaseContent();
  });
  GetVisibleGrids()->Clear();
  m_pendingLoad->Clear();
  m_current.Clear();
  m_replacement.Clear();
  m_retired.Clear();
  clearDBCache();
}

void CZvSmartTileSource::HideAllGrids() {
  ForAllGrids([](SmartGrid* grid) { grid->SetComponentsVisible(false); });
}

void CZvSmartTileSource::UnloadAllGrids() {
  ForAllGrids([](SmartGrid* grid) {
    grid->SetComponentsVisible(false);
    grid->ReleaseContent();
  });
}

void CZvSmartTileSource::Stop() {
  // The exchange lets one caller through, so a later call, such as the destructor's, returns at
  // once. Setting the flag first also makes the task factories and RequestOnline refuse new work
  // before the waiting tasks are deleted.
  if (m_stopped.exchange(true, std::memory_order_acq_rel)) return;
  // Only this layer's waiting tasks go; the other layers' loads go on.
  vitrel::Framework* framework = GetFramework();
  zrc::AsyncTaskProxyTable* proxies = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> task = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  auto* proxy = dynamic_cast<zrc::AsyncTaskProxy*>(task.Get());
  // Deletion goes by owner id. An id of zero or below, as from a layer id with its top bit set,
  // skips it.
  if (proxy != nullptr && OwnerId() > 0) {
    proxy->DeleteTasks(kSmartTaskCategories, static_cast<uint32_t>(kSmartTaskType), zrc::kTaskStatusWaiting, OwnerId());
  }
  if (m_listening && m_services.host != nullptr && m_services.host->responseListeners() != nullptr) {
    m_services.host->responseListeners()->remove(this);
  }
  m_listening = false;
  {
    // Comes after leaving the listener list. With m_inFlight empty, an answer that still gets
    // through finds no request to match.
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    m_inFlight.clear();
    m_early.clear();
    m_arrived.clear();
  }
  GetVisibleGrids()->Clear();
  m_pendingLoad->Clear();
  m_current.Clear();
  m_replacement.Clear();
  m_retired.Clear();
}

vitrel::SmartPtr<maco::GridBase> CZvSmartTileSource::CreateGrid(uint32_t dataType) {
  if (static_cast<int32_t>(dataType) != kSmartDataType || m_tileDataType != kSmartDataType) return nullptr;
  auto grid = vitrel::MakeSmart<SmartGrid>(this, GetFramework());
  grid->SetComponentApi(m_services.components);
  return vitrel::SmartPtr<maco::GridBase>(grid.Get());
}

vitrel::SmartPtr<vitrel::Parser> CZvSmartTileSource::CreateParser(uint32_t dataType) {
  if (static_cast<int32_t>(dataType) != kSmartDataType || m_tileDataType != kSmartDataType) return nullptr;
  auto parser = vitrel::MakeSmart<SmartGridParser>();
  return vitrel::SmartPtr<vitrel::Parser>(parser.Get());
}

// Copies the settings a load needs, so that a task does not read members that SetConfig or
// SetServices may change meanwhile. requestText stays empty here; CreateLoadTask fills it in.
SmartLoadSnapshot CZvSmartTileSource::LoadSnapshot() const {
  SmartLoadSnapshot load;
  load.store = m_services.store;
  load.host = m_services.host;
  load.url = m_config.url;
  load.storeName = dbCacheName;
  load.sceneKey = m_sceneKey;
  load.layerId = m_config.layerId;
  load.subLayerId = m_config.subLayerId;
  load.dataType = m_tileDataType;
  load.updatePeriod = m_config.updatePeriod;
  load.ozk = m_sceneIsOzk;
  load.renderRequest = m_services.renderRequest;
  load.labelRefresh = m_services.labelRefresh;
  return load;
}

vitrel::SmartPtr<CZvSmartHttpReceiver> CZvSmartTileSource::MakeReceiver(const SmartLoadSnapshot& load) {
  if (load.dataType != kSmartDataType) return nullptr;
  auto receiver = vitrel::MakeSmart<CZvSmartHttpReceiver>(load.store, load.subLayerId, load.dataType, load.storeName);
  if (load.renderRequest) {
    // Captures a copy of the callback rather than this source, so it does not depend on later
    // changes to m_services.
    receiver->SetRenderRequest([request = load.renderRequest] { request(kRenderReasonSmartTile); });
  }
  return receiver;
}

zrc::AsyncTask* CZvSmartTileSource::CreateLoadTask(uint32_t dataType) {
  if (static_cast<int32_t>(dataType) != kSmartDataType || m_tileDataType != kSmartDataType || stopped()) {
    return nullptr;
  }
  // The query and what the load needs are taken here, on the logic thread.
  SmartLoadSnapshot load = LoadSnapshot();
  load.requestText = RequestQuery();
  return new SmartLoadTask(this, kSmartDataType, std::move(load));
}

zrc::AsyncTask* CZvSmartTileSource::CreateExpandTask(uint32_t dataType) {
  if (static_cast<int32_t>(dataType) != kSmartDataType || m_tileDataType != kSmartDataType || stopped()) {
    return nullptr;
  }
  return new SmartTileExpandTask(kSmartDataType, this, LoadSnapshot());
}

// Asks for all the keys in one request. Tiles x 26 and x 27 with y 11 and level 10 add
// "&tiles=1A-B-A,1B-B-A". False means that nothing was sent: no keys, no host, listeners or
// address, a stopped source, or a request flag of 0.
bool CZvSmartTileSource::RequestOnline(const std::vector<uint64_t>& keys, const SmartLoadSnapshot& load) {
  if (keys.empty() || stopped() || load.host == nullptr || load.url.empty()) return false;
  std::string params = load.requestText;
  params += "&tiles=";
  for (size_t i = 0; i < keys.size(); ++i) {
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    maco::DecodeGridKey(keys[i], level, x, y);
    if (i > 0) params += ",";
    params += SmartTileName(x, y, level);
  }
  const veld::mapdata::BinStreamRequestParam request(kSmartTileRequestType, kSmartTileRequestPost,
                                                     kSmartTileRequestPriority, load.url, params);
  SmartResponseListenerList* list = load.host->responseListeners();
  if (list == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    // While this count is above zero OnResponseSmartmap keeps answers with an unknown flag, since
    // one may belong to a request whose flag has not been returned yet.
    ++m_sending;
  }
  // Sent without the lock: an answer that comes before its flag is known
  // (even on this thread) waits among the early ones.
  const uint64_t flag = load.host->requestMapData(request, *list);
  EarlyAnswer early;
  bool answered = false;
  {
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    --m_sending;
    // Taking the early answer or recording the request happens under one lock, so an answer cannot
    // slip in between and be missed by both lists.
    auto it = flag != 0 ? m_early.find(flag) : m_early.end();
    if (it != m_early.end()) {
      early = std::move(it->second);
      answered = true;
    } else if (flag != 0) {
      m_inFlight[flag] = load;
    }
    // With no send under way the remaining early answers belong to no request of this source, and
    // keeping them would let the map grow.
    if (m_sending == 0) m_early.clear();
  }
  if (answered) {
    ReceiveStream(load, early.status, early.bytes.data(), static_cast<int32_t>(early.bytes.size()));
  }
  return flag != 0;
}

// Matches an answer to its request by flag. The entry is moved out and erased under the lock, so a
// second answer with the same flag finds nothing. An unknown flag is kept as an early answer while
// a send is under way and ignored otherwise.
void CZvSmartTileSource::OnResponseSmartmap(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer) {
  SmartLoadSnapshot load;
  {
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    auto it = m_inFlight.find(requestFlag);
    if (it == m_inFlight.end()) {
      if (m_sending > 0) {
        EarlyAnswer& early = m_early[requestFlag];
        early.status = answer.networkStatus;
        // The bytes are copied because they are used after this call has returned, when the
        // answer's buffer may be gone.
        if (answer.data != nullptr && answer.length > 0) early.bytes.assign(answer.data, answer.data + answer.length);
      }
      return;
    }
    load = std::move(it->second);
    m_inFlight.erase(it);
  }
  // Called with the mutex released: the handlers set in ReceiveStream lock it again for each tile,
  // and a std::mutex locked twice by one thread would hang.
  ReceiveStream(load, answer.networkStatus, answer.data, answer.length);
}

// Feeds one complete answer to a receiver of its own. The handlers capture `this` and live no
// longer than that local receiver. Tiles stored before a malformed record stay stored, and an
// unfinished record at the end is dropped with the receiver.
void CZvSmartTileSource::ReceiveStream(const SmartLoadSnapshot& load, int32_t status, const uint8_t* bytes,
                                       int32_t length) {
  if (status != veld::mapdata::kNetworkStatusSuccess || bytes == nullptr || length <= 0) {
    SMART_LOGI("[this=%p]tile stream failed, status %d, length %d", static_cast<void*>(this), status, length);
    return;
  }
  vitrel::SmartPtr<CZvSmartHttpReceiver> receiver = MakeReceiver(load);
  if (!receiver) return;
  auto arrived = [this](uint64_t key) {
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    m_arrived.push_back(key);
  };
  receiver->SetStoredHandler(arrived);
  receiver->SetCrcFailureHandler([this, arrived](uint64_t key) {
    m_crcFailures.fetch_add(1, std::memory_order_acq_rel);
    // A damaged tile is reported as arrived too, which sends its waiting grid back to asking for
    // data.
    arrived(key);
  });
  receiver->Receive(bytes, length);
  SMART_LOGI("[this=%p]tile stream of %d bytes: %d stored, %d dropped, error %d", static_cast<void*>(this), length,
             receiver->StoredTiles(), receiver->CrcFailures(), receiver->HasError() ? 1 : 0);
}

void CZvSmartTileSource::TakeArrivals() {
  std::vector<uint64_t> keys;
  {
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    // The swap empties the shared list in one step, so the lock is not held while the grids are
    // looked up.
    keys.swap(m_arrived);
  }
  for (uint64_t arrived : keys) {
    // The stream names tiles without style level; the grids carry theirs.
    int32_t level = 0;
    int32_t x = 0;
    int32_t y = 0;
    maco::DecodeGridKey(arrived, level, x, y);
    const uint64_t key = maco::MakeGridKeyEx(level, x, y, static_cast<uint32_t>(kSmartDataType), level);
    for (maco::GridTable* table : {&m_current, &m_replacement}) {
      vitrel::SmartPtr<SmartGrid> grid = FindIn(*table, key);
      CZvCommonGridResource* resource = grid ? grid->GetCurrentResource() : nullptr;
      // A grid waiting for its tile asks the store again.
      if (resource != nullptr && resource->GetState() == vitrel::kTileRequested) {
        resource->SetState(vitrel::kTileNeedsData);
      }
    }
  }
}

vitrel::SmartPtr<SmartGrid> CZvSmartTileSource::CurrentGrid(uint64_t key) { return FindIn(m_current, key); }

vitrel::SmartPtr<SmartGrid> CZvSmartTileSource::ReplacementGrid(uint64_t key) { return FindIn(m_replacement, key); }

void CZvSmartTileSource::CollectRenderItems(const std::set<std::string>& features, std::vector<veld::MapDataPtr>& out,
                                            int32_t lowestZoom, int32_t highestZoom) {
  if (!m_enabled) return;
  ForReadyGrids([&](SmartGrid* grid) { grid->CollectByFeatureCodes(features, out, lowestZoom, highestZoom); });
}

// Passes on the complete visible grids when the source is enabled and the zoom lies in its window.
// The zoom is the caller's, not that of the last CullArea.
void CZvSmartTileSource::ForReadyGridsAt(float zoom, const std::function<void(SmartGrid*)>& visit) {
  if (!m_enabled || !IsZoomInWindow(zoom)) return;
  ForReadyGrids(visit);
}

void CollectTileFrequencyKeys(CZvSmartTileSource& source, float zoom,
                              std::map<uint64_t, std::vector<uint64_t>>& perTile, std::vector<uint64_t>& others) {
  const int32_t level = static_cast<int32_t>(zoom);
  source.ForReadyGridsAt(zoom, [&](SmartGrid* grid) {
    // Replaces the key bits outside the mask with a fixed tag, so keys that differ only in those
    // bits share one entry in perTile.
    const uint64_t tileKey = (grid->GetKey() & kFrequencyTileKeyMask) | kFrequencyTileKeyTag;
    grid->CollectFrequencyKeys(tileKey, level, perTile, others);
  });
}

veld::MapDataPtr CZvSmartTileSource::Pick(int32_t pickId, float x, float y) {
  veld::MapDataPtr picked;
  if (!m_enabled) return picked;
  // The items the visible grids published for this frame (CullArea): their
  // components are shown, placed and hit from then on, also while the
  // render thread has yet to make the grid's GPU objects.
  maco::TileGroup* visible = GetVisibleGrids();
  // The grids are asked in the order of the visible group and the first hit ends the search.
  for (size_t i = 0; i < visible->Count() && !picked; ++i) {
    SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get());
    if (HasContent(grid)) picked = grid->PickComponent(GetFramework(), pickId, x, y);
  }
  return picked;
}

std::shared_ptr<veld::MapComponent> CZvSmartTileSource::FindComponent(const std::string& placemarkId, int32_t* itemId) {
  std::shared_ptr<veld::MapComponent> found;
  ForReadyGrids([&](SmartGrid* grid) {
    // ForReadyGrids cannot be stopped early, so this test keeps the first match and stops later
    // grids from writing to itemId.
    if (!found) found = grid->FindComponentByName(placemarkId, itemId);
  });
  return found;
}

// Appends to `out` and stops at the first grid that added something, which shows in the changed
// size. Records already in `out` are kept and do not count as a find.
void FindTileStyleRecords(CZvSmartTileSource& source, uint64_t mapKey, const std::string& pair,
                          std::vector<SmartStylePtr>& out) {
  ForContentGrids(source, [&](SmartGrid& grid) {
    const CZvSmartMapResourceManager* resources = grid.m_dataCache->resourceManager();
    if (resources == nullptr) return false;
    const size_t before = out.size();
    resources->FindStyleRecords(mapKey, pair, out);
    return out.size() != before;
  });
}

// Returns the first image of that name in the visible grids with content, or null. The shared
// pointer keeps the image alive even if its grid is released afterwards.
std::shared_ptr<zrc::CZvMapImage> FindTileImage(CZvSmartTileSource& source, const std::string& name) {
  std::shared_ptr<zrc::CZvMapImage> found;
  ForContentGrids(source, [&](SmartGrid& grid) {
    for (const std::shared_ptr<zrc::CZvMapImage>& image : grid.m_dataCache->m_images) {
      if (image != nullptr && image->GetName() == name) {
        found = image;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Looks at visible grids with content, so an item of a hidden or replaced grid is no longer found.
// A null item is never held.
bool TileSourceHoldsItem(CZvSmartTileSource& source, const veld::MapData* item) {
  if (item == nullptr) return false;
  maco::TileGroup* visible = source.GetVisibleGrids();
  for (size_t i = 0; i < visible->Count(); ++i) {
    SmartGrid* grid = AsSmartGrid(visible->GetAt(i).Get());
    if (HasContent(grid) && grid->HoldsItem(item)) return true;
  }
  return false;
}

}  // namespace smartmap
