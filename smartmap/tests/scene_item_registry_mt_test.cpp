// Parses on several pool threads register the same scene with one view's
// scene item registry: every parse reads the same items, and the registry
// holds one item per content.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/scene_item_registry.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace {

constexpr int kParseThreads = 4;
constexpr int kParsesPerThread = 20;

TEST(SceneItemRegistryConcurrencyTest, ParsesOnThePoolShareOneItemPerContent) {
  std::vector<uint8_t> bytes = ReadFixture("item_registry");
  ASSERT_FALSE(bytes.empty());
  auto store = vitrel::MakeSmart<SceneItemStore>();
  // Each thread keeps its last cache, so that the items stay held.
  std::vector<SmartDataCachePtr> last(kParseThreads);
  std::atomic<int> ready{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kParseThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      engine_test::WaitUntil([&] { return ready.load() >= kParseThreads; });
      for (int i = 0; i < kParsesPerThread; ++i) {
        auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
        KmlParser parser(cache.Get(), store.Get(), 0, 0, KmlParseSceneContext());
        if (!parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene")) ++failed;
        last[t] = cache;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, failed.load());
  EXPECT_EQ(3u, store->size());
  ASSERT_EQ(5u, last[0]->m_vecItems.size());
  for (int t = 1; t < kParseThreads; ++t) {
    ASSERT_EQ(5u, last[t]->m_vecItems.size());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(last[0]->m_vecItems[i].Get(), last[t]->m_vecItems[i].Get()) << t;
  }
}

}  // namespace
}  // namespace smartmap
