// The overlay scene under concurrent use: host threads create, add, remove
// and re-prioritise overlays through the view's overlays facet while the
// logic thread culls, lays out and purges through the scene, which reads
// the facet's arrays under the facet's mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/framework/overlay_scene/map_overlay_scene_plugin.h"
#include "map_modules/framework/overlay_scene/tests/overlay_scene_test_support.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

// A bare view whose overlays facet finds the test's scene.
class SceneMapView : public CMapView {
 public:
  explicit SceneMapView(int32_t engineId) : CMapView(engineId) {}
  IMapOverlaySceneInterface* getOverlayScene() const override { return scene; }
  void RequireMapRender(int32_t) override {}
  IMapOverlaySceneInterface* scene = nullptr;
};

TEST(OverlaySceneMtTest, HostThreadsChangeOverlaysWhileTheSceneCullsAndLaysOut) {
  scene_test::SceneFixture fixture;
  CMapOverlaySceneInterfaceImpl face(fixture.scene.Get());
  auto view = vitrel::MakeSmart<SceneMapView>(3);
  view->scene = &face;
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  facet->initOverlayScene();  // the scene now reads the facet's arrays

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread logic([&] {
    while (!stop.load()) {
      fixture.frame();
      face.getTopPriorityOverlay();
      face.needsContinuousRender();
      frames.fetch_add(1);
    }
  });
  auto host = [&](int seed) {
    std::vector<MapOverlayWrap> mine;
    for (int round = 0; round < 150; ++round) {
      MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
      overlay->setOverlayPriority((round + seed) % 2 == 0 ? 20 : 1000, round);
      facet->addOverlay(overlay);
      mine.push_back(overlay);
      if (mine.size() > 4) {
        facet->removeOverlay(mine.front());
        mine.erase(mine.begin());
      }
      mine.back()->setOverlayPriority(round % 3 == 0 ? 65535 : 120, seed);
      facet->sortOverlays();
      if (round % 10 == 0) face.resetQueues();
    }
    for (const MapOverlayWrap& overlay : mine) facet->removeOverlay(overlay);
  };
  std::thread a(host, 0);
  std::thread b(host, 1);
  a.join();
  b.join();
  // A host's last removal asks for a purge while the host still holds its
  // handles, and the logic thread may purge before they go; the facet's next
  // removal would ask again: ask here, now that nobody holds them.
  face.requestStorePurge();
  // Let the scene see the end state at least once.
  const int seen = frames.load();
  while (frames.load() < seen + 2) std::this_thread::yield();
  stop.store(true);
  logic.join();
  EXPECT_EQ(facet->getOverlayCount(), 0);
  // Every removed overlay that nobody holds any more has been purged.
  EXPECT_EQ(facet->getStoredOverlayCount(), 0u);
  // The scene lets go of the facet's arrays before the facet goes.
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  view->scene = nullptr;
}

}  // namespace
}  // namespace veld
