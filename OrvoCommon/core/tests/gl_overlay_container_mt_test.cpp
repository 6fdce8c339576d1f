// Host threads add and remove overlays (and post render-thread work) while
// the render thread draws passes, as the engine's passes 0 and 3 do without
// the overlay layer's mutex. Remove must return only after a pass drawing
// the overlay has ended: the host deletes the pair right after it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"

namespace {

using namespace orvo_common;

// A fixed camera over the whole world.
class WholeWorldOwner : public OverlayContainerOwner {
 public:
  void GetScreenSize(double* width, double* height) override {
    *width = 512.0;
    *height = 512.0;
  }
  void GetMapCenter(double* x, double* y) override {
    *x = kWorldWidthLevel20 / 2;
    *y = kWorldWidthLevel20 / 2;
  }
  float GetMapZoomer() override { return 3.0f; }
  float GetCameraDegree() override { return 0.0f; }
  float GetMapAngle() override { return 0.0f; }
  const float* GetViewMatrix() override { return nullptr; }
  const float* GetProjectionMatrix() override { return nullptr; }
  const float* GetViewProjectionMatrix() override { return nullptr; }
  float GetFieldOfView() override { return 1.0f; }
  void ScreenToWorld(float, float, double* x, double* y) override { *x = *y = 0.0; }
  void WorldToScreen(double, double, double, double* x, double* y) override { *x = *y = 0.0; }
  float GetGLUnitWithWin(float pixels, float) override { return pixels; }
  bool GetTerrainAltitude(float*, int32_t, int32_t, int32_t) override { return false; }
  void GetVisibleQuad(double quad[8]) override {
    const double w = kWorldWidthLevel20;
    const double q[8] = {0.0, 0.0, w, 0.0, w, w, 0.0, w};
    for (int i = 0; i < 8; ++i) quad[i] = q[i];
  }
};

// Draw and Release write the overlay's own fields: a pass still drawing it
// when the host deletes it shows as a use after free (ASan) or a race
// (TSan); a draw after Release is counted.
class GuardedOverlay : public GLOverlay {
 public:
  explicit GuardedOverlay(std::atomic<int>* lateDraws) : lateDraws_(lateDraws) {}
  void Draw() override {
    if (released_) lateDraws_->fetch_add(1);
    ++draws_;
  }
  void Release() override { released_ = true; }

 private:
  std::atomic<int>* lateDraws_;
  bool released_ = false;
  int draws_ = 0;
};

class NoVetoListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

TEST(GLOverlayContainerMtTest, AddAndRemoveFromHostThreadsDuringPasses) {
  WholeWorldOwner owner;
  GLOverlayContainer container(&owner, nullptr);
  NoVetoListener listener;
  container.SetListener(&listener);
  std::atomic<int> lateDraws{0};
  std::atomic<int> tasksRun{0};
  std::atomic<int> hostsDone{0};
  constexpr int kHosts = 2;
  constexpr int kRounds = 300;
  constexpr int kMinPasses = 50;

  std::thread render([&] {
    int passes = 0;
    while (hostsDone.load() < kHosts || passes < kMinPasses) {
      container.Draw(kDefaultOverlayLevel);
      container.Draw(kTaskPass);
      ++passes;
    }
  });
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto options = std::make_unique<GLOverlayOptions>(kTypeMarker);
        auto overlay = std::make_unique<GuardedOverlay>(&lateDraws);
        EXPECT_TRUE(container.Add(options.get(), overlay.get()));
        EXPECT_EQ(container.Find(options.get()), overlay.get());
        container.GetMapContext()->GetPendingTasks()->Append([&tasksRun] { tasksRun.fetch_add(1); });
        if (i % 3 == 0) container.MarkDirty();
        EXPECT_TRUE(container.Remove(options.get()));
        // The layer deletes the pair right after Remove.
        overlay.reset();
        options.reset();
      }
      hostsDone.fetch_add(1);
    });
  }
  for (std::thread& t : hosts) t.join();
  render.join();
  // The render thread's last pass ran every task posted before it.
  container.Draw(kTaskPass);
  EXPECT_EQ(lateDraws.load(), 0);
  EXPECT_EQ(tasksRun.load(), kHosts * kRounds);
  EXPECT_EQ(container.size(), 0u);
}

TEST(GLOverlayContainerMtTest, PendingTasksRunUnlockedAndMayCallTheContainer) {
  WholeWorldOwner owner;
  GLOverlayContainer container(&owner, nullptr);
  NoVetoListener listener;
  container.SetListener(&listener);
  GLOverlayOptions options(kTypeMarker);
  std::atomic<int> lateDraws{0};
  GuardedOverlay overlay(&lateDraws);
  std::atomic<bool> added{false};
  // A task that adds through the container from the render thread while a
  // host thread waits for the container's lock.
  container.GetMapContext()->GetPendingTasks()->Append([&] { added = container.Add(&options, &overlay); });
  std::thread host([&] {
    while (!added.load()) container.Keys();
    EXPECT_TRUE(container.Remove(&options));
  });
  while (!added.load()) container.Draw(kTaskPass);
  host.join();
  EXPECT_EQ(container.size(), 0u);
}

}  // namespace
