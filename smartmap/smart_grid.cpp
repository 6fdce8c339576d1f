/*
 * Runs a smart-map tile from its data request to its release. UpdateImp() takes finished records
 * from the loader's cache and entrusts them to an expand task; FillGrid() moves parsed cache
 * contents into a grid; OnCulled() publishes the items for a frame, and the release methods undo
 * this. The items in m_items are the hub: their object ids are the keys under which m_components
 * is asked for the drawable parts. OnCulled() also records the ids it published, and
 * PickComponent() tests just those, so picking follows the latest culled frame.
 */
#include "smartmap/smart_grid.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <unordered_map>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tile_expand_task.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// The expand task's words as the proxies see them.
constexpr int32_t kExpandCategory = 2;
constexpr int32_t kExpandPriority = 0;
constexpr int32_t kExpandTaskType = 11;
constexpr int64_t kMillisPerSecond = 1000;
// The display animation attribute, its idle and starting states and the
// flag that asks it to start.
constexpr int32_t kAutoAnimationAttribute = 1;
constexpr int32_t kAnimationIdle = 0;
constexpr int32_t kAnimationStarting = 2;
constexpr int32_t kAnimationStartFlag = 1;
// The log level of load costs.
constexpr uint32_t kLoadCostLevel = 128;

// Lookups, removals and the recorded frame ids go through this same 32-bit cast; an id made in
// another way might not match its component.
int32_t GridItemId(const veld::MapData* item) { return static_cast<int32_t>(item->getObjectId()); }

vitrel::StateMachine* GridStates(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

// Appends every item of the cache's bucket of `kind` to `out`, as the
// record type that the kind's items are made as.
template <typename Record>
void AppendBucket(const CZvSmartMapDataCache& cache, int32_t kind, std::vector<vitrel::SmartPtr<Record>>& out) {
  // The cast is unchecked, so `kind` has to be the bucket whose items really are of type Record,
  // as FillGrid() pairs them.
  for (const auto& entry : cache.getBucket(kind)) {
    for (const SmartDataItemPtr& item : entry.second) {
      out.push_back(vitrel::SmartPtr<Record>(static_cast<Record*>(item.Get())));
    }
  }
}

// Appends the items that pass, and of a group that does not pass the
// members that do.
template <typename Pass>
void CollectPassing(const std::vector<veld::MapDataPtr>& items, Pass passes, std::vector<veld::MapDataPtr>& out) {
  for (const veld::MapDataPtr& item : items) {
    if (!item) continue;
    // A group that passes is added whole and its members are not looked at, so they do not appear
    // twice. Members are tried only when the group itself fails, and one level deep.
    if (passes(*item)) {
      out.push_back(item);
    } else if (item->GetType() == veld::kMapDataGroup) {
      for (const veld::MapDataPtr& member : static_cast<veld::GroupData*>(item.Get())->children) {
        if (member && passes(*member)) out.push_back(member);
      }
    }
  }
}

}  // namespace

std::string SmartGridResource::GetName() const {
  char path[kGridPathChars + 1] = {0};
  maco::GridKeyToPath(path, sizeof path, GetGuid());
  char name[kGridNameBytes];
  snprintf(name, sizeof name, "%s", path);
  return name;
}

SmartGrid::SmartGrid(maco::TileSource* source, vitrel::Framework* framework)
    : CZvCommonGrid(source), m_framework(framework) {
  // The data type selects the loader's cache in TakeFromCache(), so it has to be set before the
  // first update.
  SetDataType(kSmartDataType);
}

// Takes the components out of the store, but neither destroys GPU resources nor calls the release
// listener; ReleaseContent() does those.
SmartGrid::~SmartGrid() { ReleaseComponents(); }

bool SmartGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  return true;
}

vitrel::SmartPtr<CZvCommonGridResource> SmartGrid::CreateGridResource() {
  auto resource = vitrel::MakeSmart<SmartGridResource>();
  resource->BindGrid(this);
  return resource;
}

// Handles the high-flight and cache steps, then lets the common grid go on. A resource of another
// class fails the cast and gets the base step alone.
void SmartGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* gridResource = dynamic_cast<CZvCommonGridResource*>(resource);
  vitrel::StateMachine* states = GridStates(m_framework);
  // Without a state machine the value is 0, the same as no high flight.
  const float highFlight = states != nullptr ? states->GetFloat(maco::kFloatStateHighFlight) : 0.0f;
  // No request is made during high flight, and the base step waits too.
  if (gridResource != nullptr && highFlight > kHighFlightRequestSkip &&
      gridResource->GetState() == vitrel::kTileNeedsData) {
    return;
  }
  // Taken before the base step, so the base already sees the state that the cache result leads to.
  if (gridResource != nullptr && gridResource->GetState() == vitrel::kTileRequested) TakeFromCache(gridResource);
  CZvCommonGrid::UpdateImp(param, resource);
}

// Moves a requested tile on: to expansion when a record with data has come, to no data when the
// record says so, or back to needing data when the record is null or overdue. Otherwise the state
// stays and a later update tries again.
void SmartGrid::TakeFromCache(CZvCommonGridResource* resource) {
  maco::TileSource* source = GetSource();
  maco::TileLoader* loader = source != nullptr ? source->GetLoader() : nullptr;
  maco::HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(GetDataType()) : nullptr;
  if (cache == nullptr) return;
  const uint64_t cacheVersion = cache->GetVersion();
  // Nothing was added to the cache since the version this grid knows, so there is no point in
  // searching it. The check also keeps the subtraction below from wrapping, as the versions are
  // unsigned.
  if (cacheVersion <= GetCacheVersion()) return;
  vitrel::SmartPtr<CZvCommonGridData> record;
  if (!cache->Take(resource->GetGuid(), record)) {
    // The cache moved on without this tile. With the grid at version 10, the cache at 14 and an
    // interval of 3, the difference 4 exceeds 3 and the tile is requested again; at 13 it would
    // still wait.
    if (cacheVersion - GetCacheVersion() > maco::GetLoadRetryInterval()) resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  if (record == nullptr) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // Set before the no-data test, so that an empty tile carries its version as well.
  SetDataVersion(record->GetVersion());
  resource->SetDataVersion(record->GetVersion());
  if (record->HasNoData()) {
    resource->SetState(vitrel::kTileNoData);
    // No record time is used for an empty tile; the current time stands in, cut to whole seconds
    // (5900 becomes 5).
    SetDataTime(static_cast<int32_t>(GetTime() / kMillisPerSecond));
    return;
  }
  // The state has to be set before the task is queued: a pool thread may start at once, and
  // setting it afterwards could overwrite what the task has written. Entrust() also relies on
  // finding this state if the hand-over fails.
  resource->SetState(vitrel::kTileExpansionEntrusted);
  SetDataTime(record->GetDataTime());
  Entrust(resource, record.Get());
}

// Wraps the record in an expand task and queues it on the pool. The task comes from the source
// when that supplies one of the right class, otherwise a default one is made.
void SmartGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  maco::TileSource* source = GetSource();
  zrc::AsyncTaskProxyTable* proxies = m_framework != nullptr ? m_framework->GetTaskProxyTable() : nullptr;
  vitrel::SmartPtr<vitrel::Task> proxy = proxies != nullptr ? proxies->getProxy(zrc::kTaskProxyPool) : nullptr;
  vitrel::SmartPtr<zrc::AsyncTask> made;
  if (source != nullptr) {
    // The source returns a raw pointer with a reference that is taken over here; adding another
    // would leak the task.
    made = vitrel::SmartPtr<zrc::AsyncTask>(source->CreateExpandTask(static_cast<uint32_t>(kSmartDataType)),
                                            vitrel::AdoptRef());
  }
  // A task of another class gives null here and is released with `made`, which leads to the
  // default task below.
  vitrel::SmartPtr<maco::TileExpandTask> task(dynamic_cast<maco::TileExpandTask*>(made.Get()));
  made.Reset();
  if (task == nullptr) {
    task = vitrel::SmartPtr<maco::TileExpandTask>::Adopt(
        new maco::TileExpandTask(m_framework, kSmartDataType, kExpandCategory, kExpandPriority, kExpandTaskType));
  }
  task->SetResource(resource);
  task->SetRecord(record);
  // Reports whether the pool took the task. The state is put back only if it is still "entrusted",
  // so a change made in the meantime is not undone.
  const bool entrusted = zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get());
  task.Reset();
  if (!entrusted && resource->GetState() == vitrel::kTileExpansionEntrusted) {
    // Nobody expands the tile: it is asked for again rather than left
    // expanding for good.
    resource->SetState(vitrel::kTileNeedsData);
  }
  const uint64_t key = resource->GetGuid();
  vitrel::StateMachine* states = GridStates(m_framework);
  // The cost line is written only while the state flag is on. The record can still be read after
  // queueing because TakeFromCache() holds a reference to it during this call.
  if (states != nullptr && states->GetBool(kBoolStateLoadCostLog)) {
    SmartLog(kLoadCostLevel, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
             "[this=%p]load_cost expand_tileData m_layerId: %d, subLayerId: %d, tileName: %d-%d-%d, dataSize(%d)",
             static_cast<void*>(this), m_layerId, m_subLayerId, maco::WrapGridKeyX(key), maco::GridKeyY(key),
             maco::GridKeyLevel(key), record->GetDataSize());
  }
  SMART_LOGI("[this=%p]expand_tileData m_layerId: %d, subLayerId: %d, key(%lu), dataSize(%d)", static_cast<void*>(this),
             m_layerId, m_subLayerId, static_cast<unsigned long>(key), record->GetDataSize());
}

// Visits the item first, then an area's children or the one item attached to a line surface. It
// goes one level deep, and groups are not opened. Null items are skipped, so `visit` may
// dereference what it gets.
void SmartGrid::WithChildren(const veld::MapDataPtr& item, const std::function<void(const veld::MapDataPtr&)>& visit) {
  if (!item) return;
  visit(item);
  if (item->GetType() == veld::kMapDataArea) {
    for (const veld::MapDataPtr& child : static_cast<veld::AreaData*>(item.Get())->children) {
      if (child) visit(child);
    }
  } else if (item->GetType() == veld::kMapDataLineSurface) {
    const veld::MapDataPtr& attached = static_cast<veld::LineSurfaceData*>(item.Get())->attached;
    if (attached) visit(attached);
  }
}

// Needs a non-null item. Clearing `coarse` undoes what UpdateLevelFlags() set, so that flag lasts
// until the item is next published.
void SmartGrid::Publish(const veld::MapDataPtr& item, SmartCullFrame& frame) {
  m_frameItemIds.push_back(GridItemId(item.Get()));
  item->coarse = false;
  frame.items.push_back(item);
}

// Called for a grid that is in view this frame: it finishes the resource merge if one is due, then
// shows and publishes the items with their children.
void SmartGrid::OnCulled(SmartCullFrame& frame) {
  m_framework = frame.framework;
  if (m_hiddenByCulling) frame.reshownGrids.push_back(vitrel::SmartPtr<SmartGrid>(this));
  // Resources from FillGrid() wait here until the scene's own manager is set. Dropping the pending
  // pointer after the merge keeps it from being repeated each frame.
  if (m_pendingResources && m_sceneResources) {
    m_sceneResources->merge(m_pendingResources);
    for (const std::string& name : m_sceneResources->mergedNames()) {
      // Names are added once, however many merges report them.
      if (std::find(m_resourceKeys.begin(), m_resourceKeys.end(), name) == m_resourceKeys.end()) {
        m_resourceKeys.push_back(name);
      }
    }
    m_pendingResources = SmartResourceManagerPtr();
  }
  // Emptied before publishing, or PickComponent() would also test items of earlier frames.
  m_frameItemIds.clear();
  const std::vector<uint64_t>& displayKeys = DisplayKeys().Keys();
  for (const veld::MapDataPtr& item : m_items) {
    if (!item) continue;
    item->SetShow(true);
    Publish(item, frame);
    // Only the top-level item gets the display keys and the show flag; its children are just
    // published, after their parent.
    item->frameKeys = displayKeys;
    if (item->GetType() == veld::kMapDataArea) {
      for (const veld::MapDataPtr& child : static_cast<veld::AreaData*>(item.Get())->children) {
        if (child) Publish(child, frame);
      }
    } else if (item->GetType() == veld::kMapDataLineSurface) {
      const veld::MapDataPtr& attached = static_cast<veld::LineSurfaceData*>(item.Get())->attached;
      if (attached) Publish(attached, frame);
    }
  }
}

// Ids are read from the items, so the components must go before m_items is cleared.
void SmartGrid::ReleaseComponents() {
  bool points = false;
  if (m_components != nullptr) {
    for (const veld::MapDataPtr& item : m_items) {
      if (!item) continue;
      m_components->RemoveComponent(GridItemId(item.Get()));
      points = points || item->GetType() == veld::kMapDataPoint;
    }
  }
  m_items.clear();
  // Called after the list is empty, so a refresh that looks at this grid no longer finds the
  // removed points. Grids without point items skip it.
  if (points && m_labelRefresh) m_labelRefresh();
}

// The order matters. GPU resources go first, while the components can still be found by item id;
// the listener gets the items before ReleaseComponents() clears them; the framework pointer goes
// last. The local vector keeps the components alive until the method returns.
void SmartGrid::ReleaseContent() {
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  CollectComponents(components);
  for (const std::shared_ptr<veld::MapComponent>& component : components) component->DestroyGPUResource();
  if (m_sceneResources) {
    m_sceneResources->releaseMerged();
  }
  m_resourceKeys.clear();
  if (m_releaseListener) m_releaseListener(m_items);
  ReleaseComponents();
  m_pendingResources = SmartResourceManagerPtr();
  m_dataCache = SmartDataCachePtr();
  m_heatItems.clear();
  m_framework = nullptr;
}

void SmartGrid::SetComponentsVisible(bool visible) {
  if (m_components == nullptr) return;
  for (const veld::MapDataPtr& item : m_items) {
    if (item) m_components->SetComponentVisible(GridItemId(item.Get()), visible);
  }
}

// Level 0 asks for the level to be worked out from the current style zoom; any other value is used
// as given.
void SmartGrid::UpdateLevelFlags(int32_t level) {
  if (level == 0) {
    vitrel::StateMachine* states = GridStates(m_framework);
    const float zoom = states != nullptr ? states->GetFloat(maco::kFloatStateStyleZoom) : 0.0f;
    // The zoom is cut to a whole number and raised to at least 0, as a negative one would turn
    // into a huge unsigned level: 14.7 gives 14, -0.5 and -2.0 give 0.
    level = maco::GetDataLevel(static_cast<uint32_t>(kSmartDataType),
                               static_cast<uint32_t>(std::max(0, static_cast<int32_t>(zoom))));
  }
  // A level 12 tile is coarse when level 14 is wanted; one of level 14 or above is not.
  const bool coarse = maco::GridKeyLevel(GetGuid()) < level;
  for (const veld::MapDataPtr& item : m_items) {
    WithChildren(item, [&](const veld::MapDataPtr& each) {
      each->coarse = coarse;
      each->tileTag = m_tileTag;
    });
  }
}

// Starts a new life span and withdraws an earlier MarkExpired(). The release stores pair with the
// acquire loads in IsDataExpired(), which may run on another thread.
void SmartGrid::SetExpiry(int32_t loadTimeSec, int32_t expirySec) {
  m_loadTimeSec.store(loadTimeSec, std::memory_order_release);
  m_expirySec.store(expirySec, std::memory_order_release);
  m_forcedExpired.store(false, std::memory_order_release);
}

// A load time of 0 means "none", which makes IsDataExpired() answer from the forced flag. With
// another load time the flag would not be looked at.
void SmartGrid::MarkExpired() {
  m_loadTimeSec.store(0, std::memory_order_release);
  m_forcedExpired.store(true, std::memory_order_release);
}

int64_t SmartGrid::NowSec() const {
  if (m_clock) return m_clock();
  // Microseconds divided by 1000 twice give seconds. A clock set in m_clock has to return seconds
  // too.
  return qtk::WallClockMicros() / (kMillisPerSecond * kMillisPerSecond);
}

// Loaded at 1000 with an expiry of 60, the data is still good at 1060 and expired at 1061. With no
// load time it counts as good until MarkExpired() is called.
bool SmartGrid::IsDataExpired() {
  const int32_t loadTime = m_loadTimeSec.load(std::memory_order_acquire);
  if (loadTime == 0) return m_forcedExpired.load(std::memory_order_acquire);
  const int64_t elapsed = NowSec() - loadTime;
  // The clock stands before the load time, so the age is unknown and the data counts as expired.
  // This also keeps the unsigned cast below from seeing a negative number.
  if (elapsed < 0) return true;
  // The expiry is compared as unsigned, so -1 becomes 4294967295 seconds and in practice never
  // runs out.
  return static_cast<uint64_t>(elapsed) > static_cast<uint32_t>(m_expirySec.load(std::memory_order_acquire));
}

// Appends the components of the top-level items; those without one are left out. The caller shares
// ownership, so a component outlives its removal from the store as long as `out` holds it.
void SmartGrid::CollectComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out) {
  if (m_components == nullptr) return;
  for (const veld::MapDataPtr& item : m_items) {
    if (!item) continue;
    std::shared_ptr<veld::MapComponent> component = m_components->GetComponent(GridItemId(item.Get()));
    if (component) out.push_back(std::move(component));
  }
}

void SmartGrid::CollectComponentsByKind(std::map<uint64_t, std::shared_ptr<veld::MapComponent>>& out,
                                        int32_t kindMask) {
  if (m_components == nullptr) return;
  for (const veld::MapDataPtr& item : m_items) {
    if (!item) continue;
    std::shared_ptr<veld::MapComponent> component = m_components->GetComponent(GridItemId(item.Get()));
    // One shared bit is enough to match; a mask of 0 matches nothing.
    if (!component || (component->getKind() & kindMask) == 0) continue;
    // emplace() keeps an existing entry, so the first component found for a data key wins, also
    // across several grids that fill the same map.
    out.emplace(item->GetDataKey(), std::move(component));
  }
}

void SmartGrid::CollectByNames(const std::set<std::string>& names, std::vector<veld::MapDataPtr>& out,
                               int32_t lowestLevel, int32_t highestLevel) {
  if (names.empty()) return;
  auto passes = [&](const veld::MapData& item) {
    // The zoom ranges have to overlap, ends included: an item for 10 to 14 passes a search for 13
    // to 16, as 10 <= 16 and 14 >= 13. Items without a name never match, even if the set holds an
    // empty one.
    return !item.getName().empty() && names.count(item.getName()) != 0 && item.getMinZoom() <= highestLevel &&
           item.getMaxZoom() >= lowestLevel;
  };
  CollectPassing(m_items, passes, out);
}

void SmartGrid::CollectByFeatureCodes(const std::set<std::string>& featureCodes, std::vector<veld::MapDataPtr>& out,
                                      int32_t lowestLevel, int32_t highestLevel) {
  if (featureCodes.empty()) return;
  auto passes = [&](const veld::MapData& item) {
    return !item.featureCode.empty() && featureCodes.count(item.featureCode) != 0 &&
           item.getMinZoom() <= highestLevel && item.getMaxZoom() >= lowestLevel;
  };
  CollectPassing(m_items, passes, out);
}

// Sorts the data keys of items shown at `level`: points are filed under the tile, lines go to the
// common list, other types are ignored. The tile gets an entry only if it has a matching point.
void SmartGrid::CollectFrequencyKeys(uint64_t tileKey, int32_t level,
                                     std::map<uint64_t, std::vector<uint64_t>>& perTile,
                                     std::vector<uint64_t>& others) {
  for (const veld::MapDataPtr& item : m_items) {
    if (!item || item->getMinZoom() > level || item->getMaxZoom() < level) continue;
    if (item->GetType() == veld::kMapDataPoint) {
      perTile[tileKey].push_back(item->GetDataKey());
    } else if (item->GetType() == veld::kMapDataLine) {
      others.push_back(item->GetDataKey());
    }
  }
}

// Compares the placemark id of the top-level items, and the first match ends the search. `itemId`
// is written on a match even if no component exists for it, and left alone when nothing matches.
std::shared_ptr<veld::MapComponent> SmartGrid::FindComponentByName(const std::string& idText, int32_t* itemId) {
  if (m_components == nullptr) return nullptr;
  for (const veld::MapDataPtr& item : m_items) {
    if (!item || item->placemarkId != idText) continue;
    if (itemId != nullptr) *itemId = GridItemId(item.Get());
    return m_components->GetComponent(GridItemId(item.Get()));
  }
  return nullptr;
}

// Tests the components of the last published items in the order that DrawsBefore() gives and
// returns the data of the first one hit. Children of areas and line surfaces take part, since
// Publish() recorded them. Components removed since then are skipped.
veld::MapDataPtr SmartGrid::PickComponent(vitrel::Framework* framework, int32_t pickId, float x, float y) {
  if (m_components == nullptr || m_frameItemIds.empty()) return veld::MapDataPtr();
  std::vector<std::shared_ptr<veld::MapComponent>> candidates;
  for (int32_t id : m_frameItemIds) {
    std::shared_ptr<veld::MapComponent> component = m_components->GetComponent(id);
    if (component) candidates.push_back(std::move(component));
  }
  // A stable sort keeps the publishing order among equals, so a repeated pick at one spot finds
  // the same item.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::shared_ptr<veld::MapComponent>& a, const std::shared_ptr<veld::MapComponent>& b) {
                     return DrawsBefore(a.get(), b.get());
                   });
  for (const std::shared_ptr<veld::MapComponent>& component : candidates) {
    vitrel::SmartPtr<veld::MapComponentPick> pick = component->hitTest(framework, pickId, x, y);
    if (pick != nullptr) return veld::MapDataPtr(component->getData());
  }
  return veld::MapDataPtr();
}

// Compares pointers, not ids, and looks at children and attached items as well.
bool SmartGrid::HoldsItem(const veld::MapData* item) const {
  if (item == nullptr) return false;
  bool held = false;
  for (const veld::MapDataPtr& own : m_items) {
    // The visitor cannot stop the walk, so a hit is carried on with "or" instead of being
    // overwritten by the next child.
    WithChildren(own, [&](const veld::MapDataPtr& each) { held = held || each.Get() == item; });
    if (held) return true;
  }
  return false;
}

void SmartGrid::StartAutoAnimations() {
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  CollectComponents(components);
  for (const std::shared_ptr<veld::MapComponent>& component : components) {
    if ((component->getKind() & veld::kComponentKindParticle) == 0) continue;
    veld::AnimationAttribute* state = component->findAnimationAttribute(kAutoAnimationAttribute);
    const veld::MapData* item = component->getData();
    // Only an idle animation is started, so repeated calls do not restart one that is already
    // under way.
    if (state == nullptr || state->getState() != kAnimationIdle || item == nullptr) continue;
    const auto* object = dynamic_cast<const veld::ObjectData*>(item);
    if (object == nullptr || !object->autoPlay) continue;
    state->setFlag(kAnimationStartFlag);
    state->setState(kAnimationStarting);
  }
}

// An empty list stands for all of the grid's components. Otherwise those named by placemark id are
// reset in the order of the list, and ids not found here are passed over.
void SmartGrid::RunListedComponents(const std::vector<std::string>& idTexts) {
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  CollectComponents(components);
  if (idTexts.empty()) {
    for (const std::shared_ptr<veld::MapComponent>& component : components) component->resetData();
    return;
  }
  std::unordered_map<std::string, std::shared_ptr<veld::MapComponent>> byText;
  for (const std::shared_ptr<veld::MapComponent>& component : components) {
    // If two items share an id, emplace() keeps the first.
    if (component->getData() != nullptr) byText.emplace(component->getData()->placemarkId, component);
  }
  for (const std::string& text : idTexts) {
    auto found = byText.find(text);
    if (found != byText.end()) found->second->resetData();
  }
}

// Reads the range after the first '&': "roads&10-14" gives 10 and 14. Both numbers must be there
// and be plain digits, so "roads&-14" and "roads&10-" are refused. The outputs are written only on
// success, and the order of the two numbers is not checked.
bool DataSourceZoomRange(const std::string& name, int32_t& minZoom, int32_t& maxZoom) {
  const size_t amp = name.find('&');
  if (amp == std::string::npos) return false;
  const size_t dash = name.find('-', amp + 1);
  if (dash == std::string::npos || dash == amp + 1 || dash + 1 >= name.size()) return false;
  auto number = [](const std::string& text, int32_t& out) {
    // Nine digits at most keep the value within 32 bits: 999999999 fits, while ten digits might
    // not.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    out = atoi(text.c_str());
    return true;
  };
  int32_t low = 0;
  int32_t high = 0;
  if (!number(name.substr(amp + 1, dash - amp - 1), low) || !number(name.substr(dash + 1), high)) return false;
  minZoom = low;
  maxZoom = high;
  return true;
}

void FillGrid(vitrel::Framework* framework, vitrel::SmartPtr<SmartGrid>& grid, CZvSmartMapDataCache* cache,
              const std::string& dataSourceName) {
  // The grid is made even when there is no cache, so a caller gets an empty grid rather than null.
  if (!grid) grid = vitrel::MakeSmart<SmartGrid>(nullptr, framework);
  if (cache == nullptr) return;
  grid->m_dataSourceId = dataSourceName;
  grid->m_dataCache = SmartDataCachePtr(cache);
  // Items are appended, so filling a grid a second time adds to what it holds.
  for (const veld::MapDataPtr& item : cache->m_vecItems) grid->m_items.push_back(item);
  AppendBucket(*cache, kSmartKindFilter, grid->m_filterData);
  AppendBucket(*cache, kSmartKindPosture, grid->m_postureData);
  AppendBucket(*cache, kSmartKindOpenLayer, grid->m_openLayers);
  AppendBucket(*cache, kSmartKindSceneConfig, grid->m_boundDataItems);
  for (const auto& entry : cache->getHeatBucket()) {
    // The index operator creates the list if it is missing, which is why an empty one is erased
    // after the loop.
    std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>>& items = grid->m_heatItems[static_cast<int64_t>(entry.first)];
    for (const SmartDataItemPtr& item : entry.second) {
      if (!item || item->m_nKind != kSmartKindHeatPoint) continue;
      const auto* point = static_cast<const CZvSmartMapHeatPointData*>(item.Get());
      SmartHeatPlacemark placemark;
      placemark.geometry = point->m_pGeometry;
      placemark.minZoom = point->m_display.m_nDisplayMinZoom;
      placemark.maxZoom = point->m_display.m_nDisplayMaxZoom;
      // Raised to 0 before the cast; a weight of -1 would otherwise become 4294967295.
      placemark.weight = static_cast<uint32_t>(std::max(point->m_nWeight, 0));
      BuildHeatItems(&placemark, items);
    }
    if (items.empty()) grid->m_heatItems.erase(static_cast<int64_t>(entry.first));
  }
  for (const SmartDataItemPtr& item : cache->m_animations) {
    auto* animation = static_cast<CZvSmartMapAnimationData*>(item.Get());
    grid->m_templateAnimations.push_back(vitrel::SmartPtr<CZvSmartMapAnimationData>(animation));
    // Unnamed animations are left out of the names, so positions in the two lists need not agree.
    if (!animation->m_strName.empty()) grid->m_animationNames.push_back(animation->m_strName);
  }
  // Only noted here; OnCulled() merges them once the scene's manager is known.
  grid->m_pendingResources = cache->sharedResourceManager();
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  // A name without a valid range leaves the grid's zoom limits as they were.
  if (DataSourceZoomRange(dataSourceName, minZoom, maxZoom)) {
    grid->m_minZoom = minZoom;
    grid->m_maxZoom = maxZoom;
  }
}

}  // namespace smartmap
