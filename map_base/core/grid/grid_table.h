// The grids a tile source keeps, by 64-bit grid key, in least-recently-used
// order: adding or finding a grid makes it the newest. The table caps its
// size with a capacity (eviction of expired grids on add), drops expired
// grids once per frame, and hands every grid that leaves it to the
// framework's reclaim list when it was given one. The table holds that list
// by a counted reference: a table that outlives its framework's Uninit (its
// source is kept by someone else) finds the list closed and then releases
// leaving grids itself, on its clock's time.
//
// A table bound to its plugin's tile cache parks the grids that left the
// view: an expired grid stays (with its tile) while the table holds no more
// grids than the cache's capacity, so a tile that comes back into view is
// drawn again without a request. Past that capacity the per-frame pass
// drops expired grids oldest first: those the cache's keep rules do not
// keep, then, while the table is still over the capacity, the kept ones.
// Grids that have not expired (in view, or held elsewhere) always stay.
//
// Threads: a source's table runs on the view's logic thread without a lock;
// a creator that shares a table across threads asks for the mutex, which
// then guards the index and the list.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"
#include "render/framework/resource_node.h"

namespace vitrel {
class Framework;
class ReclaimList;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

// A tile cache entry as the keep rules read it. For a grid of a table:
// the frames the view used it (each look-up and the add count one), the
// cache's capacity as its limit, and the table time of its last use.
struct TileCacheEntry {
  int32_t usedCount = 0;
  uint32_t limit = 0;
  int64_t lastUseTime = 0;
};

// True keeps the entry; asked before the cache trims it.
using TileKeepRule = std::function<bool(const TileCacheEntry* entry, vitrel::Framework* framework)>;
inline constexpr int32_t kKeepRuleAnyType = -1;

// The tile cache of one plugin: the capacities and keep rules the view's
// start-up sizes from the screen. The plugin's tile sources bind their grid
// tables to it (GridTable::SetTileCache), which then keep up to the capacity
// of grids that left the view and trim past it by ShouldKeep.
class TileCache : public vitrel::RefCounted {
 public:
  explicit TileCache(vitrel::Framework* framework) : m_framework(framework) {}
  void SetCapacity(int32_t capacity) { m_capacity = capacity; }
  void SetSecondCapacity(uint32_t capacity) { m_secondCapacity = capacity; }
  // `dataType` kKeepRuleAnyType binds the rule to every data type.
  void AddKeepRule(int32_t dataType, TileKeepRule rule);
  int32_t GetCapacity() const { return m_capacity; }
  uint32_t GetSecondCapacity() const { return m_secondCapacity; }
  // The data types of the rules in the order they were added.
  std::vector<int32_t> GetKeepRuleTypes() const;
  // True when a rule of the entry's data type (or of any type) keeps it.
  bool ShouldKeep(const TileCacheEntry* entry, int32_t dataType) const;

 private:
  vitrel::Framework* m_framework;
  int32_t m_capacity = 0;
  uint32_t m_secondCapacity = 0;
  std::vector<std::pair<int32_t, TileKeepRule>> m_rules;
};

class GridTable {
 public:
  static constexpr uint32_t kDefaultCapacity = 65535;
  // Grids are tested for expiry at the table's time with this factor.
  static constexpr float kExpiryFactor = 1.0f;

  // Decides whether the per-frame expiry pass runs.
  using FrameFilter = std::function<bool(GridTable* table, vitrel::VisitorParameter* param)>;
  // Called with every grid that leaves the table.
  using ReleaseFunction = std::function<void(vitrel::ResourceNode* grid)>;
  // Time source of a table without release target (milliseconds).
  using Clock = std::function<int64_t()>;

  // `release_target` (may be null): the framework's reclaim list; the
  // table's time is then the frame time of the list's framework, until the
  // list is closed.
  GridTable(vitrel::ReclaimList* release_target, bool use_mutex, bool evict_on_add);
  // As above with a capacity; the index reserves buckets for that many keys.
  GridTable(vitrel::ReclaimList* release_target, uint32_t capacity, bool use_mutex, bool evict_on_add);
  // Clear().
  virtual ~GridTable();
  GridTable(const GridTable&) = delete;
  GridTable& operator=(const GridTable&) = delete;

  // Stamps the table with the frame time (with a release target) or the
  // clock. Every operation below starts with it.
  void Touch();
  // True when the grid's key was new: the grid is stored (with a reference)
  // as the newest. A key already present keeps its stored grid and place.
  // Null is refused (false).
  bool Add(vitrel::ResourceNode* grid);
  // A new reference to the grid of `key`, made the newest; null when absent.
  vitrel::SmartPtr<vitrel::ResourceNode> Find(uint64_t key);
  // Removes the grid of `key`; true when one was removed.
  bool Remove(uint64_t key);
  // Removes every grid.
  void Clear();
  // Removes every grid for which `predicate` holds (the table's time is
  // stamped as by Clear); returns how many went. The predicate runs under
  // the table's mutex and must not use the table.
  size_t RemoveIf(const std::function<bool(vitrel::ResourceNode* grid)>& predicate);
  // A new reference to a grid for which `predicate` holds (the first one
  // found, in no defined order), or null; the table is not changed. The
  // predicate runs under the table's mutex and must not use the table.
  vitrel::SmartPtr<vitrel::ResourceNode> FindIf(const std::function<bool(vitrel::ResourceNode* grid)>& predicate);
  // Unless the frame filter says no: touches the table and removes every
  // grid expired at its time, oldest first. With a tile cache of a capacity
  // above 0 it removes them only while the table holds more grids than that
  // capacity, those the cache's rules keep last (see the file comment).
  virtual void EvictExpired(vitrel::VisitorParameter* param);
  // Binds the table to a plugin's tile cache (null unbinds it).
  void SetTileCache(vitrel::SmartPtr<TileCache> cache);
  TileCache* GetTileCache() const { return tile_cache_.Get(); }

  size_t Count() const { return index_.size(); }
  // Count() under the table's mutex, for a reader on another thread.
  size_t CountLocked() const;
  uint32_t GetCapacity() const { return capacity_; }
  void SetCapacity(uint32_t capacity) { capacity_ = capacity; }
  int64_t GetTimeStamp() const { return time_stamp_ms_.load(std::memory_order_acquire); }
  void SetFrameFilter(FrameFilter filter) { frame_filter_ = std::move(filter); }
  // For a table without release target (or whose target is closed); an
  // empty clock restores the wall clock.
  void SetClock(Clock clock);

 private:
  struct Node : vitrel::IntrusiveListNode {
    uint64_t key = 0;
    vitrel::SmartPtr<vitrel::ResourceNode> grid;
    // Uses (the add and every look-up) and the table time of the last one.
    int32_t uses = 0;
    int64_t last_use_ms = 0;
  };

  // Under the mutex: while over capacity, removes the oldest expired grid
  // (one at most).
  void EvictOne();
  // Caller holds the mutex: the cache's pass of EvictExpired.
  void TrimToCache(int64_t now_ms, uint32_t cache_capacity);
  // Caller holds the mutex: counts a use of the node at the table's time.
  void NoteUse(Node* node);
  // Caller holds the mutex. Hands the grid to the release function, then
  // unlinks the node and destroys it (which releases the table's reference).
  void RemoveNode(Node* node);
  static Node* AsNode(vitrel::IntrusiveListNode* link) { return static_cast<Node*>(link); }

  std::unordered_map<uint64_t, std::unique_ptr<Node>> index_;
  // Oldest at the head, newest at the tail.
  vitrel::IntrusiveList active_;
  std::unique_ptr<qtk::Mutex> mutex_;
  uint32_t capacity_;
  ReleaseFunction release_;
  vitrel::SmartPtr<vitrel::ReclaimList> release_target_;
  bool evict_on_add_;
  FrameFilter frame_filter_;
  Clock clock_;
  vitrel::SmartPtr<TileCache> tile_cache_;
  // Atomic: a table shared across threads is stamped outside its mutex.
  std::atomic<int64_t> time_stamp_ms_{-1};
};

}  // namespace maco
