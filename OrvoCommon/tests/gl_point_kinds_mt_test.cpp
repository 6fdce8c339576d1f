// Host threads set and start a marker's animation and replace a mass-point
// set's items while the render thread draws passes: the marker's animation
// state is only touched under its animation mutex and the finished flag is
// atomic; the items a mass-point hit test reads are its own shared copy.
// The layer shows, moves, updates, hides and taps the info window while the
// render thread draws it: the pop-up's mutex guards what both sides share.
// Host threads read a drawn, animated marker's published view and set its
// clickable switch and animations while passes draw it with no lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "OrvoCommon/tests/gl_point_test_support.h"

namespace {

constexpr int kPointHostRounds = 200;

class PointKindsLayer : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

TEST(GLPointKindsMtTest, HostThreadsSetAndStartAnimationsDuringPasses) {
  GLOverlayContainer container(nullptr, nullptr);
  PointKindsLayer listener;
  container.SetListener(&listener);
  GLMarkerOptions options;
  options.SetPosition(1000.0, 2000.0);
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  ASSERT_TRUE(container.Add(&options, &marker));

  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (int i = 0; i < kPointHostRounds; ++i) {
      auto fade = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
      fade->setDuration(i % 3);
      marker.SetAnimation(fade);
      marker.StartAnimation();
    }
    hostDone.store(true);
  });
  const GLOverlayOptions::Rect away{0.0, 0.0, 1.0, 1.0};
  int passes = 0;
  while (!hostDone.load() || passes < kPointHostRounds) {
    container.Draw(options.GetLevel());
    (void)options.IntersectsView(away);
    ++passes;
  }
  host.join();
  // Every started animation runs out: duration at most 2 ms of a real clock.
  while (marker.AnimationRunning()) container.Draw(options.GetLevel());
  EXPECT_TRUE(options.AnimationFinished());
  container.Remove(&options);
}

// A marker that runs a hook where its options are fetched: the hook puts
// the other side's call at that point of a start or of a draw.
class HookedMarker : public GLMarkerOverlay {
 public:
  GLOverlayOptions* GetOptions() const override {
    if (hook && !inHook_) {
      inHook_ = true;
      hook();
      inHook_ = false;
    }
    return GLMarkerOverlay::GetOptions();
  }
  std::function<void()> hook;

 private:
  mutable bool inHook_ = false;
};

int64_t StillClockMs() { return 0; }

// A host start and the draw that ends a run meet at every point either
// side fetches the options: draws that run inside a start, and a start
// that lands inside the draw that finishes the run before it. Afterwards
// the marker either still runs (and stays in view, or a culled marker
// would never take its start) or is finished; never neither.
TEST(GLPointKindsMtTest, AStartMeetingTheDrawThatEndsARunLeavesTheMarkerRunningOrFinished) {
  // Up to this many frames inside a start; a start at every fetch of the
  // finishing draw, however many it makes.
  constexpr int kMeetingPoints = 8;
  constexpr int kFramesToFinish = 8;
  const GLOverlayOptions::Rect away{0.0, 0.0, 1.0, 1.0};
  int finishingFetches = 0;
  for (const bool drawsInsideStart : {true, false}) {
    for (int at = 1; at <= kMeetingPoints; ++at) {
      const std::string what =
          std::string(drawsInsideStart ? "frames drawn inside the start: " : "start at the finishing draw's fetch ") +
          std::to_string(at);
      GLOverlayContainer container(nullptr, nullptr);
      PointKindsLayer listener;
      container.SetListener(&listener);
      GLMarkerOptions options;
      options.SetPosition(1000.0, 2000.0);
      HookedMarker marker;
      marker.ApplyOptions(&options);
      marker.SetAnimationClock(StillClockMs);
      ASSERT_TRUE(container.Add(&options, &marker)) << what;
      auto fade = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
      fade->setDuration(0);
      marker.SetAnimation(fade);
      int fetches = 0;
      bool started = false;
      if (drawsInsideStart) {
        container.Draw(options.GetLevel());  // takes the kept animation over
        marker.hook = [&] {
          if (fetches++ != 0) return;
          for (int f = 0; f < at; ++f) container.Draw(options.GetLevel());
        };
        marker.StartAnimation();
        marker.hook = nullptr;
      } else {
        marker.StartAnimation();
        container.Draw(options.GetLevel());  // the step that ends the run
        ASSERT_TRUE(marker.AnimationRunning()) << what;
        marker.hook = [&] {
          if (++fetches != at) return;
          marker.StartAnimation();
          started = true;
        };
        container.Draw(options.GetLevel());  // finishes the run
        marker.hook = nullptr;
        if (!started) {
          // Every fetch of the finishing draw had its start.
          container.Remove(&options);
          break;
        }
        finishingFetches = at;
      }
      if (marker.AnimationRunning()) {
        EXPECT_FALSE(options.AnimationFinished()) << what;
        EXPECT_TRUE(options.IntersectsView(away)) << what;
      } else {
        EXPECT_TRUE(options.AnimationFinished()) << what;
      }
      for (int f = 0; f < kFramesToFinish && marker.AnimationRunning(); ++f) container.Draw(options.GetLevel());
      EXPECT_FALSE(marker.AnimationRunning()) << what;
      EXPECT_TRUE(options.AnimationFinished()) << what;
      EXPECT_FALSE(options.IntersectsView(away)) << what;
      container.Remove(&options);
    }
  }
  // The finishing draw fetches its options at least where it steps.
  EXPECT_GE(finishingFetches, 2);
}

TEST(GLPointKindsMtTest, HostThreadsReplaceMassPointItemsAndTapWhilePassesDraw) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_point_test::FlatOwner owner;
  orvo_point_test::PointFrame frame;
  GLOverlayContainer container(&owner, nullptr);
  PointKindsLayer listener;
  container.SetListener(&listener);
  GLMultiPointOptions options;
  GLMultiPointOverlay overlay;
  overlay.SetImage(orvo_point_test::SolidImage(120300, 4, 4, 0, 0, 255));
  ASSERT_TRUE(container.Add(&options, &overlay));

  std::atomic<int> hits{0};
  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (int i = 0; i < kPointHostRounds; ++i) {
      // Lists of changing length, always one item at the centre.
      std::vector<GLMultiPointItem> items(static_cast<size_t>(1 + i % 7));
      for (size_t k = 0; k < items.size(); ++k) {
        items[k].x = orvo_point_test::kCentreX + static_cast<double>(k) * 3;
        items[k].y = orvo_point_test::kCentreY;
        items[k].customerId = std::to_string(k);
      }
      options.SetItems(std::move(items));
      GLMultiPointHit hit;
      if (overlay.HitTest(orvo_point_test::kCentreX, orvo_point_test::kCentreY, 0.0, &hit)) ++hits;
    }
    hostDone.store(true);
  });
  int passes = 0;
  while (!hostDone.load() || passes < kPointHostRounds) {
    container.Draw(options.GetLevel());
    ++passes;
  }
  host.join();
  EXPECT_LE(hits.load(), kPointHostRounds);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  container.Remove(&options);
}

TEST(GLPointKindsMtTest, HostThreadsReadAndSetADrawnMarkerWhilePassesAnimateIt) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_point_test::FlatMapScene scene;
  ASSERT_TRUE(scene.Open());
  constexpr double kShift = 1000000.0;
  GLMarkerOptions options;
  options.SetPosition(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  options.SetIcons({orvo_point_test::SolidImage(120500, 8, 8, 255, 0, 0)});
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  ASSERT_TRUE(scene.container->Add(&options, &marker));

  std::atomic<bool> hostDone{false};
  std::atomic<int> passes{0};
  std::atomic<int> torn{0};
  auto readView = [&] {
    const GLMarkerHostView view = marker.HostView();
    const double dx = view.x - orvo_point_test::kCentreX;
    const double dy = view.y - orvo_point_test::kCentreY;
    if (!view.hasOptions || std::fabs(dx - dy) > 1.0 || !(view.alpha >= 0.0f && view.alpha <= 1.0f) ||
        !(view.rotateAngle >= 0.0f && view.rotateAngle < 360.0f)) {
      ++torn;
    }
    (void)marker.IsClickable();
    (void)marker.AnimationRunning();
  };
  std::thread host([&] {
    for (int i = 0; i < kPointHostRounds; ++i) {
      // Moves along the diagonal through the centre, fades and turns.
      auto group = std::make_shared<GLAnimationSet>(false);
      group->addAnimation(std::make_shared<GLTranslateAnimation>(orvo_point_test::kCentreX + (i % 2) * kShift,
                                                                 orvo_point_test::kCentreY + (i % 2) * kShift));
      group->addAnimation(std::make_shared<GLAlphaAnimation>(0.0f, 1.0f));
      group->addAnimation(std::make_shared<GLRotateAnimation>(0.0f, 90.0f));
      group->setDuration(i % 3);
      marker.SetClickable(i % 2 == 0);
      // Reads, and starts the animation again now and then, while the next
      // passes draw: every round overlaps a pass.
      const int target = passes.load() + 2;
      for (int k = 0; passes.load() < target; ++k) {
        if (k % 16 == 0) {
          marker.SetAnimation(group);
          marker.StartAnimation();
        }
        readView();
      }
    }
    hostDone.store(true);
  });
  while (!hostDone.load()) {
    scene.DrawFrame(options.GetLevel());
    // A tap tested where the layer draws reads the switch the host sets.
    (void)marker.HitTest(orvo_point_test::kFramePx / 2, orvo_point_test::kFramePx / 2);
    ++passes;
  }
  host.join();
  while (marker.AnimationRunning()) scene.DrawFrame(options.GetLevel());
  scene.DrawFrame(options.GetLevel());
  EXPECT_EQ(torn.load(), 0) << "a host read saw a value no draw published";
  // After the last draw the host reads what the draw holds.
  const GLMarkerHostView view = marker.HostView();
  EXPECT_EQ(view.x, options.PositionX());
  EXPECT_EQ(view.y, options.PositionY());
  EXPECT_EQ(view.alpha, marker.GetAlpha());
  EXPECT_EQ(view.rotateAngle, marker.GetRotateAngle());
  EXPECT_EQ(view.height, marker.GetHeight());
  EXPECT_FALSE(marker.IsClickable());  // the last round set it off
  EXPECT_TRUE(options.AnimationFinished());
  scene.container->Remove(&options);
}

// A window image for every ask; the refresh interval is the floor.
class PopupHost : public GLInfoWindowProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay*) override {
    return orvo_point_test::SolidImage(120400 + (next_++ % 3), 8, 4, 0, 255, 0);
  }
  std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay*) override { return nullptr; }
  bool GetInfoWindowUpdateOffsetTime(GLOverlay*, int64_t* millis) override {
    *millis = 1;
    return true;
  }

 private:
  std::atomic<uint64_t> next_{0};
};

TEST(GLPointKindsMtTest, TheLayerShowsMovesAndTapsTheInfoWindowWhilePassesDrawIt) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_point_test::FlatOwner owner;
  orvo_point_test::PointFrame frame;
  GLOverlayContainer container(&owner, nullptr);
  PointKindsLayer listener;
  container.SetListener(&listener);
  GLMarkerOptions a;
  GLMarkerOptions b;
  a.SetName("a");
  b.SetName("b");
  a.SetPosition(orvo_point_test::kCentreX, orvo_point_test::kCentreY);
  b.SetPosition(orvo_point_test::kCentreX + 20, orvo_point_test::kCentreY);
  GLMarkerOverlay markerA;
  GLMarkerOverlay markerB;
  markerA.ApplyOptions(&a);
  markerB.ApplyOptions(&b);
  GLPopupOverlayOptions popupOptions;
  GLPopupOverlay popup;
  popup.SetInfoWindowProvider(std::make_shared<PopupHost>());
  ASSERT_TRUE(container.Add(&popupOptions, &popup));

  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (int i = 0; i < kPointHostRounds; ++i) {
      popup.ShowFor(i % 2 == 0 ? &markerA : &markerB);
      popup.Update();
      (void)popup.HitTest(64, 60);
      if (i % 5 == 0) popup.Hide();
      if (i % 7 == 0) popup.OnOverlayRemoved("b");
    }
    hostDone.store(true);
  });
  int passes = 0;
  while (!hostDone.load() || passes < kPointHostRounds) {
    container.Draw(orvo_common::kPopupOverlayLevel);
    ++passes;
  }
  host.join();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  container.Remove(&popupOptions);
}

}  // namespace
