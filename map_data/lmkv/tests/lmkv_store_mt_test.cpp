// Concurrent use of the lmkv store and of the keyed store set.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_data/lmkv/lmkv.h"
#include "map_data/lmkv/lmkv_store_set.h"
#include "map_data/lmkv/tests/lmkv_test_support.h"
#include "platform/tests/wait_until.h"

namespace lmkv {
namespace {

constexpr int kThreads = 6;

// Starts every thread at once, so that first uses really overlap.
class StartLine {
 public:
  explicit StartLine(int n) : waiting_(n) {}
  void arriveAndWait() {
    // Each thread counts itself in before it waits, so the last arrival brings the count to 0 and
    // releases all. The count is not restored, so a StartLine serves one start only.
    waiting_.fetch_sub(1);
    engine_test::WaitUntil([&] { return waiting_.load() <= 0; });
  }

 private:
  std::atomic<int> waiting_;
};

TEST(LmkvStoreMtTest, ConcurrentFirstUseCreatesOneStore) {
  lmkv_test::TempDir dir;
  StoreSet set;
  std::atomic<int> made{0};
  StartLine start(kThreads);
  // Sized before the threads start and written by each at its own index, so the elements need no
  // lock.
  std::vector<std::shared_ptr<ILMKV>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest is shared by
    // reference.
    threads.emplace_back([&, t] {
      start.arriveAndWait();
      got[static_cast<size_t>(t)] = set.findOrCreate("3_ring.db", [&] {
        made.fetch_add(1);
        StoreParams p;
        storeParamsFor(kStorageKindIndexLmkv, 3, &p);
        return createStore(p, dir.path(), "ring.db");
      });
      Buffer value;
      lmkv_test::fill(value, "thread " + std::to_string(t));
      // Keys start at 1 because an index-mode batch skips key 0.
      std::map<int64_t, Buffer*> batch{{t + 1, &value}};
      EXPECT_TRUE(got[static_cast<size_t>(t)]->add(batch));
    });
  }
  // The joins must come before got is read, as they make the threads' writes visible here.
  for (auto& th : threads) th.join();
  EXPECT_EQ(1, made.load());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[0], got[static_cast<size_t>(t)]);
    Buffer out;
    ASSERT_TRUE(got[0]->get(t + 1, out)) << t;
    EXPECT_EQ("thread " + std::to_string(t), lmkv_test::text(out));
  }
}

TEST(LmkvStoreMtTest, OneStoreServesManyThreads) {
  lmkv_test::TempDir dir;
  Options o;
  o.maxUsedBytes = 64 * 1024;
  o.memCacheEnabled = true;
  o.memCacheTrim = true;
  o.memCacheCapacity = 16 * 1024;
  std::shared_ptr<ILMKV> plain(createLMKV(dir.path(), "plain.db", o));
  // The ring holds 50 keys while the threads write 6 x 60 = 360, so keys are pushed out during the
  // run.
  std::shared_ptr<ILMKV> indexed(createIndexedLMKV(dir.path(), "index.db", Options(), 1, 8, 50, 8 << 20));
  constexpr int kRounds = 60;
  StartLine start(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arriveAndWait();
      for (int i = 0; i < kRounds; ++i) {
        // Thread 0 uses keys 1 to 60 and thread 5 uses 5001 to 5060. The ranges never meet, so
        // foreign bytes under a key can only come from the store mixing values up.
        const int64_t key = t * 1000 + i + 1;
        // Sizes repeat unevenly between 10 and 909 bytes: i = 0 gives 10, which a Buffer holds
        // inline, and i = 25 gives 10 + 925 % 900 = 35.
        const std::string bytes = lmkv_test::pattern(static_cast<size_t>(10 + (i * 37) % 900), t + i);
        for (ILMKV* store : {plain.get(), indexed.get()}) {
          Buffer value;
          lmkv_test::fill(value, bytes);
          // A failed write counts as a mismatch, while a key missing on the later reads does not.
          if (!store->set(key, value)) mismatches.fetch_add(1);
          Buffer out;
          // Another thread may have pushed the key out since; whatever is
          // read must be what this thread wrote.
          if (store->get(key, out) && lmkv_test::text(out) != bytes) mismatches.fetch_add(1);
          // The same through a reader, which sees the store's shared block.
          std::string seen;
          if (store->read(key,
                          [&seen](const uint8_t* data, uint64_t size) {
                            seen.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
                          }) &&
              seen != bytes) {
            mismatches.fetch_add(1);
          }
          // The result is ignored; the lookup only adds another overlapping call.
          store->find(key - 1);
        }
        // Rounds 0, 20 and 40 flush explicitly, on top of the flushes the store makes by its
        // interval of 8.
        if (i % 20 == 0) indexed->flush();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, mismatches.load());
  // Each thread writes 24690 bytes, 148140 in total, so staying within 65536 shows that old values
  // were trimmed.
  EXPECT_LE(plain->getUsedSize(false), 64u * 1024u);
  EXPECT_TRUE(indexed->flush());
}

}  // namespace
}  // namespace lmkv
