/*
 * Keeps a view's style managers alive and findable by id. A manager is wrapped in a node and
 * published in the active map; when it is replaced or unbound, its node is marked dead and, if
 * kept, parked in the history, from which FindCustomStyleManager can revive it until the frame
 * listener expires it. Parsed files, material tables and load states sit in separate maps beside
 * this. The active and history locks are taken one after the other, not nested, and nodes are
 * moved between the maps with neither held.
 */
#include "style/framework/map_style_controler_impl.h"

#include <utility>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record_component.h"
#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/framework/framework.h"
#include "style/framework/style_framework_constants.h"

namespace {

constexpr char kLogTagStyleUpdate[] = "style.update";
constexpr int32_t kStyleCacheMode = 0;

}  // namespace

CMapStyleControlerImpl::CMapStyleControlerImpl(vitrel::Framework* framework, Clock clock)
    : framework_(framework),
      clock_(std::move(clock)),
      rule_manager_(vitrel::MakeSmart<maco::StyleRuleManager>()),
      default_material_(std::make_unique<CZvStyleMaterialTable>()) {
  // The locks are initialised before the frame listener is added, because OnFrame takes the
  // history lock.
  qtk::RWLockInit(&active_lock_);
  qtk::RWLockInit(&history_lock_);
  qtk::RWLockInit(&material_lock_);
  qtk::RWLockInit(&load_lock_);
  if (framework_ != nullptr) {
    framework_->AddFrameListener(kStyleControlerFramePhase,
                                 vitrel::StateObserver::Bind(this, &CMapStyleControlerImpl::OnFrame));
  }
}

CMapStyleControlerImpl::~CMapStyleControlerImpl() {
  // The listener goes first, so that no frame runs the expiry while the maps and locks are being
  // torn down.
  if (framework_ != nullptr) {
    framework_->RemoveFrameListener(kStyleControlerFramePhase,
                                    vitrel::StateObserver::Bind(this, &CMapStyleControlerImpl::OnFrame));
  }
  // Nodes are released before materials_, because their managers were given raw pointers to those
  // tables. The locks go last.
  active_.clear();
  history_.clear();
  cache_.clear();
  materials_.clear();
  load_states_.clear();
  qtk::RWLockDestroy(&active_lock_);
  qtk::RWLockDestroy(&history_lock_);
  qtk::RWLockDestroy(&material_lock_);
  qtk::RWLockDestroy(&load_lock_);
}

uint64_t CMapStyleControlerImpl::Now() const {
  return clock_ ? clock_() : static_cast<uint64_t>(qtk::WallClockMillis());
}

void CMapStyleControlerImpl::OnFrame() { ExpireHistory(); }

// Call this before making custom managers: record_source_ is null until then, and each new manager
// is handed its current value.
void CMapStyleControlerImpl::InitStyleManagers() {
  record_source_ = maco::GetStyleRecordComponent(framework_);
  vitrel::SmartPtr<maco::StyleManager> manager =
      vitrel::MakeSmart<maco::StyleManager>(kStaticStyleManagerId, kStaticStyleManagerName, record_source_, 0);
  manager->SetRuntimeThemeHash(GetRuntimeThemeHash());
  BindStyleMgrNode(kStaticStyleManagerId, manager.Get());
}

// Fills a new node completely before publishing it under the active lock, so a reader sees either
// the old node or a finished new one. It also resets the manager to the default material table,
// which is why CreateCustomStyleManager sets its own table again afterwards.
CMapStyleControlerImpl::NodePtr CMapStyleControlerImpl::BindNode(uint64_t id, maco::StyleManager* manager,
                                                                 int32_t nameHash, bool keep) {
  NodePtr node = std::make_shared<StyleMgrNode>();
  node->manager = vitrel::SmartPtr<maco::StyleManager>(manager);
  node->bindTime.store(Now(), std::memory_order_relaxed);
  node->nameHash.store(nameHash, std::memory_order_relaxed);
  node->alive.store(1, std::memory_order_release);
  node->keep = keep ? 1 : 0;
  manager->SetMaterialTable(default_material_.get());
  NodePtr previous;
  {
    qtk::RWLockWriteGuard hold(&active_lock_);
    NodePtr& entry = active_[id];
    // The old node is moved out under the lock but parked after it. A node that is not kept may
    // release its manager here, and that then happens outside the lock.
    previous = std::move(entry);
    entry = node;
  }
  if (previous != nullptr && previous != node) MoveToHistory(id, previous);
  // This is a plain pointer for lock-free reads; the reference is held by the node in the active
  // map.
  if (id == kStaticStyleManagerId) static_manager_.store(manager, std::memory_order_release);
  return node;
}

bool CMapStyleControlerImpl::BindStyleMgrNode(uint64_t id, maco::StyleManager* manager) {
  if (id == 0 || manager == nullptr) return false;
  // With `keep` false, a manager bound this way is not parked when it is replaced or unbound, so
  // it cannot be revived.
  BindNode(id, manager, 0, false);
  return true;
}

// The node must not be null. It is marked dead first, so lookups that still reach it refuse it.
void CMapStyleControlerImpl::MoveToHistory(uint64_t id, const NodePtr& node) {
  node->alive.store(0, std::memory_order_release);
  if (node->keep == 0) return;
  // The time restarts at parking, so the history age counts from now and not from the original
  // binding.
  node->bindTime.store(Now(), std::memory_order_relaxed);
  qtk::RWLockWriteGuard hold(&history_lock_);
  // There is one slot per id and name hash: parking a second node with the same pair replaces the
  // first.
  history_[id][node->nameHash.load(std::memory_order_relaxed)] = node;
}

bool CMapStyleControlerImpl::UnBindStyleMgrNode(uint64_t id) {
  NodePtr node;
  {
    qtk::RWLockWriteGuard hold(&active_lock_);
    auto found = active_.find(id);
    if (found == active_.end()) return false;
    node = std::move(found->second);
    // Only the node is taken out; the empty slot stays in the map. Until PruneUnboundNodes runs,
    // unbinding the same id again still finds the slot and returns true.
    found->second.reset();
  }
  if (node != nullptr) MoveToHistory(id, node);
  if (id == kStaticStyleManagerId) {
    static_manager_.store(nullptr, std::memory_order_release);
    VITREL_LOGI(kLogTagStyleUpdate, "[this=%p]release static style mgr!!!", static_cast<void*>(this));
  }
  unbound_.store(1, std::memory_order_release);
  return true;
}

maco::StyleManager* CMapStyleControlerImpl::GetStyleMgr(uint64_t id) {
  if (id == 0) return nullptr;
  qtk::RWLockReadGuard hold(&active_lock_);
  auto found = active_.find(id);
  if (found == active_.end() || found->second == nullptr) return nullptr;
  // A node can be marked dead while its entry is still in the map, so finding the entry is not
  // enough.
  if (found->second->alive.load(std::memory_order_acquire) == 0) return nullptr;
  return found->second->manager.Get();
}

maco::StyleManager* CMapStyleControlerImpl::GetStaticStyleMgr() {
  return static_manager_.load(std::memory_order_acquire);
}

maco::StyleRuleManager* CMapStyleControlerImpl::GetStyleRuleManager() { return rule_manager_.Get(); }

CZvStyleMaterialTable* CMapStyleControlerImpl::GetDefaultMaterialTable() { return default_material_.get(); }

void CMapStyleControlerImpl::FillManager(maco::StyleManager* manager, CMapStylePBParser& parser, uint64_t version,
                                         bool merge) {
  // A merge adds records and style table entries to what the manager has, and leaves its state
  // map, version and version text as they were.
  if (merge) {
    manager->MergeRecords(maco::kStyleRecordSetMain, parser.GetRecords());
    if (parser.GetStyleTable() != nullptr) manager->MergeStyleTable(*parser.GetStyleTable());
    return;
  }
  // The parser keeps its content (it may sit in the style cache): the
  // manager shares the records and the style table and copies the state
  // map.
  manager->ClearStateMap();
  manager->ReplaceRecords(maco::kStyleRecordSetMain, parser.GetRecords());
  manager->TakeStateMap(maco::StyleStateMap(parser.GetStateMap()));
  manager->SetVersion(version);
  manager->SetVersionText(parser.GetVersion());
  manager->TakeStyleTable(parser.GetStyleTable());
}

maco::StyleManager* CMapStyleControlerImpl::CreateCustomStyleManager(CMapStylePBParser& parser, uint64_t id,
                                                                     const std::string& name, uint64_t version,
                                                                     int32_t nameHash, bool keep,
                                                                     uint16_t customStyleKey) {
  if (id == 0) return nullptr;
  vitrel::SmartPtr<maco::StyleManager> manager =
      vitrel::MakeSmart<maco::StyleManager>(id, name, record_source_, version);
  manager->SetRuntimeThemeHash(GetRuntimeThemeHash());
  const uint16_t key = ResolveMaterialKey(customStyleKey);
  // The lookup does not create a table. The key's table must have been made with
  // GetOrCreateMaterialTable beforehand, otherwise the default one is used.
  CZvStyleMaterialTable* material = key != 0 ? FindMaterialTable(key) : nullptr;
  // The material data is set before filling, so that the style table is
  // linked to its group table.
  manager->SetMaterialTable(material != nullptr ? material : default_material_.get());
  FillManager(manager.Get(), parser, version, false);
  BindNode(id, manager.Get(), nameHash, keep);
  // BindNode has just put the default table back, so the key's own table is set a second time. The
  // material key is recorded only when that table is really in use.
  if (material != nullptr) {
    manager->SetMaterialTable(material);
    manager->SetMaterialKey(key);
  }
  return manager.Get();
}

// Refills the manager already bound under the id instead of making a new one, so pointers to it
// held elsewhere see the new style. It returns null when nothing is bound there.
maco::StyleManager* CMapStyleControlerImpl::UpdateStaticStyle(CMapStylePBParser& parser, uint64_t id, uint64_t version,
                                                              int32_t nameHash, bool merge) {
  NodePtr node;
  {
    qtk::RWLockReadGuard hold(&active_lock_);
    auto found = active_.find(id);
    // Copying the shared pointer keeps the node and its manager alive while they are filled
    // without the lock.
    if (found != active_.end()) node = found->second;
  }
  if (node == nullptr || node->manager == nullptr) return nullptr;
  FillManager(node->manager.Get(), parser, version, merge);
  node->bindTime.store(Now(), std::memory_order_relaxed);
  node->nameHash.store(nameHash, std::memory_order_relaxed);
  node->alive.store(1, std::memory_order_release);
  return node->manager.Get();
}

// Looks for a manager with the same name hash, version and theme hash, first in the active entry
// and then, if `revive` is set, in the history. For example, with style A active and style B of
// the same id parked a second ago, asking for B makes it active again and parks A if A is kept.
maco::StyleManager* CMapStyleControlerImpl::FindCustomStyleManager(uint64_t id, uint64_t version, int32_t nameHash,
                                                                   bool revive) {
  const uint64_t themeHash = GetRuntimeThemeHash();
  NodePtr active;
  {
    qtk::RWLockReadGuard hold(&active_lock_);
    auto found = active_.find(id);
    if (found != active_.end()) active = found->second;
  }
  if (active != nullptr && active->manager != nullptr && active->alive.load(std::memory_order_acquire) != 0 &&
      active->nameHash.load(std::memory_order_relaxed) == nameHash && active->manager->GetVersion() == version) {
    if (active->manager->GetRuntimeThemeHash() == themeHash) return active->manager.Get();
    if (!revive) return nullptr;
  }
  if (!revive) return nullptr;

  NodePtr parked;
  {
    qtk::RWLockWriteGuard hold(&history_lock_);
    auto byId = history_.find(id);
    if (byId == history_.end()) return nullptr;
    auto found = byId->second.find(nameHash);
    if (found == byId->second.end()) return nullptr;
    const NodePtr& candidate = found->second;
    if (candidate == nullptr || candidate->manager == nullptr ||
        candidate->nameHash.load(std::memory_order_relaxed) != nameHash ||
        candidate->manager->GetVersion() != version || candidate->manager->GetRuntimeThemeHash() != themeHash) {
      return nullptr;
    }
    // The node is copied before the erase, since `candidate` refers into the map. Taking it out
    // under the same write lock means only one caller can revive it.
    parked = candidate;
    byId->second.erase(found);
  }
  // The node is live again before it is published, because GetStyleMgr refuses dead nodes.
  parked->alive.store(1, std::memory_order_release);
  parked->bindTime.store(Now(), std::memory_order_relaxed);
  NodePtr previous;
  {
    qtk::RWLockWriteGuard hold(&active_lock_);
    NodePtr& entry = active_[id];
    previous = std::move(entry);
    entry = parked;
  }
  if (previous != nullptr && previous != parked) MoveToHistory(id, previous);
  if (id == kStaticStyleManagerId) static_manager_.store(parked->manager.Get(), std::memory_order_release);
  return parked->manager.Get();
}

void CMapStyleControlerImpl::PruneUnboundNodes() {
  // The flag makes calls with nothing unbound cheap. It is cleared before the scan, so an unbind
  // that comes in later sets it again for the next call.
  if (unbound_.exchange(0, std::memory_order_acq_rel) == 0) return;
  std::vector<NodePtr> dropped;  // released after the lock
  qtk::RWLockWriteGuard hold(&active_lock_);
  for (auto it = active_.begin(); it != active_.end();) {
    if (it->second == nullptr || it->second->alive.load(std::memory_order_acquire) == 0) {
      dropped.push_back(std::move(it->second));
      it = active_.erase(it);
    } else {
      ++it;
    }
  }
}

void CMapStyleControlerImpl::ExpireHistory() {
  const uint64_t now = Now();
  // The first call sweeps at once, and so does a call after the clock was set back, which would
  // otherwise block the expiry until the clock caught up. After a sweep at 10000 ms, a frame at
  // 10400 returns here and one at 11000 sweeps again.
  if (last_check_ms_ != 0 && now >= last_check_ms_ &&
      now - last_check_ms_ < static_cast<uint64_t>(check_interval_ms_)) {
    return;
  }
  last_check_ms_ = now;
  std::vector<NodePtr> dropped;  // released after the lock
  qtk::RWLockWriteGuard hold(&history_lock_);
  for (auto byId = history_.begin(); byId != history_.end();) {
    for (auto it = byId->second.begin(); it != byId->second.end();) {
      const uint64_t born = it->second != nullptr ? it->second->bindTime.load(std::memory_order_relaxed) : 0;
      const uint64_t age = now > born ? now - born : 0;
      // The limit is exclusive: a node parked at 9000 has age 2000 at 11000 and stays, then goes
      // at a sweep at 12000. A parking time in the future counts as age 0.
      if (it->second == nullptr || age > static_cast<uint64_t>(max_age_ms_)) {
        dropped.push_back(std::move(it->second));
        it = byId->second.erase(it);
      } else {
        ++it;
      }
    }
    // Ids with no parked nodes left are removed, so the outer map does not grow with every id ever
    // used.
    if (byId->second.empty()) {
      byId = history_.erase(byId);
    } else {
      ++byId;
    }
  }
}

uint64_t CMapStyleControlerImpl::MakeStyleCacheKey(int32_t type, int32_t mode, int32_t time, int32_t state) {
  // The type fills the high part of the key and the mode, time and state the low part. Going
  // through uint32_t keeps a negative type from spreading its sign into the upper bits.
  return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << style_framework::kCacheKeyTypeShift) |
         static_cast<uint64_t>(veld::MapModeTimeStateKey(mode, time, state));
}

void CMapStyleControlerImpl::SetStyleCacheEnabled(bool enabled) {
  cache_enabled_ = enabled ? 1 : 0;
  if (!enabled) {
    cache_.clear();
    allowed_keys_.clear();
    return;
  }
  // Enabling an enabled cache changes nothing. The first time, the loops below allow 2 types x 2
  // times x 3 states = 12 keys.
  if (!allowed_keys_.empty()) return;
  for (int32_t type : {kStyleCacheTypeLight, kStyleCacheTypeBase}) {
    for (int32_t time : kStyleCacheTimes) {
      for (int32_t state : kStyleCacheStates) {
        allowed_keys_.insert(MakeStyleCacheKey(type, kStyleCacheMode, time, state));
      }
    }
  }
}

bool CMapStyleControlerImpl::UpdatePbCache(CMapStylePBParser&& parser, uint64_t key, uint64_t version,
                                           int32_t nameHash) {
  // A refused parser has not been moved from yet, so the caller can go on using it after false.
  if (cache_enabled_ == 0 || allowed_keys_.count(key) == 0) return false;
  auto entry = std::make_unique<StyleCacheEntry>(std::move(parser));
  entry->cacheTime = Now();
  entry->version = version;
  entry->nameHash = nameHash;
  entry->themeSelection = kStyleCacheThemeUnset;
  // This destroys an earlier entry of the key, and with it the target of any pointer
  // FindCachedStyle gave out for it.
  cache_[key] = std::move(entry);
  return true;
}

// The entry still belongs to the cache; the pointer is good until the key is updated or the cache
// is cleared or disabled.
StyleCacheEntry* CMapStyleControlerImpl::FindCachedStyle(uint64_t key) {
  if (cache_enabled_ == 0) return nullptr;
  auto found = cache_.find(key);
  return found != cache_.end() ? found->second.get() : nullptr;
}

bool CMapStyleControlerImpl::HasCachedStyle(uint64_t key) {
  StyleCacheEntry* entry = FindCachedStyle(key);
  // An entry whose parser holds no style table counts as not cached.
  return entry != nullptr && entry->parser.GetStyleTable() != nullptr;
}

void CMapStyleControlerImpl::ClearStyleCache() { cache_.clear(); }

void CMapStyleControlerImpl::SetCountryStyleConfig(const StyleCountryConfig& config) {
  qtk::AutoLock hold(country_lock_);
  country_enabled_ = config.enabled ? 1 : 0;
  default_country_key_ = config.defaultKey;
  country_keys_ = config.keys;
}

// Maps a custom style key to the key of its material table, where 0 means the default table. With
// the setting enabled, keys {392} and default key 7, key 156 gives 0, 392 gives 392 and 500 gives
// 7. The plain keys are tested first, so they give 0 even when the configuration lists them.
uint16_t CMapStyleControlerImpl::ResolveMaterialKey(uint16_t key) {
  qtk::AutoLock hold(country_lock_);
  if (country_enabled_ == 0) return 0;
  for (uint16_t plain : kDefaultStyleCountryKeys) {
    if (key == plain) return 0;
  }
  if (country_keys_.count(key) != 0) return key;
  return static_cast<uint16_t>(default_country_key_);
}

// Tables are held by unique_ptr and dropped only with the controller, so a returned pointer
// survives later insertions.
CZvStyleMaterialTable* CMapStyleControlerImpl::GetOrCreateMaterialTable(uint16_t key) {
  if (key == 0) return default_material_.get();
  {
    qtk::RWLockReadGuard hold(&material_lock_);
    auto found = materials_.find(key);
    if (found != materials_.end()) return found->second.get();
  }
  // The table is built between the two locks, which keeps the time under the write lock short.
  auto fresh = std::make_unique<CZvStyleMaterialTable>();
  qtk::RWLockWriteGuard hold(&material_lock_);
  // Another thread may have inserted first: its table is kept, ours dropped.
  auto inserted = materials_.emplace(key, std::move(fresh));
  return inserted.first->second.get();
}

CZvStyleMaterialTable* CMapStyleControlerImpl::FindMaterialTable(uint16_t key) {
  if (key == 0) return default_material_.get();
  qtk::RWLockReadGuard hold(&material_lock_);
  auto found = materials_.find(key);
  return found != materials_.end() ? found->second.get() : nullptr;
}

void CMapStyleControlerImpl::SetLoadState(uint64_t key, int32_t state) {
  // Every update takes the write lock: two tasks may report at once.
  qtk::RWLockWriteGuard hold(&load_lock_);
  load_states_[key] = state;
}

int32_t CMapStyleControlerImpl::GetLoadState(uint64_t key) {
  qtk::RWLockReadGuard hold(&load_lock_);
  auto found = load_states_.find(key);
  // An absent key and a reset one both read as 0 and cannot be told apart.
  return found != load_states_.end() ? found->second : 0;
}

void CMapStyleControlerImpl::ResetLoadStates() {
  qtk::RWLockWriteGuard hold(&load_lock_);
  // The keys stay in the map; only their states go back to 0.
  for (auto& item : load_states_) item.second = 0;
}

size_t CMapStyleControlerImpl::GetActiveEntryCount() {
  qtk::RWLockReadGuard hold(&active_lock_);
  // The count includes slots emptied by an unbind until they are pruned.
  return active_.size();
}

size_t CMapStyleControlerImpl::GetHistoryCount(uint64_t id) {
  qtk::RWLockReadGuard hold(&history_lock_);
  auto found = history_.find(id);
  return found != history_.end() ? found->second.size() : 0;
}
