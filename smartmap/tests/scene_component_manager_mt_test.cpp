// A scene parse on a pool thread registers the components of its items
// while the logic thread culls the manager.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/tests/smartmap_fixtures.h"

namespace smartmap {
namespace {

constexpr int kParses = 40;

class CountingComponent : public veld::MapComponent {
 public:
  explicit CountingComponent(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float) const override { return true; }
};

class CountingSink : public SceneLayerSink {
 public:
  bool attachComponent(int32_t, const std::shared_ptr<veld::MapComponent>&) override {
    ++attached;
    return true;
  }
  int attached = 0;
};

TEST(SceneComponentManagerConcurrencyTest, AParseOnThePoolAddsWhileTheLogicThreadCulls) {
  std::vector<uint8_t> bytes = ReadFixture("walk_styles");
  ASSERT_FALSE(bytes.empty());
  SceneComponentManager manager;
  CountingSink sink;
  manager.Init(nullptr, &sink);
  std::atomic<bool> done{false};
  std::atomic<int> registered{0};
  std::atomic<int> frames{0};
  std::thread pool([&] {
    // The parses start once the logic thread culls, so that the two overlap
    // even where this thread would otherwise finish before the first cull.
    engine_test::WaitUntil([&] { return frames.load() != 0; });
    for (int i = 0; i < kParses; ++i) {
      auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
      KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
      if (!parser.Parser(bytes.data(), static_cast<int32_t>(bytes.size()), "scene")) break;
      for (const veld::MapDataPtr& item : cache->m_vecItems) {
        const int32_t id = static_cast<int32_t>(item->getObjectId());
        if (manager.RegisterComponent(id, std::make_shared<CountingComponent>(item)) == id) ++registered;
      }
    }
    done.store(true);
  });
  while (!done.load()) {
    manager.Cull({nullptr, 15.0f, 0});
    ++frames;
  }
  pool.join();
  manager.Cull({nullptr, 15.0f, 0});
  size_t visible = 0;
  int64_t sum = 0;
  manager.GetVisibleStats(visible, sum);
  EXPECT_EQ(static_cast<size_t>(registered.load()), manager.size());
  EXPECT_EQ(manager.size(), visible);
  EXPECT_GT(registered.load(), 0);
  EXPECT_GT(frames.load(), 0);
}

}  // namespace
}  // namespace smartmap
