/*
 * Checks two shared structures under concurrent use: an observer list created with a lock, which
 * several threads edit at once, and the layout node creator registry, which several threads
 * request at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "render/base/creator_registry.h"
#include "render/base/engine_types.h"
#include "render/base/observer_list.h"

namespace {

struct MtTarget {
  void OnValue(int*) {}
};

TEST(ObserverListMtTest, LockedListTakesConcurrentChanges) {
  vitrel::ObserverList list(1);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<MtTarget> targets(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list, &targets, t] {
      // Each thread binds its own target, so its entries differ from the others' and the results
      // below do not depend on timing.
      vitrel::StateObserver entry = vitrel::StateObserver::Bind(&targets[t], &MtTarget::OnValue);
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(list.Add(entry));
        EXPECT_FALSE(list.Add(entry));
        EXPECT_TRUE(list.Remove(entry));
      }
      // One entry per thread stays behind, so the final count is 4; a lost update would change it.
      EXPECT_TRUE(list.Add(entry));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(list.Count(), static_cast<size_t>(kThreads));
}

TEST(ObserverListMtTest, LayoutNodeCreatorsAreMadeOnce) {
  std::vector<vitrel::CreatorRegistry*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector sized beforehand, so the results need no
    // lock.
    threads.emplace_back([&seen, i] { seen[i] = vitrel::GetLayoutNodeCreators(); });
  }
  for (auto& th : threads) th.join();
  for (vitrel::CreatorRegistry* r : seen) EXPECT_EQ(r, seen[0]);
}

}  // namespace
