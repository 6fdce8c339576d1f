/*
 * Keeps grids in two joined structures: a hash index that owns one node per key, and an intrusive
 * list that threads the same nodes from oldest to newest use. Adding, finding and removing first
 * stamp the table's time, then take the optional mutex; the stamp dates each use and decides which
 * grids count as expired. An add may evict one grid, while the per-frame pass can drop many,
 * steered by the bound TileCache's capacity and keep rules. Single removals, evictions and trims
 * end in RemoveNode, whereas Clear empties both structures itself.
 */
#include "map_base/core/grid/grid_table.h"

#include <limits>
#include <utility>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"

namespace maco {

namespace {
// Maximum load factor of the index.
constexpr float kIndexMaxLoadFactor = 1.0f;

bool RunAlways(GridTable*, vitrel::VisitorParameter*) { return true; }
int64_t WallClock() { return vitrel::EngineTimeMillis(); }
}  // namespace

void TileCache::AddKeepRule(int32_t dataType, TileKeepRule rule) {
  // An empty rule is dropped here because ShouldKeep calls the stored rules without testing them,
  // and calling an empty std::function throws.
  if (rule) m_rules.emplace_back(dataType, std::move(rule));
}

std::vector<int32_t> TileCache::GetKeepRuleTypes() const {
  std::vector<int32_t> types;
  for (const auto& rule : m_rules) types.push_back(rule.first);
  return types;
}

bool TileCache::ShouldKeep(const TileCacheEntry* entry, int32_t dataType) const {
  for (const auto& rule : m_rules) {
    // The first matching rule that says yes ends the search; with no matching rule the entry is
    // not kept. Given one rule for type 3 and one for any type, an entry of type 5 is put to the
    // second only.
    if ((rule.first == kKeepRuleAnyType || rule.first == dataType) && rule.second(entry, m_framework)) return true;
  }
  return false;
}

GridTable::GridTable(vitrel::ReclaimList* release_target, bool use_mutex, bool evict_on_add)
    : mutex_(use_mutex ? std::make_unique<qtk::Mutex>() : nullptr),
      capacity_(kDefaultCapacity),
      release_target_(release_target),
      evict_on_add_(evict_on_add),
      frame_filter_(&RunAlways),
      clock_(&WallClock) {
  index_.max_load_factor(kIndexMaxLoadFactor);
  // Without a list release_ stays empty, and a leaving grid just loses the table's reference.
  if (release_target_ != nullptr) {
    // The table's own reference keeps the list as long as this function.
    vitrel::ReclaimList* target = release_target_.Get();
    release_ = [target](vitrel::ResourceNode* grid) { target->AddOnce(grid); };
  }
}

GridTable::GridTable(vitrel::ReclaimList* release_target, uint32_t capacity, bool use_mutex, bool evict_on_add)
    : GridTable(release_target, use_mutex, evict_on_add) {
  capacity_ = capacity;
  // The delegated constructor has already set the load factor, from which reserve works out the
  // number of buckets.
  index_.reserve(capacity);
}

// The members are destroyed only after this body, so the release function and its list are still
// there to take the grids.
GridTable::~GridTable() { Clear(); }

void GridTable::SetClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(&WallClock); }

size_t GridTable::CountLocked() const {
  qtk::OptionalAutoLock guard(mutex_.get());
  return index_.size();
}

void GridTable::Touch() {
  vitrel::Framework* framework = release_target_ ? release_target_->GetFramework() : nullptr;
  time_stamp_ms_.store(framework ? framework->GetFrameRecord().logic_begin_ms.load() : clock_(),
                       std::memory_order_release);
}

bool GridTable::Add(vitrel::ResourceNode* grid) {
  Touch();
  if (grid == nullptr) return false;
  const uint64_t key = grid->GetGuid();
  {
    qtk::OptionalAutoLock guard(mutex_.get());
    // operator[] makes an empty slot for a new key, so one look-up both tests for the key and
    // inserts it.
    std::unique_ptr<Node>& slot = index_[key];
    if (slot) return false;
    slot = std::make_unique<Node>();
    slot->key = key;
    slot->grid = grid;
    NoteUse(slot.get());
    active_.PushBack(slot.get());
  }
  // EvictOne takes the mutex itself, so the guard's scope has to end first.
  if (evict_on_add_) EvictOne();
  return true;
}

vitrel::SmartPtr<vitrel::ResourceNode> GridTable::Find(uint64_t key) {
  Touch();
  qtk::OptionalAutoLock guard(mutex_.get());
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  NoteUse(it->second.get());
  active_.PushBack(it->second.get());
  // The new reference is made before the guard unlocks, so a Remove on another thread cannot free
  // the grid in between.
  return it->second->grid;
}

bool GridTable::Remove(uint64_t key) {
  Touch();
  qtk::OptionalAutoLock guard(mutex_.get());
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  RemoveNode(it->second.get());
  return true;
}

void GridTable::Clear() {
  Touch();
  qtk::OptionalAutoLock guard(mutex_.get());
  // The index owns the nodes: take them over first so that the grids'
  // releases run on a consistent (empty) table.
  std::unordered_map<uint64_t, std::unique_ptr<Node>> nodes;
  nodes.swap(index_);
  // RemoveNode does not fit here: it erases from index_, which is already empty.
  while (vitrel::IntrusiveListNode* link = active_.PopFront()) {
    Node* node = AsNode(link);
    if (release_ && node->grid) release_(node->grid.Get());
    nodes.erase(node->key);
  }
  nodes.clear();
}

size_t GridTable::RemoveIf(const std::function<bool(vitrel::ResourceNode* grid)>& predicate) {
  Touch();
  if (!predicate) return 0;
  qtk::OptionalAutoLock guard(mutex_.get());
  // Collected first, since erasing from index_ inside the loop would invalidate the loop's
  // iterator.
  std::vector<Node*> doomed;
  for (auto& entry : index_) {
    Node* node = entry.second.get();
    if (node->grid && predicate(node->grid.Get())) doomed.push_back(node);
  }
  for (Node* node : doomed) RemoveNode(node);
  return doomed.size();
}

vitrel::SmartPtr<vitrel::ResourceNode> GridTable::FindIf(
    const std::function<bool(vitrel::ResourceNode* grid)>& predicate) {
  if (!predicate) return nullptr;
  qtk::OptionalAutoLock guard(mutex_.get());
  for (auto& entry : index_) {
    Node* node = entry.second.get();
    if (node->grid && predicate(node->grid.Get())) return node->grid;
  }
  return nullptr;
}

void GridTable::EvictExpired(vitrel::VisitorParameter* param) {
  if (frame_filter_ && !frame_filter_(this, param)) return;
  Touch();
  qtk::OptionalAutoLock guard(mutex_.get());
  const int64_t now_ms = GetTimeStamp();
  const int32_t cache_capacity = tile_cache_ ? tile_cache_->GetCapacity() : 0;
  if (cache_capacity > 0) {
    TrimToCache(now_ms, static_cast<uint32_t>(cache_capacity));
    return;
  }
  vitrel::IntrusiveListNode* link = active_.Head();
  while (link != nullptr) {
    // Read before the removal, which destroys the node together with its link.
    vitrel::IntrusiveListNode* newer = link->next;
    Node* node = AsNode(link);
    if (node->grid->IsExpired(now_ms, kExpiryFactor)) RemoveNode(node);
    link = newer;
  }
}

void GridTable::EvictOne() {
  qtk::OptionalAutoLock guard(mutex_.get());
  // The capacity is a soft limit: when no grid has expired, nothing is removed and the table stays
  // above it.
  if (index_.size() <= capacity_) return;
  const int64_t now_ms = GetTimeStamp();
  for (vitrel::IntrusiveListNode* link = active_.Head(); link != nullptr; link = link->next) {
    Node* node = AsNode(link);
    if (node->grid->IsExpired(now_ms, kExpiryFactor)) {
      RemoveNode(node);
      return;
    }
  }
}

void GridTable::SetTileCache(vitrel::SmartPtr<TileCache> cache) {
  qtk::OptionalAutoLock guard(mutex_.get());
  tile_cache_ = std::move(cache);
}

void GridTable::NoteUse(Node* node) {
  // The count stops at the largest int32_t, because signed overflow is undefined.
  if (node->uses < std::numeric_limits<int32_t>::max()) ++node->uses;
  node->last_use_ms = GetTimeStamp();
}

void GridTable::TrimToCache(int64_t now_ms, uint32_t cache_capacity) {
  // Oldest first: the expired grids no keep rule keeps go first; the kept
  // ones go only when the table is over the capacity without the others.
  std::vector<Node*> kept;
  vitrel::IntrusiveListNode* link = active_.Head();
  while (link != nullptr && index_.size() > cache_capacity) {
    vitrel::IntrusiveListNode* newer = link->next;
    Node* node = AsNode(link);
    if (node->grid->IsExpired(now_ms, kExpiryFactor)) {
      TileCacheEntry entry;
      entry.usedCount = node->uses;
      entry.limit = cache_capacity;
      entry.lastUseTime = node->last_use_ms;
      if (tile_cache_->ShouldKeep(&entry, static_cast<int32_t>(GridKeyDataType(node->key)))) {
        kept.push_back(node);
      } else {
        RemoveNode(node);
      }
    }
    link = newer;
  }
  // Example: 103 grids, capacity 100, expired from oldest to newest A (kept by a rule), B (not
  // kept), C and D (kept). The walk removes B, leaving 102; this loop then removes A and C,
  // reaches 100 and stops, so D stays.
  for (Node* node : kept) {
    if (index_.size() <= cache_capacity) break;
    RemoveNode(node);
  }
}

// The grid is handed over while the table's reference still keeps it alive. The node is gone on
// return, so callers must not read it or its links afterwards.
void GridTable::RemoveNode(Node* node) {
  if (release_) release_(node->grid.Get());
  active_.Remove(node);
  // Erasing the entry destroys the node, which releases the grid reference.
  index_.erase(node->key);
}

}  // namespace maco
