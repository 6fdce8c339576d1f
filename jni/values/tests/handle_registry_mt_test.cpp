/*
 * Runs several threads against one registry and checks the totals once they have joined. The first
 * part mixes adding, finding and removing, with each thread working on its own ids; the second
 * lets all threads remove the same id.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "jni/values/handle_registry.h"

namespace {

// Threads adding, finding and removing at once: every id is handed out
// once, and every removal takes its object out exactly once.
TEST(HandleRegistryMtTest, ConcurrentUseHandsOutEachIdOnceAndRemovesEachObjectOnce) {
  orvo_jni::HandleRegistry<int> registry;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed.
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::atomic<int> removals{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const int64_t id = registry.add(std::make_shared<int>(i));
        ids[t].push_back(id);
        if (registry.find(id) == nullptr) ADD_FAILURE() << "lost " << id;
        // Even indices are removed: 1000 of 2000 per thread, leaving 4000 of the 8000 objects.
        if (i % 2 == 0 && registry.remove(id) != nullptr) removals.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // The set folds duplicates, so an id handed out twice would make it smaller than 8000.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(removals.load(), kThreads * kPerThread / 2);
  EXPECT_EQ(registry.size(), static_cast<size_t>(kThreads * kPerThread / 2));

  // Racing removals of one id: one wins.
  const int64_t id = registry.add(std::make_shared<int>(7));
  std::atomic<int> winners{0};
  std::vector<std::thread> racers;
  for (int t = 0; t < kThreads; ++t) {
    racers.emplace_back([&] {
      if (registry.remove(id) != nullptr) winners.fetch_add(1);
    });
  }
  for (std::thread& t : racers) t.join();
  EXPECT_EQ(winners.load(), 1);
}

}  // namespace
