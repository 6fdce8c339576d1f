// Memory of the instance tree: the fixed pool of particle blocks that every
// playing effect of a manager draws from, and the replaceable allocation
// functions of containers, groups and large emission arrays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "particle/runtime/affine43.h"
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
  // Asks for the leading lines of the block `ahead` blocks after the one
  // holding `p`; nothing for memory outside the pool or past its end.
  // Blocks are handed out in order, so the next particles of a list mostly
  // sit in the blocks that follow: a walk asks for them before its links
  // lead there.
  void PrefetchAfter(const void* p, size_t ahead) const {
    const uintptr_t base = reinterpret_cast<uintptr_t>(blocks_.data());
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const size_t offset = static_cast<size_t>(at - base) + ahead * sizeof(Block);
    if (at < base || offset >= blocks_.size() * sizeof(Block)) return;
    const unsigned char* block = blocks_[offset / sizeof(Block)].bytes;
    for (size_t line = 0; line < kInstanceHotBytes; line += kCacheLineBytes) __builtin_prefetch(block + line);
  }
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
