#include "qtk/message_ring.h"

#include <new>

#include "qtk/clock.h"
#include "qtk/lock.h"
#include "qtk/message.h"

namespace qtk {

namespace {

// Retries at once this many times, then sleeps a microsecond and counts
// again.
constexpr uint32_t kRingSpinLimit = 100;

inline void RingSpinPause(uint32_t* spins) {
  if (++*spins >= kRingSpinLimit) {
    *spins = 0;
    Yield();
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
  slots_.reset(new (std::nothrow) std::atomic<void*>[capacity]());  // nothrow: a failed allocation is a false return
  if (slots_ == nullptr) return false;
  capacity_ = capacity;
  mask_ = capacity - 1;
  read_.store(0, std::memory_order_relaxed);
  reserve_.store(0, std::memory_order_relaxed);
  publish_.store(0, std::memory_order_relaxed);
  return true;
}

void PointerRing::Destroy() {
  slots_.reset();
  capacity_ = 0;
  mask_ = 0;
}

uint32_t PointerRing::Count() const {
  uint32_t read = read_.load(std::memory_order_acquire);
  uint32_t reserved = reserve_.load(std::memory_order_acquire);
  int32_t n = static_cast<int32_t>(reserved - read);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

// Makes position `position` visible to the consumer (the slot store before
// it is released by the swap). Positions are published strictly in order, so
// this waits for every earlier reservation to be published first.
void PointerRing::Publish(uint32_t position) {
  uint32_t spins = 0;
  for (;;) {
    uint32_t expected = position;
    if (publish_.compare_exchange_weak(expected, position + 1, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      return;
    }
    RingSpinPause(&spins);
  }
}

bool PointerRing::Push(void* item) {
  if (slots_ == nullptr) return false;
  uint32_t r;
  for (;;) {
    r = reserve_.load(std::memory_order_acquire);
    uint32_t read = read_.load(std::memory_order_acquire);
    if (r - read >= capacity_) {
      // Full, unless `r` went stale while the read index was loaded.
      if (reserve_.load(std::memory_order_acquire) == r) return false;
      continue;
    }
    if (reserve_.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
      break;
    }
  }
  slots_[r & mask_].store(item, std::memory_order_relaxed);
  Publish(r);
  return true;
}

bool PointerRing::Pop(void** out) {
  if (slots_ == nullptr) return false;
  uint32_t spins = 0;
  for (;;) {
    uint32_t h = read_.load(std::memory_order_acquire);
    uint32_t published = publish_.load(std::memory_order_acquire);
    if (h == published) return false;
    void* item = slots_[h & mask_].load(std::memory_order_relaxed);
    if (read_.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
      *out = item;
      return true;
    }
    RingSpinPause(&spins);
  }
}

bool PointerRing::PushDisplacing(void** out, void* item) {
  if (slots_ == nullptr) return false;
  uint32_t spins = 0;
  for (;;) {
    uint32_t r = reserve_.load(std::memory_order_acquire);
    uint32_t h = read_.load(std::memory_order_acquire);
    if (r - h < capacity_) {
      // Room appeared: a plain push.
      if (reserve_.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
        slots_[r & mask_].store(item, std::memory_order_relaxed);
        Publish(r);
        return false;
      }
      continue;
    }
    if (r - h != capacity_) continue;  // stale reading
    // Full. Only the consumer (this thread) frees slots, so no producer can
    // reserve until the read index moves. The oldest slot may still be being
    // written by its producer: wait until it is published.
    while (publish_.load(std::memory_order_acquire) == h) RingSpinPause(&spins);
    *out = slots_[h & mask_].load(std::memory_order_relaxed);
    // Position r uses the slot just emptied (r == h + capacity).
    slots_[r & mask_].store(item, std::memory_order_relaxed);
    // Reserve before releasing the read position, so producers keep seeing
    // a full ring throughout.
    reserve_.store(r + 1, std::memory_order_release);
    read_.store(h + 1, std::memory_order_release);
    Publish(r);
    return true;
  }
}

// ---------------------------------------------------------------------------
// MessageRing

uint32_t MessageRing::Count() const {
  int32_t overflow = overflow_count_.load(std::memory_order_acquire);
  return ring_.Count() + (overflow > 0 ? static_cast<uint32_t>(overflow) : 0);
}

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

void MessageRing::Append(Message* msg) {
  if (overflow_count_.load(std::memory_order_acquire) == 0 && ring_.Push(msg)) return;
  SpinLockGuard guard(&overflow_lock_);
  if (overflow_count_.load(std::memory_order_acquire) == 0 && ring_.Push(msg)) return;
  msg->link = nullptr;
  if (overflow_tail_ != nullptr) {
    overflow_tail_->link = msg;
  } else {
    overflow_head_ = msg;
  }
  overflow_tail_ = msg;
  overflow_count_.fetch_add(1, std::memory_order_release);
}

bool MessageRing::Take(Message** out) {
  while (overflow_count_.load(std::memory_order_acquire) != 0) {
    SpinLockGuard guard(&overflow_lock_);
    while (overflow_head_ != nullptr) {
      Message* msg = overflow_head_;
      // The message enters the slots before it leaves the list, so a
      // producer that finds the list empty always gets a later slot.
      void* displaced = nullptr;
      bool was_displaced = false;
      if (!ring_.Push(msg)) was_displaced = ring_.PushDisplacing(&displaced, msg);
      overflow_head_ = msg->link;
      if (overflow_head_ == nullptr) overflow_tail_ = nullptr;
      msg->link = nullptr;
      overflow_count_.fetch_sub(1, std::memory_order_release);
      if (was_displaced) {
        *out = static_cast<Message*>(displaced);
        return true;
      }
    }
  }
  return Pop(out);
}

}  // namespace qtk
