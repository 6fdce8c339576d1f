/*
 * Checks insert and lookup on one thread, with locking on and off: a null object is refused and
 * leaves its key free, and a second insert under a taken key changes nothing.
 */
#include "render/base/locked_hash_map.h"

#include <gtest/gtest.h>

namespace zrc {
namespace {

TEST(LockedHashMapTest, InsertRefusesNullAndKeepsTheFirstObject) {
  for (bool locked : {true, false}) {
    LockedHashMap<int> map(locked);
    int a = 1, b = 2;
    EXPECT_FALSE(map.insert(7u, nullptr)) << locked;
    EXPECT_EQ(map.find(7u), nullptr);
    EXPECT_TRUE(map.insert(7u, &a));
    EXPECT_FALSE(map.insert(7u, &b));
    EXPECT_EQ(map.find(7u), &a);
    EXPECT_TRUE(map.insert(0xFFFFFFFFu, &b));
    EXPECT_EQ(map.find(0xFFFFFFFFu), &b);
    EXPECT_EQ(map.find(8u), nullptr);
  }
}

}  // namespace
}  // namespace zrc
