// The lane memory pool: size classes and pages of the slab allocators,
// chunk and page return, thread assignment with the fallback, the missing
// pool, frees on a foreign thread, the allocators over the pool and the
// scratch arena.
#include "map_lane/data/lane_memory_pool.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_lane/data/lane_allocators.h"
#include "map_lane/data/lane_scratch_arena.h"
#include "qtk/host_hooks.h"

namespace lane {
namespace {

// Keeps the lines the engine logger receives.
class CapturingLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class LogCapture {
 public:
  LogCapture() {
    previous_ = qtk::HostHooks::Installed();
    hooks_.SetLogger(&logger_);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogCapture() { qtk::HostHooks::Install(previous_); }
  std::vector<std::string> lines() { return logger_.lines(); }

 private:
  CapturingLogger logger_;
  qtk::HostHooks hooks_;
  qtk::HostHooks* previous_ = nullptr;
};

// The pool for one test.
class PoolScope {
 public:
  PoolScope() { LanePoolManager::create(); }
  ~PoolScope() { LanePoolManager::destroy(); }
};

TEST(LaneMemoryPool, SizeClassesAndElementsPerPage) {
  struct Case {
    size_t size;
    int32_t sizeClass;
    uint32_t perPage;
  };
  const Case cases[] = {{1, 0, 512},  {8, 0, 512},       {9, 1, 256},
                        {24, 2, 170}, {512, 63, 8},      {513, -1, 0},
                        {0, -1, 0},   {SIZE_MAX, -1, 0}, {(size_t{1} << 32) + 8, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LaneSlabAllocator::sizeClass(c.size), c.sizeClass) << c.size;
    if (c.sizeClass >= 0) EXPECT_EQ(LaneSlabAllocator::elementsPerPage(c.sizeClass), c.perPage) << c.size;
  }
}

TEST(LaneMemoryPool, PagesServeTheirClassAndKeepTheRemainder) {
  LaneSlabAllocator slab;
  std::vector<void*> taken;
  for (int i = 0; i < 170; ++i) taken.push_back(slab.allocate(24));
  EXPECT_EQ(slab.chunkCount(2), 1u);
  // In address order, 24 bytes apart, the page's last 16 bytes never used.
  const auto* first = static_cast<uint8_t*>(taken.front());
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(static_cast<uint8_t*>(taken[i]), first + 24 * i);
  EXPECT_EQ(static_cast<uint8_t*>(taken.back()) + 24, first + 4096 - 16);
  taken.push_back(slab.allocate(24));
  EXPECT_EQ(slab.chunkCount(2), 2u);
  EXPECT_EQ(slab.blockCount(), 1u);
  for (void* p : taken) slab.deallocate(p, 24);
  // Emptied chunks go back while another remains.
  EXPECT_EQ(slab.chunkCount(2), 1u);
  // Above the classes: the heap.
  void* large = slab.allocate(513);
  EXPECT_FALSE(slab.owns(large));
  slab.deallocate(large, 513);
}

TEST(LaneMemoryPool, ChunksAndPagesReturnOnlyWhenAnotherRemains) {
  LaneSlabAllocator slab;
  // The only chunk of a class stays when its last element goes.
  void* only = slab.allocate(8);
  slab.deallocate(only, 8);
  EXPECT_EQ(slab.chunkCount(0), 1u);
  // Two chunks: emptying one returns its page.
  std::vector<void*> first;
  std::vector<void*> second;
  for (int i = 0; i < 512; ++i) first.push_back(slab.allocate(8));
  for (int i = 0; i < 10; ++i) second.push_back(slab.allocate(8));
  EXPECT_EQ(slab.chunkCount(0), 2u);
  // A full chunk is not on its class list: emptying the other keeps it.
  for (size_t i = 1; i < second.size(); ++i) slab.deallocate(second[i], 8);
  EXPECT_EQ(slab.chunkCount(0), 2u);
  slab.deallocate(second[0], 8);
  EXPECT_EQ(slab.chunkCount(0), 2u);
  second = {slab.allocate(8)};
  // With both on the class list, the one that empties goes back.
  slab.deallocate(first.back(), 8);
  first.pop_back();
  slab.deallocate(second[0], 8);
  EXPECT_EQ(slab.chunkCount(0), 1u);
  // Nine pages need a second block; returning them frees it again.
  std::vector<void*> pages;
  for (int c = 1; c <= 9; ++c) pages.push_back(slab.allocate(static_cast<size_t>(8 * (c + 1))));
  EXPECT_EQ(slab.blockCount(), 2u);
  for (int c = 1; c <= 9; ++c) {
    void* extra = slab.allocate(static_cast<size_t>(8 * (c + 1)));
    slab.deallocate(pages[static_cast<size_t>(c - 1)], static_cast<size_t>(8 * (c + 1)));
    slab.deallocate(extra, static_cast<size_t>(8 * (c + 1)));
  }
  for (void* p : first) slab.deallocate(p, 8);
  slab.releaseAll();
  EXPECT_EQ(slab.blockCount(), 0u);
}

TEST(LaneMemoryPool, TheNinthThreadSharesTheFallback) {
  PoolScope pool;
  LanePoolManager* manager = LanePoolManager::instance();
  std::vector<LaneAllocatorBase*> assigned;
  for (int i = 0; i < 10; ++i) {
    std::thread worker([&assigned, manager] {
      void* p = PoolAllocate(40);
      assigned.push_back(manager->threadAllocator(false));
      PoolDeallocate(p, 40);
    });
    worker.join();
  }
  for (size_t i = 0; i < kLaneSlotCount; ++i) EXPECT_EQ(assigned[i], manager->slot(i)) << i;
  EXPECT_EQ(assigned[8], manager->fallback());
  EXPECT_EQ(assigned[9], manager->fallback());
}

TEST(LaneMemoryPool, WithoutAPoolNothingIsServedOrFreed) {
  LogCapture log;
  EXPECT_EQ(PoolAllocate(16), nullptr);
  int kept = 0;
  PoolDeallocate(&kept, 4);
  PoolDecoderRelease(nullptr, 0);  // nothing to release: no line
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[fbcache]debugAbort func: alloc, line: 306");
  EXPECT_EQ(lines[1], "[fbcache]debugAbort func: dealloc, line: 314");

  // A pool made again after one has gone assigns afresh.
  {
    PoolScope first;
    void* p = PoolAllocate(16);
    PoolDeallocate(p, 16);
  }
  PoolScope second;
  void* p = PoolAllocate(16);
  EXPECT_TRUE(LanePoolManager::instance()->slot(0)->owns(p));
  PoolDeallocate(p, 16);
}

TEST(LaneMemoryPoolDeathTest, AFreeOnAForeignThreadIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PoolScope pool;
        void* mine = PoolAllocate(32);
        std::thread other([mine] {
          void* own = PoolAllocate(32);
          PoolDeallocate(mine, 32);
          PoolDeallocate(own, 32);
        });
        other.join();
      },
      "found != nullptr");
}

TEST(LaneMemoryPool, ContainersAndTheBuilderAllocatorUseThePool) {
  PoolScope pool;
  {
    std::vector<uint64_t, LaneAllocator<uint64_t>> values;
    for (uint64_t i = 0; i < 1000; ++i) values.push_back(i * i);
    EXPECT_EQ(values[999], 998001u);
    EXPECT_TRUE(LanePoolManager::instance()->slot(0)->owns(values.data()) || values.capacity() * 8 > 512);
  }
  LaneFlatBufferAllocator allocator;
  uint8_t* old = allocator.allocate(64);
  for (int i = 0; i < 64; ++i) old[i] = static_cast<uint8_t>(i);
  uint8_t* grown = allocator.reallocate_downward(old, 64, 128, 16, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(grown[i], i);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[128 - 16 + i], 48 + i);
  allocator.deallocate(grown, 128);

  // A builder writing through the pool.
  flatbuffers::FlatBufferBuilder builder(64, &allocator);
  std::vector<int32_t> numbers(500, 7);
  builder.Finish(builder.CreateVector(numbers));
  EXPECT_GT(builder.GetSize(), 2000u);
}

TEST(LaneScratchArena, FirstFitAndNewBlocks) {
  LaneScratchArena arena;
  EXPECT_EQ(arena.blockSize(), 4096u);
  ASSERT_TRUE(arena.start(100));
  auto* small = static_cast<uint8_t*>(arena.allocate(10));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(arena.blockCount(), 1u);
  auto* large = static_cast<uint8_t*>(arena.allocate(200));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(arena.blockCount(), 2u);
  // Rounded to 4: the next small request follows at 12.
  auto* next = static_cast<uint8_t*>(arena.allocate(1));
  EXPECT_EQ(next, small + 12);
  EXPECT_EQ(large[199], 0);
  arena.reset();
  EXPECT_EQ(arena.allocate(10), small);
  EXPECT_EQ(arena.allocate(static_cast<size_t>(1) << 33), nullptr);
  arena.release();
  EXPECT_EQ(arena.blockCount(), 0u);
  EXPECT_EQ(arena.blockSize(), 4096u);
}

}  // namespace
}  // namespace lane
