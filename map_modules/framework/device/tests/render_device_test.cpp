// The render device on a host thread (single-thread mode: every post goes
// through the host's executor proxy and runs when the host drains it), the
// view proxy's life-flag wrapping, the attached views, and the GL-thread
// check.
#include "map_modules/framework/device/render_device.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <string>
#include <utility>

#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_host_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using egl_test::LogCollector;

// A device in single-thread mode on the calling thread.
veld::CGLRenderDevice* DevNewHostDevice(veld::maptest::QueuedHostProxy* proxy) {
  auto* device = new veld::CGLRenderDevice(0, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
  // Passing the calling thread's own id makes both the GL and the logical thread check hold on the
  // test's thread. The proxy stays the test's stack object, so each test releases the device
  // before the proxy goes out of scope.
  device->initThreads(proxy, veld::kThreadModeProxy, nullptr, orvo_app::CurrentKernelThreadId());
  return device;
}

TEST(DevHostModeTest, PostsGoThroughTheProxyAndRunOnTheHostThread) {
  veld::maptest::QueuedHostProxy proxy;
  veld::CGLRenderDevice* device = DevNewHostDevice(&proxy);
  EXPECT_TRUE(device->threads().isInGLThread());
  EXPECT_TRUE(device->threads().isInLogicalThread());

  int ran = 0;
  int failed = 0;
  device->post(
      veld::kExecutorGL, [&] { ++ran; }, [&] { ++failed; });
  device->postDelayed(
      veld::kExecutorLogical, [&] { ++ran; }, 40, [&] { ++failed; });
  veld::CancelableHolderPtr holder = device->cancelablePostDelayed(
      veld::kExecutorGL, [&] { ++ran; }, 7, nullptr);
  ASSERT_NE(nullptr, holder);
  // Nothing has run yet: the three posts have only been queued in the proxy.
  ASSERT_EQ(3u, proxy.posts.size());
  // Each recorded pair is the executor number and the delay: 2 for the GL executor, 1 for the
  // logical one. The plain post records delay 0, the others the 40 and 7 they were given.
  EXPECT_EQ(std::make_pair(2, 0ul), proxy.posts[0]);
  EXPECT_EQ(std::make_pair(1, 40ul), proxy.posts[1]);
  EXPECT_EQ(std::make_pair(2, 7ul), proxy.posts[2]);
  // One drain runs the delayed closures along with the immediate one and returns how many it took
  // from the queue.
  EXPECT_EQ(3, proxy.Drain());
  EXPECT_EQ(3, ran);
  EXPECT_EQ(0, failed);

  // An empty function on a live device runs the failure action here.
  device->post(veld::kExecutorGL, nullptr, [&] { ++failed; });
  // The count is checked only after the drain, so the test holds whether the failure action runs
  // inside post or from the queue.
  proxy.Drain();
  EXPECT_EQ(1, failed);

  // Closures still queued when the device dies run their failure action.
  device->post(
      veld::kExecutorGL, [&] { ++ran; }, [&] { ++failed; });
  device->post(
      veld::kExecutorGL, [&] { ++ran; }, nullptr);
  // This drops the test's reference while two closures are still queued, so they run after the
  // device has gone and must not rely on it.
  device->Release();
  // Drain counts both closures although neither task runs. ran stays at 3, and failed goes from 1
  // to 2 for the closure with a failure action; the one posted with nullptr is dropped silently.
  EXPECT_EQ(2, proxy.Drain());
  EXPECT_EQ(3, ran);
  EXPECT_EQ(2, failed);
}

TEST(DevHostModeTest, NoProxyMeansNothingIsPosted) {
  veld::maptest::QueuedHostProxy proxy;
  veld::CGLRenderDevice* device = DevNewHostDevice(&proxy);
  // Without a proxy a post is discarded whole. Task and failure action raise the same counter, so
  // a total of 0 shows that neither ran, unlike a closure that was queued and then outlived its
  // device.
  device->threads().setThreadProxy(nullptr);
  int calls = 0;
  device->post(
      veld::kExecutorGL, [&] { ++calls; }, [&] { ++calls; });
  // A null holder is how the caller learns that nothing was queued; with a proxy in place the same
  // kind of call returns a holder.
  EXPECT_EQ(nullptr, device->cancelablePost(
                         veld::kExecutorLogical, [&] { ++calls; }, [&] { ++calls; }));
  EXPECT_TRUE(proxy.posts.empty());
  EXPECT_EQ(0, calls);
  device->Release();
}

TEST(DevViewProxyTest, LifeFlagWrapping) {
  struct Case {
    bool hasTask;
    int flag;  // -1: no flag
    bool taskRuns;
    const char* log;
  };
  // The task runs only when there is a task and its flag exists and is true. The log text gives
  // the flag's value, and a missing flag reads as 0: the last row logs lifeCycle=0 just like the
  // row with a false flag.
  const Case cases[] = {
      {true, 1, true, nullptr},
      {false, 1, false, "lifeCycle=1"},
      {true, 0, false, "lifeCycle=0"},
      {true, -1, false, "lifeCycle=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "task " << c.hasTask << " flag " << c.flag);
    LogCollector log;
    veld::maptest::QueuedHostProxy host;
    veld::CGLRenderDevice* device = DevNewHostDevice(&host);
    int task = 0;
    int failed = 0;
    // Three states come out of the number: -1 gives no flag at all, 0 a flag holding false, 1 a
    // flag holding true.
    std::shared_ptr<bool> flag = c.flag < 0 ? nullptr : std::make_shared<bool>(c.flag == 1);
    veld::ExcectorFunc fn = nullptr;
    if (c.hasTask) fn = [&] { ++task; };
    device->threads().getThreadMessageProxy()->post(veld::kExecutorLogical, fn, flag, 0, [&] { ++failed; });
    host.Drain();
    // Exactly one of the two actions runs in each case, so a post that is turned down still
    // reports back through its failure action.
    EXPECT_EQ(c.taskRuns ? 1 : 0, task);
    EXPECT_EQ(c.taskRuns ? 0 : 1, failed);
    if (c.log != nullptr) {
      EXPECT_EQ(1, log.CountExact(c.log));
    }
    device->Release();
  }
}

TEST(DevViewProxyTest, DeviceBeingDestroyedTakesNoPosts) {
  LogCollector log;
  veld::maptest::QueuedHostProxy host;
  veld::CGLRenderDevice* device = DevNewHostDevice(&host);
  // The device is still referenced and its proxy still works; this mark alone makes the view proxy
  // refuse posts, even with a true life flag.
  device->identity().setBeToDestroy(true);
  auto flag = std::make_shared<bool>(true);
  device->threads().getThreadMessageProxy()->post(
      veld::kExecutorGL, [] {}, flag, 0, nullptr);
  EXPECT_EQ(nullptr, device->threads().getThreadMessageProxy()->cancelablePost(
                         veld::kExecutorGL, [] {}, flag, 5, nullptr));
  EXPECT_TRUE(host.posts.empty());
  // Two posts are refused but the message is expected once, so only one of the two calls writes
  // it.
  EXPECT_EQ(1, log.Count("deviceWrap.validity() = false"));
  device->Release();
}

// A map view that remembers the last device message. The device talks to a view through its device
// side, so the constructor installs Hooks there, and Hooks passes each message back to the view.
// Returning true is the answer that sendViewDeviceMessage hands to its caller.
class DevRecordingView : public veld::CMapView {
 public:
  explicit DevRecordingView(int32_t engineId) : CMapView(engineId) { setDeviceSide(std::make_unique<Hooks>(*this)); }
  bool onDeviceMessage(const std::shared_ptr<veld::MapViewMessage>& message) {
    received = message->getType();
    return true;
  }
  // Stays -1 until a message arrives; the tests send types from 42 up, so the two can't be
  // confused.
  int received = -1;

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(DevRecordingView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}
    bool onDeviceMessage(const std::shared_ptr<veld::MapViewMessage>& message) override {
      return owner_.onDeviceMessage(message);
    }

   private:
    DevRecordingView& owner_;
  };
};

TEST(DevViewProxyTest, ViewMessagesReachTheViewWithTheEngineId) {
  veld::maptest::QueuedHostProxy host;
  veld::CGLRenderDevice* device = DevNewHostDevice(&host);
  auto* view = new DevRecordingView(7);
  // addMapView returns the view's position, here 0 for the first one, and INT_MAX when it refuses
  // the view.
  EXPECT_EQ(0, device->addMapView(view));
  EXPECT_EQ(INT_MAX, device->addMapView(view));  // already attached
  auto flag = std::make_shared<bool>(true);
  device->threads().getThreadMessageProxy()->postViewMessage(
      veld::kExecutorLogical, std::make_shared<veld::MapViewMessage>(42), flag, 8, nullptr);
  device->threads().getThreadMessageProxy()->postViewMessage(
      veld::kExecutorLogical, std::make_shared<veld::MapViewMessage>(43), flag, 7, nullptr);
  // Both messages are queued whether or not a view has the engine id: 8 has none, 7 is this view.
  // Drain therefore counts two, and the type left in the view is 43.
  EXPECT_EQ(2, host.Drain());
  EXPECT_EQ(43, view->received);

  // Handed over directly: the answer is the view's. The map view itself
  // takes no device message yet and says so.
  EXPECT_TRUE(device->viewTasks().sendViewDeviceMessage(7, std::make_shared<veld::MapViewMessage>(44)));
  EXPECT_EQ(44, view->received);
  EXPECT_FALSE(device->viewTasks().sendViewDeviceMessage(8, std::make_shared<veld::MapViewMessage>(45)));
  auto* plain = new veld::CMapView(9);
  EXPECT_NE(INT_MAX, device->addMapView(plain));
  EXPECT_FALSE(device->viewTasks().sendViewDeviceMessage(9, std::make_shared<veld::MapViewMessage>(46)));
  EXPECT_TRUE(device->removeMapView(9));
  plain->Release();
  // Removal drops the device's reference and marks the view's device side invalid. The test's own
  // reference keeps the view alive for the check that follows, and must be released separately.
  EXPECT_TRUE(device->removeMapView(7));
  EXPECT_FALSE(view->deviceSide().isValid());
  EXPECT_FALSE(device->removeMapView(7));
  view->Release();
  device->Release();
}

TEST(DevAttachedViewsTest, PositionsFollowAttachmentAndTheDeviceLetsItsViewsGoInvalid) {
  veld::maptest::QueuedHostProxy host;
  veld::CGLRenderDevice* device = DevNewHostDevice(&host);
  veld::RenderDeviceViews& views = device->views();
  // The engine ids 3, 1, 2 differ from the positions 0, 1, 2, so a lookup by id that used the
  // position instead would show up.
  DevRecordingView* attached[] = {new DevRecordingView(3), new DevRecordingView(1), new DevRecordingView(2)};
  EXPECT_EQ(INT_MAX, device->addMapView(nullptr));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(i, device->addMapView(attached[i]));
  // A new view starts at kRefCountBias, which stands for its creator's reference; attaching adds
  // one for the device.
  for (DevRecordingView* view : attached) EXPECT_EQ(vitrel::kRefCountBias + 1, view->GetRefCount());

  // Removing a view closes the gap: the later ones move up one position.
  EXPECT_TRUE(device->removeMapView(1));
  EXPECT_EQ(vitrel::kRefCountBias, attached[1]->GetRefCount());
  // The engine ids by position were 3, 1, 2 and are now 3, 2. Position 2 lies past the end and
  // gives null rather than an old entry.
  ASSERT_EQ(2u, views.getMapViewCount());
  EXPECT_EQ(attached[0], views.getMapViewAt(0).Get());
  EXPECT_EQ(attached[2], views.getMapViewAt(1).Get());
  EXPECT_EQ(nullptr, views.getMapViewAt(2).Get());
  EXPECT_EQ(attached[2], views.findMapView(2).Get());
  EXPECT_EQ(nullptr, views.findMapView(1).Get());
  // The engine id is free again, and the view goes to the end.
  attached[1]->deviceSide().setValid(true);
  // Removal had left the device side invalid, so it is set valid before the view goes back.
  // Positions 0 and 1 are taken by engine ids 3 and 2, hence 2.
  EXPECT_EQ(2, device->addMapView(attached[1]));

  // The device's teardown marks the views still attached invalid and drops
  // its references to them.
  device->Release();
  // The views can still be read after the device has gone because the test holds a reference to
  // each; that one is released last.
  for (DevRecordingView* view : attached) {
    EXPECT_FALSE(view->deviceSide().isValid()) << view->getEngineId();
    EXPECT_EQ(vitrel::kRefCountBias, view->GetRefCount()) << view->getEngineId();
    view->Release();
  }
}

TEST(DevThreadCheckDeathTest, CheckInGLThreadStopsOffTheGLThread) {
  veld::maptest::QueuedHostProxy host;
  veld::CGLRenderDevice* device =
      new veld::CGLRenderDevice(0, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
  device->initThreads(&host, veld::kThreadModeProxy, nullptr, ~0ull);  // no thread has this id
  // The death test runs its statement in a child process, so the device in this process is
  // untouched and can be used again below.
  EXPECT_DEATH(device->threads().checkInGLThread(), "not on the GL thread");
  // Setting the threads up again with this thread's id makes the same check return normally.
  device->initThreads(&host, veld::kThreadModeProxy, nullptr, orvo_app::CurrentKernelThreadId());
  device->threads().checkInGLThread();
  device->Release();
}

}  // namespace
