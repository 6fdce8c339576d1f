/*
 * Copies and resets smart pointers to one object on four threads at once and checks that it is
 * destroyed exactly once. The creating scope drops its own pointer while the threads may still be
 * running, so the last release can fall to any of them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/base/ref_counted.h"

namespace {

struct MtCounted : vitrel::RefCounted {
  explicit MtCounted(std::atomic<int>* deaths) : deaths_(deaths) {}
  ~MtCounted() override { deaths_->fetch_add(1); }
  std::atomic<int>* deaths_;
};

TEST(RefCountedMtTest, ConcurrentCopiesDestroyOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  for (int trial = 0; trial < 5; ++trial) {
    std::atomic<int> deaths{0};
    std::vector<std::thread> threads;
    {
      vitrel::SmartPtr<MtCounted> shared = vitrel::MakeSmart<MtCounted>(&deaths);
      for (int t = 0; t < kThreads; ++t) {
        vitrel::SmartPtr<MtCounted> mine = shared;
        // The lambda owns its copy, which keeps the object alive after the block ends; mutable
        // allows the Reset below.
        threads.emplace_back([mine]() mutable {
          for (int i = 0; i < kRounds; ++i) {
            vitrel::SmartPtr<MtCounted> copy = mine;
            copy.Reset();
          }
          mine.Reset();  // one of the threads may drop the last reference
        });
      }
    }
    for (auto& t : threads) t.join();
    // Zero would mean a leaked reference, two a double deletion.
    EXPECT_EQ(deaths.load(), 1);
  }
}

}  // namespace
