// Bounded lock-free rings of pointers.
//
// PointerRing: a fixed power-of-two number of slots with two indexes (read,
// reservation) and a ready stamp per slot. Push may run on any number of
// threads at once; Pop is safe with several threads popping; PushDisplacing
// belongs to the single consumer of a MessageRing. Items leave in the order
// their reservations were made. A producer never waits for another one: it
// reserves a position, stores its item and stamps the slot ready. The
// consumer takes the slot at the read position only once it is stamped, so a
// producer delayed between its reservation and its stamp holds back the
// items behind it but no other producer. The reservation word also carries a
// ticket counter that the ring's owner may draw numbers from, together with
// a reservation (one atomic step for both) or on its own.
//
// MessageRing: a PointerRing of messages plus an unbounded overflow list, so
// that a full ring never refuses a message and order is kept (everything in
// the overflow list entered after everything in the slots). Many producers
// (Append), one consumer (Take). The overflow list takes no lock: a producer
// links its message in with one atomic exchange of the list's tail, so
// producers that find the ring full neither wait for each other nor for the
// consumer. The consumer serves the slots first and the overflow list once
// the slots are empty.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

namespace qtk {

struct Message;

// Size of a cache line; indexes written by different threads live on
// separate lines.
constexpr size_t kRingCacheLine = 64;

class PointerRing {
 public:
  PointerRing() = default;
  ~PointerRing() { Destroy(); }
  PointerRing(const PointerRing&) = delete;
  PointerRing& operator=(const PointerRing&) = delete;

  // Capacity of a ring asked for `requested` slots: the smallest power of two
  // not below it, 2 for 0 (and at most 2^31).
  static uint32_t CapacityFor(uint32_t requested);

  // Allocates the slots; false when the allocation failed. A ring may be
  // initialised again only after Destroy.
  bool Init(uint32_t requested);
  // Frees the slots (the items are not touched).
  void Destroy();

  uint32_t Capacity() const { return capacity_; }
  // Reserved minus read (0 when negative): items in the ring, counting
  // pushes in progress.
  uint32_t Count() const;

  // Producer side. False when the ring is full.
  bool Push(void* item);
  // The two halves of Push: Reserve takes the next position (false when the
  // ring is full), Publish stores the item there and makes it visible. Until
  // the position is published, Pop reports the ring empty at that position.
  bool Reserve(uint32_t* position);
  // Reserve that also draws the next ticket into `*ticket` in the same step.
  bool ReserveTicket(uint32_t* position, uint32_t* ticket);
  void Publish(uint32_t position, void* item);
  // Tickets: numbers 0, 1, 2, ... (wrapping at 2^32), each drawn once, by
  // ReserveTicket or TakeTicket. PeekTicket is the next one to be drawn.
  uint32_t TakeTicket();
  uint32_t PeekTicket() const;
  // Consumer side. False when the oldest reserved position is not published
  // yet (or nothing is reserved).
  bool Pop(void** out);
  // Single-consumer only: true when every reserved position has been read
  // (none is reserved and unpublished); `*ticket` gets the next ticket as
  // the same look at the reservation word found it.
  bool Drained(uint32_t* ticket) const;
  // Pop for a ring with one consumer: the read index is only ever moved by
  // the calling thread (no other Pop, only PushDisplacing on the same
  // thread), so it moves with a plain store.
  bool PopSingle(void** out);
  // Push for a ring with one producer at a time (a thread of its own, or
  // threads taking turns under a lock): the reservation index is moved by
  // that producer only, so it moves with a plain store and the push takes
  // no atomic read-modify-write. No tickets are drawn on such a ring.
  bool PushSingle(void* item);
  // Single-consumer only: pushes `item`; when the ring is full, takes its
  // oldest item into `*out` and puts `item` at the end in one step. Returns
  // true when an item was displaced.
  bool PushDisplacing(void** out, void* item);

 private:
  // A slot holds position + 1 in `ready` once the item for that position is
  // stored (0 and stamps of earlier laps mean: not published).
  struct Slot {
    std::atomic<uint32_t> ready{0};
    std::atomic<void*> item{nullptr};
  };

  // The reservation word: the next position to reserve in the low 32 bits,
  // the next ticket in the high 32 bits.
  static constexpr uint64_t kTicketOne = uint64_t{1} << 32;
  static constexpr uint64_t kTicketMask = ~uint64_t{0} << 32;
  static uint32_t PositionOf(uint64_t word) { return static_cast<uint32_t>(word); }
  // `word` with its position advanced by one (the ticket half unchanged: a
  // position that wraps does not carry into it).
  static uint64_t NextPosition(uint64_t word) { return (word & kTicketMask) | static_cast<uint32_t>(word + 1); }
  bool ReserveWith(uint32_t* position, uint32_t* ticket);

  uint32_t capacity_ = 0;
  uint32_t mask_ = 0;
  std::unique_ptr<Slot[]> slots_;
  // Producers and the consumer write different indexes: keep them on
  // separate cache lines.
  alignas(kRingCacheLine) std::atomic<uint32_t> read_{0};
  alignas(kRingCacheLine) std::atomic<uint64_t> reserve_{0};
  // A read index the producers saw (never ahead of the real one), so that
  // they load the consumer's line only when the ring looks full. Stored with
  // release after the acquire load of the read index, so that a producer
  // going by the copy writes a slot only after its last reader let go.
  std::atomic<uint32_t> read_seen_{0};
};

class MessageRing {
 public:
  MessageRing() = default;
  ~MessageRing() { Destroy(); }
  MessageRing(const MessageRing&) = delete;
  MessageRing& operator=(const MessageRing&) = delete;

  // Tickets start again from 0, so the consumer's mark and the numbering
  // start over too.
  bool Init(uint32_t requested) {
    mark_valid_ = false;
    numbering_.store(0, std::memory_order_relaxed);
    return ring_.Init(requested);
  }
  // Frees the slots; messages still held are not touched.
  void Destroy() { ring_.Destroy(); }

  uint32_t Capacity() const { return ring_.Capacity(); }
  // Messages in the slots plus those in the overflow list.
  uint32_t Count() const;
  uint32_t SlotCount() const { return ring_.Count(); }
  // Messages in the overflow list that the consumer has not taken yet.
  int32_t OverflowCount() const;

  // Plain ring operations (no overflow list).
  bool Push(Message* msg) { return ring_.Push(msg); }
  bool Pop(Message** out);
  bool PushDisplacing(Message** out, Message* msg);

  // Producer side: stores the message in the slots, or in the overflow list
  // when the ring is full or the overflow list is not empty.
  void Append(Message* msg);
  // Append for a ring with one producer at a time (see PushSingle).
  void AppendSingle(Message* msg);
  // Append that also gives the message the ring's next ticket plus
  // `ticket_base` as its sequence, before the message becomes visible; in the
  // slots the ticket comes with the reservation, in one atomic step.
  void AppendNumbered(Message* msg, uint32_t ticket_base);
  // The ring's tickets (see PointerRing), for numbering what goes elsewhere.
  uint32_t TakeTicket() { return ring_.TakeTicket(); }
  uint32_t PeekTicket() const { return ring_.PeekTicket(); }
  // Consumer side: the oldest message: from the slots while they hold any,
  // then from the overflow list. False when there is none, or when the
  // oldest one is still being published.
  bool Take(Message** out);

 private:
  // Links `msg` into the overflow list.
  void OverflowAppend(Message* msg);
  // Producer side, before an overflow append: records whether the message
  // carries this ring's ticket plus `ticket_base` as its sequence.
  void NoteNumbering(bool numbered, uint32_t ticket_base);
  // Consumer only: whether the held message's ticket comes before the mark,
  // so that no reservation made before its append can still be unread.
  bool HeldBeforeMark() const;
  // Consumer only: unlinks the oldest message of the overflow list; null
  // when the list is empty or its oldest message is still being linked in.
  Message* OverflowPop();

  PointerRing ring_;
  // Producer side of the overflow list: its newest message (null when the
  // list is empty) and the number of messages appended to it and not yet
  // settled by the consumer. Producers keep to the overflow list while the
  // count is not 0. Both live on one line, as every overflow append writes
  // both.
  alignas(kRingCacheLine) std::atomic<Message*> overflow_tail_{nullptr};
  std::atomic<int32_t> overflow_count_{0};
  // The list's oldest message: written by the consumer, and by the producer
  // whose message went into an empty list.
  alignas(kRingCacheLine) std::atomic<Message*> overflow_head_{nullptr};
  // Consumer only: a message unlinked from the overflow list that waits for
  // the slots to be empty, and how many overflow messages were delivered
  // since the count was last lowered (the consumer lowers it in one step
  // once everything appended was delivered).
  Message* held_ = nullptr;
  std::atomic<int32_t> overflow_taken_{0};
  // Consumer only: the next ticket at the last look that found every
  // reserved position read. An overflow message whose ticket comes before
  // it was appended after every reservation still unread, so it is handed
  // over without another look at the reservation word, which every
  // producer's ticket writes. The mark holds while the overflow list stays
  // in use, for at most kRingMarkUses messages.
  uint32_t mark_ticket_ = 0;
  uint32_t mark_uses_ = 0;
  bool mark_valid_ = false;
  // How the overflow messages are numbered (kNumbering* in the high half,
  // the ticket base in the low half): unknown until the first overflow
  // append, then one base as long as every overflow message is numbered by
  // AppendNumbered with that base, else mixed for good (the mark is then
  // not used). Written at most twice, read by the consumer per message.
  alignas(kRingCacheLine) std::atomic<uint64_t> numbering_{0};
};

}  // namespace qtk
