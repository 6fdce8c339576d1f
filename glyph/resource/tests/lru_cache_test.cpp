// The keyed LRU cache of counted objects: references held and dropped,
// use order, capacity eviction with a predicate, the erase callback and node
// recycling; and the registry of a view's texture resources built on it.
#include "glyph/resource/lru_cache.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "glyph/resource/texture_resource_manager.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/graphics_resource.h"
#include "render/resources/texture_resource.h"

namespace zrc {
namespace {

using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

class Item : public vitrel::RefCounted {
 public:
  explicit Item(int v, int* destroyed = nullptr) : value(v), destroyed_(destroyed) {}
  ~Item() override {
    if (destroyed_) ++*destroyed_;
  }
  int value;

 private:
  int* destroyed_;
};

// Counts the erase callback's calls per value.
struct EraseLog {
  void OnErase(Item* item) { ++calls[item->value]; }
  std::map<int, int> calls;
};

std::vector<uint64_t> KeysByAge(const LRUCache<Item>& cache) {
  std::vector<uint64_t> keys;
  cache.ForEachByAge([&](uint64_t key, Item*) { keys.push_back(key); });
  return keys;
}

TEST(ResourceLruCacheTest, InsertFindAndReferences) {
  LRUCache<Item> cache;
  SmartPtr<Item> a = MakeSmart<Item>(1);
  EXPECT_TRUE(cache.Insert(10, a.Get()));
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  // A key already present keeps its value.
  SmartPtr<Item> b = MakeSmart<Item>(2);
  EXPECT_FALSE(cache.Insert(10, b.Get()));
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
  EXPECT_EQ(cache.Find(10)->value, 1);
  EXPECT_FALSE(cache.Insert(11, nullptr));
  EXPECT_EQ(cache.Find(11), nullptr);

  EXPECT_TRUE(cache.Erase(10));
  EXPECT_FALSE(cache.Erase(10));
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.PoolSize(), 1u);
  // The pooled node is reused.
  EXPECT_TRUE(cache.Insert(12, b.Get()));
  EXPECT_EQ(cache.PoolSize(), 0u);
}

TEST(ResourceLruCacheTest, FoundEntryIsVisitedLastByCapacityEviction) {
  LRUCache<Item> cache;
  cache.SetCapacity(2);
  std::vector<SmartPtr<Item>> items;
  for (int i = 1; i <= 3; ++i) {
    items.push_back(MakeSmart<Item>(i));
    ASSERT_TRUE(cache.Insert(i, items.back().Get()));
  }
  ASSERT_NE(cache.Find(1), nullptr);
  EXPECT_EQ(KeysByAge(cache), (std::vector<uint64_t>{2, 3, 1}));

  // Over capacity: the oldest entry that satisfies the predicate goes.
  auto notTwo = [](Item* item) { return item->value != 2; };
  EXPECT_TRUE(cache.EraseOneIfOverCapacity(notTwo));
  EXPECT_EQ(KeysByAge(cache), (std::vector<uint64_t>{2, 1}));
  // At capacity nothing goes.
  EXPECT_FALSE(cache.EraseOneIfOverCapacity([](Item*) { return true; }));
  EXPECT_EQ(cache.Size(), 2u);
}

TEST(ResourceLruCacheTest, EraseIfWithArgumentsAndCallback) {
  EraseLog log;  // outlives the cache, whose destructor calls back
  LRUCache<Item> cache;
  cache.SetEraseCallback(vitrel::StateObserver::Bind(&log, &EraseLog::OnErase));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(cache.Insert(i, MakeSmart<Item>(i).Get()));
  cache.EraseIf([](Item* item, int limit) { return item->value >= limit; }, 6);
  EXPECT_EQ(cache.Size(), 6u);
  EXPECT_EQ(log.calls, (std::map<int, int>{{6, 1}, {7, 1}, {8, 1}, {9, 1}}));
  EXPECT_EQ(cache.PoolSize(), 4u);
}

// Visited values and the argument each predicate call saw.
std::vector<int> g_visited;
std::vector<uint32_t> g_arguments;
uint32_t g_argument = 0;
bool RecordAndTakeOdd(Item* item, uint32_t argument) {
  g_visited.push_back(item->value);
  g_arguments.push_back(argument);
  ++g_argument;  // the next call must see the new value
  return item->value % 2 == 1;
}

TEST(ResourceLruCacheTest, RemoveEntriesIfWalksOldestFirstAndRereadsItsArgument) {
  LRUCache<Item> cache;
  int destroyed = 0;
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(cache.Insert(i, MakeSmart<Item>(i, &destroyed).Get()));
  // A look-up makes key 1 the most recent.
  ASSERT_NE(cache.Find(1), nullptr);
  g_visited.clear();
  g_arguments.clear();
  g_argument = 10;
  cache.removeEntriesIf(&RecordAndTakeOdd, &g_argument);
  EXPECT_EQ(g_visited, (std::vector<int>{2, 3, 4, 5, 1}));
  EXPECT_EQ(g_arguments, (std::vector<uint32_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(KeysByAge(cache), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(cache.PoolSize(), 3u);
  // An empty table (under its lock) removes nothing.
  LRUCache<Item> empty;
  g_visited.clear();
  empty.removeEntriesIf(&RecordAndTakeOdd, nullptr);
  EXPECT_TRUE(g_visited.empty());
  EXPECT_EQ(empty.PoolSize(), 0u);
}

TEST(ResourceLruCacheTest, ClearCallsBackOncePerValueAndFreesEverything) {
  int destroyed = 0;
  EraseLog log;
  {
    LRUCache<Item> cache;
    cache.SetEraseCallback(vitrel::StateObserver::Bind(&log, &EraseLog::OnErase));
    SmartPtr<Item> held = MakeSmart<Item>(100, &destroyed);
    ASSERT_TRUE(cache.Insert(100, held.Get()));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.Insert(i, MakeSmart<Item>(i, &destroyed).Get()));
    ASSERT_TRUE(cache.Erase(0));  // one node in the pool, its value gone
    log.calls.clear();
    destroyed = 0;

    cache.Clear();
    EXPECT_EQ(log.calls, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {100, 1}}));
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.PoolSize(), 0u);
    EXPECT_EQ(destroyed, 4);  // the held one lives on
    EXPECT_EQ(held->GetRefCount(), kRefCountBias);
    EXPECT_EQ(cache.Find(1), nullptr);
    // Usable after clearing.
    EXPECT_TRUE(cache.Insert(1, held.Get()));
  }
  // The destructor clears too.
  EXPECT_EQ(log.calls[100], 2);
}

// ---------------------------------------------------------------------------
// Texture resources

SmartPtr<vitrel::TextureResource> NewResource() { return MakeSmart<vitrel::TextureResource>(); }

TEST(MapTextureResourceManagerTest, RegisterQueuesReplacesAndRecordsTheHolder) {
  vitrel::ResourceQueue queue(nullptr, true);
  MapTextureResourceManager manager(&queue);
  SmartPtr<vitrel::TextureResource> first = NewResource();
  SmartPtr<vitrel::TextureResource> second = NewResource();

  EXPECT_FALSE(manager.Register(0, first.Get()));
  EXPECT_FALSE(manager.Register(5, nullptr));
  EXPECT_EQ(first->GetState(), 0);
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(first.Get()), nullptr);

  ASSERT_TRUE(manager.Register(5, first.Get()));
  EXPECT_EQ(first->GetState(), vitrel::kResourceQueued);
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(first.Get()), &manager);
  // The same key again: only the second stays, the first is let go.
  ASSERT_TRUE(manager.Register(5, second.Get()));
  EXPECT_EQ(manager.Count(), 1u);
  EXPECT_EQ(manager.Find(5), second);
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(first.Get()), nullptr);
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(second.Get()), &manager);
  // The same resource under the same key keeps its holder.
  ASSERT_TRUE(manager.Register(5, second.Get()));
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(second.Get()), &manager);

  EXPECT_TRUE(manager.Unregister(5));
  EXPECT_FALSE(manager.Unregister(5));
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(second.Get()), nullptr);

  // Replace: a plain insert, no holder recorded.
  SmartPtr<vitrel::TextureResource> third = NewResource();
  EXPECT_TRUE(manager.Replace(6, third.Get()));
  EXPECT_EQ(manager.Find(6), third);
  EXPECT_EQ(third->GetState(), 0);
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(third.Get()), nullptr);
}

TEST(MapTextureResourceManagerTest, CollectUnusedKeepsHeldResourcesAndClearDetaches) {
  MapTextureResourceManager manager(nullptr);
  SmartPtr<vitrel::TextureResource> held = NewResource();
  ASSERT_TRUE(manager.Register(1, held.Get()));
  {
    SmartPtr<vitrel::TextureResource> dropped = NewResource();
    ASSERT_TRUE(manager.Register(2, dropped.Get()));
  }
  manager.CollectUnused();
  EXPECT_EQ(manager.Count(), 1u);
  EXPECT_EQ(manager.Find(1), held);
  EXPECT_EQ(manager.Find(2), nullptr);

  manager.Clear();
  EXPECT_EQ(manager.Count(), 0u);
  // A map texture erased after the clear no longer reaches this registry.
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(held.Get()), nullptr);
  EXPECT_EQ(held->GetRefCount(), kRefCountBias);
}

TEST(MapTextureResourceManagerTest, DestroyedManagerLeavesNoHolder) {
  SmartPtr<vitrel::TextureResource> held = NewResource();
  {
    MapTextureResourceManager manager(nullptr);
    ASSERT_TRUE(manager.Register(3, held.Get()));
  }
  EXPECT_EQ(MapTextureResourceManager::RegistryOf(held.Get()), nullptr);
  EXPECT_EQ(held->GetRefCount(), kRefCountBias);
}

TEST(MapTextureResourceManagerTest, PlainRegistryDropsAnUnheldResourceBeyondCapacity) {
  TextureResourceRegistry registry;
  std::vector<SmartPtr<vitrel::TextureResource>> held;
  // The oldest entry is unheld; every later one is held outside.
  ASSERT_TRUE(registry.Register(1, NewResource().Get()));
  for (uint64_t key = 2; key <= TextureResourceRegistry::kCapacity + 1; ++key) {
    held.push_back(NewResource());
    ASSERT_TRUE(registry.Register(key, held.back().Get()));
  }
  EXPECT_EQ(registry.Count(), TextureResourceRegistry::kCapacity);
  EXPECT_EQ(registry.Find(1), nullptr);
  // Beyond capacity with every resource held: nothing can go.
  held.push_back(NewResource());
  ASSERT_TRUE(registry.Register(TextureResourceRegistry::kCapacity + 2, held.back().Get()));
  EXPECT_EQ(registry.Count(), TextureResourceRegistry::kCapacity + 1);
  EXPECT_FALSE(registry.Register(2, held.back().Get()));
}

}  // namespace
}  // namespace zrc
