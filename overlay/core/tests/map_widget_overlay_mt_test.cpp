// The widget overlay's canvas view factory installed from a host thread
// while the logic thread lays the overlay out.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace widget_mt {
namespace {

constexpr int kInstalls = 200;

TEST(WidgetOverlayMtTest, TheCanvasFactoryMayArriveWhileTheOverlayLaysOut) {
  overlay_test::CountingMapView view(4);
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeWidget, true);
  ASSERT_TRUE(overlay);
  auto* widgets = dynamic_cast<MapWidgetOverlay*>(overlay->getImpl());
  ASSERT_NE(widgets, nullptr);
  widgets->setMapView(&view);
  std::atomic<int> made{0};
  std::atomic<int> destroyed{0};
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < kInstalls; ++i) {
      widgets->setCanvasViewCreator([&made](int32_t engine, int32_t size, const std::string& name) {
        ++made;
        return std::make_unique<canvas_2d::CanvasView>(engine, size, name);
      });
      widgets->setCanvasViewDestroyer([&destroyed](std::unique_ptr<canvas_2d::CanvasView>) { ++destroyed; });
    }
    done = true;
  });
  vitrel::LayoutParameter layout;
  while (!done.load()) widgets->Layout(&layout);
  widgets->Layout(&layout);
  host.join();
  // One canvas view for the overlay's life, made by one of the creators.
  EXPECT_EQ(made.load(), 1);
  ASSERT_NE(widgets->getCanvasView(), nullptr);
  EXPECT_EQ(widgets->getCanvasView()->getEngineId(), 4);
  widgets->setMapView(nullptr);
  overlay = nullptr;
  EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
}  // namespace widget_mt
}  // namespace veld
