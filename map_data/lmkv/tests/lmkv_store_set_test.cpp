/*
 * Checks the parameters chosen for a storage kind and data type, and the set that shares stores by
 * name. The set runs a factory only when the name is absent, and hands out shared pointers.
 * Removing a name therefore drops the set's own reference, and a store lives on while a caller
 * holds one.
 */
#include "map_data/lmkv/lmkv_store_set.h"

#include <gtest/gtest.h>

#include <string>

#include "map_data/lmkv/tests/lmkv_test_support.h"

namespace lmkv {
namespace {

TEST(LmkvStoreSetTest, ParametersByStorageKindAndDataType) {
  struct Case {
    int32_t kind;
    int32_t type;
    bool ok;
    bool index;
    uint64_t version;
    int32_t flush;
    int32_t capacity;
    int32_t memCapacity;
    int32_t maxUsed;
  };
  // Kind 3 gives an index-mode store and kind 2 a plain one; other kinds tried here are refused.
  // The data type then changes the numbers within a kind.
  const Case cases[] = {
      {3, 96, true, true, 1, 64, 5000, 0, 0},
      {3, 7, true, true, 0, 400, 10000, 0, 0},
      {2, 91, true, false, 0, 0, 0, 52428800, 209715200},
      {2, 7, true, false, 0, 0, 0, 10485760, 0},
      {1, 7, false, false, 0, 0, 0, 0, 0},
      {4, 7, false, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StoreParams p;
    ASSERT_EQ(c.ok, storeParamsFor(c.kind, c.type, &p)) << c.kind << "/" << c.type;
    // After a refusal the parameters are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(c.index, p.indexMode);
    EXPECT_EQ(c.version, p.version);
    EXPECT_EQ(c.flush, p.flushInterval);
    EXPECT_EQ(c.capacity, p.capacity);
    EXPECT_EQ(c.index ? 52428800 : 0, p.maxFileSize);
    // The memory cache is on exactly where index mode is off.
    EXPECT_EQ(!c.index, p.options.memCacheEnabled);
    EXPECT_EQ(!c.index, p.options.memCacheTrim);
    EXPECT_EQ(c.memCapacity, p.options.memCacheCapacity);
    EXPECT_EQ(c.maxUsed, p.options.maxUsedBytes);
  }
}

TEST(LmkvStoreSetTest, CreatesOnceRemovesAndKeepsHeldStoresAlive) {
  lmkv_test::TempDir dir;
  StoreSet set;
  int made = 0;
  auto factory = [&]() {
    ++made;
    return createLMKV(dir.path(), "s.db", Options());
  };
  EXPECT_EQ(nullptr, set.find("1_s.db"));
  auto first = set.findOrCreate("1_s.db", factory);
  auto second = set.findOrCreate("1_s.db", factory);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, made);
  // A factory that returns null leaves no entry behind, so the name stays absent.
  EXPECT_EQ(nullptr, set.findOrCreate("2_s.db", [] { return std::unique_ptr<ILMKV>(); }));
  EXPECT_FALSE(set.contains("2_s.db"));

  Buffer value;
  lmkv_test::fill(value, "held");
  ASSERT_TRUE(first->set(1, value));
  // Removal returns the store itself, and a second removal of the same name returns null.
  EXPECT_EQ(first, set.remove("1_s.db"));
  EXPECT_FALSE(set.contains("1_s.db"));
  Buffer out;
  EXPECT_TRUE(first->get(1, out));  // still alive through the caller's reference
  EXPECT_EQ(nullptr, set.remove("1_s.db"));

  set.findOrCreate("3_s.db", factory);
  // Only the third name is left to count: the first was removed and the second never entered.
  EXPECT_EQ(1u, set.removeAll().size());
  EXPECT_FALSE(set.contains("3_s.db"));
}

}  // namespace
}  // namespace lmkv
