// Owners of per-thread lanes: which thread a lane that only one thread
// appends to belongs to, and when that thread has ended.
//
// A thread's token is its slot in a process-wide owner table (high half)
// and the slot's generation while the thread holds it (low half, never 0).
// The generation moves on when the thread ends, after its last append, so a
// lane whose owner token no longer matches its slot's generation belongs to
// nobody: the next thread that needs a lane of the same set takes it over,
// with what it holds, instead of making another. Every kind of lane set
// (message lanes, card request lanes) shares the one table, so a thread has
// one token for all of them. Threads beyond kLaneOwnerSlots at once, and a
// thread that appends while it ends (from a thread-local destructor), have
// no token and append on the set's shared lane, one at a time.
#pragma once

#include <stdint.h>

#include <atomic>

namespace qtk {

// Threads that may hold a lane of their own at the same time.
constexpr uint32_t kLaneOwnerSlots = 1024;

// Owner word of a set's shared lane: no thread's token.
constexpr uint64_t kSharedLaneOwner = ~uint64_t{0};

// The calling thread's token (taken on the first call); 0 when it has none:
// it has ended, or every slot is held.
uint64_t ThisThreadLaneOwner();

// Whether the thread of `owner` has ended (false for the shared lane).
// Acquires what that thread stored before it ended.
bool LaneOwnerEnded(uint64_t owner);

// A new id for a set of lanes, never given out before.
uint64_t NewLaneSetId();

// The calling thread's cached lane of set `set_id`; null when not cached.
// The cache is emptied when the thread ends (its lanes may then be taken
// over).
void* CachedLane(uint64_t set_id);
// Remembers `lane` as the calling thread's lane of `set_id` (nothing once
// the thread has ended). A few sets are kept; older entries go first.
void RememberLane(uint64_t set_id, void* lane);

// In the list of lanes from `first` (each with `std::atomic<uint64_t>
// owner` and `Lane* next`), the lane of `owner`, or else one whose owner
// has ended, taken over for `owner`; null when there is neither. The shared
// lane is found, never taken over.
template <class Lane>
Lane* FindOrTakeOverLane(Lane* first, uint64_t owner) {
  for (Lane* lane = first; lane != nullptr; lane = lane->next) {
    if (lane->owner.load(std::memory_order_relaxed) == owner) return lane;
  }
  if (owner == kSharedLaneOwner) return nullptr;
  for (Lane* lane = first; lane != nullptr; lane = lane->next) {
    uint64_t seen = lane->owner.load(std::memory_order_relaxed);
    if (!LaneOwnerEnded(seen)) continue;
    if (lane->owner.compare_exchange_strong(seen, owner, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return lane;
    }
  }
  return nullptr;
}

}  // namespace qtk
