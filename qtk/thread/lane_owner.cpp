#include "qtk/thread/lane_owner.h"

#include "qtk/lock.h"

namespace qtk {

namespace {

// Lanes a thread remembers (set id and lane); a miss walks the set's list.
constexpr uint32_t kLaneCacheEntries = 4;
constexpr int kLaneOwnerSlotShift = 32;

// Slots are handed out and given back under the table's lock (once per
// thread).
std::atomic<uint32_t> g_lane_owner_generation[kLaneOwnerSlots];
volatile int32_t g_lane_owner_lock = 0;
uint32_t g_lane_owner_free[kLaneOwnerSlots];
uint32_t g_lane_owner_free_count = 0;
uint32_t g_lane_owner_used = 0;

std::atomic<uint64_t> g_lane_set_ids{0};

struct LaneThreadState {
  // 0 until the thread first asks, and for good once it has ended or when
  // the table was full.
  uint64_t token = 0;
  bool closed = false;
  bool no_slot = false;
  struct Entry {
    uint64_t set_id = 0;
    void* lane = nullptr;
  } cache[kLaneCacheEntries];
  uint32_t next_entry = 0;

  ~LaneThreadState() {
    for (Entry& e : cache) e = Entry{};
    closed = true;
    if (token == 0) return;
    const uint32_t slot = static_cast<uint32_t>(token >> kLaneOwnerSlotShift);
    token = 0;
    SpinLockGuard guard(&g_lane_owner_lock);
    // After the thread's last append (release), so that the thread taking a
    // lane over sees everything this one stored.
    uint32_t next = g_lane_owner_generation[slot].load(std::memory_order_relaxed) + 1;
    if (next == 0) next = 1;
    g_lane_owner_generation[slot].store(next, std::memory_order_release);
    g_lane_owner_free[g_lane_owner_free_count++] = slot;
  }
};

thread_local LaneThreadState t_lane_thread;

}  // namespace

uint64_t ThisThreadLaneOwner() {
  LaneThreadState& state = t_lane_thread;
  if (state.token != 0 || state.closed || state.no_slot) return state.token;
  SpinLockGuard guard(&g_lane_owner_lock);
  uint32_t slot = 0;
  if (g_lane_owner_free_count != 0) {
    slot = g_lane_owner_free[--g_lane_owner_free_count];
  } else if (g_lane_owner_used < kLaneOwnerSlots) {
    slot = g_lane_owner_used++;
  } else {
    state.no_slot = true;
    return 0;
  }
  uint32_t generation = g_lane_owner_generation[slot].load(std::memory_order_relaxed);
  if (generation == 0) {
    generation = 1;
    g_lane_owner_generation[slot].store(generation, std::memory_order_relaxed);
  }
  state.token = (static_cast<uint64_t>(slot) << kLaneOwnerSlotShift) | generation;
  return state.token;
}

bool LaneOwnerEnded(uint64_t owner) {
  if (owner == kSharedLaneOwner) return false;
  const uint32_t slot = static_cast<uint32_t>(owner >> kLaneOwnerSlotShift);
  return g_lane_owner_generation[slot].load(std::memory_order_acquire) != static_cast<uint32_t>(owner);
}

uint64_t NewLaneSetId() { return g_lane_set_ids.fetch_add(1, std::memory_order_relaxed) + 1; }

void* CachedLane(uint64_t set_id) {
  for (const LaneThreadState::Entry& e : t_lane_thread.cache) {
    if (e.set_id == set_id) return e.lane;
  }
  return nullptr;
}

void RememberLane(uint64_t set_id, void* lane) {
  LaneThreadState& state = t_lane_thread;
  if (state.closed) return;
  state.cache[state.next_entry] = LaneThreadState::Entry{set_id, lane};
  state.next_entry = (state.next_entry + 1) % kLaneCacheEntries;
}

}  // namespace qtk
