// The overlay layer under concurrent calls: the call-backs' gate (a change
// waits for the calls of other threads, not for its own thread's), and the
// operations behind the layer's property calls on two threads while a
// third removes and re-creates overlays and a fourth draws animated
// markers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "jni/overlay/layer_call_gate.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "platform/tests/wait_until.h"

namespace orvo_jni {
namespace {

bool Held(const std::shared_ptr<int>& p) { return p != nullptr; }

TEST(LayerCallGateMtTest, AChangeWaitsForTheCallsOfOtherThreads) {
  LayerCallGate<std::shared_ptr<int>> gate;
  gate.Change([](std::shared_ptr<int>& p) { p = std::make_shared<int>(1); });

  std::atomic<bool> inside{false};
  std::atomic<bool> leave{false};
  std::thread caller([&] {
    std::shared_ptr<int> copy;
    ASSERT_TRUE(gate.Enter(&copy, Held));
    inside = true;
    engine_test::WaitUntil([&] { return leave.load(); });
    EXPECT_EQ(1, *copy);  // the payload it entered with, whole
    copy.reset();
    gate.Leave();
  });
  engine_test::WaitUntil([&] { return inside.load(); });

  std::atomic<bool> changed{false};
  std::thread changer([&] {
    gate.Change([](std::shared_ptr<int>& p) { p.reset(); });
    changed = true;
  });
  for (int i = 0; i < 50 && !changed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(changed);
  EXPECT_EQ(1, gate.Running());
  leave = true;
  caller.join();
  changer.join();
  EXPECT_TRUE(changed);
  // Released: no call enters any more.
  std::shared_ptr<int> copy;
  EXPECT_FALSE(gate.Enter(&copy, Held));
  EXPECT_EQ(0, gate.Running());
}

TEST(LayerCallGateMtTest, AChangeFromInsideACallDoesNotWaitForItself) {
  LayerCallGate<std::shared_ptr<int>> gate;
  gate.Change([](std::shared_ptr<int>& p) { p = std::make_shared<int>(1); });
  std::shared_ptr<int> outer;
  ASSERT_TRUE(gate.Enter(&outer, Held));
  std::shared_ptr<int> inner;
  ASSERT_TRUE(gate.Enter(&inner, Held));  // a call-back inside a call-back
  gate.Change([](std::shared_ptr<int>& p) { p.reset(); });
  EXPECT_EQ(1, *outer);
  inner.reset();
  gate.Leave();
  outer.reset();
  gate.Leave();
  EXPECT_EQ(0, gate.Running());
}

TEST(LayerCallGateMtTest, CallsAndChangesFromManyThreadsStayConsistent) {
  LayerCallGate<std::shared_ptr<int>> gate;
  gate.Change([](std::shared_ptr<int>& p) { p = std::make_shared<int>(0); });
  std::atomic<bool> stop{false};
  std::atomic<int64_t> entered{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      while (!stop) {
        std::shared_ptr<int> copy;
        if (!gate.Enter(&copy, Held)) continue;
        EXPECT_GE(*copy, 0);
        ++entered;
        copy.reset();
        gate.Leave();
      }
    });
  }
  for (int i = 1; i <= 200; ++i) gate.Change([i](std::shared_ptr<int>& p) { p = std::make_shared<int>(i); });
  // Give the callers the chance to enter at least once more.
  const int64_t seen = entered;
  engine_test::WaitUntil([&] { return entered != seen; }, std::chrono::seconds(60));
  stop = true;
  for (std::thread& t : callers) t.join();
  EXPECT_GT(entered.load(), 0);
  EXPECT_EQ(0, gate.Running());
}

class CountingListener : public GLAnimationListener {
 public:
  void onAnimationStart() override { ++starts; }
  void onAnimationEnd() override { ++ends; }
  std::atomic<int> starts{0};
  std::atomic<int> ends{0};
};

TEST(OverlayLayerCallsMtTest, PropertyCallsOnTwoThreadsWhileAThirdRemovesAndTheLayerDraws) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  constexpr int kIds = 6;
  auto idOf = [](int i) { return "m" + std::to_string(i); };
  for (int i = 0; i < kIds; ++i) peer.CreateOverlayOfType(idOf(i), "MarkerOptions", nullptr);
  peer.CreateOverlayOfType("tiles", "TileOverlayOptions", nullptr);
  auto listener = std::make_shared<CountingListener>();

  std::atomic<bool> stop{false};
  // The marker calls: info window, top flag, animations (what
  // "showInfoWindow", "setInfoWindowShown", "set2Top", "setAnimation" and
  // "startAnimation" do).
  std::thread markerCalls([&] {
    for (int round = 0; !stop; ++round) {
      const std::string id = idOf(round % kIds);
      peer.ShowInfoWindow(id);
      peer.SetInfoWindowShown(id, round % 2 == 0);
      peer.SetToTop(id);
      auto table = peer.LockTable();
      if (auto* marker = dynamic_cast<GLMarkerOverlay*>(peer.FindOverlay(id))) {
        auto fade = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
        fade->setDuration(1);
        fade->setAnimationListener(listener);
        marker->SetAnimation(fade);
        marker->StartAnimation();
      }
    }
  });
  // The layer's queries: "checkInBounds", "getMapScreenOverlays",
  // "onInfoWindowTap", "setFlingState", "clearTileCache", "hideInfoWindow".
  std::thread layerCalls([&] {
    for (int round = 0; !stop; ++round) {
      {
        auto table = peer.LockTable();
        GLOverlay* overlay = peer.FindOverlay(idOf(round % kIds));
        GLOverlayOptions* options = overlay != nullptr ? overlay->GetOptions() : nullptr;
        if (options != nullptr) (void)(options->IntersectsView(peer.GetViewBound()) && !overlay->IsHidden());
      }
      std::vector<std::string> ids;
      peer.CollectOverlaysInView(&ids);
      peer.OnInfoWindowTap(round, round);
      peer.SetFlingState(round % 2 == 0);
      peer.ClearTileCaches();
      if (round % 7 == 0) peer.HideInfoWindow();
    }
  });
  std::thread drawer([&] {
    while (!stop) peer.Render(2, 0, 0, true, true);
  });
  // The third thread removes and re-creates overlays, the pop-up's bound
  // marker and the tile overlay among them.
  for (int round = 0; round < 300; ++round) {
    const std::string id = idOf(round % kIds);
    peer.RemoveOverlay(id);
    if (round % 50 == 0) peer.RemoveOverlay("tiles");
    peer.CreateOverlayOfType(id, "MarkerOptions", nullptr);
    if (round % 50 == 0) peer.CreateOverlayOfType("tiles", "TileOverlayOptions", nullptr);
    if (round % 100 == 0) peer.ClearOverlays({});
  }
  stop = true;
  markerCalls.join();
  layerCalls.join();
  drawer.join();
  peer.Render(2, 0, 0, true, true);

  EXPECT_EQ(peer.overlayCount(), container.size());
  // Every started animation that reached its end called its listener at
  // most once per mark.
  EXPECT_LE(listener->ends.load(), listener->starts.load());
  if (GLPopupOverlay* popup = peer.PopupOverlay()) {
    if (popup->BoundOverlay() != nullptr) {
      EXPECT_TRUE(peer.hasOverlay(popup->BoundId()));
    }
  }
}

}  // namespace
}  // namespace orvo_jni
