#include "qtk/thread/timer_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qtk/thread/message.h"

namespace {

struct Entry {
  int64_t due;
  int index;  // insertion order
};

// Inserts the entries, pops everything and checks the order against a
// stable sort by due time.
void ExpectHeapOrder(qtk::TimerHeap* heap, const std::vector<Entry>& entries) {
  std::vector<qtk::Message> msgs(entries.size(), qtk::Message{});
  for (size_t i = 0; i < entries.size(); ++i) {
    msgs[i].what = entries[i].index;
    ASSERT_TRUE(heap->Insert(entries[i].due, &msgs[i]));
  }
  ASSERT_EQ(heap->Count(), entries.size());
  std::vector<Entry> sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.due < b.due; });
  for (const Entry& want : sorted) {
    int64_t peek_due = 0, due = 0;
    qtk::Message* top = heap->Peek(&peek_due);
    qtk::Message* m = heap->Pop(&due);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(top, m);
    EXPECT_EQ(peek_due, due);
    EXPECT_EQ(due, want.due);
    EXPECT_EQ(m->what, want.index);
  }
  EXPECT_EQ(heap->Count(), 0u);
  int64_t due = -7;
  EXPECT_EQ(heap->Pop(&due), nullptr);
  EXPECT_EQ(heap->Peek(&due), nullptr);
  EXPECT_EQ(due, -7);
}

TEST(TimerHeapTest, OrdersByDueThenInsertion) {
  qtk::TimerHeap heap;
  ASSERT_TRUE(heap.Init());
  EXPECT_EQ(heap.Capacity(), 512u);
  // Equal due times keep insertion order; a later, earlier-due entry comes
  // out first.
  ExpectHeapOrder(&heap, {{100, 0}, {100, 1}, {50, 2}, {100, 3}, {50, 4}, {7, 5}});
}

TEST(TimerHeapTest, OrderAcrossTwoToTheThirtyTwoMilliseconds) {
  // Due times straddling the point where the millisecond clock leaves 32 bits.
  const int64_t wrap = int64_t{1} << 32;
  qtk::TimerHeap heap;
  ASSERT_TRUE(heap.Init());
  ExpectHeapOrder(&heap, {{wrap + 5, 0}, {wrap - 5, 1}, {wrap, 2}, {wrap - 1, 3}, {wrap + 5, 4}});
}

TEST(TimerHeapTest, GrowsPastInitialCapacityAndReusesNodes) {
  std::mt19937 rng(12345);
  std::vector<Entry> entries;
  for (int i = 0; i < 1500; ++i) entries.push_back({static_cast<int64_t>(rng() % 200), i});
  qtk::TimerHeap heap;
  ASSERT_TRUE(heap.Init());
  ExpectHeapOrder(&heap, entries);
  EXPECT_GE(heap.Capacity(), 1500u);
  // Second round on recycled nodes and the grown array.
  ExpectHeapOrder(&heap, entries);
}

TEST(TimerHeapTest, StartsFromZeroCapacityAndHoldsNullMessages) {
  qtk::TimerHeap heap;
  ASSERT_TRUE(heap.Init(0));
  EXPECT_EQ(heap.Capacity(), 0u);
  qtk::Message m = {};
  ASSERT_TRUE(heap.Insert(5, nullptr));
  ASSERT_TRUE(heap.Insert(9, &m));
  EXPECT_EQ(heap.Capacity(), 8u);
  int64_t due = 0;
  EXPECT_EQ(heap.Pop(&due), nullptr);
  EXPECT_EQ(due, 5);
  EXPECT_EQ(heap.Pop(&due), &m);
  EXPECT_EQ(due, 9);
  // Destroy with entries still inside frees their nodes (checked by ASan).
  ASSERT_TRUE(heap.Insert(1, &m));
  heap.Destroy();
  EXPECT_EQ(heap.Count(), 0u);
}

}  // namespace
