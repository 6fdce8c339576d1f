/*
 * Implements the biased count: both operations check it against the bias before changing it, and
 * the Release that takes away the last reference deletes the object.
 */
#include "render/base/ref_counted.h"

#include "render/base/log.h"

namespace vitrel {

RefCounted::~RefCounted() { ref_count_.store(0, std::memory_order_relaxed); }

void RefCounted::AddRef() const {
  int32_t count = ref_count_.load(std::memory_order_relaxed);
  if (count < kRefCountBias) {
    VITREL_FATAL(kLogTagCore, "AddRef on a released object %p (count %d)", static_cast<const void*>(this), count);
  }
  ref_count_.fetch_add(1, std::memory_order_acq_rel);
}

void RefCounted::Release() const {
  int32_t count = ref_count_.load(std::memory_order_relaxed);
  if (count < kRefCountBias) {
    VITREL_FATAL(kLogTagCore, "Release on a released object %p (count %d)", static_cast<const void*>(this), count);
  }
  // The old value decides: 16,010,912 leaves one holder, 16,010,911 leaves none.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == kRefCountBias) delete this;
}

}  // namespace vitrel
