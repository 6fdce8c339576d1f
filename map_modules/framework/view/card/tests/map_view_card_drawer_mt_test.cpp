// The card drawer's target changes wait for a draw in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "map_modules/framework/view/card/map_view_card_drawer.h"
#include "map_modules/framework/view/card/tests/card_drawer_test_support.h"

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

}  // namespace
}  // namespace veld
