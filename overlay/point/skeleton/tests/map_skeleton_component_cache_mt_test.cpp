// The skeleton component cache swept by its view while card places of two
// views find and insert components: every found component stays alive while
// it is held, and entries come and go without a torn table (TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

TEST(SkeletonCacheMtTest, SweepsAgainstFindsAndInsertsFromTwoViews) {
  std::atomic<int64_t> now{10000};
  MapSkeletonComponentCache cache(true, [&now] { return now.load(); });
  cache.bindToFramework(nullptr);

  constexpr int kSweeps = 400;
  constexpr uint64_t kKeys = 8;
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  std::atomic<int64_t> hits{0};

  auto place = [&](uint64_t salt) {
    started.fetch_add(1);
    uint64_t i = salt;
    while (!done.load()) {
      const uint64_t key = i++ % kKeys;
      std::shared_ptr<CMapSkeletonComponent> component = cache.find(key);
      if (component) {
        hits.fetch_add(1, std::memory_order_relaxed);
      } else {
        component = std::make_shared<CMapSkeletonComponent>();
        cache.insert(key, component);
      }
      // The held component is whole whatever the sweeper does.
      EXPECT_EQ(component->getLayoutCount(), 0);
    }
  };
  std::thread first(place, 0);
  std::thread second(place, 3);
  engine_test::WaitUntil([&] { return started.load() >= 2; });
  for (int i = 0; i < kSweeps; ++i) {
    now.fetch_add(kSkeletonCacheIntervalMs);
    cache.sweep();
  }
  // Both views kept working through the sweeps: wait for a hit after them.
  const int64_t before = hits.load();
  engine_test::WaitUntil([&] { return hits.load() != before; });
  done.store(true);
  first.join();
  second.join();
  EXPECT_LE(cache.size(), kKeys);
  cache.unbind(nullptr);
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace veld
