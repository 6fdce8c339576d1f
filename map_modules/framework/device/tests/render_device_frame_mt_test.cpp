// The frame handshake between a device's logic and GL threads, the hand-off
// channels and the canvas views under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/view/map_view.h"

namespace {

using FrameMtDevicePtr = vitrel::SmartPtr<veld::CGLRenderDevice>;

// A device whose handshake condition can be woken without an unlock, as a
// spurious wake-up would.
class FrameMtDevice : public veld::CGLRenderDevice {
 public:
  explicit FrameMtDevice(bool vsync = false)
      : CGLRenderDevice(1, true, true, nullptr, veld::kVendorOpenGLES3, vsync, false) {}
  void WakeWithoutUnlock() {
    qtk::AutoLock lock(frameSync().handshakeLock());
    frameSync().handshakeLock().Broadcast();
  }
};

// Counts the stages and checks, when a logic frame starts its culling, that
// the GL thread already began rendering the frame before it.
class FrameMtView : public veld::CMapView {
 public:
  FrameMtView() : CMapView(1) { setDeviceSide(std::make_unique<Hooks>(*this)); }

  std::atomic<int64_t> culled{0};
  std::atomic<int64_t> preRendered{0};
  std::atomic<int64_t> rendered{0};
  std::atomic<int64_t> ahead{0};  // culling that started too early
  std::atomic<int64_t> wrongThread{0};
  std::thread::id logicThread;
  std::thread::id glThread;

 protected:
  void onCulling(int32_t) {
    if (std::this_thread::get_id() != logicThread) ++wrongThread;
    const int64_t frame = culled.fetch_add(1) + 1;
    // Frame N+1 may start only after the GL thread began frame N.
    if (preRendered.load() < frame - 1) ++ahead;
  }
  void onPreRender(int32_t) {
    if (std::this_thread::get_id() != glThread) ++wrongThread;
    ++preRendered;
    // Give the logic thread room to run ahead if nothing held it.
    if (preRendered.load() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void onRenderStage(int32_t) { ++rendered; }

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(FrameMtView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}

   protected:
    void onCulling(int32_t arg) override { owner_.onCulling(arg); }
    void onPreRender(int32_t arg) override { owner_.onPreRender(arg); }
    void onRenderStage(int32_t arg) override { owner_.onRenderStage(arg); }

   private:
    FrameMtView& owner_;
  };
};

// True when `flag` became set within `ms`.
bool FrameMtWaitFor(const std::atomic<bool>& flag, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(RenderDeviceFrameMtTest, LogicNeverMoreThanOneFrameAhead) {
  FrameMtDevicePtr device = FrameMtDevicePtr::Adopt(new FrameMtDevice());
  vitrel::SmartPtr<FrameMtView> view = vitrel::SmartPtr<FrameMtView>::Adopt(new FrameMtView());
  ASSERT_NE(INT_MAX, device->addMapView(view.Get()));

  // The GL thread renders a frame after each logic commit, as the render
  // loop's asynchronous render does; the logic thread starts the next frame
  // at once. Only the handshake keeps the logic thread back.
  std::mutex mutex;
  std::condition_variable cv;
  int64_t committed = 0;
  bool stop = false;
  constexpr int64_t kFrames = 3000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);

  std::thread gl([&]() {
    view->glThread = std::this_thread::get_id();
    int64_t done = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&]() { return stop || committed > done; });
        if (committed <= done) return;
        done = committed;
      }
      device->PreRender();
      device->DoRender();
      device->frame().finishFrame();
    }
  });
  std::thread logic([&]() {
    view->logicThread = std::this_thread::get_id();
    for (int64_t i = 0; i < kFrames && std::chrono::steady_clock::now() < deadline; ++i) {
      device->PreCulling();
      device->DoCulling();
      device->commitFrameData();
      std::lock_guard<std::mutex> lock(mutex);
      ++committed;
      cv.notify_all();
    }
  });
  logic.join();
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    cv.notify_all();
  }
  gl.join();

  EXPECT_GT(view->culled.load(), 100);
  EXPECT_EQ(0, view->ahead.load());
  EXPECT_EQ(0, view->wrongThread.load());
  EXPECT_GE(view->rendered.load(), view->culled.load() - 1);
}

TEST(RenderDeviceFrameMtTest, WakeUpWithoutUnlockKeepsLogicWaiting) {
  vitrel::SmartPtr<FrameMtDevice> device = vitrel::SmartPtr<FrameMtDevice>::Adopt(new FrameMtDevice());
  device->frameSync().MutexThreadLock();  // frame 1 produced, not rendered yet
  std::atomic<bool> passed{false};
  std::thread logic([&]() {
    device->frameSync().MutexThreadLock();  // frame 2 must wait for the GL thread
    passed = true;
  });
  // Wake-ups that are not the GL thread's unlock.
  for (int i = 0; i < 20; ++i) {
    device->WakeWithoutUnlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(passed.load());
  device->frameSync().MutexThreadUnlock();
  EXPECT_TRUE(FrameMtWaitFor(passed, 5000));
  logic.join();
  device->frameSync().MutexThreadUnlock();
}

TEST(RenderDeviceFrameMtTest, DestroyReleasesWaitingLogic) {
  vitrel::SmartPtr<FrameMtDevice> device = vitrel::SmartPtr<FrameMtDevice>::Adopt(new FrameMtDevice());
  device->frameSync().MutexThreadLock();
  std::atomic<bool> passed{false};
  std::thread logic([&]() {
    device->frameSync().MutexThreadLock();
    // A device being destroyed renders no more frames: a further logic
    // frame must not wait for one.
    device->frameSync().MutexThreadLock();
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(passed.load());
  // What the devices facet does when it destroys a device.
  device->identity().setBeToDestroy(true);
  device->frameSync().MutexThreadUnlock();
  EXPECT_TRUE(FrameMtWaitFor(passed, 5000));
  logic.join();
}

TEST(RenderDeviceFrameMtTest, VsyncModeNeverWaits) {
  vitrel::SmartPtr<FrameMtDevice> device = vitrel::SmartPtr<FrameMtDevice>::Adopt(new FrameMtDevice(true));
  ASSERT_TRUE(device->identity().isVsyncMode());
  std::atomic<bool> passed{false};
  std::thread logic([&]() {
    for (int i = 0; i < 3; ++i) device->frameSync().MutexThreadLock();
    passed = true;
  });
  EXPECT_TRUE(FrameMtWaitFor(passed, 5000));
  logic.join();
}

TEST(RenderDeviceFrameMtTest, WriterWaitsForTheReaderInMode1) {
  veld::FrameHandoffChannel<int> channel(veld::kHandoffWriterWaits, 0);
  channel.writeSlot() = 1;
  channel.commit();
  std::atomic<bool> second{false};
  std::thread writer([&]() {
    channel.writeSlot() = 2;
    channel.commit();  // 1 was not taken yet: waits
    second = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(second.load());
  EXPECT_TRUE(channel.fetch());
  EXPECT_EQ(1, channel.readSlot());
  EXPECT_TRUE(FrameMtWaitFor(second, 5000));
  writer.join();
  EXPECT_TRUE(channel.fetch());
  EXPECT_EQ(2, channel.readSlot());

  // Latest-wins channel under load: the reader sees values in order and
  // ends with the last one.
  veld::FrameHandoffChannel<int> latest(veld::kHandoffLatestWins, 0);
  std::atomic<bool> done{false};
  std::thread producer([&]() {
    for (int i = 1; i <= 20000; ++i) {
      latest.writeSlot() = i;
      latest.commit();
    }
    done = true;
  });
  int last = 0;
  bool ordered = true;
  for (;;) {
    const bool finished = done.load();
    latest.fetch();
    if (latest.readSlot() < last) ordered = false;
    last = latest.readSlot();
    if (finished) break;
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(20000, latest.readSlot());
}

// Canvas views added and removed while frames record and execute.
class FrameMtCanvasCommand : public veld::CCanvasCommand {
 public:
  explicit FrameMtCanvasCommand(std::atomic<int64_t>* executed) : executed_(executed) {}
  void execute(int32_t) override { ++*executed_; }

 private:
  std::atomic<int64_t>* executed_;
};

class FrameMtCanvas : public veld::CCanvasView {
 public:
  explicit FrameMtCanvas(std::atomic<int64_t>* executed) : executed_(executed) {}
  veld::CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem*) override { return veld::CanvasSetupRecord(); }
  void setup(int32_t, int32_t) override {}
  void releaseGPUResources() override {}
  void changeScale(float) override {}
  void recordCommands(veld::CCanvasCommandSink* sink) override {
    vitrel::SmartPtr<FrameMtCanvasCommand> command =
        vitrel::SmartPtr<FrameMtCanvasCommand>::Adopt(new FrameMtCanvasCommand(executed_));
    sink->append(command.Get());
  }

 private:
  std::atomic<int64_t>* executed_;
};

TEST(RenderDeviceFrameMtTest, CanvasViewsComeAndGoDuringFrames) {
  veld::CCanvasViewManager manager;
  std::atomic<int64_t> executed{0};
  FrameMtCanvas resident(&executed);
  ASSERT_TRUE(manager.addCanvasView(0, &resident));
  std::vector<std::unique_ptr<FrameMtCanvas>> transient;
  for (int i = 0; i < 4; ++i) transient.emplace_back(new FrameMtCanvas(&executed));

  std::atomic<bool> stop{false};
  std::thread logic([&]() {
    while (!stop.load()) manager.recordFrame(0);
  });
  std::thread gl([&]() {
    while (!stop.load()) {
      manager.fetchFrame(0);
      manager.executeFrame(0, 0);
    }
  });
  for (int round = 0; round < 300; ++round) {
    for (auto& canvas : transient) manager.addCanvasView(0, canvas.get());
    for (auto& canvas : transient) EXPECT_EQ(0, manager.removeCanvasView(canvas.get()));
  }
  // On a loaded machine the rounds can end before either thread ran: give
  // the frame threads time to carry at least one frame through.
  while (executed.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  logic.join();
  gl.join();
  EXPECT_EQ(1, manager.getCanvasViewCount(0));
  EXPECT_GT(executed.load(), 0);
}

// A view that writes its own fields in every call: a call that reaches it
// after its deletion is a use after free (ASan) or a race with the delete
// (TSan).
class FrameMtOwnedCanvas : public veld::CCanvasView {
 public:
  veld::CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem*) override { return veld::CanvasSetupRecord(); }
  void setup(int32_t, int32_t) override {}
  void releaseGPUResources() override {}
  void changeScale(float scale) override { scale_ = scale; }
  void recordCommands(veld::CCanvasCommandSink*) override { ++records_; }

 private:
  float scale_ = 1.0f;
  int64_t records_ = 0;
};

// The owner deletes a view as soon as removeCanvasView returns, as the
// device's destroy task does on the render thread, while another thread
// records frames and changes the scale of every view.
TEST(RenderDeviceFrameMtTest, RemovedCanvasViewIsNeverCalledAgain) {
  veld::CCanvasViewManager manager;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> frames{0};
  std::thread logic([&]() {
    while (!stop.load()) {
      manager.recordFrame(0);
      manager.changeScale(0, 2.0f);
      ++frames;
    }
  });
  for (int round = 0; round < 2000; ++round) {
    auto first = std::make_unique<FrameMtOwnedCanvas>();
    auto second = std::make_unique<FrameMtOwnedCanvas>();
    ASSERT_TRUE(manager.addCanvasView(0, first.get()));
    ASSERT_TRUE(manager.addCanvasView(0, second.get()));
    EXPECT_EQ(0, manager.removeCanvasView(first.get()));
    first.reset();
    // The device's teardown path: all views of the device at once.
    const std::vector<veld::CCanvasView*> cleared = manager.clearCanvasViews(0);
    ASSERT_EQ(1u, cleared.size());
    EXPECT_EQ(second.get(), cleared[0]);
    second.reset();
  }
  while (frames.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  logic.join();
  EXPECT_EQ(0, manager.getCanvasViewCount(0));
}

}  // namespace
