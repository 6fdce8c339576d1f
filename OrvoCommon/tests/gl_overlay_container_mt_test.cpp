// Two overlay layers share one container, each adding its own overlays
// under its own lock (as a layer does: its lock, then the container's). The
// container asks the layer that listens for the overlays of options added
// without one, and that layer takes its own lock: the container calls it
// with its lock released, so no thread holds the container's lock while it
// waits for a layer's. A layer that leaves waits for the calls of it in
// flight, and a leaving layer is never asked again.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int kLayerRounds = 200;

class PlainOverlay : public GLOverlay {
 public:
  void Draw() override {}
  void Release() override {}
};

// A layer: its options under its own (re-entrant) lock, as the peer of a
// Java overlay layer keeps them. The overlays it makes for the container
// are kept under that lock too, or (`leafLock`) under a lock of their own,
// as the peer does.
class LockingLayer : public GLOverlayListener {
 public:
  explicit LockingLayer(bool leafLock = false) : leafLock_(leafLock) {}
  GLOverlay* CreateOverlay(GLOverlayOptions*) override {
    std::unique_lock<std::recursive_mutex> table(mutex, std::defer_lock);
    if (!leafLock_) table.lock();
    std::lock_guard<std::mutex> lock(madeMutex);
    asked.fetch_add(1, std::memory_order_relaxed);
    if (left.load(std::memory_order_acquire)) askedAfterLeaving.fetch_add(1, std::memory_order_relaxed);
    made.push_back(std::make_unique<PlainOverlay>());
    return made.back().get();
  }
  // The layer's own add: under its lock, options without an overlay.
  void AddOwn(GLOverlayContainer* container) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    options.push_back(std::make_unique<GLOverlayOptions>(orvo_common::kTypePolyline));
    container->Add(options.back().get(), nullptr);
  }
  const bool leafLock_;
  std::recursive_mutex mutex;
  std::mutex madeMutex;
  std::atomic<int> asked{0};
  std::atomic<bool> left{false};
  std::atomic<int> askedAfterLeaving{0};
  std::vector<std::unique_ptr<PlainOverlay>> made;
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
};

TEST(GLOverlayContainerMtTest, LayersAddUnderTheirOwnLocksWhileTheContainerAsksTheOtherLayer) {
  GLOverlayContainer container(nullptr, nullptr);
  LockingLayer first;
  LockingLayer second;
  container.JoinListener(&first);
  container.JoinListener(&second);
  // The second layer listens: the first layer's adds ask it (first's lock,
  // then the container's, then second's), and second's own adds take its
  // lock, then the container's.
  std::thread a([&] {
    for (int i = 0; i < kLayerRounds; ++i) first.AddOwn(&container);
  });
  std::thread b([&] {
    for (int i = 0; i < kLayerRounds; ++i) second.AddOwn(&container);
  });
  a.join();
  b.join();
  EXPECT_EQ(container.size(), static_cast<size_t>(2 * kLayerRounds));
  EXPECT_EQ(second.asked.load(), 2 * kLayerRounds);
  EXPECT_EQ(first.asked.load(), 0);
  container.LeaveListener(&second);
  container.LeaveListener(&first);
}

TEST(GLOverlayContainerMtTest, ALayerThatLeavesIsNotAskedAfterItsLeaveReturns) {
  GLOverlayContainer container(nullptr, nullptr);
  LockingLayer staying(true);
  LockingLayer leaving(true);
  container.JoinListener(&staying);
  container.JoinListener(&leaving);
  std::atomic<bool> adding{true};
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
  for (int i = 0; i < kLayerRounds; ++i) {
    options.push_back(std::make_unique<GLOverlayOptions>(orvo_common::kTypePolyline));
  }
  std::thread adder([&] {
    for (const auto& o : options) container.Add(o.get(), nullptr);
    adding.store(false, std::memory_order_release);
  });
  // Leaves once the adds began (or ended), holding its own lock as a
  // layer's teardown does.
  engine_test::WaitUntil([&] { return !adding.load(std::memory_order_acquire) || container.size() != 0; });
  {
    std::lock_guard<std::recursive_mutex> lock(leaving.mutex);
    container.LeaveListener(&leaving);
    leaving.left.store(true, std::memory_order_release);
  }
  adder.join();
  EXPECT_EQ(leaving.askedAfterLeaving.load(), 0);
  EXPECT_EQ(staying.asked.load() + leaving.asked.load(), kLayerRounds);
  container.LeaveListener(&staying);
}

}  // namespace
