// Memory of the instance tree: the fixed pool of particle blocks that every
// playing effect of a manager draws from, and the replaceable allocation
// functions of containers, groups and large emission arrays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "particle/runtime/instance_constants.h"

namespace particle {

using AllocFunction = std::function<void*(size_t)>;
using FreeFunction = std::function<void(void*, size_t)>;

class InstancePool {
 public:
  explicit InstancePool(int32_t blocks);
  InstancePool(const InstancePool&) = delete;
  InstancePool& operator=(const InstancePool&) = delete;

  // A free block, or null when the pool is used up.
  void* Take();
  // Gives a block back (oldest freed blocks are taken first).
  void Return(void* block);
  int32_t GetFreeCount() const { return freeCount_; }
  int32_t capacity() const { return capacity_; }

  void* Allocate(size_t bytes) { return alloc_(bytes); }
  // A null pointer is ignored.
  void Free(void* p, size_t bytes) {
    if (p) free_(p, bytes);
  }
  const AllocFunction& GetAllocFunction() const { return alloc_; }
  void SetAllocFunction(AllocFunction f) { alloc_ = std::move(f); }
  const FreeFunction& GetFreeFunction() const { return free_; }
  void SetFreeFunction(FreeFunction f) { free_ = std::move(f); }

 private:
  struct alignas(kCacheLineBytes) Block {
    unsigned char bytes[kInstanceBlockBytes];
  };
  int32_t capacity_;
  std::vector<Block> blocks_;
  // Free blocks as a ring, in address order at first.
  std::vector<void*> ring_;
  int32_t head_ = 0;
  int32_t freeCount_ = 0;
  AllocFunction alloc_;
  FreeFunction free_;
};

}  // namespace particle
