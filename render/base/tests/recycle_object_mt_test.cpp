/*
 * Runs one recycle pool from several worker threads while the test's own thread plays the render
 * thread. Workers acquire or create objects, add a second reference and drop both, so releases
 * overlap with the reclaims going on in the main loop. Atomic counters record creations, deletions
 * and resets on the wrong thread. Once the workers are joined, a last reclaim drains the pool and
 * the counters must balance, first against the free list and then after Clear.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/base/recycle_object.h"

namespace {

using vitrel::RecycleObject;
using vitrel::RecycleObjectPool;

// Shared by both passes of the test, so it is zeroed per mode; otherwise deletions of the first
// pass would upset the second one's balance.
std::atomic<int> g_recycle_mt_deleted{0};

// Remembers the thread of every Destroy call.
class ThreadCheckedObject : public RecycleObject {
 public:
  ThreadCheckedObject(int32_t mode, std::thread::id render_thread, std::atomic<int>* off_thread)
      : render_thread_(render_thread), off_thread_(off_thread) {
    SetRecycleMode(mode);
  }
  ~ThreadCheckedObject() override { g_recycle_mt_deleted.fetch_add(1); }
  void Destroy() override {
    // In immediate mode the worker that drops the last reference runs the reset itself, so the
    // thread matters in deferred mode only.
    if (GetRecycleMode() == kRecycleDeferred && std::this_thread::get_id() != render_thread_) {
      off_thread_->fetch_add(1);
    }
  }

 private:
  std::thread::id render_thread_;
  std::atomic<int>* off_thread_;
};

// Worker threads take objects from the pool (or make them), hand them around
// and release them; the render thread reclaims every round. Deferred objects
// must only ever be reset on the render thread.
TEST(RecyclePoolMtTest, DeferredObjectsAreResetOnTheRenderThread) {
  for (int32_t mode : {RecycleObject::kRecycleDeferred, RecycleObject::kRecycleImmediate}) {
    SCOPED_TRACE(mode);
    g_recycle_mt_deleted = 0;
    constexpr int kWorkers = 4;
    constexpr int kRounds = 300;
    constexpr int kPerRound = 8;
    RecycleObjectPool* pool = new RecycleObjectPool(0, 16);
    std::atomic<int> off_thread{0};
    std::atomic<int> created{0};
    std::atomic<int> workers_done{0};
    const std::thread::id render_thread = std::this_thread::get_id();

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        // Up to 4 * 8 = 32 objects can be in use at once, twice the pool's capacity of 16, so
        // surplus objects can occur.
        RecycleObject* held[kPerRound];
        for (int round = 0; round < kRounds; ++round) {
          for (RecycleObject*& object : held) {
            object = pool->Acquire();
            if (object == nullptr) {
              object = new ThreadCheckedObject(mode, render_thread, &off_thread);
              object->SetPool(pool);
              created.fetch_add(1);
            }
            object->AddRef();  // a second holder
          }
          for (RecycleObject* object : held) object->Release();
          // The first pass leaves one reference on each object; this one drops the last and hands
          // the object back to the pool.
          for (RecycleObject* object : held) object->Release();
        }
        workers_done.fetch_add(1);
      });
    }
    // The render thread: budgeted reclaim once per "frame".
    while (workers_done.load() < kWorkers) {
      pool->Reclaim(1);
      std::this_thread::yield();
    }
    for (std::thread& t : workers) t.join();
    // Objects released after the loop's last reclaim may still be pending. With the workers joined
    // no more can arrive, so the queue can be emptied.
    pool->Reclaim(1000);

    EXPECT_EQ(off_thread.load(), 0);
    EXPECT_EQ(pool->PendingCount(), 0);
    EXPECT_EQ(pool->InUseCount(), 0);
    EXPECT_LE(pool->FreeCount(), 16);
    // An idle object is either free or deleted: with 40 created and 16 free, 24 must have been
    // deleted.
    EXPECT_EQ(pool->FreeCount() + g_recycle_mt_deleted.load(), created.load());
    pool->Clear();
    EXPECT_EQ(g_recycle_mt_deleted.load(), created.load());
    pool->Release();
  }
}

}  // namespace
