// The LRU cache and the texture resource registry shared by threads: callers
// insert, find, erase and collect while the loader's thread does the same;
// every reference the cache took is given back exactly once, the erase
// callback sees every value that left, and a resource's recorded holder is
// either its registry or none.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "glyph/resource/lru_cache.h"
#include "glyph/resource/texture_resource_manager.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"

namespace zrc {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int kThreads = 4;
constexpr int kRounds = 4000;
constexpr uint64_t kKeys = 64;

class Item : public vitrel::RefCounted {
 public:
  Item(std::atomic<int>* live) : live_(live) { live_->fetch_add(1); }
  ~Item() override { live_->fetch_sub(1); }

 private:
  std::atomic<int>* live_;
};

struct EraseCounter {
  void OnErase(Item*) { erased.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> erased{0};
};

TEST(ResourceLruCacheMtTest, SharedCacheKeepsReferencesBalanced) {
  std::atomic<int> live{0};
  std::atomic<int> inserted{0};
  EraseCounter counter;
  {
    LRUCache<Item> cache;
    cache.SetCapacity(16);
    cache.SetEraseCallback(vitrel::StateObserver::Bind(&counter, &EraseCounter::OnErase));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        uint64_t state = 0x9E3779B97F4A7C15ull * (t + 1);
        for (int i = 0; i < kRounds; ++i) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          const uint64_t key = (state >> 33) % kKeys;
          switch ((state >> 20) % 6) {
            case 0:
            case 1:
              if (cache.Insert(key, MakeSmart<Item>(&live).Get())) inserted.fetch_add(1);
              break;
            case 2: {
              SmartPtr<Item> found = cache.Find(key);
              // Another thread may erase the entry meanwhile: then this
              // reference alone keeps the value alive.
              if (found) {
                EXPECT_GE(found->GetRefCount(), vitrel::kRefCountBias);
              }
              break;
            }
            case 3:
              cache.Erase(key);
              break;
            case 4:
              cache.EraseOneIfOverCapacity([](Item*) { return true; });
              break;
            default:
              cache.EraseIf([](Item*, uint64_t k) { return k % 7 == 0; }, key);
              break;
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(static_cast<int>(cache.Size()), live.load());
    cache.Clear();
    EXPECT_EQ(live.load(), 0);
  }
  EXPECT_EQ(counter.erased.load(), inserted.load());
}

TEST(ResourceLruCacheMtTest, SharedTextureRegistryAcrossThreads) {
  // Resources that callers hold for the whole run, shared by all threads.
  std::vector<SmartPtr<vitrel::TextureResource>> held;
  for (uint64_t k = 0; k < kKeys; ++k) held.push_back(MakeSmart<vitrel::TextureResource>());
  MapTextureResourceManager manager(nullptr);
  std::atomic<bool> wrongHolder{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint64_t state = 0xD1B54A32D192ED03ull * (t + 1);
      for (int i = 0; i < kRounds; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t index = (state >> 33) % kKeys;
        const uint64_t key = index + 1;
        switch ((state >> 20) % 5) {
          case 0:
            manager.Register(key, held[index].Get());
            break;
          case 1:
            manager.Register(key, MakeSmart<vitrel::TextureResource>().Get());
            break;
          case 2:
            manager.Unregister(key);
            break;
          case 3:
            manager.CollectUnused();
            break;
          default: {
            SmartPtr<vitrel::TextureResource> found = manager.Find(key);
            MapTextureResourceManager* holder = MapTextureResourceManager::RegistryOf(held[index].Get());
            if (holder != nullptr && holder != &manager) wrongHolder = true;
            break;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(wrongHolder.load());
  // A held resource is registered exactly when this manager is its holder.
  for (uint64_t k = 1; k <= kKeys; ++k) {
    const bool registered = manager.Find(k) == held[k - 1];
    EXPECT_EQ(registered, MapTextureResourceManager::RegistryOf(held[k - 1].Get()) == &manager) << k;
  }
  manager.CollectUnused();
  // Only resources held outside can still be registered.
  for (uint64_t k = 1; k <= kKeys; ++k) {
    SmartPtr<vitrel::TextureResource> found = manager.Find(k);
    if (found) {
      EXPECT_EQ(found, held[k - 1]);
    }
  }
  manager.Clear();
  for (const SmartPtr<vitrel::TextureResource>& resource : held) {
    EXPECT_EQ(resource->GetRefCount(), vitrel::kRefCountBias);
    EXPECT_EQ(MapTextureResourceManager::RegistryOf(resource.Get()), nullptr);
  }
}

}  // namespace
}  // namespace zrc
