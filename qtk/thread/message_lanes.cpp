#include "qtk/thread/message_lanes.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "qtk/lock.h"
#include "qtk/thread/lane_owner.h"
#include "qtk/thread/message.h"

namespace qtk {

namespace {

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

MessageLanes::MessageLanes(uint32_t lane_capacity) : lane_capacity_(lane_capacity), id_(NewLaneSetId()) {}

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
  if (Lane* found = FindOrTakeOverLane(lanes_.load(std::memory_order_acquire), owner)) return found;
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
  if (void* cached = CachedLane(id_)) return static_cast<Lane*>(cached);
  const uint64_t token = ThisThreadLaneOwner();
  Lane* lane = FindOrMakeLane(token != 0 ? token : kSharedLaneOwner);
  RememberLane(id_, lane);
  return lane;
}

void MessageLanes::Post(Lane* lane, Message* msg, uint32_t ticket_base) {
  msg->sequence = static_cast<int32_t>(tickets_.fetch_add(1, std::memory_order_relaxed) + ticket_base);
  // One producer at a time: the owner, or the shared lane's lock holder.
  lane->ring.AppendSingle(msg);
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
