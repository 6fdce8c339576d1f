// Allocators over the lane memory pool: the standard-allocator adaptor of
// the lane containers and the allocator of the FlatBuffers builder that
// writes lane tiles.
#pragma once

#include <flatbuffers/flatbuffers.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_lane/data/lane_memory_pool.h"

namespace lane {

// allocate(n) / deallocate(p, n) take n x sizeof(T) bytes from the pool.
template <typename T>
class LaneAllocator {
 public:
  using value_type = T;
  LaneAllocator() = default;
  template <typename U>
  LaneAllocator(const LaneAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(size_t n) {
    void* memory = PoolAllocate(n * sizeof(T));
    // A standard container cannot take a null block: no pool is a broken
    // invariant of the lane tile build (it runs only while the cache lives).
    if (memory == nullptr) abortWithoutPool();
    return static_cast<T*>(memory);
  }
  void deallocate(T* pointer, size_t n) { PoolDeallocate(pointer, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LaneAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const LaneAllocator<U>&) const {
    return false;
  }

 private:
  [[noreturn]] static void abortWithoutPool();
};

template <typename T>
void LaneAllocator<T>::abortWithoutPool() {
  debugAbort("allocate", __LINE__);
  abort();
}

// The builder's allocator: pool allocate and deallocate; growing copies the
// back part to the end of the new block and the front part to its start.
class LaneFlatBufferAllocator : public flatbuffers::Allocator {
 public:
  uint8_t* allocate(size_t size) override { return static_cast<uint8_t*>(PoolAllocate(size)); }
  void deallocate(uint8_t* pointer, size_t size) override { PoolDeallocate(pointer, size); }
  uint8_t* reallocate_downward(uint8_t* old, size_t oldSize, size_t newSize, size_t inUseBack,
                               size_t inUseFront) override {
    uint8_t* grown = allocate(newSize);
    if (grown == nullptr) return nullptr;
    memcpy(grown + newSize - inUseBack, old + oldSize - inUseBack, inUseBack);
    memcpy(grown, old, inUseFront);
    deallocate(old, oldSize);
    return grown;
  }
};

}  // namespace lane
