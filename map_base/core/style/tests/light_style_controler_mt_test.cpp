/*
 * Runs two writer and two reader threads against one style registry that was given a lock, and
 * judges the run after all have joined. The slot numbers taken before the threads start are the
 * measure for each slot seen later. Threads only raise atomic flags, and the expectations are
 * checked on the main thread. The last part runs single-threaded and counts callbacks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/core/style/light_style_controler.h"
#include "qtk/lock.h"

namespace {

class FakeStyle : public maco::StyleObject {
 public:
  // Any sub index gives the object itself, so a reader can compare the result with the registered
  // pointers.
  maco::StyleObject* LookupSubStyle(int32_t) override { return this; }
};

// Writers register, replace and clear while readers look up: with the lock
// every slot number stays stable and every answer is one of the registered
// objects (all kept alive by the test).
TEST(LightStyleControlerMtTest, LockedTablesServeConcurrentWritersAndReaders) {
  qtk::Mutex lock;
  maco::LightStyleControler registry(&lock);
  constexpr int32_t kIds = 16;
  constexpr int32_t kRounds = 400;
  std::vector<vitrel::SmartPtr<FakeStyle>> styles;
  // The vector must not change once the threads run, since they read it without a lock.
  for (int32_t i = 0; i < 4; ++i) styles.push_back(vitrel::MakeSmart<FakeStyle>());
  std::vector<int32_t> first_slot(kIds);
  for (int32_t id = 0; id < kIds; ++id) first_slot[id] = registry.SetById(id, styles[0].Get());
  // Atomic because both writers replace objects and so may run callbacks at the same time.
  std::atomic<int32_t> callbacks{0};
  for (int32_t id = 0; id < kIds; ++id) registry.GetIdTable().SetCallback(id, [&callbacks] { ++callbacks; });

  std::atomic<bool> slot_moved{false};
  std::atomic<bool> foreign{false};
  std::vector<std::thread> threads;
  for (int32_t w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int32_t round = 0; round < kRounds; ++round) {
        const int32_t id = (round + w) % kIds;
        // In round 17 writer 1 sets id 18 % 16 = 2 to styles[(1 + 1) % 4], that is styles[2].
        const int32_t slot = registry.SetById(id, styles[(round / kIds + w) % styles.size()].Get());
        if (slot != first_slot[id]) slot_moved = true;
        registry.SetByKeys({static_cast<uint64_t>(id)}, styles[round % styles.size()].Get());
        if (round % 50 == 0) registry.Clear();
      }
    });
  }
  for (int32_t r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      for (int32_t round = 0; round < kRounds; ++round) {
        maco::StyleObject* found = registry.LookupSubStyle(round % kIds, round % kIds, 0);
        // Null is a valid answer here: a writer may have cleared the tables just before.
        if (found == nullptr) continue;
        bool known = false;
        for (const auto& style : styles) known = known || found == style.Get();
        if (!known) foreign = true;
        const int32_t slot = registry.FindId(round % kIds);
        if (slot != maco::kNoStyleSlot && slot != first_slot[round % kIds]) slot_moved = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(slot_moved.load());
  EXPECT_FALSE(foreign.load());
  EXPECT_EQ(static_cast<size_t>(kIds), registry.GetIdTable().SlotCount());
  // The callbacks survived the clears: a replacement still calls them.
  registry.Clear();
  // The first set below fills a cleared slot and calls nothing; the second replaces styles[1] and
  // adds the one call.
  const int32_t before = callbacks.load();
  registry.SetById(3, styles[1].Get());
  registry.SetById(3, styles[2].Get());
  EXPECT_EQ(before + 1, callbacks.load());
}

}  // namespace
