#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_lane/service/lane_overlay_registry.h"

namespace lane {
namespace {

class CountingOverlay : public ILaneOverlay {
 public:
  explicit CountingOverlay(std::atomic<int>* draws) : m_draws(draws) {}
  int32_t laneOverlayCode() const override { return kLanePathBusOverlayCode; }
  const void* laneRenderParameter(int32_t) const override { return nullptr; }
  void drawLaneOverlay(void*, const void*) override { m_draws->fetch_add(1); }

 private:
  std::atomic<int>* m_draws;
};

// The render thread draws while the logic thread adds and removes
// overlays: every draw sees a whole list, and overlays removed during a
// draw stay alive until it ends.
TEST(LaneOverlayRegistryMt, DrawsReadWholeListsWhileOverlaysComeAndGo) {
  LaneOverlayRegistry registry;
  std::atomic<int> draws{0};
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    int target = 0;
    while (!done.load()) {
      const size_t drawn = registry.DrawOverlays(&target, kLanePathBusOverlayCode, 56);
      EXPECT_LE(drawn, 4u);
    }
  });
  for (int round = 0; round < 300; ++round) {
    std::vector<std::shared_ptr<CountingOverlay>> added;
    for (int i = 0; i < 4; ++i) {
      added.push_back(std::make_shared<CountingOverlay>(&draws));
      registry.AddOverlay(added.back());
    }
    for (const auto& overlay : added) EXPECT_TRUE(registry.RemoveOverlay(overlay.get()));
  }
  done.store(true);
  renderer.join();
  EXPECT_EQ(registry.Size(), 0u);
}

}  // namespace
}  // namespace lane
