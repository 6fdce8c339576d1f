// The card drawer's target changes wait for a draw in progress; cards drawn
// into the view's card canvas on their own thread while the logic thread
// takes the card view's frames and the render thread shuts the canvases
// down.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "map_base/core/node/render_object_commiter.h"
#include "map_modules/framework/view/card/map_view_card_drawer.h"
#include "map_modules/framework/view/card/tests/card_drawer_test_support.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

// A canvas whose pass blocks until the test lets it go.
class GateCanvas : public card_drawer_test::RecordingCanvas {
 public:
  void onBegin() override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(MapViewCardDrawerMtTest, SetTargetDuringADrawWaitsForTheDrawToEnd) {
  MapViewCardDrawer drawer;
  GateCanvas canvas;
  drawer.setCanvas(&canvas);
  drawer.setTarget(1);
  std::thread draw([&] { drawer.drawCard(1, "<div style='width:4px;height:4px'/>", nullptr); });
  canvas.waitEntered();
  std::atomic<bool> drawnWhenSet{false};
  std::thread set([&] {
    drawer.setTarget(2);
    // The draw flushes while it holds the drawer's mutex.
    drawnWhenSet.store(canvas.flushed.load());
  });
  canvas.release();
  draw.join();
  set.join();
  EXPECT_TRUE(drawnWhenSet.load());
  EXPECT_EQ(2, drawer.target());
  EXPECT_EQ(std::vector<int32_t>{1}, canvas.boundTargets);
}

// A drawer records its cards into the card view's 2D context while frames
// take what it recorded (no render system: each frame is taken and given
// back unsent) and, midway, the canvases are shut down: a frame never takes
// the context in the middle of a card, and the shutdown waits for the card
// in progress, after which the drawer's cards reach nothing.
TEST(MapViewCardDrawerMtTest, CardsDrawnWhileFramesAreTakenAndTheCanvasesShutDown) {
  MapViewCanvasPair pair(7);
  MapViewCardDrawer drawer;
  drawer.setDrawingTarget(pair.getCardDrawingTarget());
  std::atomic<int> drawn{0};
  std::atomic<bool> stop{false};
  std::thread host([&] {
    const std::string card =
        "<div style='width:40px;height:20px;flex-direction:row;background-color:#FF00FF00'>"
        "<div style='width:10px;height:10px;background-color:#FFFF0000'/></div>";
    while (!stop.load()) {
      EXPECT_TRUE(drawer.drawCard(drawn.load(), card, nullptr));
      drawn.fetch_add(1);
    }
  });
  engine_test::WaitUntil([&] { return drawn.load() != 0; });
  vitrel::RenderObjectCommiter commiter(static_cast<vitrel::Framework*>(nullptr));
  for (int frame = 0; frame < 200; ++frame) {
    pair.drawFrames(&commiter, 0, 0, 64, 64, 1.0f);
    if (frame == 150) pair.shutdown();
  }
  const int atShutdown = drawn.load();
  engine_test::WaitUntil([&] { return drawn.load() >= atShutdown + 5; });
  stop.store(true);
  host.join();
  EXPECT_TRUE(pair.isShutDown());
  EXPECT_FALSE(pair.getCardDrawingTarget()->isAttached());
}

}  // namespace
}  // namespace veld
