// Passes over containers that answer from threads of their own, with the
// steps on a real storage thread, and passes started from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/tests/container_contract_driver.h"

namespace {

using orvo_app::FileNode;

// Answers each clean from a new thread (joined when the container goes).
class ThreadedContainer : public orvo_app::NullCacheContainer {
 public:
  ThreadedContainer(int32_t type, int64_t resident) : NullCacheContainer(type, resident), resident_(resident) {}
  ~ThreadedContainer() override {
    // Destroying a joinable std::thread terminates the process, so each answering thread is joined
    // here.
    for (std::thread& t : threads_) t.join();
  }
  void clean(int64_t s, int32_t t, FileNode*, FileNode*, orvo_app::ICleanCallback* c) override {
    ++started;
    const int64_t resident = resident_;
    // The answer may reach the manager while its step on the storage thread is still inside this
    // call. Everything is captured by value, because the arguments are gone once clean returns.
    threads_.emplace_back([c, s, t, resident] { c->onClean(s, t, orvo_app::CleanResult::kFinished, resident); });
  }
  void gc(int64_t s, int32_t t, FileNode*, FileNode*, orvo_app::IGarbageCollectCallback* c) override {
    ++started;
    threads_.emplace_back([c, s, t] { c->onCancelled(s, t); });
  }
  std::atomic<int> started{0};

 private:
  int64_t resident_;
  std::vector<std::thread> threads_;  // touched on the storage thread only
};

TEST(CacheContainerManagerMtTest, AnswersFromOtherThreadsEndThePassOnce) {
  orvo_app::MessageThread storage("storage_mt", 0, nullptr);
  // Declared outside the inner scope so that the containers outlive the manager, which holds them
  // by raw pointer, and can still be read after it is gone.
  std::vector<std::unique_ptr<ThreadedContainer>> containers;
  {
    orvo_app::CacheContainerManager manager(&storage);
    for (int32_t type : {2, 1, 4, 3, 0}) {
      // Each type gets a hex digit of its own: type 0 adds 0x1, type 2 adds 0x100, type 4 adds
      // 0x10000. A sum of 0x11111 therefore shows that each container was added exactly once; a
      // missing or doubled answer would change its digit.
      containers.emplace_back(new ThreadedContainer(type, int64_t{1} << (type * 4)));
      manager.registerContainer(containers.back().get());
    }
    for (int round = 0; round < 20; ++round) {
      orvo_app::AnswerCounter clean(round, 1), gc(round, 2);
      manager.clean(round, 1, nullptr, nullptr, &clean);
      manager.gc(round, 2, nullptr, nullptr, &gc);
      EXPECT_EQ(clean.answers(), 1);
      EXPECT_EQ(clean.resident(), 0x11111);
      EXPECT_EQ(gc.answers(), 1);
      EXPECT_EQ(gc.resident(), 0);  // every job was cancelled
    }
    storage.stop(false);
    // With the storage thread joined, no step can still run on the manager when the scope destroys
    // it.
    storage.join();
  }
  // 20 rounds of one clean and one gc make 40 starts per container.
  for (const auto& c : containers) EXPECT_EQ(c->started.load(), 40);
}

TEST(CacheContainerManagerMtTest, StartsFromSeveralThreadsAreEachAnsweredOnce) {
  orvo_app::MessageThread storage("storage_mt2", 0, nullptr);
  ThreadedContainer a(1, 5), b(2, 6);
  {
    orvo_app::CacheContainerManager manager(&storage);
    manager.registerContainer(&a);
    manager.registerContainer(&b);
    constexpr int kThreads = 4;
    constexpr int kPasses = 10;
    std::vector<std::unique_ptr<orvo_app::AnswerCounter>> counters;
    // All counters exist before the first thread starts, so the vector is only read while the
    // threads index it. Each pass has its own slot: thread 2, pass 3 uses 23.
    for (int i = 0; i < kThreads * kPasses; ++i) counters.emplace_back(new orvo_app::AnswerCounter(i, 0));
    std::vector<std::thread> starters;
    for (int t = 0; t < kThreads; ++t) {
      starters.emplace_back([&, t] {
        for (int p = 0; p < kPasses; ++p) {
          const int index = t * kPasses + p;
          manager.clean(index, 0, nullptr, nullptr, counters[index].get());
        }
      });
    }
    for (std::thread& t : starters) t.join();
    int finished = 0;
    for (const auto& counter : counters) {
      EXPECT_EQ(counter->answers(), 1);
      // A start that meets a running pass is answered with a cancel and does not count as ended.
      // Passes that did run must report the full 5 + 6.
      if (counter->ended() == 1) {
        ++finished;
        EXPECT_EQ(counter->resident(), 11);
      }
    }
    // How many starts find the manager busy depends on timing, but the first to arrive finds it
    // idle, so at least one pass finishes.
    EXPECT_GE(finished, 1);
    storage.stop(false);
    storage.join();
  }
}

}  // namespace
