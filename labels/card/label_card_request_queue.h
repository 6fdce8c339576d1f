// The queue through which card requests cross threads: card animation
// requests posted by any thread and card layout results handed back by card
// builds, both taken out by the label's one consumer (the logic thread, or
// the collision pass for card results).
//
// Every thread that posts gets a lane of its own in the queue: a ring of
// slots only that thread writes, so posters on different threads write no
// cache line in common, and a post is a plain store of the record and a
// release store of the lane's tail (no read-modify-write). A lane is made on the thread's
// first post (a queue nothing was ever posted to holds no memory) and kept
// until the queue is destroyed; which thread owns it is the qtk lane owner
// token (qtk/thread/lane_owner.h). When a thread ends, its lane stays with
// what it holds and is handed on: the next thread that posts takes it over
// instead of making another. Threads without a token (beyond the owner
// table, or posting while they end) post on one shared lane, one at a time.
//
// A full ring never refuses a request: the poster puts it at the end of its
// lane's overflow list (under the lane's lock, which only that poster and
// the consumer take) and keeps to the list until the consumer has taken
// everything in it, so that the lane's order holds. Steady traffic allocates
// nothing: the overflow lists keep their capacity.
//
// Order: the requests of one thread come in the order it posted them.
// Requests of different threads come in no fixed order between them (the
// consumer takes from the lanes in turn, at most what a lane held when it
// looked). Nothing is lost or handed over twice.
//
// Threads: any number of threads Enqueue at once; one consumer at a time
// (Dequeue, RemoveIf, IsEmpty). Destroy, and destruction, run while no
// other thread uses the queue; the queue may be posted to again afterwards.
// Records are copied in on Enqueue and moved out on Dequeue (a taken
// shared_ptr is not kept by the queue).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "qtk/thread/lane_owner.h"
#include "render/base/log.h"

namespace veld {

// Slots of a card request lane before its overflow list takes the rest.
// The labels' queues see a few requests a frame. A lane is four cache
// lines plus its slots (640 bytes for an animation request's lane), made
// once its thread has posted; more slots gained nothing with 4 producers
// posting as fast as they can (the consumer bounds the rate).
inline constexpr uint32_t kLabelCardLaneSlots = 16;

template <class T>
class LabelCardRequestQueue {
 public:
  // Every lane gets `laneSlots` slots, rounded up to a power of two (at
  // least 2).
  explicit LabelCardRequestQueue(uint32_t laneSlots = kLabelCardLaneSlots) : laneSlots_(RoundUp(laneSlots)) {}
  ~LabelCardRequestQueue() { Destroy(); }
  LabelCardRequestQueue(const LabelCardRequestQueue&) = delete;
  LabelCardRequestQueue& operator=(const LabelCardRequestQueue&) = delete;

  // Any thread. Always true: a lane that cannot be made ends the process.
  bool Enqueue(const T& request) {
    const uint64_t owner = qtk::ThisThreadLaneOwner();
    if (owner == 0) {
      Lane* shared = LaneOf(qtk::kSharedLaneOwner);
      std::lock_guard<std::mutex> turn(shared->postLock);
      Post(*shared, request);
      return true;
    }
    Post(*LaneOf(owner), request);
    return true;
  }

  // Consumer: moves a queued request into `out`; false when there is none.
  bool Dequeue(T& out) {
    if (heldNext_ < held_.size()) {
      out = std::move(held_[heldNext_++]);
      if (heldNext_ == held_.size()) {
        held_.clear();
        heldNext_ = 0;
      }
      return true;
    }
    return TakeFromLanes(out);
  }

  // Consumer: drops every queued request `pick` answers true for; the
  // others stay queued in their order, ahead of anything posted later.
  // Returns how many were dropped.
  template <class Pick>
  int32_t RemoveIf(Pick pick) {
    int32_t dropped = 0;
    size_t kept = 0;
    for (size_t i = heldNext_; i < held_.size(); ++i) {
      if (pick(static_cast<const T&>(held_[i]))) {
        ++dropped;
      } else {
        if (kept != i) held_[kept] = std::move(held_[i]);
        ++kept;
      }
    }
    held_.resize(kept);
    heldNext_ = 0;
    T request;
    while (TakeFromLanes(request)) {
      if (pick(static_cast<const T&>(request))) {
        ++dropped;
      } else {
        held_.push_back(std::move(request));
      }
    }
    return dropped;
  }

  // Consumer: true when no request is queued (one whose post has not
  // returned yet may not be seen).
  bool IsEmpty() const {
    if (heldNext_ < held_.size()) return false;
    for (const Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) {
      if (lane->head.load(std::memory_order_relaxed) != lane->tail.load(std::memory_order_acquire)) return false;
      if (lane->overflowNext < lane->overflowTaken.size()) return false;
      if (lane->overflowCount.load(std::memory_order_acquire) != 0) return false;
    }
    return true;
  }

  // Drops every queued request and frees the lanes.
  void Destroy() {
    Lane* lane = lanes_.exchange(nullptr, std::memory_order_acq_rel);
    while (lane != nullptr) {
      std::unique_ptr<Lane> owned(lane);
      lane = lane->next;
    }
    current_ = nullptr;
    held_.clear();
    heldNext_ = 0;
  }

  // Lanes made so far (any thread).
  uint32_t LaneCount() const {
    uint32_t count = 0;
    for (const Lane* lane = lanes_.load(std::memory_order_acquire); lane != nullptr; lane = lane->next) ++count;
    return count;
  }
  uint32_t LaneSlots() const { return laneSlots_; }

 private:
  static constexpr size_t kCacheLine = 64;

  struct Lane {
    explicit Lane(uint32_t slotCount) : slots(new (std::nothrow) T[slotCount]), mask(slotCount - 1) {}

    // Read by every poster looking for its lane, so written only when the
    // lane is made or taken over.
    std::atomic<uint64_t> owner{0};
    Lane* next = nullptr;
    std::unique_ptr<T[]> slots;
    const uint32_t mask;

    // The poster's side: the next slot to write (published with release),
    // the consumer's position as last read (a full-looking ring reads it
    // again), and whether posts go to the overflow list. The overflow count
    // is the requests appended to the list and not yet handed over: the
    // poster raises it under the list's lock, the consumer lowers it once
    // it has handed over what it took; the consumer reads it beside the
    // tail.
    alignas(kCacheLine) std::atomic<uint32_t> tail{0};
    uint32_t headSeen = 0;
    bool overflowing = false;
    std::atomic<uint32_t> overflowCount{0};
    // Posters of the shared lane take turns.
    std::mutex postLock;

    // The consumer's side: the next slot to read, the tail as last read,
    // and the overflow requests taken out of the list, handed over in turn.
    alignas(kCacheLine) std::atomic<uint32_t> head{0};
    uint32_t tailSeen = 0;
    std::vector<T> overflowTaken;
    size_t overflowNext = 0;

    // Requests posted while the ring was full or the list not yet taken.
    // A lock that puts a waiter to sleep: a spinning consumer lost its time
    // to a poster preempted inside (a third less throughput with 5 threads
    // on 3 cores).
    alignas(kCacheLine) std::mutex overflowLock;
    std::vector<T> overflow;
  };

  static uint32_t RoundUp(uint32_t requested) {
    uint32_t capacity = 2;
    while (capacity < requested && capacity < (1u << 30)) capacity <<= 1;
    return capacity;
  }

  // The lane of `owner`, taken over from an ended thread, or a new one.
  Lane* LaneOf(uint64_t owner) {
    if (Lane* found = qtk::FindOrTakeOverLane(lanes_.load(std::memory_order_acquire), owner)) return found;
    std::unique_ptr<Lane> fresh(new (std::nothrow) Lane(laneSlots_));  // nothrow: failure is reported below
    if (fresh == nullptr || fresh->slots == nullptr) {
      VITREL_FATAL("core", "card request lane: out of memory (%u slots)", laneSlots_);
    }
    fresh->owner.store(owner, std::memory_order_relaxed);
    Lane* first = lanes_.load(std::memory_order_relaxed);
    do {
      fresh->next = first;
    } while (!lanes_.compare_exchange_weak(first, fresh.get(), std::memory_order_release, std::memory_order_relaxed));
    return fresh.release();
  }

  // The lane's one poster (or the shared lane's poster holding its turn).
  static void Post(Lane& lane, const T& request) {
    if (lane.overflowing) {
      if (lane.overflowCount.load(std::memory_order_acquire) != 0) {
        PostOverflow(lane, request);
        return;
      }
      // The consumer has handed over the whole list, and the ring before
      // it: a slot now comes after every earlier request.
      lane.overflowing = false;
    }
    const uint32_t tail = lane.tail.load(std::memory_order_relaxed);
    if (tail - lane.headSeen > lane.mask) {
      lane.headSeen = lane.head.load(std::memory_order_acquire);
      if (tail - lane.headSeen > lane.mask) {
        lane.overflowing = true;
        PostOverflow(lane, request);
        return;
      }
    }
    lane.slots[tail & lane.mask] = request;
    lane.tail.store(tail + 1, std::memory_order_release);
  }

  static void PostOverflow(Lane& lane, const T& request) {
    std::lock_guard<std::mutex> lock(lane.overflowLock);
    lane.overflow.push_back(request);
    // Release: a consumer that sees the count also sees every slot this
    // poster published before.
    lane.overflowCount.fetch_add(1, std::memory_order_release);
  }

  // Consumer: the lane's oldest request. `*turnEnds` tells that the lane
  // has handed over what it held when the consumer last looked.
  static bool TakeFrom(Lane& lane, T& out, bool* turnEnds) {
    const uint32_t head = lane.head.load(std::memory_order_relaxed);
    if (head == lane.tailSeen) lane.tailSeen = lane.tail.load(std::memory_order_acquire);
    if (head == lane.tailSeen) {
      if (lane.overflowNext == lane.overflowTaken.size()) {
        if (lane.overflowCount.load(std::memory_order_acquire) == 0) return false;
        // Every slot the poster published before its first overflow request
        // is visible now, and comes first.
        lane.tailSeen = lane.tail.load(std::memory_order_acquire);
        if (head == lane.tailSeen) {
          std::lock_guard<std::mutex> lock(lane.overflowLock);
          lane.overflowTaken.swap(lane.overflow);
        }
      }
      if (head == lane.tailSeen) return TakeOverflow(lane, out, turnEnds);
    }
    out = std::move(lane.slots[head & lane.mask]);
    lane.head.store(head + 1, std::memory_order_release);
    *turnEnds = head + 1 == lane.tailSeen;
    return true;
  }

  static bool TakeOverflow(Lane& lane, T& out, bool* turnEnds) {
    if (lane.overflowNext == lane.overflowTaken.size()) {
      VITREL_FATAL("core", "card request lane: overflow counted but empty");
    }
    out = std::move(lane.overflowTaken[lane.overflowNext++]);
    *turnEnds = lane.overflowNext == lane.overflowTaken.size();
    if (*turnEnds) {
      // The poster may go back to its slots once the count is 0.
      lane.overflowCount.fetch_sub(static_cast<uint32_t>(lane.overflowTaken.size()), std::memory_order_release);
      lane.overflowTaken.clear();
      lane.overflowNext = 0;
    }
    return true;
  }

  // Consumer: a request from the lanes in turn, starting at the lane whose
  // turn it is; false when every lane is empty.
  bool TakeFromLanes(T& out) {
    Lane* first = lanes_.load(std::memory_order_acquire);
    if (first == nullptr) return false;
    Lane* start = current_ != nullptr ? current_ : first;
    Lane* lane = start;
    do {
      Lane* next = lane->next != nullptr ? lane->next : lanes_.load(std::memory_order_acquire);
      bool turnEnds = false;
      if (TakeFrom(*lane, out, &turnEnds)) {
        current_ = turnEnds ? next : lane;
        return true;
      }
      lane = next;
    } while (lane != start);
    return false;
  }

  const uint32_t laneSlots_;
  // Newest lane first; lanes are only added (until Destroy).
  std::atomic<Lane*> lanes_{nullptr};
  // Consumer only: the lane whose turn it is, and requests that RemoveIf
  // kept, handed over before the lanes.
  Lane* current_ = nullptr;
  std::vector<T> held_;
  size_t heldNext_ = 0;
};

}  // namespace veld
