// The normal messages of a queue, on one lane per posting thread.
//
// Every thread that posts gets a lane of its own (a MessageRing only it
// appends to), so posters on different threads share no line but the
// queue's ticket counter, from which every message draws its sequence as it
// is appended. The one consumer keeps the oldest message of every lane at
// hand and hands over the lowest ticket among them; before it does, it
// looks again at every lane it found empty, so that a message stored
// before the chosen one became visible to its poster (the poster saw it
// taken, or was told of it by the thread that stored it) is found and
// handed over first. Messages of posts that overlap in time have no order
// of their own; a thread's messages come in its order, and once every
// message is stored they come in ticket order.
//
// A lane outlives its thread: what the thread left in it is handed over in
// turn, and a thread that needs a lane of this set takes over one whose
// owner has ended instead of making another. Threads beyond
// kLaneOwnerSlots at once post on a shared lane, one at a time.
#pragma once

#include <stdint.h>

#include <atomic>

#include "qtk/thread/lane_owner.h"
#include "qtk/thread/message_ring.h"

namespace qtk {

struct Message;

class MessageLanes {
 public:
  // Every lane gets `lane_capacity` slots (rounded up to a power of two)
  // before its overflow list takes the rest.
  explicit MessageLanes(uint32_t lane_capacity);
  // Frees the lanes; messages still in them are not touched.
  ~MessageLanes();
  MessageLanes(const MessageLanes&) = delete;
  MessageLanes& operator=(const MessageLanes&) = delete;

  // Any thread: gives `msg` the next ticket plus `ticket_base` as its
  // sequence and appends it to the calling thread's lane.
  void AppendNumbered(Message* msg, uint32_t ticket_base);
  // Tickets 0, 1, 2, ... (wrapping at 2^32), each drawn once, by
  // AppendNumbered or TakeTicket. PeekTicket is the next one to be drawn.
  uint32_t TakeTicket() { return tickets_.fetch_add(1, std::memory_order_seq_cst); }
  uint32_t PeekTicket() const { return tickets_.load(std::memory_order_seq_cst); }

  // Consumer side: the message with the lowest ticket of all lanes. False
  // when every lane is empty.
  bool Take(Message** out);

  // Any thread: messages in the lanes (counting one being appended).
  uint32_t Count() const;
  // Lanes made so far (they are kept until the set goes).
  uint32_t LaneCount() const;

 private:
  struct Lane;
  Lane* LaneOfThisThread();
  Lane* FindOrMakeLane(uint64_t owner);
  void Post(Lane* lane, Message* msg, uint32_t ticket_base);
  // Consumer only: the lane's oldest message, taken out of its ring and
  // held; null when the lane is empty.
  Message* Head(Lane* lane);

  const uint32_t lane_capacity_;
  // Names this set in the threads' lane caches; never reused.
  const uint64_t id_;
  // Newest lane first; lanes are only added.
  std::atomic<Lane*> lanes_{nullptr};
  alignas(kRingCacheLine) std::atomic<uint32_t> tickets_{0};
};

}  // namespace qtk
