// Particle and curve-meet sector items under concurrent use: host threads
// call their setters while the logic thread lays them out under the view's
// overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "scene/particle/tests/particle_test_support.h"

namespace veld {
namespace {

// The layout pass gets its resource cache from this view. The pointer is borrowed and null until
// the test sets it.
class CacheView : public point_test::PointTestView {
 public:
  zrc::IMapResourceCache* getMapResourceCache() const override { return cache; }
  zrc::IMapResourceCache* cache = nullptr;
};

constexpr int kRounds = 200;
// Frames the logic thread must complete even when both writers finish early, so the count checked
// at the end does not depend on scheduling.
constexpr int kMinFrames = 3;

TEST(ParticleItemMtTest, SettersFromHostThreadsDuringLayout) {
  auto view = vitrel::MakeSmart<CacheView>();
  particle_test::FakeResourceCache cache;
  const std::vector<uint8_t> zip = particle_test::GoodPackage();
  cache.Put("res://fx.zip", zip);
  view->cache = &cache;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  // Id 5 is the texture that setMarkerIds gives the sector below; the two must match.
  ASSERT_TRUE(point_test::AddTexture(view->textures, 5, 16, 16, 0));

  MapOverlayWrap particles = facet->createOverlay(kMapOverlayTypeParticle, true);
  MapOverlayWrap sectors = facet->createOverlay(kMapOverlayTypeBase, true);
  ASSERT_TRUE(particles && sectors);
  std::vector<MapOverlayItemWrap> items;
  for (int i = 0; i < 3; ++i) {
    items.push_back(CreateOverlayItemByType(kMapOverlayItemTypeParticle, 0, true));
    particles->addItemInner(items.back());
  }
  MapOverlayItemWrap sectorWrap = CreateOverlayItemByType(kMapOverlayItemTypeCurveMeetSector, 0, true);
  auto* sector = static_cast<MapCurveMeetSectorOverlayItemProxy*>(sectorWrap.Get());
  sectors->addItemInner(sectorWrap);
  facet->addOverlay(particles);
  facet->addOverlay(sectors);
  const point_test::FlatPosture& p = view->posture;
  sector->setSelfCarPos({p.cx + 5.0, p.cy + 5.0, 0.0}, kOverlayCoordWorld20);
  sector->setOncomingPos({p.cx + 50.0, p.cy + 60.0, 0.0}, kOverlayCoordWorld20);
  sector->setMarkerIds({5});
  sector->setRadius(80.0);
  sector->setSpanAndStep(30.0, 2.0);

  // One count for each host thread, taken down after its last round. A further writer must raise
  // the start value, and a writer that never counts down would keep the logic thread looping and
  // its join waiting.
  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    while (writersLeft.load() > 0 || frames.load() < kMinFrames) {
      // The lock spans the count and the whole walk, so the indexes refer to one state of the
      // overlay list. The host threads call their setters without taking this lock.
      facet->lockOverlays();
      for (int32_t i = 0, n = facet->getOverlayCount(); i < n; ++i)
        OverlayImpl(facet->getOverlayAt(i))->Layout(nullptr);
      facet->unlockOverlays();
      frames.fetch_add(1);
    }
  });
  std::thread particleHost([&] {
    auto* overlay = static_cast<MapParticleOverlayProxy*>(particles.Get());
    for (int round = 0; round < kRounds; ++round) {
      // There are 3 items and 6 cases, so each case meets one fixed item: rounds 0, 6 and 12 all
      // call setData on item 0, while the URI and position cases use item 1 and the light and
      // clear cases item 2. Changing either number changes this pairing.
      auto* item = static_cast<MapParticleOverlayItemProxy*>(items[static_cast<size_t>(round) % items.size()].Get());
      switch (round % 6) {
        case 0:
          item->setData(zip.data(), static_cast<uint32_t>(zip.size()), true);
          break;
        case 1:
          item->setParticleResourceUri("res://fx.zip", round);
          break;
        case 2:
          item->setLightData(
              R"({"lightConfig":{"minzoom":4,"lightStyle":{"energy":2,"sparkling":{"keyFrames":[{"time":1}]}}}})");
          break;
        case 3:
          overlay->startAll();
          break;
        case 4:
          // A running item refuses a new position or placement, so the items are stopped first.
          // The last startAll was one round earlier, in case 3.
          overlay->stopAll();
          item->setPosition({116.0 + round * 0.001, 39.9, 1.0}, kOverlayCoordLonLat);
          // This case sees rounds 4, 10, 16, 22 and so on, so the mode alternates: 4 % 12 is 4 and
          // gives true, 10 gives false, 16 gives true again.
          item->setPlacedMode(round % 12 == 4);
          break;
        default:
          item->clearData();
          (void)overlay->isAnyRunning();
          break;
      }
    }
    writersLeft.fetch_sub(1);
  });
  std::thread sectorHost([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Each round moves the oncoming position one unit further in x and back in y, so the
      // sector's geometry changes between frames.
      sector->setOncomingPos({p.cx + 50.0 + round, p.cy + 60.0 - round, 0.0}, kOverlayCoordWorld20);
      sector->setSpan(20.0 + round % 10);
      sector->setDirectionLimit(round % 360, 40.0);
      sector->selectMarker(0, round % 3 == 0 ? 50 : 0);
      sector->setColor(round);
      sector->setWidthRatio(0.01 * (round % 50));
    }
    writersLeft.fetch_sub(1);
  });
  // The thread bodies capture locals by reference, so all three threads must be joined before the
  // test leaves this scope.
  particleHost.join();
  sectorHost.join();
  logic.join();
  // How the threads interleave is not fixed, so no item state is checked here. The test asks that
  // the run completes and that enough frames were laid out.
  EXPECT_GE(frames.load(), kMinFrames);

  facet->lockOverlays();
  facet->removeOverlay(particles);
  facet->removeOverlay(sectors);
  facet->unlockOverlays();
}

}  // namespace
}  // namespace veld
