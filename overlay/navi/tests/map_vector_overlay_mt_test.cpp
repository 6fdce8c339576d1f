// The junction-view overlay under concurrent use: a host thread switches
// the display mode, moves the rectangle and the car, sends packages and
// asks for screenshots while the logic thread lays the overlay out under
// the view's overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/tests/vector_overlay_test_support.h"
#include "platform/tests/wait_until.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {
namespace vector_test {
namespace {

constexpr int32_t kHostRounds = 400;

void Ignore(uint8_t*, int32_t, int32_t, void*) {}

TEST(VectorOverlayMtTest, DisplayModeAndSettersFromAHostThreadDuringLayout) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto view = vitrel::MakeSmart<VectorTestView>();
  view->framework = &framework;
  view->createFacets();
  SetEngineBool(&framework, kEngineBoolCapturedVector, true);
  {
    AttachedVectorOverlay attached(view.Get(), true);
    MapVectorOverLay* overlay = attached.overlay;
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(overlay->setVectorData(AreaAttr(64, 48), bytes, sizeof bytes, nullptr), 0);
    std::atomic<bool> done{false};
    std::atomic<int32_t> frames{0};
    std::thread logic([&] {
      while (!done.load()) {
        vitrel::RefQueue<vitrel::Renderer> queue;
        vitrel::LayoutParameter layout(&framework);
        layout.BeginFrame();
        layout.SetQueues(&queue, &queue);
        overlay->lock();
        overlay->Layout(&layout);
        overlay->unlock();
        layout.SetQueues(nullptr, nullptr);
        queue.Clear();
        frames.fetch_add(1);
      }
    });
    for (int32_t i = 0; i < kHostRounds; ++i) {
      overlay->setDisplayMode(i % 4);
      EXPECT_EQ(overlay->getDisplayMode(), i % 4);
      VectorCrossAreaRect rect;
      rect.xmax = 64 + (i % 3);
      rect.ymax = 48;
      overlay->setViewRect(rect);
      overlay->setVectorCar({116.0 + i * 1e-5, 39.9, 0.0}, i % 360);
      overlay->captureScreenshot(0, 0, 8, 8, &Ignore, nullptr);
      if (i % 50 == 0) overlay->setVectorData(AreaAttr(64, 48), bytes, sizeof bytes, nullptr);
      if (i % 100 == 0) overlay->setVisible(i % 200 == 0);
    }
    // Let the logic thread run some frames after the last change.
    const int32_t seen = frames.load();
    engine_test::WaitUntil([&] { return frames.load() >= seen + 3; });
    done.store(true);
    logic.join();
    overlay->setDisplayMode(kVectorDisplayOffscreen2);
    EXPECT_EQ(overlay->getDisplayMode(), kVectorDisplayOffscreen2);
  }
  framework.Uninit();
}

}  // namespace
}  // namespace vector_test
}  // namespace veld
