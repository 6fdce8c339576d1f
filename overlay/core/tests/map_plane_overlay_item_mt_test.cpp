// The screen plane item under concurrent use: host threads move its window,
// change its ids and merge new pictures on a thread-safe item while the
// logic thread reads its state under the view's overlay mutex, as the
// overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_plane_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

// Accepts every texture under its id.
class AcceptingCache : public point_test::TextureMap {
 public:
  int32_t createTexture(OverlayTextureParam& param, int64_t) override {
    created.fetch_add(1);
    return param.resID;
  }
  std::atomic<int> created{0};
};

TEST(PlaneItemMtTest, HostSettersAndMergesWhileTheLogicThreadReads) {
  auto view = vitrel::MakeSmart<point_test::PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeBase, true);
  facet->addOverlay(overlay);
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePlane, 0, true);
  ASSERT_TRUE(wrap);
  overlay->addItemInner(wrap);
  auto* item = static_cast<MapPlaneOverLayItem*>(wrap->getImpl());

  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    while (writersLeft.load() > 0 || frames.load() < 3) {
      facet->lockOverlays();
      item->Layout(nullptr);
      int32_t x = 0, y = 0, w = 0, h = 0;
      item->getPlaneItemScreenRect(x, y, w, h);
      // The corner and the size are set in pairs.
      EXPECT_EQ(x * 2, y);
      EXPECT_EQ(w * 3, h);
      (void)item->getTextureResId();
      facet->unlockOverlays();
      frames.fetch_add(1);
    }
  });
  std::thread window([&] {
    for (int round = 0; round < 2000; ++round) {
      item->setPlaneItemScreenCoord(round, round * 2);
      item->setPlaneItemScreenSize(round % 50, (round % 50) * 3);
      item->setTextureBkResId(round % 7);
    }
    writersLeft.fetch_sub(1);
  });
  AcceptingCache cache;
  std::thread merges([&] {
    std::vector<uint8_t> picture(4 * 4 * 4, 255);
    std::vector<uint8_t> background(4 * 4 * 4, 9);
    for (int round = 0; round < 300; ++round) {
      OverlayTextureParam p;
      p.resID = 100 + round;
      p.iconType = kOverlayIconRGBA;
      p.dataBuffer = picture.data();
      p.dataSize = static_cast<int32_t>(picture.size());
      p.width = p.height = 4;
      OverlayTextureParam b = p;
      b.resID = 1;
      b.dataBuffer = background.data();
      EXPECT_TRUE(item->SetCrossImageData(p, b, &cache));
      item->setTextureResId(round % 3 == 0 ? -1 : 100 + round);
    }
    writersLeft.fetch_sub(1);
  });
  window.join();
  merges.join();
  logic.join();
  EXPECT_GE(frames.load(), 3);
  EXPECT_EQ(cache.created.load(), 300);
  EXPECT_EQ(item->getTextureResId(), 100 + 299);
}

}  // namespace
}  // namespace veld
