// The device's own executors: thread names and identity, posting to each
// executor, failure actions after the device died, cancelation, holders of
// render messages, and the registry handing out devices while others clear
// them.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "platform/tests/wait_until.h"
#include "qtk/tests/thread_names.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using egl_test::LogCollector;

// Names of the threads of this process.
std::set<std::string> DevMtThreadNames() {
  const std::vector<std::string> names = qtktest::ProcessThreadNames();
  return std::set<std::string>(names.begin(), names.end());
}

veld::CGLRenderDevice* DevMtNewDevice(int32_t id, veld::MessageThreadMode mode) {
  auto* device =
      new veld::CGLRenderDevice(id, mode != veld::kThreadModeHost, true, nullptr, veld::kVendorOpenGLES3, false, false);
  device->initThreads(nullptr, mode, nullptr, 0);
  return device;
}

// Waits for a post to `type` to run (the executor has drained what came
// before it).
void DevMtFlush(veld::CGLRenderDevice* device, veld::EMsgExecutorThreadType type) {
  std::promise<void> done;
  device->post(
      type, [&] { done.set_value(); }, nullptr);
  done.get_future().wait();
}

TEST(DevThreadsTest, NamedThreadsAndThreadIdentity) {
  veld::CZvOrvoController controller;
  veld::DeviceCreateParam param;
  ASSERT_EQ(0, controller.createDevice(param));
  veld::RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
  ASSERT_NE(nullptr, device.Get());
  // Each thread names itself as it starts, which may be just after the
  // device is created.
  std::set<std::string> names = DevMtThreadNames();
  for (int i = 0; i < 300 && (names.count("JwNaviMap-GL-0") == 0 || names.count("Map-Logical-0") == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    names = DevMtThreadNames();
  }
  EXPECT_EQ(1u, names.count("JwNaviMap-GL-0"));
  EXPECT_EQ(1u, names.count("Map-Logical-0"));
  EXPECT_NE(0u, device->threads().glThreadId());
  EXPECT_NE(device->threads().glThreadId(), device->threads().logicalThreadId());
  EXPECT_FALSE(device->threads().isInGLThread());
  EXPECT_FALSE(device->threads().isInLogicalThread());

  struct Seen {
    bool gl = false;
    bool logical = false;
    uint64_t id = 0;
  };
  for (veld::EMsgExecutorThreadType type : {veld::kExecutorGL, veld::kExecutorLogical}) {
    std::promise<Seen> seen;
    device->post(
        type,
        [&] {
          seen.set_value({device->threads().isInGLThread(), device->threads().isInLogicalThread(),
                          orvo_app::CurrentKernelThreadId()});
        },
        nullptr);
    const Seen s = seen.get_future().get();
    EXPECT_EQ(type == veld::kExecutorGL, s.gl);
    EXPECT_EQ(type == veld::kExecutorLogical, s.logical);
    EXPECT_EQ(type == veld::kExecutorGL ? device->threads().glThreadId() : device->threads().logicalThreadId(), s.id);
  }

  // Clearing the slot stops both threads at once, even while the device is
  // still referenced.
  EXPECT_TRUE(controller.destroyDevice(0));
  EXPECT_EQ(0u, device->threads().glThreadId());
  names = DevMtThreadNames();
  EXPECT_EQ(0u, names.count("JwNaviMap-GL-0"));
  EXPECT_EQ(0u, names.count("Map-Logical-0"));
  int calls = 0;
  device->post(
      veld::kExecutorGL, [&] { ++calls; }, [&] { ++calls; });
  EXPECT_EQ(nullptr, device->cancelablePost(
                         veld::kExecutorGL, [&] { ++calls; }, nullptr));
  EXPECT_EQ(0, calls);
}

TEST(DevThreadsTest, OtherExecutorTypesSelectNothing) {
  veld::CGLRenderDevice* device = DevMtNewDevice(1, veld::kThreadModeOwned);
  std::atomic<int> calls{0};
  for (int type : {0, 3, -1}) {
    const auto t = static_cast<veld::EMsgExecutorThreadType>(type);
    device->post(
        t, [&] { ++calls; }, [&] { ++calls; });
    device->postDelayed(
        t, [&] { ++calls; }, 1, [&] { ++calls; });
    EXPECT_EQ(nullptr, device->cancelablePost(
                           t, [&] { ++calls; }, [&] { ++calls; }));
    EXPECT_EQ(nullptr, device->cancelablePostDelayed(
                           t, [&] { ++calls; }, 1, [&] { ++calls; }));
  }
  DevMtFlush(device, veld::kExecutorGL);
  DevMtFlush(device, veld::kExecutorLogical);
  EXPECT_EQ(0, calls.load());
  device->setGLThread(nullptr);
  device->setLogicalThread(nullptr);
  device->Release();
}

// Host threads (mode 0) outlive the device: work that was queued before the
// device died runs its failure action there.
TEST(DevThreadsTest, WorkQueuedBeforeDestructionRunsItsFailureAction) {
  LogCollector log;
  veld::CGLRenderDevice* device = DevMtNewDevice(2, veld::kThreadModeHost);
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::promise<void> entered;
  device->post(
      veld::kExecutorLogical,
      [&] {
        entered.set_value();
        open.wait();
      },
      nullptr);
  entered.get_future().wait();

  std::atomic<int> ran{0};
  std::promise<void> failedGL;
  std::promise<void> failedLogical;
  std::promise<void> failedCancelable;
  device->postDelayed(
      veld::kExecutorGL, [&] { ++ran; }, 50, [&] { failedGL.set_value(); });
  device->post(
      veld::kExecutorLogical, [&] { ++ran; }, [&] { failedLogical.set_value(); });
  veld::CancelableHolderPtr holder = device->cancelablePost(
      veld::kExecutorLogical, [&] { ++ran; }, [&] { failedCancelable.set_value(); });
  device->post(
      veld::kExecutorLogical, [&] { ++ran; }, nullptr);  // no failure action: nothing at all
  ASSERT_NE(nullptr, holder);
  const uint64_t glId = device->threads().glThreadId();
  device->Release();
  gate.set_value();
  failedGL.get_future().wait();
  failedLogical.get_future().wait();
  failedCancelable.get_future().wait();
  EXPECT_EQ(0, ran.load());
  // The work had started (with its failure action): too late to cancel.
  EXPECT_FALSE(holder->cancel());
  EXPECT_NE(0u, glId);
  EXPECT_EQ(1, log.Count("step 2: "));
}

TEST(DevThreadsTest, CancelBeforeTheRunAndAfterItStarted) {
  veld::CGLRenderDevice* device = DevMtNewDevice(4, veld::kThreadModeOwned);
  std::atomic<int> ran{0};
  veld::CancelableHolderPtr delayed = device->cancelablePostDelayed(
      veld::kExecutorLogical, [&] { ++ran; }, 60000, [&] { ++ran; });
  ASSERT_NE(nullptr, delayed);
  EXPECT_TRUE(delayed->cancel());
  EXPECT_TRUE(veld::CancelHolder(delayed));  // cancelling again still reports "not started"

  std::promise<void> entered;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  veld::CancelableHolderPtr running = device->cancelablePost(
      veld::kExecutorGL,
      [&] {
        entered.set_value();
        open.wait();
      },
      nullptr);
  ASSERT_NE(nullptr, running);
  entered.get_future().wait();
  EXPECT_FALSE(running->cancel());

  // A queued item that was cancelled is skipped when its turn comes; dropping
  // a holder does not cancel.
  veld::CancelableHolderPtr queued = device->cancelablePost(
      veld::kExecutorGL, [&] { ran += 10; }, nullptr);
  veld::CancelableHolderPtr dropped = device->cancelablePost(
      veld::kExecutorGL, [&] { ran += 100; }, nullptr);
  EXPECT_TRUE(queued->cancel());
  dropped.reset();
  gate.set_value();
  DevMtFlush(device, veld::kExecutorGL);
  EXPECT_EQ(100, ran.load());

  EXPECT_FALSE(veld::CancelHolder(nullptr));
  EXPECT_TRUE(veld::CancelHolder(std::make_shared<veld::CancelableHolder>()));
  device->setGLThread(nullptr);
  device->setLogicalThread(nullptr);
  device->Release();
}

// Many posts from several threads each run exactly once, in posting order
// per poster.
TEST(DevThreadsTest, PostsFromManyThreads) {
  veld::CGLRenderDevice* device = DevMtNewDevice(5, veld::kThreadModeOwned);
  constexpr int kPosters = 4;
  constexpr int kPosts = 500;
  std::vector<int> last(kPosters, -1);
  std::atomic<int> outOfOrder{0};
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPosts; ++i) {
        device->post(
            veld::kExecutorGL,
            [&, p, i] {
              // Only the GL thread touches `last`.
              if (last[p] != i - 1) ++outOfOrder;
              last[p] = i;
              ++ran;
            },
            nullptr);
      }
    });
  }
  for (std::thread& t : posters) t.join();
  DevMtFlush(device, veld::kExecutorGL);
  EXPECT_EQ(kPosters * kPosts, ran.load());
  EXPECT_EQ(0, outOfOrder.load());
  device->setGLThread(nullptr);
  device->setLogicalThread(nullptr);
  device->Release();
}

// A device looked up before its slot is cleared stays usable until released;
// its threads are stopped by the clear. Posts racing the clear never crash
// and run at most once.
TEST(DevThreadsTest, LookUpsRacingClear) {
  veld::CRenderDevicesManager registry;
  for (int round = 0; round < 20; ++round) {
    registry.SetDevice(6, DevMtNewDevice(6, veld::kThreadModeOwned));
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::atomic<int> posted{0};
    std::thread user([&] {
      while (!stop.load()) {
        veld::RenderDeviceWrap device = registry.GetDevice(6);
        if (device == nullptr) continue;
        device->post(
            veld::kExecutorLogical, [&] { ++ran; }, nullptr);
        ++posted;
      }
    });
    engine_test::WaitUntil([&] { return posted.load() >= 5; });
    veld::RenderDeviceWrap held = registry.GetDevice(6);
    ASSERT_NE(nullptr, held.Get());
    held->identity().setBeToDestroy(true);
    registry.ClearDevice(6);
    EXPECT_EQ(0u, held->threads().logicalThreadId());
    stop = true;
    user.join();
    EXPECT_LE(ran.load(), posted.load());
    EXPECT_EQ(nullptr, registry.GetDevice(6).Get());
  }
}

// A thread made in mode 0 belongs to the host: quitting and deleting the
// wrapper leaves it running.
TEST(DevThreadsTest, HostThreadsSurviveQuit) {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  auto* wrapper = new veld::CMapMessageThread("dev-host-thread", factory, veld::kThreadModeHost, nullptr, 0);
  orvo_app::IMessageThread* handle = wrapper->handle();
  ASSERT_NE(nullptr, handle);
  EXPECT_FALSE(wrapper->owned());
  wrapper->quit(true);
  delete wrapper;

  struct Ping : public orvo_app::ThreadMessage {
    explicit Ping(std::promise<void>* p) : done(p) {}
    void Run() override {
      done->set_value();
      delete this;
    }
    void Abandon() override { delete this; }
    std::promise<void>* done;
  };
  std::promise<void> done;
  ASSERT_TRUE(handle->post(new Ping(&done), 0, 0));
  EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(5)));

  // Mode 2 adopts the host's thread and id without owning it.
  veld::CMapMessageThread adopted("dev-adopted", factory, veld::kThreadModeProxy, handle, 77);
  EXPECT_EQ(handle, adopted.handle());
  EXPECT_EQ(77u, adopted.threadId());
  EXPECT_FALSE(adopted.owned());
  EXPECT_EQ(0u, adopted.pendingCount());
}

// setCancelableHolder: a pending refresh, async render or render-ready post
// called off in time with nothing replacing it leaves its bit.
TEST(DevThreadsTest, CancelledRenderMessagesLeaveNotifyBits) {
  struct Case {
    veld::GlESMessageType type;
    bool started;    // the pending work already ran
    bool replaced;   // a new holder takes its place
    uint16_t flags;  // m_logicalNotifyFlag afterwards
  };
  const Case cases[] = {
      {veld::kGlESMsgRefresh, false, false, 1},     {veld::kGlESMsgRenderAsync, false, false, 2},
      {veld::kGlESMsgRenderReady, false, false, 4}, {veld::kGlESMsgRefresh, true, false, 0},
      {veld::kGlESMsgRefresh, false, true, 0},      {veld::kGlESMsgRequireRender, false, false, 0},
      {veld::kGlESMsgDropFrame, false, false, 0},   {veld::kGlESMsgDeviceCreated, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " started " << c.started << " replaced " << c.replaced);
    LogCollector log;
    veld::CGLRenderDevice* device =
        new veld::CGLRenderDevice(3, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
    device->initThreads(nullptr, veld::kThreadModeOwned, nullptr, 0);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::promise<void> entered;
    // Keeps the GL thread busy so that the pending post waits behind it.
    device->post(
        veld::kExecutorGL,
        [&] {
          entered.set_value();
          open.wait();
        },
        nullptr);
    entered.get_future().wait();
    bool ran = false;
    veld::CancelableHolderPtr pending = device->cancelablePost(
        veld::kExecutorGL, [&] { ran = true; }, nullptr);
    ASSERT_NE(nullptr, pending);
    device->threads().setCancelableHolder(pending, c.type);
    if (c.started) {
      gate.set_value();
      std::promise<void> after;
      device->post(
          veld::kExecutorGL, [&] { after.set_value(); }, nullptr);
      after.get_future().wait();
    }
    veld::CancelableHolderPtr next;
    if (c.replaced)
      next = device->cancelablePostDelayed(
          veld::kExecutorGL, [] {}, 60000, nullptr);
    device->threads().setCancelableHolder(next, c.type);
    EXPECT_EQ(c.flags, device->threads().logicalNotifyFlag());
    EXPECT_EQ(c.flags != 0 ? 1 : 0, log.Count("m_logicalNotifyFlag [" + std::to_string(c.flags) + "]"));
    if (!c.started) gate.set_value();
    device->threads().setCancelableHolder(nullptr, c.type);
    // Stopping the thread runs what was queued before (cancelled work skips).
    device->setGLThread(nullptr);
    device->setLogicalThread(nullptr);
    // Work cancelled in time never ran; types without a holder cancel nothing.
    const bool held = c.type != veld::kGlESMsgDeviceCreated;
    EXPECT_EQ(c.started || !held, ran);
    device->Release();
  }
}

}  // namespace
