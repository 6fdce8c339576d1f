// A thread-safe Lottie overlay under concurrent use: host threads change a
// Lottie item's play parameters, markers and resource URIs and reload the
// overlay's animation while a reader lays the overlay out under the view's
// overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/tests/lottie_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

constexpr int kWriterRounds = 300;

TEST(LottieOverlayMtTest, SettersWhileTheOverlayIsLaidOut) {
  auto view = vitrel::MakeSmart<lottie_test::LottieTestView>();
  view->createFacets();
  view->bundles.states["a.zip"] = lottie_test::FakeBundleCache::kLoading;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeLottie, true);
  facet->addOverlay(overlay);
  auto* lottie = static_cast<MapLottieOverlayProxy*>(overlay.Get());
  auto item = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, true);
  ASSERT_TRUE(overlay->addItemInner(item));
  item->setScreenPos(true);
  item->setAnimationPosition(100.0, 100.0, 0.0);
  lottie->setLottieJson(lottie_test::kAnimation64x32);

  // Counts the writer threads that have not finished. It must equal the number of threads that
  // call fetch_sub below: with a higher start value the reader would loop forever and its join
  // would never return.
  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread reader([&] {
    vitrel::LayoutParameter layout;
    // The frame minimum covers writers that finish before the reader gets going: three layouts
    // still run, and the check on frames at the end holds.
    while (writersLeft.load() > 0 || frames.load() < 3) {
      // Only the layout runs under the mutex; getFrameRate is called after the unlock, so this
      // thread does not hold the mutex for that read.
      facet->lockOverlays();
      overlay->getImpl()->Layout(&layout);
      facet->unlockOverlays();
      (void)lottie->getFrameRate();
      frames.fetch_add(1);
    }
  });
  std::thread items([&] {
    for (int i = 0; i < kWriterRounds; ++i) {
      item->setAnchor(0.5f, (i % 2) ? 1.0f : 0.0f);
      item->setScale(1.0f + (i % 3));
      item->setRepeatCount(i % 4 == 0 ? -1 : 2);
      item->setFlipType(i % 4);
      item->setMarkers({{1, 0, "in"}});
      item->pauseAnimation(i % 5 == 0);
      // Each round passes the same speed of 2, so the speed expected at the end does not depend on
      // how the threads interleave.
      item->setConfigJson(R"({"speed":2,"anchorX":0.5,"anchorY":1})");
      // True for i = 0, 50, 100, 150, 200 and 250, so the URI is set six times in 300 rounds.
      if (i % 50 == 0) item->setLottieResourceUri("a.zip", i);
      double l = 0, t = 0, r = 0, b = 0;
      item->getScreenBound(l, t, r, b);
      (void)item->isShowing();
      (void)item->getResourceState();
    }
    writersLeft.fetch_sub(1);
  });
  std::thread loads([&] {
    // 300 / 10 gives 30 reloads alongside the 300 rounds of item changes.
    for (int i = 0; i < kWriterRounds / 10; ++i) {
      lottie->setLottieJson(lottie_test::kAnimation64x32);
      int32_t w = 0, h = 0;
      lottie->getLottieSize(w, h);
      (void)lottie->getLottieFrameRate();
    }
    writersLeft.fetch_sub(1);
  });
  items.join();
  loads.join();
  reader.join();
  EXPECT_GE(frames.load(), 3);
  EXPECT_FLOAT_EQ(2.0f, item->getSpeed());
  // Teardown comes after all three joins because the threads capture overlay, item and facet by
  // reference.
  facet->removeOverlay(overlay);
  overlay->clearAll();
}

}  // namespace
}  // namespace veld
