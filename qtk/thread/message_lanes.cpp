#include "qtk/thread/message_lanes.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "qtk/lock.h"
#include "qtk/thread/message.h"

namespace qtk {

namespace {

// Lanes a thread remembers (set id and lane); a miss walks the set's list.
constexpr uint32_t kLaneCacheEntries = 4;

// Owner word of the shared lane: no thread's token.
constexpr uint64_t kSharedLaneOwner = ~uint64_t{0};
constexpr int kLaneOwnerSlotShift = 32;

// A thread's token: its slot in the owner table (high half) and the slot's
// generation while the thread holds it (low half, never 0). The generation
// moves on when the thread ends, so a lane whose owner token no longer
// matches its slot's generation belongs to nobody and may be taken over.
// Slots are handed out and given back under the table's lock (once per
// thread).
std::atomic<uint32_t> g_lane_owner_generation[kMessageLaneOwners];
volatile int32_t g_lane_owner_lock = 0;
uint32_t g_lane_owner_free[kMessageLaneOwners];
uint32_t g_lane_owner_free_count = 0;
uint32_t g_lane_owner_used = 0;

std::atomic<uint64_t> g_lane_set_ids{0};

struct LaneThreadState {
  // 0 until the thread first posts, and for good once it has ended or when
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
    // After the thread's last post (release), so that the thread taking a
    // lane over sees everything this one stored.
    uint32_t next = g_lane_owner_generation[slot].load(std::memory_order_relaxed) + 1;
    if (next == 0) next = 1;
    g_lane_owner_generation[slot].store(next, std::memory_order_release);
    g_lane_owner_free[g_lane_owner_free_count++] = slot;
  }
};

thread_local LaneThreadState t_lane_thread;

// The calling thread's token; 0 when it has none (ended, or every slot is
// held).
uint64_t LaneThreadToken(LaneThreadState& state) {
  if (state.token != 0 || state.closed || state.no_slot) return state.token;
  SpinLockGuard guard(&g_lane_owner_lock);
  uint32_t slot = 0;
  if (g_lane_owner_free_count != 0) {
    slot = g_lane_owner_free[--g_lane_owner_free_count];
  } else if (g_lane_owner_used < kMessageLaneOwners) {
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

// Ticket order on 32-bit differences (tickets wrap).
inline bool LaneBefore(const Message* a, const Message* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a->sequence) - static_cast<uint32_t>(b->sequence)) < 0;
}

}  // namespace

struct MessageLanes::Lane {
  MessageRing ring;
  // The owner's token (kSharedLaneOwner for the shared lane); changes only
  // when a thread takes the lane over.
  alignas(kRingCacheLine) std::atomic<uint64_t> owner{0};
  // Posters of the shared lane take turns.
  volatile int32_t post_lock = 0;
  // Consumer only (Count reads it on any thread): the lane's oldest
  // message, out of the ring.
  alignas(kRingCacheLine) std::atomic<Message*> held{nullptr};
  // Written before the lane is published.
  Lane* next = nullptr;
};

MessageLanes::MessageLanes(uint32_t lane_capacity)
    : lane_capacity_(lane_capacity), id_(g_lane_set_ids.fetch_add(1, std::memory_order_relaxed) + 1) {}

MessageLanes::~MessageLanes() {
  Lane* lane = lanes_.load(std::memory_order_acquire);
  lanes_.store(nullptr, std::memory_order_relaxed);
  while (lane != nullptr) {
    std::unique_ptr<Lane> owned(lane);
    lane = lane->next;
  }
}

uint32_t MessageLanes::Count() const {
  uint32_t count = 0;
  for (Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) {
    count += lane->ring.Count();
    if (lane->held.load(std::memory_order_relaxed) != nullptr) ++count;
  }
  return count;
}

uint32_t MessageLanes::LaneCount() const {
  uint32_t count = 0;
  for (Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) ++count;
  return count;
}

MessageLanes::Lane* MessageLanes::FindOrMakeLane(uint64_t owner) {
  Lane* first = lanes_.load(std::memory_order_acquire);
  for (Lane* lane = first; lane != nullptr; lane = lane->next) {
    if (lane->owner.load(std::memory_order_relaxed) == owner) return lane;
  }
  if (owner != kSharedLaneOwner) {
    for (Lane* lane = first; lane != nullptr; lane = lane->next) {
      uint64_t seen = lane->owner.load(std::memory_order_relaxed);
      if (!LaneOwnerEnded(seen)) continue;
      if (lane->owner.compare_exchange_strong(seen, owner, std::memory_order_acq_rel, std::memory_order_relaxed)) {
        return lane;
      }
    }
  }
  std::unique_ptr<Lane> fresh(new (std::nothrow) Lane);  // nothrow: failure is reported below
  if (fresh == nullptr || !fresh->ring.Init(lane_capacity_)) {
    fprintf(stderr, "qtk: out of memory creating a message lane (capacity %u)\n", lane_capacity_);
    abort();
  }
  fresh->owner.store(owner, std::memory_order_relaxed);
  Lane* head = lanes_.load(std::memory_order_relaxed);
  do {
    fresh->next = head;
  } while (!lanes_.compare_exchange_weak(head, fresh.get(), std::memory_order_release, std::memory_order_relaxed));
  return fresh.release();
}

MessageLanes::Lane* MessageLanes::LaneOfThisThread() {
  LaneThreadState& state = t_lane_thread;
  for (const LaneThreadState::Entry& e : state.cache) {
    if (e.set_id == id_) return static_cast<Lane*>(e.lane);
  }
  const uint64_t token = LaneThreadToken(state);
  Lane* lane = FindOrMakeLane(token != 0 ? token : kSharedLaneOwner);
  if (!state.closed) {
    state.cache[state.next_entry] = LaneThreadState::Entry{id_, lane};
    state.next_entry = (state.next_entry + 1) % kLaneCacheEntries;
  }
  return lane;
}

void MessageLanes::Post(Lane* lane, Message* msg, uint32_t ticket_base) {
  msg->sequence = static_cast<int32_t>(tickets_.fetch_add(1, std::memory_order_relaxed) + ticket_base);
  lane->ring.Append(msg);
}

void MessageLanes::AppendNumbered(Message* msg, uint32_t ticket_base) {
  Lane* lane = LaneOfThisThread();
  if (lane->owner.load(std::memory_order_relaxed) == kSharedLaneOwner) {
    SpinLockGuard guard(&lane->post_lock);
    Post(lane, msg, ticket_base);
    return;
  }
  Post(lane, msg, ticket_base);
}

Message* MessageLanes::Head(Lane* lane) {
  Message* held = lane->held.load(std::memory_order_relaxed);
  if (held != nullptr) return held;
  Message* msg = nullptr;
  if (!lane->ring.Take(&msg)) return nullptr;
  lane->held.store(msg, std::memory_order_relaxed);
  return msg;
}

// The lowest held message is a candidate. Every lane that was empty is then
// looked at again (and lanes made meanwhile): whatever was stored before
// the candidate became visible to its poster is visible by now. A lower
// ticket found that way becomes the candidate, and the empty lanes are
// looked at once more, until a pass changes nothing.
bool MessageLanes::Take(Message** out) {
  Lane* best = nullptr;
  Message* best_msg = nullptr;
  for (Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) {
    Message* msg = Head(lane);
    if (msg != nullptr && (best_msg == nullptr || LaneBefore(msg, best_msg))) {
      best = lane;
      best_msg = msg;
    }
  }
  if (best == nullptr) return false;
  for (bool changed = true; changed;) {
    changed = false;
    for (Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) {
      if (lane->held.load(std::memory_order_relaxed) != nullptr) continue;
      Message* msg = Head(lane);
      if (msg != nullptr && LaneBefore(msg, best_msg)) {
        best = lane;
        best_msg = msg;
        changed = true;
      }
    }
  }
  best->held.store(nullptr, std::memory_order_relaxed);
  *out = best_msg;
  return true;
}

}  // namespace qtk
