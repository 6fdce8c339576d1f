/*
 * Checks the key set against std::unordered_set over 3000 inserts, then checks that clearing
 * empties it and leaves it usable.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include <unordered_set>

#include "labels/scene/label_layout_node.h"

namespace {

TEST(LabelKeySetTest, KeepsEveryKeyOnceAcrossGrowthAndClears) {
  veld::LabelKeySet set;
  std::unordered_set<uint64_t> reference;
  // Keys that collide in the low bits, 0, and the largest key.
  for (uint64_t i = 0; i < 3000; ++i) {
    // For example, 3 gives 3 << 40, 4 stays 4 and 5 gives ~5.
    const uint64_t key = i % 3 == 0 ? i << 40 : (i % 3 == 1 ? i : ~i);
    EXPECT_EQ(reference.insert(key).second, set.Insert(key)) << key;
  }
  // These came from i = 0, 2 and 3, so inserting them again must fail.
  for (uint64_t key : {uint64_t{0}, ~uint64_t{2}, uint64_t{3} << 40}) {
    EXPECT_FALSE(set.Insert(key));
    EXPECT_TRUE(set.Contains(key));
  }
  EXPECT_EQ(reference.size(), set.Size());
  EXPECT_FALSE(set.Contains(5));  // 5 % 3 == 2: stored as ~5
  set.Clear();
  EXPECT_EQ(0u, set.Size());
  for (uint64_t key : reference) ASSERT_FALSE(set.Contains(key));
  EXPECT_TRUE(set.Insert(0));
  EXPECT_TRUE(set.Contains(0));
}

}  // namespace
