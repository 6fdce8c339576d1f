// The twisted arrow item under concurrent use: a host thread sets points,
// anchor, style, ratios, ranges, marker, flow progress and the gradient of
// a thread-safe item while the logic thread lays it out, as a view's frame
// does. The layout works on its snapshot of the input and keeps drawing
// whole arrows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/tests/twist_arrow_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/lock.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

constexpr int kTwistHostRounds = 300;
constexpr int kTwistMinLayouts = 100;
constexpr int kTwistMaxSettledLayouts = 100000;
constexpr int32_t kTwistMtFlowMarker = 5;

TEST(TwistArrowItemMtTest, HostSettersWhileTheLogicThreadLaysTheItemOut) {
  twist_test::TwistTestView view;
  ASSERT_TRUE(view.ready);
  view.textures->textures[kTwistMtFlowMarker] = vitrel::MakeSmart<twist_test::FlowLightTexture>();
  view.twistPosture.zoom = 10.0f;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeArrow, true);
  overlay->setMapView(&view);
  overlay->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
  auto proxy = vitrel::MakeSmart<twist_test::RecordingTwistProxy>(0, true);
  overlay->addItem(MapOverlayItemWrap(proxy.Get()));
  twist_test::RecordingTwistItem* item = proxy->impl();
  const double cx = view.twistPosture.cx;
  const double cy = view.twistPosture.cy;
  const std::vector<Coord3D<double>> lines[] = {
      {{cx - 150, cy, 0}, {cx, cy, 0}, {cx + 150, cy, 0}},
      {{cx - 100, cy + 80, 0}, {cx - 20, cy, 0}, {cx, cy - 10, 0}, {cx + 120, cy - 40, 0}},
  };
  twist_test::SetStyle(item, twist_test::kTwistZoomStyle);
  item->setPoints3D(lines[0].data(), static_cast<uint32_t>(lines[0].size()), kOverlayCoordWorld20);
  item->setFlowLightMarker(kTwistMtFlowMarker);

  std::atomic<bool> hosting{true};
  std::atomic<int> layouts{0};
  std::thread logic([&] {
    vitrel::LayoutParameter layout(&view.framework);
    // After the host stops, the thread lays out until the settled input has
    // been painted (a layout that meets a rebuild in flight paints nothing).
    int settled = 0;
    while (hosting.load() || layouts.load() < kTwistMinLayouts ||
           (item->paintCount() == 0 && settled < kTwistMaxSettledLayouts)) {
      if (!hosting.load()) ++settled;
      item->Layout(&layout);
      layouts.fetch_add(1);
    }
  });
  for (int round = 0; round < kTwistHostRounds; ++round) {
    const std::vector<Coord3D<double>>& line = lines[round % 2];
    item->setPoints3D(line.data(), static_cast<uint32_t>(line.size()), kOverlayCoordWorld20);
    item->setAnchorPoint(line[1], kOverlayCoordWorld20);
    item->setGradientRatio(round % 3 == 0 ? -1.0f : 0.25f);
    item->setTwistAngleRanges({{60.0f, 120.0f + static_cast<float>(round % 2)}});
    item->setFlowLightMarker(round % 5 == 0 ? kTwistMtFlowMarker + 1 : kTwistMtFlowMarker);
    item->setAnimationProgress((round % 10) / 10.0);
    item->startGradient(round % 4 == 0 ? -1 : 300);
    if (round % 50 == 0) twist_test::SetStyle(item, twist_test::kTwistZoomStyle);
    (void)item->getFlowLightMarker();
  }
  // The last input stays: the logic thread draws it.
  item->setFlowLightMarker(kTwistMtFlowMarker);
  hosting.store(false);
  logic.join();
  EXPECT_GE(layouts.load(), kTwistMinLayouts);
  ASSERT_GT(item->paintCount(), 0u);
  const size_t before = item->paintCount();
  vitrel::LayoutParameter layout(&view.framework);
  item->Layout(&layout);
  ASSERT_EQ(item->paintCount(), before + 1);
  EXPECT_EQ(item->getBuildState(), kTwistBuildDone);
  EXPECT_GE(item->finalPoints().size(), 2u);
  // The last line set (its corners smoothed: the end moves by a few units,
  // the other line ends 30 units farther).
  EXPECT_NEAR(item->finalPoints().back().x, lines[(kTwistHostRounds - 1) % 2].back().x, 10.0);
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
