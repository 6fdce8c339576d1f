// The overlay layer's peer under concurrent calls: a handler holding the
// table lock keeps the overlay it found while another thread removes it,
// and creates, removals, renders and hit tests from several threads leave a
// consistent table and container.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "jni/overlay/native_gl_overlay_layer.h"

namespace orvo_jni {
namespace {

TEST(NativeGlOverlayLayerMtTest, AFoundOverlayStaysWhileItsUserHoldsTheTableLock) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  peer.CreateOverlayOfType("m", "MarkerOptions", nullptr);
  ASSERT_TRUE(peer.hasOverlay("m"));

  std::atomic<bool> removing{false};
  std::atomic<bool> removed{false};
  std::thread remover;
  {
    std::unique_lock<std::recursive_mutex> table = peer.LockTable();
    GLOverlay* overlay = peer.FindOverlay("m");
    ASSERT_NE(nullptr, overlay);
    remover = std::thread([&] {
      removing = true;
      peer.RemoveOverlay("m");
      removed = true;
    });
    while (!removing) std::this_thread::yield();
    // The removal waits for the lock: the overlay is still whole.
    for (int i = 0; i < 1000; ++i) overlay->SetAlpha(0.5f);
    EXPECT_EQ("m", overlay->GetOptions()->GetName());
    EXPECT_FALSE(removed);
  }
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(nullptr, peer.FindOverlay("m"));
  EXPECT_EQ(0u, container.size());
}

TEST(NativeGlOverlayLayerMtTest, ConcurrentCreatesRemovalsAndPassesKeepTableAndContainerInStep) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  constexpr int kThreads = 3;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&peer, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string id = std::to_string(i % 17);
        if ((i + t) % 3 == 0) {
          peer.CreateOverlayOfType(id, "PolylineOptions", nullptr);
        } else if ((i + t) % 3 == 1) {
          peer.RemoveOverlay(id);
        } else {
          peer.Render(i % 5, 10, 0, false, false);
          peer.FindOverlayAt(LatLngValue{1.0, 2.0}, 0);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(peer.overlayCount(), container.size());
  peer.ClearOverlays({});
  EXPECT_EQ(0u, container.size());
}

// The pop-up, the top marker and the tile overlays refer to entries other
// threads remove and clear; each use happens under the peer's lock, so none
// reaches a freed pair (ASan, TSan), and the table and container agree at
// the end.
TEST(NativeGlOverlayLayerMtTest, PopupTopMarkerAndTileCallsRaceRemovalsAndClears) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  constexpr int kRounds = 300;
  std::atomic<bool> done{false};
  std::thread shower([&] {
    for (int i = 0; !done; ++i) {
      const std::string id = "m" + std::to_string(i % 4);
      peer.ShowInfoWindow(id);
      peer.SetToTop(id);
      peer.RefreshInfoWindow();
      peer.OnInfoWindowTap(i % 7, i % 5);
      peer.SetFlingState(i % 2 == 0);
      peer.ClearTileCaches();
      std::vector<std::string> inView;
      peer.CollectOverlaysInView(&inView);
      if (i % 3 == 0) peer.HideInfoWindow();
    }
  });
  std::thread changer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string id = "m" + std::to_string(i % 4);
      peer.CreateOverlayOfType(id, "MarkerOptions", nullptr);
      peer.CreateOverlayOfType("t" + std::to_string(i % 3), "TileOverlayOptions", nullptr);
      if (i % 5 == 0) peer.RemoveOverlay(kPopupOverlayId);
      if (i % 7 == 0) peer.ClearOverlays({kPopupOverlayId, "m1"});
      if (i % 11 == 0) peer.ClearOverlays({});
      peer.RemoveOverlay("m" + std::to_string((i + 2) % 4));
      peer.RemoveOverlay("t" + std::to_string((i + 1) % 3));
    }
    done = true;
  });
  changer.join();
  shower.join();
  EXPECT_EQ(peer.overlayCount(), container.size());
  peer.ClearOverlays({});
  EXPECT_EQ(0u, container.size());
  EXPECT_EQ(nullptr, peer.PopupOverlay());
}

}  // namespace
}  // namespace orvo_jni
