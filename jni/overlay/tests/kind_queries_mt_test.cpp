// The layer's item queries over heat maps and mass points (the hit tests of
// "getHeatMapItem" and "getMultiPointItem") on two threads while a third
// creates, fills and removes those overlays.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/readers/level20_world.h"

namespace orvo_jni {
namespace {

TEST(KindQueriesMtTest, ItemQueriesRaceCreatesAndRemovalsWithoutReachingAFreedOverlay) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  const LatLngValue point{30.0, 120.0};
  // Filled in before the query threads start and only read afterwards, so the threads can share
  // both without a lock.
  double x = 0.0, y = 0.0;
  ASSERT_TRUE(WorldPointOf(point, &x, &y));

  std::atomic<bool> stop{false};
  std::atomic<int> heatHits{0};
  std::atomic<int> massHits{0};
  std::thread heatQueries([&] {
    while (!stop.load()) {
      const std::string id = peer.FindOverlayAt(point, orvo_common::kTypeHeatMap);
      // The id was found before this lock was taken, so its overlay may already be gone. It is
      // looked up again under the lock, which is held to the end of the pass so that the raw
      // pointer stays valid while it is queried; a missing overlay gives null and the pass is
      // skipped.
      auto table = peer.LockTable();
      if (auto* heat = dynamic_cast<GLHeatMapOverlay*>(peer.FindOverlay(id))) {
        auto found = heat->QueryItem(x, y);
        if (found && !found->items.empty()) ++heatHits;
      }
    }
  });
  std::thread massQueries([&] {
    while (!stop.load()) {
      const std::string id = peer.FindOverlayAt(point, orvo_common::kTypeMultiPoint);
      auto table = peer.LockTable();
      if (auto* mass = dynamic_cast<GLMultiPointOverlay*>(peer.FindOverlay(id))) {
        GLMultiPointHit hit;
        if (mass->HitTest(x, y, 0.0, &hit)) ++massHits;
      }
    }
  });

  constexpr int kRounds = 300;
  // A mass-point set answers taps only for the items it drew, and nothing
  // draws here: its queries race the replaced items without finding one.
  for (int i = 0; i < kRounds || heatHits.load() == 0; ++i) {
    // Three ids per kind are used in turn, so many creates meet an id that is still taken.
    const std::string heatId = "heat" + std::to_string(i % 3);
    const std::string massId = "mass" + std::to_string(i % 3);
    peer.CreateOverlayOfType(heatId, "HeatMapLayerOptions", nullptr);
    peer.CreateOverlayOfType(massId, "MultiPointOverlayOptions", nullptr);
    {
      // The pointers found here stay usable while the lock is held; the block ends it before the
      // removals below.
      auto table = peer.LockTable();
      if (auto* heat = dynamic_cast<GLHeatMapOverlay*>(peer.FindOverlay(heatId))) heat->SetSize(10.0);
      if (auto* options = dynamic_cast<GLHeatMapOptions*>(peer.FindOptions(heatId))) {
        const double triple[] = {x, y, 1.0};
        options->SetPoints(triple, 1, true);
      }
      if (auto* options = dynamic_cast<GLMultiPointOptions*>(peer.FindOptions(massId))) {
        std::vector<GLMultiPointItem> items(1);
        items[0].x = x;
        items[0].y = y;
        options->SetItems(items);
      }
    }
    // Heat maps from odd rounds stay for a while, which gives the queries something to hit between
    // the clears.
    if (i % 2 == 0) peer.RemoveOverlay(heatId);
    if (i % 5 == 0) peer.ClearOverlays({});
    std::this_thread::yield();
  }
  stop = true;
  heatQueries.join();
  massQueries.join();
  EXPECT_GT(heatHits.load(), 0);
  EXPECT_EQ(massHits.load(), 0);
  // Which overlays are left depends on the last rounds; what must hold is that the layer and the
  // container agree on their number.
  EXPECT_EQ(peer.overlayCount(), container.size());
}

}  // namespace
}  // namespace orvo_jni
