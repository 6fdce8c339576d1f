// The lane memory pool on ten threads at once: eight own slabs, two share
// the fallback, and every thread's memory stays its own.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "map_lane/data/lane_memory_pool.h"
#include "platform/tests/wait_until.h"

namespace lane {
namespace {

TEST(LaneMemoryPoolMt, TenThreadsBuildAtOnce) {
  LanePoolManager::create();
  LanePoolManager* manager = LanePoolManager::instance();
  constexpr int kThreads = 10;
  std::vector<LaneAllocatorBase*> assigned(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      // Holds every worker until all ten have started, so their first allocations, which assign
      // the allocators, overlap.
      engine_test::WaitUntil([&] { return ready.load() >= kThreads; });
      std::vector<std::pair<uint8_t*, size_t>> held;
      for (int round = 0; round < 2000; ++round) {
        // Sizes run from 1 to 700, so some exceed the 512-byte top class; thread 9 in round 1 asks
        // for 1 + 136 = 137.
        const size_t size = static_cast<size_t>(1 + (round * 37 + t * 11) % 700);
        auto* p = static_cast<uint8_t*>(PoolAllocate(size));
        if (p == nullptr) {
          failures.fetch_add(1);
          continue;
        }
        // Tags both ends with the thread number; another thread writing into this memory would
        // change a tag.
        p[0] = static_cast<uint8_t>(t);
        p[size - 1] = static_cast<uint8_t>(t);
        held.emplace_back(p, size);
        if (held.size() > 64) {
          auto [q, qs] = held[static_cast<size_t>(round) % held.size()];
          if (q[0] != t || q[qs - 1] != t) failures.fetch_add(1);
          PoolDeallocate(q, qs);
          // The size has not changed since the pick above, so this index names the element just
          // freed.
          held.erase(held.begin() + static_cast<long>(static_cast<size_t>(round) % held.size()));
        }
      }
      assigned[static_cast<size_t>(t)] = manager->threadAllocator(false);
      // Freed here, not after the join, because a slab must get its memory back on its own thread.
      for (auto [q, qs] : held) PoolDeallocate(q, qs);
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<LaneAllocatorBase*> slots;
  int fallbacks = 0;
  for (LaneAllocatorBase* a : assigned) {
    if (a == manager->fallback()) {
      ++fallbacks;
    } else {
      slots.insert(a);
    }
  }
  // The set drops repeats, so two threads sharing a slab would make it too small.
  EXPECT_EQ(slots.size(), kLaneSlotCount);
  EXPECT_EQ(fallbacks, kThreads - static_cast<int>(kLaneSlotCount));
  LanePoolManager::destroy();
}

}  // namespace
}  // namespace lane
