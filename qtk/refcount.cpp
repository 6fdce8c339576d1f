#include "qtk/refcount.h"

#include <stdio.h>
#include <stdlib.h>

namespace qtk {

// ---------------------------------------------------------------------------
// RefBase

struct RefBase::RefCounts {
  std::atomic<int32_t> strong{kInitialStrongValue};
  std::atomic<int32_t> weak{0};
  RefBase* const base;
  std::atomic<int32_t> flags{0};

  explicit RefCounts(RefBase* object) : base(object) {}

  // Drops a weak reference; the last one ends the object or the block
  // according to the lifetime flags. May run after the object is gone, so it
  // works on the block alone.
  void DecWeak(const void* id) {
    const int32_t before = weak.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return;
    const int32_t f = flags.load(std::memory_order_acquire);
    if ((f & kLifetimeWeak) != 0) {
      base->OnLastWeakRef(id);
      if (f != kLifetimeForever) delete base;  // the destructor frees the block
    } else if (strong.load(std::memory_order_acquire) == kInitialStrongValue) {
      delete base;  // never had a strong reference; the destructor frees the block
    } else {
      delete this;  // the object died with its last strong reference
    }
  }
};

RefBase::RefBase() : refs_(new RefCounts(this)) {}

RefBase::~RefBase() {
  if (refs_->weak.load(std::memory_order_acquire) == 0) delete refs_;
}

void RefBase::IncStrong(const void* /*id*/) const {
  RefCounts* const refs = refs_;
  refs->weak.fetch_add(1, std::memory_order_relaxed);
  const int32_t before = refs->strong.fetch_add(1, std::memory_order_relaxed);
  if (before != kInitialStrongValue) return;
  refs->strong.fetch_add(-kInitialStrongValue, std::memory_order_relaxed);
  const_cast<RefBase*>(this)->OnFirstRef();
}

void RefBase::DecStrong(const void* id) const {
  RefCounts* const refs = refs_;
  const int32_t before = refs->strong.fetch_sub(1, std::memory_order_acq_rel);
  if (before == 1) {
    RefBase* self = const_cast<RefBase*>(this);
    self->OnLastStrongRef(id);
    if ((refs->flags.load(std::memory_order_acquire) & kLifetimeWeak) == 0) delete self;
  }
  refs->DecWeak(id);
}

void RefBase::IncWeak(const void* /*id*/) const { refs_->weak.fetch_add(1, std::memory_order_relaxed); }

void RefBase::DecWeak(const void* id) const { refs_->DecWeak(id); }

void RefBase::DecWeak(RefCounts* refs, const void* id) { refs->DecWeak(id); }

int32_t RefBase::GetStrongCount() const { return refs_->strong.load(std::memory_order_acquire); }

int32_t RefBase::GetWeakCount() const { return refs_->weak.load(std::memory_order_acquire); }

void RefBase::ExtendObjectLifetime(int32_t flags) { refs_->flags.store(flags, std::memory_order_release); }

void RefBase::OnFirstRef() {}

void RefBase::OnLastStrongRef(const void* /*id*/) {}

bool RefBase::OnIncStrongAttempted(uint32_t flags, const void* /*id*/) { return (flags & 1u) != 0; }

void RefBase::OnLastWeakRef(const void* /*id*/) {}

// ---------------------------------------------------------------------------
// shared_ptr count block

namespace refcount_detail {

SharedCount* NewSharedCount(void* object, void (*deleter)(void*)) {
  SharedCount* block = new SharedCount;
  block->object = object;
  block->deleter = deleter;
  block->strong.store(1, std::memory_order_relaxed);
  block->weak.store(1, std::memory_order_relaxed);
  return block;
}

void SharedAddRef(SharedCount* block) {
  const int32_t before = block->strong.fetch_add(1, std::memory_order_acq_rel);
  if (before == 0) {
    fprintf(stderr, "qtk::shared_ptr: copy of a pointer whose object is already gone (block %p)\n",
            static_cast<void*>(block));
    abort();
  }
}

void SharedRelease(SharedCount* block) {
  const int32_t before = block->strong.fetch_sub(1, std::memory_order_acq_rel);
  if (before <= 0) {
    fprintf(stderr, "qtk::shared_ptr: release of a dead reference (block %p, count %d)\n", static_cast<void*>(block),
            before);
    abort();
  }
  if (before != 1) return;
  if (block->deleter != nullptr) block->deleter(block->object);
  if (block->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}

}  // namespace refcount_detail

// ---------------------------------------------------------------------------
// Biased count

void BiasedAddRef(BiasedCount* record) {
  const int32_t before = record->biased_count.fetch_add(1, std::memory_order_acq_rel);
  if (before == kBiasedCountInitial) {
    // First reference: remove the bias. In between the count reads
    // 0x10000001, which no release takes as final.
    record->biased_count.fetch_add(-kBiasedCountInitial, std::memory_order_acq_rel);
  }
}

bool BiasedDrop(BiasedCount* record) {
  const int32_t before = record->biased_count.fetch_sub(1, std::memory_order_acq_rel);
  return before == 1 || before == kBiasedCountInitial;
}

}  // namespace qtk
