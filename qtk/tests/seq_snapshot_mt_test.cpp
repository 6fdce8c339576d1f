// A value of several words published whole: two writers (or one writer
// that stores alone) store values whose fields all carry one number while
// two readers load them; every value read is one that was stored (all
// fields alike), and the last store wins. Writers that each change their
// own field of one value keep each other's changes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qtk/thread/seq_snapshot.h"

namespace {

// Three words and a tail shorter than a word.
struct Spread {
  double x;
  double y;
  double z;
  int32_t tag;
};

Spread SpreadOf(int32_t n) { return Spread{n * 1.0, n * 2.0, n * 3.0, n}; }

bool Whole(const Spread& s) { return s.x == s.tag * 1.0 && s.y == s.tag * 2.0 && s.z == s.tag * 3.0; }

TEST(SeqSnapshotMtTest, ReadersSeeOnlyWholeStoresOfTwoWriters) {
  constexpr int32_t kStoresPerWriter = 5000;
  qtk::SeqSnapshot<Spread> snapshot(SpreadOf(0));
  std::atomic<int> writersLeft{2};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      // Writer 0 stores the even numbers, writer 1 the odd ones.
      for (int32_t i = 0; i < kStoresPerWriter; ++i) snapshot.store(SpreadOf(2 * i + w));
      writersLeft.fetch_sub(1);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      int reads = 0;
      while (writersLeft.load() > 0 || reads < 3) {
        if (!Whole(snapshot.load())) torn.fetch_add(1);
        ++reads;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, torn.load());
  const Spread last = snapshot.load();
  EXPECT_TRUE(Whole(last));
  // One of the writers' last stores.
  EXPECT_GE(last.tag, 2 * (kStoresPerWriter - 1));
}

TEST(SeqSnapshotMtTest, ReadersSeeOnlyWholeStoresOfAWriterThatStoresAlone) {
  constexpr int32_t kStores = 10000;
  qtk::SeqSnapshot<Spread> snapshot(SpreadOf(0));
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int32_t i = 1; i <= kStores; ++i) snapshot.storeAlone(SpreadOf(i));
    writing.store(false);
  });
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      int reads = 0;
      int32_t seen = 0;
      while (writing.load() || reads < 3) {
        const Spread s = snapshot.load();
        // Whole, and never older than a value this reader saw.
        if (!Whole(s) || s.tag < seen) torn.fetch_add(1);
        seen = s.tag;
        ++reads;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(kStores, snapshot.load().tag);
}

// Two writers each count their own field up, the one by read-modify-write
// of the whole value (update), while a reader loads it: no count is lost
// (a load and a store of the value apart would let one writer put back
// the other's older count), and every value read pairs counts that were
// stored together (each field at most what its writer reached).
TEST(SeqSnapshotMtTest, UpdatesOfTwoWritersKeepEachOthersFields) {
  constexpr int32_t kUpdatesPerWriter = 20000;
  struct Counts {
    int64_t of[2];
  };
  qtk::SeqSnapshot<Counts> snapshot(Counts{{0, 0}});
  std::atomic<int> writersLeft{2};
  std::atomic<int> backwards{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int32_t i = 0; i < kUpdatesPerWriter; ++i) snapshot.update([w](Counts& c) { ++c.of[w]; });
      writersLeft.fetch_sub(1);
    });
  }
  threads.emplace_back([&] {
    Counts seen{{0, 0}};
    while (writersLeft.load() > 0) {
      const Counts c = snapshot.load();
      // Counts only grow.
      if (c.of[0] < seen.of[0] || c.of[1] < seen.of[1]) backwards.fetch_add(1);
      seen = c;
    }
  });
  for (std::thread& t : threads) t.join();
  const Counts last = snapshot.load();
  EXPECT_EQ(kUpdatesPerWriter, last.of[0]);
  EXPECT_EQ(kUpdatesPerWriter, last.of[1]);
  EXPECT_EQ(0, backwards.load());
}

}  // namespace
