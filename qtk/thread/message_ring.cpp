#include "qtk/thread/message_ring.h"

#include <sched.h>

#include <new>

#include "qtk/thread/message.h"

namespace qtk {

namespace {

// The consumer waiting for the oldest slot to be published retries at once
// this many times, then gives the processor up (sched_yield) and counts
// again. The wait is for a producer between its reservation and its stamp,
// a few instructions unless that producer was preempted.
constexpr uint32_t kRingSpinLimit = 100;

// Overflow messages handed over under one mark before the reservation word
// is looked at again: keeps a mark from outliving a wrap of the tickets.
constexpr uint32_t kRingMarkUses = 1u << 16;

// The numbering word of a MessageRing: its state in the high half.
constexpr uint64_t kNumberingOneBase = 1;
constexpr uint64_t kNumberingMixed = 2;
constexpr int kNumberingStateShift = 32;

inline void RingSpinPause(uint32_t* spins) {
  if (++*spins >= kRingSpinLimit) {
    *spins = 0;
    sched_yield();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// PointerRing

uint32_t PointerRing::CapacityFor(uint32_t requested) {
  if (requested <= 2) return 2;
  if (requested > 0x80000000u) return 0x80000000u;
  uint32_t capacity = 2;
  while (capacity < requested) capacity <<= 1;
  return capacity;
}

bool PointerRing::Init(uint32_t requested) {
  Destroy();
  uint32_t capacity = CapacityFor(requested);
  slots_.reset(new (std::nothrow) Slot[capacity]);  // nothrow: a failed allocation is a false return
  if (slots_ == nullptr) return false;
  capacity_ = capacity;
  mask_ = capacity - 1;
  read_.store(0, std::memory_order_relaxed);
  reserve_.store(0, std::memory_order_relaxed);
  read_seen_.store(0, std::memory_order_relaxed);
  return true;
}

void PointerRing::Destroy() {
  slots_.reset();
  capacity_ = 0;
  mask_ = 0;
}

uint32_t PointerRing::Count() const {
  uint32_t read = read_.load(std::memory_order_acquire);
  uint32_t reserved = PositionOf(reserve_.load(std::memory_order_acquire));
  int32_t n = static_cast<int32_t>(reserved - read);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

bool PointerRing::Reserve(uint32_t* position) { return ReserveWith(position, nullptr); }

bool PointerRing::ReserveTicket(uint32_t* position, uint32_t* ticket) { return ReserveWith(position, ticket); }

bool PointerRing::ReserveWith(uint32_t* position, uint32_t* ticket) {
  if (slots_ == nullptr) return false;
  const uint64_t ticket_step = ticket != nullptr ? kTicketOne : 0;
  for (;;) {
    uint64_t word = reserve_.load(std::memory_order_acquire);
    const uint32_t r = PositionOf(word);
    // The read index is looked at only when the copy says full: the
    // consumer writes it for every item.
    if (r - read_seen_.load(std::memory_order_acquire) >= capacity_) {
      const uint32_t read = read_.load(std::memory_order_acquire);
      read_seen_.store(read, std::memory_order_release);
      if (r - read >= capacity_) {
        // Full, unless `r` went stale while the read index was loaded.
        if (PositionOf(reserve_.load(std::memory_order_acquire)) == r) return false;
        continue;
      }
    }
    if (reserve_.compare_exchange_weak(word, NextPosition(word) + ticket_step, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      *position = r;
      if (ticket != nullptr) *ticket = static_cast<uint32_t>(word >> 32);
      return true;
    }
  }
}

uint32_t PointerRing::TakeTicket() {
  return static_cast<uint32_t>(reserve_.fetch_add(kTicketOne, std::memory_order_acq_rel) >> 32);
}

uint32_t PointerRing::PeekTicket() const {
  return static_cast<uint32_t>(reserve_.load(std::memory_order_acquire) >> 32);
}

// The slot of `position` is free: the read index passed the position one lap
// earlier, and readers load the item before they move the read index. The
// stamp is sequentially consistent so that a waker loading its wake flag
// after publishing, and a consumer loading the stamp after clearing that
// flag, cannot both miss each other.
void PointerRing::Publish(uint32_t position, void* item) {
  Slot& slot = slots_[position & mask_];
  slot.item.store(item, std::memory_order_relaxed);
  slot.ready.store(position + 1, std::memory_order_seq_cst);
}

bool PointerRing::Push(void* item) {
  uint32_t position = 0;
  if (!Reserve(&position)) return false;
  Publish(position, item);
  return true;
}

bool PointerRing::Pop(void** out) {
  if (slots_ == nullptr) return false;
  for (;;) {
    uint32_t h = read_.load(std::memory_order_acquire);
    Slot& slot = slots_[h & mask_];
    if (slot.ready.load(std::memory_order_seq_cst) != h + 1) {
      // Not published at this lap. When another popper moved the read index
      // meanwhile, look again; otherwise the ring is empty at `h` for now.
      if (read_.load(std::memory_order_acquire) != h) continue;
      return false;
    }
    void* item = slot.item.load(std::memory_order_relaxed);
    if (read_.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      *out = item;
      return true;
    }
  }
}

bool PointerRing::Drained(uint32_t* ticket) const {
  const uint32_t read = read_.load(std::memory_order_relaxed);
  const uint64_t word = reserve_.load(std::memory_order_acquire);
  *ticket = static_cast<uint32_t>(word >> 32);
  return static_cast<int32_t>(PositionOf(word) - read) <= 0;
}

bool PointerRing::PopSingle(void** out) {
  if (slots_ == nullptr) return false;
  const uint32_t h = read_.load(std::memory_order_relaxed);
  Slot& slot = slots_[h & mask_];
  if (slot.ready.load(std::memory_order_seq_cst) != h + 1) return false;
  *out = slot.item.load(std::memory_order_relaxed);
  // The item is loaded before the slot is given back to the producers.
  read_.store(h + 1, std::memory_order_release);
  return true;
}

// The producer's own earlier acquire load of the read index (or the lock
// its predecessor let go) orders the slot's reuse after its last read.
bool PointerRing::PushSingle(void* item) {
  if (slots_ == nullptr) return false;
  const uint64_t word = reserve_.load(std::memory_order_relaxed);
  const uint32_t r = PositionOf(word);
  if (r - read_seen_.load(std::memory_order_relaxed) >= capacity_) {
    const uint32_t read = read_.load(std::memory_order_acquire);
    read_seen_.store(read, std::memory_order_relaxed);
    if (r - read >= capacity_) return false;
  }
  reserve_.store(NextPosition(word), std::memory_order_relaxed);
  Publish(r, item);
  return true;
}

bool PointerRing::PushDisplacing(void** out, void* item) {
  if (slots_ == nullptr) return false;
  uint32_t spins = 0;
  for (;;) {
    uint64_t word = reserve_.load(std::memory_order_acquire);
    const uint32_t r = PositionOf(word);
    uint32_t h = read_.load(std::memory_order_acquire);
    if (r - h < capacity_) {
      // Room appeared: a plain push.
      if (reserve_.compare_exchange_weak(word, NextPosition(word), std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
        Publish(r, item);
        return false;
      }
      continue;
    }
    if (r - h != capacity_) continue;  // stale reading
    // Full. Only the consumer (this thread) frees slots, so no producer can
    // reserve until the read index moves. The oldest slot may still be being
    // written by its producer: wait until it is published.
    Slot& slot = slots_[h & mask_];
    while (slot.ready.load(std::memory_order_acquire) != h + 1) RingSpinPause(&spins);
    *out = slot.item.load(std::memory_order_relaxed);
    // Reserve before releasing the read position, so producers keep seeing
    // a full ring throughout. Position r uses the slot just emptied
    // (r == h + capacity).
    // Only the ticket half may change meanwhile (TakeTicket).
    while (!reserve_.compare_exchange_weak(word, NextPosition(word), std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
    }
    read_.store(h + 1, std::memory_order_release);
    Publish(r, item);
    return true;
  }
}

// ---------------------------------------------------------------------------
// MessageRing

int32_t MessageRing::OverflowCount() const {
  // The consumer's taken count is read first: it only grows until the count
  // is lowered by the same amount, so the difference is never too small.
  int32_t taken = overflow_taken_.load(std::memory_order_acquire);
  int32_t overflow = overflow_count_.load(std::memory_order_acquire) - taken;
  return overflow > 0 ? overflow : 0;
}

uint32_t MessageRing::Count() const { return ring_.Count() + static_cast<uint32_t>(OverflowCount()); }

bool MessageRing::Pop(Message** out) {
  void* item = nullptr;
  if (!ring_.Pop(&item)) return false;
  *out = static_cast<Message*>(item);
  return true;
}

bool MessageRing::PushDisplacing(Message** out, Message* msg) {
  void* item = nullptr;
  if (!ring_.PushDisplacing(&item, msg)) return false;
  *out = static_cast<Message*>(item);
  return true;
}

// The message links of the overflow list are written by the producer that
// appends behind a message and read by the consumer: they are accessed
// atomically. Count, tail and head are sequentially consistent for the same
// reason as the slot stamps: a producer appending to the list then loads the
// consumer's wake flag, and the consumer announces its sleep before it looks
// at the list again. A link needs no such order: a consumer that finds the
// tail taken but the link not yet written waits for the link (OverflowPop)
// instead of going to sleep, so the link is a release store.
void MessageRing::Append(Message* msg) {
  if (overflow_count_.load(std::memory_order_seq_cst) == 0 && ring_.Push(msg)) return;
  NoteNumbering(false, 0);
  OverflowAppend(msg);
}

void MessageRing::AppendSingle(Message* msg) {
  if (overflow_count_.load(std::memory_order_seq_cst) == 0 && ring_.PushSingle(msg)) return;
  NoteNumbering(false, 0);
  OverflowAppend(msg);
}

// The word is stored before the message is linked in, so the consumer that
// takes the message sees it.
void MessageRing::NoteNumbering(bool numbered, uint32_t ticket_base) {
  const uint64_t one_base = (kNumberingOneBase << kNumberingStateShift) | ticket_base;
  const uint64_t mixed = kNumberingMixed << kNumberingStateShift;
  const uint64_t want = numbered ? one_base : mixed;
  uint64_t seen = numbering_.load(std::memory_order_relaxed);
  while (seen != want && seen != mixed) {
    // Unknown becomes what this append wants; one base and another kind of
    // append (or another base) become mixed.
    const uint64_t next = seen == 0 ? want : mixed;
    if (numbering_.compare_exchange_weak(seen, next, std::memory_order_release, std::memory_order_relaxed)) return;
  }
}

bool MessageRing::HeldBeforeMark() const {
  if (!mark_valid_ || mark_uses_ >= kRingMarkUses) return false;
  const uint64_t numbering = numbering_.load(std::memory_order_acquire);
  if ((numbering >> kNumberingStateShift) != kNumberingOneBase) return false;
  const uint32_t ticket = static_cast<uint32_t>(held_->sequence) - static_cast<uint32_t>(numbering);
  return static_cast<int32_t>(ticket - mark_ticket_) < 0;
}

void MessageRing::AppendNumbered(Message* msg, uint32_t ticket_base) {
  uint32_t position = 0;
  uint32_t ticket = 0;
  if (overflow_count_.load(std::memory_order_seq_cst) == 0 && ring_.ReserveTicket(&position, &ticket)) {
    msg->sequence = static_cast<int32_t>(ticket + ticket_base);
    ring_.Publish(position, msg);
    return;
  }
  msg->sequence = static_cast<int32_t>(ring_.TakeTicket() + ticket_base);
  NoteNumbering(true, ticket_base);
  OverflowAppend(msg);
}

void MessageRing::OverflowAppend(Message* msg) {
  overflow_count_.fetch_add(1, std::memory_order_seq_cst);
  __atomic_store_n(&msg->link, nullptr, __ATOMIC_RELAXED);
  Message* prev = overflow_tail_.exchange(msg, std::memory_order_seq_cst);
  if (prev != nullptr) {
    __atomic_store_n(&prev->link, msg, __ATOMIC_RELEASE);
  } else {
    overflow_head_.store(msg, std::memory_order_seq_cst);
  }
}

Message* MessageRing::OverflowPop() {
  Message* head = overflow_head_.load(std::memory_order_seq_cst);
  if (head == nullptr) return nullptr;
  Message* next = __atomic_load_n(&head->link, __ATOMIC_SEQ_CST);
  if (next == nullptr) {
    // `head` looks like the last message. Clear the head before the tail:
    // the producer that finds the tail cleared writes the head next.
    overflow_head_.store(nullptr, std::memory_order_seq_cst);
    Message* expected = head;
    if (!overflow_tail_.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst)) {
      // A producer has already exchanged the tail for a message behind
      // `head` and is about to link it in.
      uint32_t spins = 0;
      while ((next = __atomic_load_n(&head->link, __ATOMIC_SEQ_CST)) == nullptr) RingSpinPause(&spins);
      overflow_head_.store(next, std::memory_order_seq_cst);
    }
  } else {
    overflow_head_.store(next, std::memory_order_relaxed);
    // The next message was written on a producer's processor: start loading
    // it (for writing: the consumer recycles it) while this one is handled.
    __builtin_prefetch(next, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(next) + kRingCacheLine, 1);
  }
  // No producer links behind `head` any more: it is either followed by
  // `next` or was taken off the tail.
  head->link = nullptr;
  return head;
}

// Every overflow message entered after every message in the slots, and no
// producer uses the slots while the overflow count is not zero (the count
// covers the held message too). So the slots are served first, and an
// overflow message only while no position is reserved. The oldest overflow
// message is unlinked first and held, then the slots are looked at again: a
// reservation made before that message was appended is visible by then, so
// one look at the reservation index per overflow message is enough, and
// none for a message whose ticket comes before the mark (that index shares
// its line with every producer's ticket).
bool MessageRing::Take(Message** out) {
  for (;;) {
    void* item = nullptr;
    if (ring_.PopSingle(&item)) {
      *out = static_cast<Message*>(item);
      return true;
    }
    if (held_ == nullptr) {
      // The list first: the count shares its line with the producers'
      // appends, so it is read only once the list looks empty.
      held_ = OverflowPop();
      if (held_ != nullptr) continue;
      // The list looks empty: the next overflow message may come from a
      // producer that reserved after the mark.
      mark_valid_ = false;
      const int32_t taken = overflow_taken_.load(std::memory_order_relaxed);
      if (taken != 0 && overflow_count_.load(std::memory_order_seq_cst) == taken) {
        // Everything appended was delivered: give the delivered messages
        // back to the count in one step (producers may use the slots again
        // once it reaches 0).
        overflow_count_.fetch_sub(taken, std::memory_order_seq_cst);
        overflow_taken_.store(0, std::memory_order_release);
      }
      return false;
    }
    // A position reserved and not yet published: the slots come first.
    if (HeldBeforeMark()) {
      ++mark_uses_;
    } else {
      uint32_t ticket = 0;
      if (!ring_.Drained(&ticket)) return false;
      mark_ticket_ = ticket;
      mark_uses_ = 0;
      mark_valid_ = true;
    }
    *out = held_;
    held_ = nullptr;
    overflow_taken_.store(overflow_taken_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
  }
}

}  // namespace qtk
