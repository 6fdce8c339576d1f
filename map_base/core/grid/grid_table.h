// The grids a tile source keeps, by 64-bit grid key, in least-recently-used
// order: adding or finding a grid makes it the newest. The table caps its
// size with a capacity (eviction of expired grids on add), drops expired
// grids once per frame, and hands every grid that leaves it to the
// framework's reclaim list when it was given one. The table holds that list
// by a counted reference: a table that outlives its framework's Uninit (its
// source is kept by someone else) finds the list closed and then releases
// leaving grids itself, on its clock's time.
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

#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"
#include "render/framework/resource_node.h"

namespace vitrel {
class ReclaimList;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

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
  // grid expired at its time, oldest first.
  virtual void EvictExpired(vitrel::VisitorParameter* param);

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
  };

  // Locks the table's mutex, when it has one, for a scope.
  class Guard {
   public:
    explicit Guard(qtk::Mutex* mutex) : mutex_(mutex) {
      if (mutex_) mutex_->Lock();
    }
    ~Guard() {
      if (mutex_) mutex_->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    qtk::Mutex* mutex_;
  };

  // Under the mutex: while over capacity, removes the oldest expired grid
  // (one at most).
  void EvictOne();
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
  // Atomic: a table shared across threads is stamped outside its mutex.
  std::atomic<int64_t> time_stamp_ms_{-1};
};

}  // namespace maco
