// The polygon item shared between threads: one thread replaces the ring
// and the colour while another taps, reads the colour and lays the item
// out (the layout reads the ring's triangles).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_polygon_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/lock.h"

namespace veld {
namespace polygon_mt_test {
namespace {

constexpr int kRounds = 2000;

TEST(PolygonItemMtTest, RingAndColourChangesRaceWithTaps) {
  point_test::PointTestView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->setMapView(&view);
  // The owner lock the overlays facet hands a locking overlay.
  overlay->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePolygon, 0, true);
  ASSERT_TRUE(wrap);
  auto* item = static_cast<MapPolygonOverlayItem*>(wrap->getImpl());
  item->setOwner(overlay->getImpl());
  const point_test::FlatPosture& p = view.posture;
  const double ox = p.cx - p.width / 2;
  const double oy = p.cy - p.height / 2;
  // Two squares round the tapped pixel (100, 100): a big one and a small
  // one that leaves it outside.
  const std::vector<Coord3D<double>> big = {
      {ox + 50, oy + 50, 0}, {ox + 150, oy + 50, 0}, {ox + 150, oy + 150, 0}, {ox + 50, oy + 150, 0}};
  const std::vector<Coord3D<double>> small = {
      {ox + 10, oy + 10, 0}, {ox + 20, oy + 10, 0}, {ox + 20, oy + 20, 0}, {ox + 10, oy + 20, 0}};
  constexpr uint32_t kColors[2] = {0xFF112233u, 0xFF445566u};

  std::atomic<bool> done{false};
  std::atomic<int> hits{0};
  std::atomic<int> badColours{0};
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::vector<Coord3D<double>>& ring = (i % 2) == 0 ? big : small;
      item->setPoints(ring.data(), static_cast<int32_t>(ring.size()), kOverlayCoordWorld20);
      item->setColor(kColors[i % 2]);
    }
    done.store(true);
  });
  while (!done.load()) {
    item->Layout(nullptr);
    if (item->isIntersectCircle(100, 100, 0)) hits.fetch_add(1);
    const uint32_t c = item->getColor();
    if (c != kColors[0] && c != kColors[1] && c != polygon::kDefaultFillColor) badColours.fetch_add(1);
  }
  writer.join();
  EXPECT_EQ(badColours.load(), 0);
  // The last ring is the small one: the tap misses it.
  EXPECT_FALSE(item->isIntersectCircle(100, 100, 0));
  item->setOwner(nullptr);
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace polygon_mt_test
}  // namespace veld
