/*
 * Hammers each kind of count from four threads and checks through one global counter that every
 * object is destroyed exactly once. Each test resets that counter first and reads it after
 * RefMtRun has joined its threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qtk/refcount.h"

namespace {

std::atomic<int> g_refcount_mt_destroyed{0};

struct MtRecord : qtk::BiasedCount {
  ~MtRecord() { g_refcount_mt_destroyed.fetch_add(1); }
};

class MtObject : public qtk::RefBase {
 protected:
  ~MtObject() override { g_refcount_mt_destroyed.fetch_add(1); }
};

constexpr int kRefMtThreads = 4;
constexpr int kRefMtIters = 5000;

template <class Body>
void RefMtRun(Body body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kRefMtThreads; ++t) threads.emplace_back(body);
  for (auto& t : threads) t.join();
}

TEST(RefcountMtTest, BiasedRecordDiesOnceAfterConcurrentReferences) {
  g_refcount_mt_destroyed.store(0);
  MtRecord* rec = new MtRecord;
  // Keeps the count above zero while the threads run; without it, one thread's release could
  // delete the record under the others.
  qtk::BiasedAddRef(rec);  // the owner's reference
  RefMtRun([rec] {
    for (int i = 0; i < kRefMtIters; ++i) {
      qtk::BiasedAddRef(rec);
      EXPECT_FALSE(qtk::BiasedRelease(rec));
    }
  });
  EXPECT_EQ(g_refcount_mt_destroyed.load(), 0);
  EXPECT_TRUE(qtk::BiasedRelease(rec));
  EXPECT_EQ(g_refcount_mt_destroyed.load(), 1);
}

TEST(RefcountMtTest, LastOfManyThreadsDeletesTheObject) {
  g_refcount_mt_destroyed.store(0);
  for (int round = 0; round < 200; ++round) {
    MtObject* obj = new MtObject;
    // All four references are taken before any thread starts, so an early DecStrong cannot be the
    // last one.
    for (int t = 0; t < kRefMtThreads; ++t) obj->IncStrong(nullptr);
    RefMtRun([obj] { obj->DecStrong(nullptr); });
  }
  EXPECT_EQ(g_refcount_mt_destroyed.load(), 200);
}

TEST(RefcountMtTest, SharedPtrCopiesAcrossThreads) {
  g_refcount_mt_destroyed.store(0);
  {
    qtk::shared_ptr<MtRecord> shared(new MtRecord);
    RefMtRun([&shared] {
      for (int i = 0; i < kRefMtIters; ++i) {
        qtk::shared_ptr<MtRecord> copy(shared);
        // At least `shared` and this copy; up to 5 when all four threads hold one.
        EXPECT_GE(copy.use_count(), 2);
      }
    });
    EXPECT_EQ(shared.use_count(), 1);
  }
  EXPECT_EQ(g_refcount_mt_destroyed.load(), 1);
}

}  // namespace
