/*
 * Hands out particle blocks from a ring of free pointers: Take reads at the head, Return writes
 * just past the free run.
 */
#include "particle/runtime/instance_pool.h"

#include <stdio.h>
#include <stdlib.h>

#include "particle/runtime/instance_constants.h"

namespace particle {

static_assert(kInstanceBlockBytes % kCacheLineBytes == 0, "pool blocks are whole lines");

InstancePool::InstancePool(int32_t blocks) : capacity_(blocks > 0 ? blocks : 0) {
  blocks_.resize(static_cast<size_t>(capacity_));
  ring_.resize(static_cast<size_t>(capacity_));
  for (int32_t i = 0; i < capacity_; ++i) ring_[static_cast<size_t>(i)] = blocks_[static_cast<size_t>(i)].bytes;
  freeCount_ = capacity_;
  alloc_ = [](size_t bytes) { return malloc(bytes); };
  free_ = [](void* p, size_t) { free(p); };
}

void* InstancePool::Take() {
  // This also keeps a zero-capacity pool from reaching the modulo by zero below.
  if (freeCount_ == 0) return nullptr;
  void* block = ring_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % capacity_;
  --freeCount_;
  return block;
}

void InstancePool::Return(void* block) {
  if (freeCount_ >= capacity_) {
    fprintf(stderr, "particle: a block came back to a full instance pool\n");
    abort();
  }
  // With capacity 4, head 3 and 2 free, slots 3 and 0 hold free blocks, so this one enters slot 1.
  ring_[static_cast<size_t>((head_ + freeCount_) % capacity_)] = block;
  ++freeCount_;
}

}  // namespace particle
