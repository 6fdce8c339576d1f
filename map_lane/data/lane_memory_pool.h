// The lane memory pool: per-thread slab allocators (64 size classes of 8 to
// 512 bytes, fed with 4 KiB pages carved from 32 KiB blocks) for the first
// eight threads that allocate, a shared heap fallback for the others, and a
// plain heap path for requests above 512 bytes. The pool exists while the
// lane tile cache exists: the cache creates it last and destroys it last.
//
// Each thread's assignment is kept in a thread-local record tagged with the
// manager's generation, so a thread never reuses the allocator of a manager
// that has gone.
//
// Memory goes back on the thread that took it (threads past the eighth
// share the fallback, which any of them may free into). A free that finds
// no chunk of the calling thread's allocator is a programming error: it is
// logged, kept, and trips an invariant check in checked builds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <unordered_map>

namespace lane {

// Logs "[fbcache]debugAbort func: %s, line: %u" (information level, module
// "laneengine", tag "lanenavi") when a logger is installed; it returns.
void debugAbort(const char* function, uint32_t line);
// One information line of the lane data (module "laneengine", tag
// "lanenavi") when a logger is installed.
void laneLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

constexpr size_t kLaneSlotCount = 8;
constexpr size_t kLaneSizeClasses = 64;
constexpr size_t kLaneClassStep = 8;
constexpr size_t kLaneMaxClassBytes = kLaneSizeClasses * kLaneClassStep;  // 512
constexpr size_t kLanePageBytes = 4096;
constexpr size_t kLaneBlockBytes = 32768;
constexpr size_t kLanePagesPerBlock = kLaneBlockBytes / kLanePageBytes;

class LaneAllocatorBase {
 public:
  virtual ~LaneAllocatorBase() = default;
  virtual void* allocate(size_t size) = 0;
  virtual void deallocate(void* pointer, size_t size) = 0;
};

// operator new[] / operator delete[] (null-safe).
class LaneFallbackAllocator : public LaneAllocatorBase {
 public:
  void* allocate(size_t size) override;
  void deallocate(void* pointer, size_t size) override;
};

// 4 KiB pages from 32 KiB blocks; a block goes back to the heap when all its
// pages are back and another block remains.
class LanePagePool {
 public:
  LanePagePool() = default;
  ~LanePagePool() { releaseAll(); }
  LanePagePool(const LanePagePool&) = delete;
  LanePagePool& operator=(const LanePagePool&) = delete;

  void* takePage();
  // False when the page belongs to no block of this pool (logged, kept).
  bool givePage(void* page);
  void releaseAll();
  size_t blockCount() const { return free_.size() + full_.size(); }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> memory;
    void* freeHead = nullptr;
    uint32_t freePages = 0;
  };
  using BlockList = std::list<Block>;
  struct Where {
    BlockList::iterator block;
    bool full;
  };

  BlockList free_;
  BlockList full_;
  std::unordered_map<uintptr_t, Where> map_;
};

class LaneSlabAllocator : public LaneAllocatorBase {
 public:
  LaneSlabAllocator() = default;
  ~LaneSlabAllocator() override { releaseAll(); }
  LaneSlabAllocator(const LaneSlabAllocator&) = delete;
  LaneSlabAllocator& operator=(const LaneSlabAllocator&) = delete;

  void* allocate(size_t size) override;
  void deallocate(void* pointer, size_t size) override;
  // Gives every page back and frees the page pool's blocks.
  void releaseAll();

  // Size class of a request, or -1 for the heap path (0 bytes, above 512).
  static int32_t sizeClass(size_t size);
  static uint32_t elementsPerPage(int32_t sizeClass);
  // Chunks (pages) held for a class, and blocks held by the page pool.
  size_t chunkCount(int32_t sizeClass) const;
  size_t blockCount() const { return pages_.blockCount(); }
  // Whether `pointer` lies in one of this allocator's chunks.
  bool owns(const void* pointer) const;

 private:
  struct Chunk {
    uint8_t* start = nullptr;
    void* freeHead = nullptr;
    uint32_t chunkSize = static_cast<uint32_t>(kLanePageBytes);
    uint16_t sizeClass = 0;
    uint16_t inUse = 0;
  };
  using ChunkList = std::list<Chunk>;
  struct Where {
    ChunkList::iterator chunk;
    bool full;
  };

  const Where* find(const void* pointer) const;

  ChunkList classes_[kLaneSizeClasses];
  ChunkList full_;
  std::unordered_map<uintptr_t, Where> map_;
  LanePagePool pages_;
};

// The process-wide pool manager (null while no lane tile cache exists).
class LanePoolManager {
 public:
  // Create and destroy; called by the lane tile cache only, never while
  // another thread uses the pool.
  static void create();
  static void destroy();
  static LanePoolManager* instance();

  // The calling thread's allocator, assigned on first use.
  LaneAllocatorBase* threadAllocator(bool assign);
  LaneSlabAllocator* slot(size_t index) { return index < kLaneSlotCount ? slots_[index].get() : nullptr; }
  LaneAllocatorBase* fallback() { return &fallback_; }

  ~LanePoolManager();

 private:
  LanePoolManager();

  std::unique_ptr<LaneSlabAllocator> slots_[kLaneSlotCount];
  LaneFallbackAllocator fallback_;
  // Saturates at kLaneSlotCount: it never wraps back below.
  std::atomic_uint32_t slotCounter_{0};
  // Tells this manager's thread assignments from those of an earlier one.
  const uint64_t generation_;
};

// Pool allocate and deallocate (log and answer null / keep the memory when
// there is no pool).
void* PoolAllocate(size_t size);
void PoolDeallocate(void* pointer, size_t size);

// The arena callbacks given to the blob decoder.
void* PoolDecoderAllocate(size_t size);
void PoolDecoderRelease(void* pointer, size_t size);

}  // namespace lane
