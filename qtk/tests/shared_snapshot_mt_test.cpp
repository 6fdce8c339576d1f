// The shared snapshot: a value replaced whole by writers and read without a
// lock. A read that began before a replacement keeps its value alive and
// whole until it ends, whoever frees it; with no read in progress a
// replaced value goes at once; nothing is kept once the reads stop.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "qtk/thread/shared_snapshot.h"

namespace qtk {
namespace {

// A value whose halves agree; a freed one is scribbled over, so a read of
// a freed value shows (besides the sanitizers' own reports).
struct Pair {
  explicit Pair(uint64_t v) : value(v), check(~v) {}
  ~Pair() { value = check = 0; }
  bool Whole() const { return check == ~value; }
  uint64_t value;
  uint64_t check;
};

TEST(SharedSnapshotTest, AReadKeepsItsValueThroughReplacementsAndTheLastOneOutFreesIt) {
  SharedSnapshot<Pair> snapshot(std::make_shared<const Pair>(1));
  std::weak_ptr<const Pair> first = snapshot.Load();
  {
    const SharedSnapshot<Pair>::Read read(snapshot);
    snapshot.Publish(std::make_shared<const Pair>(2));
    snapshot.Publish(std::make_shared<const Pair>(3));
    EXPECT_EQ(read->value, 1u) << "the read sees the value current when it began";
    EXPECT_TRUE(read->Whole());
    EXPECT_FALSE(first.expired());
    EXPECT_EQ(snapshot.RetiredCount(), 2u) << "both replaced values wait for the read";
    EXPECT_EQ(snapshot.Load()->value, 3u) << "a read that begins now sees the last";
  }
  EXPECT_TRUE(first.expired()) << "the read's end frees what it held";
  EXPECT_EQ(snapshot.RetiredCount(), 0u);

  std::weak_ptr<const Pair> third = snapshot.Load();
  snapshot.Publish(nullptr);
  EXPECT_TRUE(third.expired()) << "no read in progress: freed at once";
  const SharedSnapshot<Pair>::Read none(snapshot);
  EXPECT_EQ(none.get(), nullptr);

  EXPECT_FALSE(snapshot.Update([](const std::shared_ptr<const Pair>&, std::shared_ptr<const Pair>*) { return false; }));
  EXPECT_TRUE(snapshot.Update([](const std::shared_ptr<const Pair>& current, std::shared_ptr<const Pair>* next) {
    *next = std::make_shared<const Pair>(current == nullptr ? 7 : 8);
    return true;
  }));
  EXPECT_EQ(snapshot.Load()->value, 7u);
}

// Two readers read in a loop, each value whole and never older than one it
// saw before; two writers replace it by read-modify-write turns (each adds
// one). Every increment lands, and every value but the last is freed.
TEST(SharedSnapshotMtTest, ReadersMeetWritersAndEveryReplacedValueIsFreedOnce) {
  constexpr int kWritesEach = 2000;
  constexpr int kWriters = 2;
  constexpr int kReaders = 2;
  SharedSnapshot<Pair> snapshot(std::make_shared<const Pair>(0));
  std::atomic<int> writersDone{0};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      uint64_t last = 0;
      while (writersDone.load() < kWriters) {
        const SharedSnapshot<Pair>::Read read(snapshot);
        if (!read->Whole()) torn.fetch_add(1);
        if (read->value < last) backwards.fetch_add(1);
        last = read->value;
      }
    });
  }
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      for (int n = 0; n < kWritesEach; ++n) {
        snapshot.Update([](const std::shared_ptr<const Pair>& current, std::shared_ptr<const Pair>* next) {
          *next = std::make_shared<const Pair>(current->value + 1);
          return true;
        });
      }
      writersDone.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  std::weak_ptr<const Pair> last = snapshot.Load();
  EXPECT_EQ(last.lock()->value, static_cast<uint64_t>(kWriters * kWritesEach));
  // A read the writers left values for frees them at its end.
  { const SharedSnapshot<Pair>::Read read(snapshot); }
  EXPECT_EQ(snapshot.RetiredCount(), 0u);
  EXPECT_EQ(last.use_count(), 1) << "only the snapshot holds the last value";
}

}  // namespace
}  // namespace qtk
