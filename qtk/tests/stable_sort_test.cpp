// The allocation-free stable sort against std::stable_sort: the same order on
// lists with many ties, across the insertion and merge sizes, and a scratch
// buffer that is reused, not reallocated, once it has grown.
#include "qtk/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
  int key = 0;
  int seq = 0;  // position before the sort: shows whether ties kept their order
  bool operator==(const Item& o) const { return key == o.key && seq == o.seq; }
};

bool ByKey(const Item& a, const Item& b) { return a.key < b.key; }

TEST(StableSortTest, SameOrderAsTheStandardStableSort) {
  std::mt19937 random(17);
  std::vector<Item> scratch;
  for (size_t n : {0u, 1u, 2u, 3u, 31u, 32u, 33u, 64u, 65u, 100u, 257u, 1000u}) {
    for (int distinct : {1, 3, 50, 100000}) {
      std::vector<Item> items(n);
      std::uniform_int_distribution<int> pick(0, distinct - 1);
      for (size_t i = 0; i < n; ++i) items[i] = {pick(random), static_cast<int>(i)};
      std::vector<Item> want = items;
      std::stable_sort(want.begin(), want.end(), ByKey);
      qtk::StableSort(&items, &scratch, ByKey);
      EXPECT_EQ(want, items) << n << " items, " << distinct << " keys";
      EXPECT_TRUE(scratch.empty());
    }
  }
}

TEST(StableSortTest, TheScratchBufferIsReusedOnceItHasGrown) {
  std::vector<Item> scratch;
  std::vector<Item> items(500);
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < items.size(); ++i)
      items[i] = {static_cast<int>((i * 7919 + round) % 13), static_cast<int>(i)};
    const Item* items_data = items.data();
    qtk::StableSort(&items, &scratch, ByKey);
    EXPECT_EQ(items_data, items.data());
    static const Item* scratch_data = nullptr;
    if (round == 0) {
      scratch_data = scratch.data();
      EXPECT_GE(scratch.capacity(), items.size());
    } else {
      EXPECT_EQ(scratch_data, scratch.data()) << "round " << round;
    }
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), ByKey));
  }
}

// Elements that only move (the render queues hold counted pointers).
TEST(StableSortTest, SortsMoveOnlyElements) {
  std::vector<std::unique_ptr<Item>> items;
  for (int i = 0; i < 80; ++i) items.push_back(std::make_unique<Item>(Item{(i * 37) % 5, i}));
  std::vector<std::unique_ptr<Item>> scratch;
  qtk::StableSort(&items, &scratch,
                  [](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b) { return a->key < b->key; });
  for (size_t i = 1; i < items.size(); ++i) {
    ASSERT_TRUE(items[i] != nullptr);
    const bool ordered =
        items[i - 1]->key < items[i]->key || (items[i - 1]->key == items[i]->key && items[i - 1]->seq < items[i]->seq);
    EXPECT_TRUE(ordered) << i;
  }
}

}  // namespace
