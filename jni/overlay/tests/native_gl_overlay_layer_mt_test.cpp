// The overlay layer's peer under concurrent calls: a handler holding the
// table lock keeps the overlay it found while another thread removes it,
// and creates, removals, renders and hit tests from several threads leave a
// consistent table and container.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "engine/orvo_engine_handle.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "platform/tests/wait_until.h"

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
    engine_test::WaitUntil([&] { return removing.load(); });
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

// The host's marker changes: at once while no Render drives the layer;
// once one has, a change waits for the next Render and runs on its
// thread, in posting order, and a change of a marker removed meanwhile
// touches nothing; after the map goes they apply at once again.
TEST(NativeGlOverlayLayerMtTest, HostMarkerChangesApplyOnTheDrawingThreadAtItsNextRender) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  peer.CreateOverlayOfType("m", "MarkerOptions", nullptr);
  peer.CreateOverlayOfType("gone", "MarkerOptions", nullptr);
  peer.CreateOverlayOfType("line", "PolylineOptions", nullptr);
  GLMarkerOverlay* marker = peer.FindMarker("m");
  ASSERT_NE(nullptr, marker);
  EXPECT_EQ(nullptr, peer.FindMarker("line"));
  EXPECT_FALSE(peer.PostMarkerChange("m", [](GLMarkerOverlay* m) { m->SetClickable(false); }));
  EXPECT_FALSE(marker->IsClickable());

  peer.Render(2, 0, 0, true, true);  // this thread draws the layer now
  // Written by the changes only (on the drawing thread).
  std::vector<bool> order;
  std::thread::id ranOn;
  bool goneTouched = false;
  bool lineTouched = false;
  std::thread host([&] {
    EXPECT_TRUE(peer.PostMarkerChange("m", [&](GLMarkerOverlay* m) {
      m->SetClickable(true);
      order.push_back(true);
      ranOn = std::this_thread::get_id();
    }));
    EXPECT_TRUE(peer.PostMarkerChange("m", [&](GLMarkerOverlay* m) {
      order.push_back(m->IsClickable());
      m->SetAnimation(std::make_shared<GLAlphaAnimation>(0.0f, 1.0f));
      m->StartAnimation();
    }));
    EXPECT_TRUE(peer.PostMarkerChange("gone", [&](GLMarkerOverlay*) { goneTouched = true; }));
    EXPECT_TRUE(peer.PostMarkerChange("line", [&](GLMarkerOverlay*) { lineTouched = true; }));
  });
  host.join();
  peer.RemoveOverlay("gone");
  EXPECT_EQ(4u, peer.pendingMarkerChanges());
  EXPECT_FALSE(marker->IsClickable());
  EXPECT_EQ(nullptr, marker->Animation());
  peer.Render(2, 0, 0, true, true);
  EXPECT_EQ(0u, peer.pendingMarkerChanges());
  EXPECT_TRUE(marker->IsClickable());
  EXPECT_EQ((std::vector<bool>{true, true}), order);
  EXPECT_EQ(std::this_thread::get_id(), ranOn);
  EXPECT_NE(nullptr, marker->Animation());
  EXPECT_FALSE(goneTouched);
  EXPECT_FALSE(lineTouched);
  // The drawing thread's own change applies at once.
  EXPECT_FALSE(peer.PostMarkerChange("m", [](GLMarkerOverlay* m) { m->SetClickable(false); }));
  EXPECT_FALSE(marker->IsClickable());

  // The map goes: what is queued applies first, later changes at once.
  peer.CreateOverlayOfType("kept", "MarkerOptions", nullptr);
  bool keptTouched = false;
  std::thread late([&] { EXPECT_TRUE(peer.PostMarkerChange("kept", [&](GLMarkerOverlay*) { keptTouched = true; })); });
  late.join();
  peer.ReleaseMap();
  EXPECT_TRUE(keptTouched);
  EXPECT_FALSE(peer.PostMarkerChange("kept", [](GLMarkerOverlay*) {}));
}

// Host threads change markers (clickable, animations) while the drawing
// thread renders them and a third thread removes and re-creates them: every
// change runs on the drawing thread, and none reaches a freed marker (TSan,
// ASan).
TEST(NativeGlOverlayLayerMtTest, HostMarkerChangesRaceRendersAndRemovals) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  constexpr int kIds = 5;
  constexpr int kHostChanges = 400;
  auto idOf = [](int i) { return "m" + std::to_string(i); };
  for (int i = 0; i < kIds; ++i) peer.CreateOverlayOfType(idOf(i), "MarkerOptions", nullptr);
  std::atomic<bool> drawing{false};
  std::atomic<bool> stop{false};
  std::thread::id drawer;
  std::thread gl([&] {
    drawer = std::this_thread::get_id();
    peer.Render(2, 0, 0, true, true);
    drawing.store(true);
    while (!stop.load()) peer.Render(2, 0, 0, true, true);
    peer.Render(2, 0, 0, true, true);  // what the hosts queued last
  });
  engine_test::WaitUntil([&] { return drawing.load(); });
  std::atomic<bool> offThread{false};
  std::vector<std::thread> hosts;
  for (int h = 0; h < 2; ++h) {
    hosts.emplace_back([&, h] {
      for (int i = 0; i < kHostChanges; ++i) {
        peer.PostMarkerChange(idOf((i + h) % kIds), [&, i](GLMarkerOverlay* m) {
          if (std::this_thread::get_id() != drawer) offThread.store(true);
          m->SetClickable(i % 2 == 0);
          if (i % 3 == 0) {
            auto fade = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
            fade->setDuration(1);
            m->SetAnimation(fade);
            m->StartAnimation();
          }
        });
      }
    });
  }
  for (int round = 0; round < 100; ++round) {
    const std::string id = idOf(round % kIds);
    peer.RemoveOverlay(id);
    peer.CreateOverlayOfType(id, "MarkerOptions", nullptr);
  }
  for (std::thread& host : hosts) host.join();
  stop.store(true);
  gl.join();
  EXPECT_FALSE(offThread.load());
  EXPECT_EQ(0u, peer.pendingMarkerChanges());
  EXPECT_EQ(peer.overlayCount(), container.size());
}

// The drawing thread's frames take no lock of the peer: while a host holds
// the table lock, frames keep running and a second host's marker changes
// still reach the markers in them. A frame that waited for the lock would
// never end; the bound only keeps such a fault from hanging the run.
TEST(NativeGlOverlayLayerMtTest, FramesAndTheirMarkerChangesRunWhileAHostHoldsTheTableLock) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  peer.CreateOverlayOfType("m", "MarkerOptions", nullptr);
  peer.CreateOverlayOfType("line", "PolylineOptions", nullptr);
  GLMarkerOverlay* marker = peer.FindMarker("m");
  ASSERT_NE(nullptr, marker);
  std::atomic<int> frames{0};
  std::atomic<bool> stop{false};
  std::thread gl([&] {
    while (!stop.load()) {
      peer.Render(2, 0, 0, true, true);
      frames.fetch_add(1);
    }
  });
  engine_test::WaitUntil([&] { return frames.load() != 0; });

  auto waitFor = [](const std::function<bool()>& met) {
    engine_test::WaitUntil(met, std::chrono::seconds(60));
    return met();
  };
  std::atomic<bool> changed{false};
  {
    std::unique_lock<std::recursive_mutex> table = peer.LockTable();
    const int held = frames.load();
    EXPECT_TRUE(waitFor([&] { return frames.load() >= held + 3; }));
    std::thread host([&] {
      EXPECT_TRUE(peer.PostMarkerChange("m", [&](GLMarkerOverlay* m) {
        m->SetClickable(false);
        changed.store(true);
      }));
    });
    host.join();
    EXPECT_TRUE(waitFor([&] { return changed.load(); }));
  }
  stop.store(true);
  gl.join();
  EXPECT_FALSE(marker->IsClickable());
}

// The table a frame drew from keeps the pairs it lists whole after a host
// removes them, however many tables are published meanwhile; the frame
// that takes the next table lets the removed pairs go (ASan sees no use
// after free and no leak; a long chain of removals goes without recursion).
TEST(NativeGlOverlayLayerMtTest, ATableHeldByTheDrawingThreadKeepsRemovedPairsUntilItsNextFrame) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  peer.CreateOverlayOfType("m", "MarkerOptions", nullptr);
  GLMarkerOverlay* marker = peer.FindMarker("m");
  ASSERT_NE(nullptr, marker);
  peer.Render(2, 0, 0, true, true);  // this thread draws, from a table listing "m"
  const uint64_t before = peer.publishedTables();
  constexpr int kChurn = 5000;
  std::thread host([&] {
    peer.RemoveOverlay("m");
    for (int i = 0; i < kChurn; ++i) {
      peer.CreateOverlayOfType("x", i % 2 == 0 ? "MarkerOptions" : "PolylineOptions", nullptr);
      peer.RemoveOverlay("x");
    }
  });
  host.join();
  EXPECT_EQ(before + 1 + 2 * kChurn, peer.publishedTables());
  EXPECT_FALSE(peer.hasOverlay("m"));
  EXPECT_EQ(0u, container.size());
  // Still the pair the frame's table lists.
  EXPECT_EQ("m", marker->GetOptions()->GetName());
  EXPECT_TRUE(marker->IsClickable());
  peer.Render(2, 0, 0, true, true);
  EXPECT_EQ(0u, peer.overlayCount());
}

// Host threads issue every kind of call that changes what a frame draws
// (creates, removals, clears, the pop-up, the top marker, the tile
// switches, marker changes) while the drawing thread renders: TSan and
// ASan see no race and no freed pair, each marker that stays ends with the
// host's last change, and the table and the container agree at the end.
TEST(NativeGlOverlayLayerMtTest, HostCallsOfEveryKindMeetFramesWithoutTheTableLock) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  constexpr int kStable = 4;
  constexpr int kRounds = 300;
  auto stableId = [](int i) { return "s" + std::to_string(i); };
  for (int i = 0; i < kStable; ++i) peer.CreateOverlayOfType(stableId(i), "MarkerOptions", nullptr);
  std::atomic<bool> drawing{false};
  std::atomic<bool> stop{false};
  std::thread gl([&] {
    peer.Render(2, 0, 0, true, true);
    drawing.store(true);
    for (int frame = 0; !stop.load(); ++frame) peer.Render(frame % kRenderTypeCount, 10, 0, frame % 2 == 0, true);
    peer.Render(2, 0, 0, true, true);  // what the hosts queued last
  });
  engine_test::WaitUntil([&] { return drawing.load(); });
  std::thread shower([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string id = stableId(i % kStable);
      peer.ShowInfoWindow(id);
      peer.SetToTop(id);
      peer.RefreshInfoWindow();
      peer.OnInfoWindowTap(i % 7, i % 5);
      peer.SetInfoWindowShown(id, i % 2 == 0);
      peer.SetFlingState(i % 2 == 0);
      peer.ClearTileCaches();
      peer.GetOverlayBoundRect(id);
      peer.FindOverlayAt(LatLngValue{1.0, 2.0}, 0);
      if (i % 3 == 0) peer.HideInfoWindow();
    }
  });
  std::thread changer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string churn = "c" + std::to_string(i % 5);
      peer.CreateOverlayOfType(churn, i % 2 == 0 ? "MarkerOptions" : "PolylineOptions", nullptr);
      peer.CreateOverlayOfType("t" + std::to_string(i % 3), "TileOverlayOptions", nullptr);
      peer.PostMarkerChange(churn, [](GLMarkerOverlay* m) { m->SetClickable(false); });
      if (i % 7 == 0) peer.ClearOverlays({stableId(0), stableId(1), stableId(2), stableId(3)});
      if (i % 5 == 0) peer.RemoveOverlay(kPopupOverlayId);
      peer.RemoveOverlay("c" + std::to_string((i + 2) % 5));
    }
  });
  std::thread marker([&] {
    for (int i = 0; i < kRounds; ++i) {
      for (int m = 0; m < kStable; ++m)
        peer.PostMarkerChange(stableId(m), [i](GLMarkerOverlay* drawn) { drawn->SetClickable(i % 2 == 1); });
    }
  });
  shower.join();
  changer.join();
  marker.join();
  stop.store(true);
  gl.join();
  EXPECT_EQ(0u, peer.pendingMarkerChanges());
  for (int m = 0; m < kStable; ++m) {
    GLMarkerOverlay* drawn = peer.FindMarker(stableId(m));
    ASSERT_NE(nullptr, drawn);
    EXPECT_EQ((kRounds - 1) % 2 == 1, drawn->IsClickable()) << stableId(m);
  }
  EXPECT_EQ(peer.overlayCount(), container.size());
  peer.ClearOverlays({});
  EXPECT_EQ(0u, container.size());
}

// On a map made through the SDK map-engine wrapper the layer files markers
// into the dispatcher's own container and lines into the engine container;
// creates, removals and passes of both kinds from several threads leave the
// two containers holding exactly the table's overlays.
TEST(NativeGlOverlayLayerMtTest, ConcurrentCallsOnAWrapperMapKeepBothContainersInStepWithTheTable) {
  OrvoEngineHandle* handle = CreateEngineHandle(1);
  ASSERT_NE(nullptr, handle);
  GLOverlayDispatcher* dispatcher = GetEngineOverlayDispatcher(handle);
  ASSERT_NE(nullptr, dispatcher);
  ASSERT_NE(nullptr, dispatcher->EngineContainer());
  {
    NativeGlOverlayLayer peer(1, OverlayLayerTargetOf(handle), nullptr);
    constexpr int kThreads = 3;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&peer, t] {
        for (int i = 0; i < kRounds; ++i) {
          const std::string id = std::to_string(i % 13);
          if ((i + t) % 3 == 0) {
            peer.CreateOverlayOfType(id, i % 2 == 0 ? "MarkerOptions" : "PolylineOptions", nullptr);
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
    EXPECT_EQ(peer.overlayCount(), dispatcher->OwnContainer()->size() + dispatcher->EngineContainer()->size());
  }
  EXPECT_EQ(0u, dispatcher->OwnContainer()->size());
  EXPECT_EQ(0u, dispatcher->EngineContainer()->size());
  DestroyEngineHandle(handle);
}

}  // namespace
}  // namespace orvo_jni
