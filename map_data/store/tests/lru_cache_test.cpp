/*
 * Exercises the weighted LRU cache with shared pointers as values, so that both the identity and
 * the lifetime of a value can be observed. Each test puts entries in and compares three views: the
 * listener's record of values that left, the key order from most to least recent, and the summed
 * weight. The listener hears of evictions, replacements, removals and clearing alike.
 */
#include "map_data/store/lru_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fsdata {
namespace {

class RecordingListener : public LRUCacheListener<std::string, std::shared_ptr<int>> {
 public:
  void valueDepreted(const std::string& key, const std::shared_ptr<int>& value) override {
    // Stores text, not the pointer, so the recorder does not keep a value alive that the cache has
    // let go.
    gone.push_back(key + "=" + std::to_string(*value));
  }
  std::vector<std::string> gone;
};

using Cache = LRUCache<std::string, std::shared_ptr<int>>;

std::vector<std::string> keysOf(Cache& cache) {
  std::vector<std::string> keys;
  cache.forEachKey([&keys](const std::string& key) { keys.push_back(key); });
  return keys;
}

TEST(LRUCacheTest, EvictsTheLeastRecentlyUsedAndTouchesOnGet) {
  RecordingListener listener;
  Cache cache(3, &listener);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(cache.put("k" + std::to_string(i), std::make_shared<int>(i), 1));
  std::shared_ptr<int> value;
  ASSERT_TRUE(cache.get("k1", &value));  // k1 becomes the most recent; k2 is now the oldest
  EXPECT_EQ(1, *value);
  EXPECT_TRUE(cache.put("k4", std::make_shared<int>(4), 1));
  EXPECT_EQ(std::vector<std::string>{"k2=2"}, listener.gone);
  // The get moved k1 ahead of k3, and the new k4 went in front of both.
  EXPECT_EQ((std::vector<std::string>{"k4", "k1", "k3"}), keysOf(cache));
  EXPECT_FALSE(cache.get("k2", &value));
  EXPECT_EQ(3, cache.usedWeight());
}

TEST(LRUCacheTest, WeightsEvictAsManyAsNeeded) {
  RecordingListener listener;
  Cache cache(5, &listener);
  cache.put("a", std::make_shared<int>(1), 2);
  cache.put("b", std::make_shared<int>(2), 2);
  cache.put("c", std::make_shared<int>(3), 1);
  // The weights 2, 2 and 1 fill all 5 units. Dropping a leaves 3, still too much beside 4;
  // dropping b leaves 1, and 1 + 4 = 5 fits, so c stays.
  EXPECT_TRUE(cache.put("d", std::make_shared<int>(4), 4));  // needs a and b gone
  EXPECT_EQ((std::vector<std::string>{"a=1", "b=2"}), listener.gone);
  EXPECT_EQ(5, cache.usedWeight());
  EXPECT_FALSE(cache.put("e", std::make_shared<int>(5), 6));  // heavier than the whole cache
  // A weight of 0 is refused as well. Neither refusal evicts anything, as the key list below
  // shows.
  EXPECT_FALSE(cache.put("e", std::make_shared<int>(5), 0));
  EXPECT_EQ((std::vector<std::string>{"d", "c"}), keysOf(cache));
}

TEST(LRUCacheTest, ReplacingNotifiesOnlyForADifferentValue) {
  RecordingListener listener;
  Cache cache(4, &listener);
  auto first = std::make_shared<int>(1);
  cache.put("k", first, 1);
  cache.put("other", std::make_shared<int>(9), 1);
  EXPECT_TRUE(cache.put("k", first, 2));  // same object: no notification, new weight
  EXPECT_TRUE(listener.gone.empty());
  // The new weight replaces the old one instead of adding to it: 2 for k and 1 for other.
  EXPECT_EQ(3, cache.usedWeight());
  // Values are compared as pointers, so an equal number in another object counts as a replacement
  // and the old object is reported.
  EXPECT_TRUE(cache.put("k", std::make_shared<int>(1), 1));  // equal number, other object
  EXPECT_EQ(std::vector<std::string>{"k=1"}, listener.gone);
  EXPECT_EQ((std::vector<std::string>{"k", "other"}), keysOf(cache));
  EXPECT_EQ(2, cache.usedWeight());
}

TEST(LRUCacheTest, RemoveAndClearNotifyAndReleaseTheValues) {
  RecordingListener listener;
  Cache cache(0, &listener);  // below 1: the default capacity
  EXPECT_EQ(kLruCacheDefaultCapacity, cache.capacity());
  auto kept = std::make_shared<int>(7);
  std::weak_ptr<int> watch = kept;
  cache.put("a", kept, 1);
  // Drops the test's own reference, so the weak pointer expires as soon as the cache releases the
  // value.
  kept.reset();
  cache.put("b", std::make_shared<int>(8), 1);
  cache.put("c", std::make_shared<int>(9), 1);
  // Removing an absent key is allowed and notifies nobody.
  cache.remove("missing");
  EXPECT_TRUE(listener.gone.empty());
  cache.remove("a");
  EXPECT_TRUE(watch.expired());
  cache.clear();
  EXPECT_EQ((std::vector<std::string>{"a=7", "c=9", "b=8"}), listener.gone);  // clear: most recent first
  EXPECT_EQ(0, cache.usedWeight());
  std::shared_ptr<int> value;
  EXPECT_FALSE(cache.get("b", &value));
}

}  // namespace
}  // namespace fsdata
