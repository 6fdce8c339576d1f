// The devices facet on Mesa: devices walk their whole life through the
// facet (create, attach, resize, detach, destroy) with the EGL work on their
// GL threads; host calls return only once the GL thread handled their
// message, whichever way it was handled; concurrent creators never share a
// slot.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_adapter.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/controller/map_controller_status.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/initplugin/map_init_plugin.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "qtk/dyobj.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/render_system.h"

namespace veld {
namespace {

// Generous bound of every wait on another thread (milliseconds).
constexpr int64_t kDevMtWaitMillis = 10000;
// EGL_SUCCESS.
constexpr int32_t kDevMtEglSuccess = 0x3000;

// Ids from this factory are what the tests compare with a device's glThreadId() and
// logicalThreadId().
uint64_t CurrentThread() { return orvo_app::GetMessageThreadFactory()->currentThreadId(); }

// One observer callback as the tests see it. Device events leave the size at 0 and isNew at -1,
// which keeps them apart from surface events, where the tests expect 0 or 1. The thread is filled
// in when the event is added.
struct DevEvent {
  std::string kind;
  int32_t deviceId = -1;
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t isNew = -1;
  uint64_t thread = 0;
};

// Collects events that arrive on the GL and logic threads of the devices while the test's thread
// reads them. The mutex guards the list, and readers get a copy, so they can index it while more
// events come in.
class DevEvents : public IEGLDeviceEventObserver {
 public:
  void onDeviceCreated(const EGLDeviceParam& p) override { Add({"deviceCreated", p.deviceId, p.deviceType}); }
  void onDeviceDestroyed(const EGLDeviceParam& p) override { Add({"deviceDestroyed", p.deviceId, p.deviceType}); }
  void onSurfaceCreated(const EGLSurfaceParam& p) override { Add(Surface("surfaceCreated", p)); }
  void onSurfaceChanged(const EGLSurfaceParam& p) override { Add(Surface("surfaceChanged", p)); }
  void onSurfaceDestroyed(const EGLSurfaceParam& p) override { Add(Surface("surfaceDestroyed", p)); }

  // The events of `kind` so far.
  std::vector<DevEvent> Of(const std::string& kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DevEvent> out;
    for (const DevEvent& e : m_events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
  // Waits until `count` events of `kind` came.
  bool WaitFor(const std::string& kind, size_t count) {
    // The count is the total since the observer was made, not the number of new events from here
    // on. Events that came earlier satisfy it at once, so a test that waits several times has to
    // pass a growing number. A timeout answers false.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(kDevMtWaitMillis), [&]() {
      size_t n = 0;
      for (const DevEvent& e : m_events) n += e.kind == kind ? 1 : 0;
      return n >= count;
    });
  }

 private:
  static DevEvent Surface(const char* kind, const EGLSurfaceParam& p) {
    // Only the kind and the device id are given here; the type stays 0, because surface events do
    // not report one.
    DevEvent e{kind, p.deviceId};
    e.width = p.width;
    e.height = p.height;
    e.isNew = p.isNew;
    return e;
  }
  void Add(DevEvent e) {
    // Taken inside the callback, before the lock, so it names the thread that delivered the event.
    e.thread = CurrentThread();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back(e);
    }
    // Notifying after the inner block has released the mutex lets a woken waiter take it straight
    // away.
    m_cond.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<DevEvent> m_events;
};

// Holds a device's GL thread until Release.
class GLBlocker {
 public:
  // Returns only once the blocking task is running, so anything posted afterwards queues up behind
  // it. It must not be built on the device's GL thread, which would then wait for itself. The task
  // holds its own copy of the shared future, so the gate's state stays valid even when the blocker
  // is destroyed before the task wakes.
  explicit GLBlocker(CGLRenderDevice* device) {
    std::shared_future<void> gate = m_gate.get_future().share();
    std::promise<void>* entered = &m_entered;
    device->post(
        kExecutorGL,
        [gate, entered]() {
          entered->set_value();
          gate.wait();
        },
        FailedFunc());
    m_entered.get_future().wait();
  }
  ~GLBlocker() { Release(); }
  void Release() {
    // Setting a promise twice throws, so the flag lets the destructor follow an explicit Release
    // without harm.
    if (!m_released) m_gate.set_value();
    m_released = true;
  }

 private:
  std::promise<void> m_gate;
  std::promise<void> m_entered;
  bool m_released = false;
};

// Waits for `condition` with the generous bound.
template <class F>
bool WaitUntil(F condition) {
  // Polls every millisecond for states that no observer event announces. The condition is tested
  // before the clock, so one that already holds succeeds without a sleep.
  const int64_t start = qtk::MonotonicMillis();
  while (!condition()) {
    if (qtk::MonotonicMillis() - start > kDevMtWaitMillis) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DevicesOperatorMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    // The system level is fixed before the controller is initialised, because the context scale of
    // a device depends on it; one test changes it later.
    platform::SetSystemProperty("ro.build.version.sdk", "29");
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    controller_.setEGLDeviceEventObserver(&events_);
    facet_ = controller_.getDevicesOperator();
  }
  void TearDown() override {
    // The order matters: the devices go first, so that no GL thread still draws to a window when
    // the windows are released, and the controller is shut down in between. Clearing the property
    // keeps the level from leaking into the next test.
    facet_->DestroyAllGLDevices();
    controller_.unInitialize();
    for (platform::NativeWindow* window : windows_) platform::NativeWindowRelease(window);
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  // Makes a window and the surface record that describes it. The window stays in windows_ until
  // TearDown, so a test may attach, detach or replace it without releasing anything itself. The
  // record carries the pointer as a 64-bit integer.
  SurfaceAttr Window(int32_t width, int32_t height) {
    platform::NativeWindow* window = platform::CreateNativeWindow(width, height, platform::kWindowFormatRgba8888);
    windows_.push_back(window);
    SurfaceAttr surface;
    surface.nativeWindow = reinterpret_cast<int64_t>(window);
    surface.width = width;
    surface.height = height;
    return surface;
  }
  RenderDeviceWrap Device(EGLDeviceID id) { return controller_.getDevicesManager().GetDevice(id); }
  // The window surface's size, read on the GL thread.
  std::pair<int32_t, int32_t> SurfaceSize(CGLRenderDevice* device) {
    // Starting at -1 tells a size that was not written from the 0 by 0 that a detached device
    // reports.
    int32_t width = -1;
    int32_t height = -1;
    maptest::RunOnGL<bool>(device, [&]() {
      device->surface().renderTarget()->getSurfaceSize(&width, &height);
      return true;
    });
    return {width, height};
  }

  maptest::MapLogCapture log_;
  DevEvents events_;
  CZvOrvoController controller_;
  CDevicesOperatorImpl* facet_ = nullptr;
  std::vector<platform::NativeWindow*> windows_;
};

TEST_F(DevicesOperatorMtTest, ADeviceWalksItsWholeLifeThroughTheFacet) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  // Slots are handed out from the lowest free one, so the first device of a fresh controller gets
  // 0.
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  ASSERT_NE(nullptr, device.Get());
  ASSERT_TRUE(events_.WaitFor("deviceCreated", 1));
  EXPECT_EQ(1, events_.Of("deviceCreated")[0].type) << "an OpenGL ES 3 render system";
  EXPECT_EQ(device->threads().glThreadId(), events_.Of("deviceCreated")[0].thread);

  // Attach returns once the surface exists: no waiting here.
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, Window(64, 48)));
  EXPECT_FALSE(device->identity().isSurfaceDettach());
  ASSERT_EQ(1u, events_.Of("surfaceCreated").size());
  EXPECT_EQ(1, events_.Of("surfaceCreated")[0].isNew);
  EXPECT_EQ(1, facet_->queryRenderTargetState(id));
  EXPECT_EQ(std::make_pair(64, 48), SurfaceSize(device.Get()));

  // A size change reaches the views as a surface change on the logic thread.
  SurfaceAttr bigger = Window(80, 60);
  ASSERT_TRUE(facet_->deviceSizeChanged(id, bigger));
  EXPECT_EQ(std::make_pair(80, 60), SurfaceSize(device.Get()));
  // The surface change is delivered on the logic thread, which deviceSizeChanged does not wait
  // for. The size on the GL thread could be read above without waiting.
  ASSERT_TRUE(events_.WaitFor("surfaceChanged", 2)) << "one after the creation, one after the change";
  const DevEvent changed = events_.Of("surfaceChanged")[1];
  EXPECT_EQ(80, changed.width);
  EXPECT_EQ(60, changed.height);
  EXPECT_EQ(0, changed.isNew);
  EXPECT_EQ(device->threads().logicalThreadId(), changed.thread);

  // Detach drops the surface before it returns; a new window comes.
  ASSERT_TRUE(facet_->detachRenderTargetFromDevice(id));
  EXPECT_TRUE(device->identity().isSurfaceDettach());
  ASSERT_EQ(1u, events_.Of("surfaceDestroyed").size());
  // The render target outlives its window surface and answers 0 by 0 in between, so it can still
  // be asked while nothing is attached.
  EXPECT_EQ(std::make_pair(0, 0), SurfaceSize(device.Get()));
  EXPECT_EQ(0, facet_->queryRenderTargetState(id));
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, Window(32, 32)));
  EXPECT_EQ(std::make_pair(32, 32), SurfaceSize(device.Get()));

  std::string counts;
  EXPECT_TRUE(facet_->getThreadCountInfo(id, &counts));
  // Position 0 means that the text begins with this label.
  EXPECT_EQ(0u, counts.find("logicThreadCount:"));

  // Destroy returns after the GL side is gone; the slot is free again.
  EXPECT_TRUE(facet_->destroyDevice(id));
  EXPECT_FALSE(facet_->destroyDevice(id)) << "a second destroy does nothing";
  ASSERT_EQ(1u, events_.Of("deviceDestroyed").size());
  // The destroy event carries -1 as the device type, where the creation event carried 1.
  EXPECT_EQ(-1, events_.Of("deviceDestroyed")[0].type);
  EXPECT_EQ(nullptr, Device(id).Get());
  EXPECT_EQ(0, controller_.getDevicesManager().FindFreeSlot());
  DeviceAttr attr;
  // With the slot empty, calls that take the id answer false, as the attach below does too.
  EXPECT_FALSE(facet_->getDeviceConfig(id, &attr));
  EXPECT_FALSE(facet_->attachRenderTargetToDevice(id, Window(8, 8)));
}

// Whichever path made the device (the facet's, or the controller's own that
// the engine's hub takes), the surface messages its GL thread handles end in
// the controller's delegate (which hands the views their surface and its
// size): an attached window is told to the observer.
TEST_F(DevicesOperatorMtTest, SurfaceMessagesReachTheDelegateWhicheverPathMadeTheDevice) {
  const struct {
    const char* path;
    std::function<EGLDeviceID()> make;
  } paths[] = {
      {"controller", [this]() { return controller_.createDevice(DeviceCreateParam()); }},
      {"facet", [this]() { return facet_->createDevice(0, DeviceAttr()); }},
  };
  size_t created = 0;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    const EGLDeviceID id = p.make();
    ASSERT_GE(id, 0);
    ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, Window(64, 48)));
    // Events pile up over both paths, so the wait asks for one more each time and back() is the
    // event of the current path.
    ASSERT_TRUE(events_.WaitFor("surfaceCreated", ++created));
    const DevEvent attached = events_.Of("surfaceCreated").back();
    EXPECT_EQ(id, attached.deviceId);
    EXPECT_EQ(64, attached.width);
    EXPECT_EQ(48, attached.height);
    EXPECT_TRUE(facet_->destroyDevice(id));
  }
}

// A host's shared-context provider on the init plugin reaches the devices of
// both paths: each device asks it when its GL thread makes the context (the
// facet's at its creation message, the controller's when the host makes
// it), and a device given a context makes its own in that context's share
// group.
TEST_F(DevicesOperatorMtTest, BothPathsMakeTheirContextsWithTheHostsSharedContext) {
  // Counts how often it is asked and returns whatever context the test has set. Both members are
  // atomic because the devices ask on their GL threads while the test's thread sets and reads
  // them.
  struct Provider : ISharedContextProvider {
    std::atomic<void*> context{nullptr};
    std::atomic<int> asked{0};
    void* getSharedContext(vitrel::RenderSystemVersion) override {
      asked.fetch_add(1);
      return context.load();
    }
  };
  // Devices keep the provider's address until they are gone.
  static Provider* provider = new Provider();  // lives with the process
  MapInitPlugin* plugin = facet_->getInitPlugin();
  ASSERT_NE(plugin, nullptr);
  plugin->setSharedContextProvider(provider);
  const EGLDeviceID first = facet_->createDevice(0, DeviceAttr());
  ASSERT_GE(first, 0);
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(first, Window(16, 16)));
  ASSERT_TRUE(events_.WaitFor("surfaceCreated", 1));
  EXPECT_EQ(provider->asked.load(), 1);
  // A null answer from the provider still counts as asked, but leaves the device with an unshared
  // context.
  EXPECT_FALSE(Device(first)->surface().isSupportShared());
  // From here on the first device's own context is what the provider offers, so that device has to
  // stay alive until the second one has made its context.
  provider->context = Device(first)->surface().renderTarget()->eglHelper().GetContext();
  ASSERT_NE(provider->context.load(), nullptr);

  // The hub's host makes the context of a device of the controller's path
  // itself, on the device's GL thread, as the bridge's surface natives do.
  const EGLDeviceID second = controller_.createDevice(DeviceCreateParam());
  ASSERT_GE(second, 0);
  RenderDeviceWrap device = Device(second);
  ASSERT_NE(device.Get(), nullptr);
  EXPECT_TRUE(maptest::RunOnGL<bool>(device.Get(), [&]() { return device->createEGLContext(); }));
  EXPECT_EQ(provider->asked.load(), 2) << "the controller's path asks the plugin's provider too";
  EXPECT_TRUE(device->surface().isSupportShared());
  // The test gives up its own reference before the destroy, so it does not keep the second device
  // alive. The devices then go in reverse order, the sharing one before the one whose context it
  // shares, and the provider is unset last.
  device = nullptr;
  EXPECT_TRUE(facet_->destroyDevice(second));
  EXPECT_TRUE(facet_->destroyDevice(first));
  plugin->setSharedContextProvider(nullptr);
}

TEST_F(DevicesOperatorMtTest, TheStatusReportShowsTheDevicesEglSideAsItChanges) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  ASSERT_TRUE(events_.WaitFor("deviceCreated", 1));
  // A view of the device (not attached) is all the report needs.
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> base =
      maptest::MakeTestView(maptest::SameThreadViewInit(7, id, 32, 32), &resources);
  CMapView* view = &base->getMapView();
  const auto text = [](const qtk::dyobj::Dyobj& member) {
    std::string out;
    EXPECT_TRUE(member.GetString(out));
    return out;
  };
  // Builds and parses a new report on each call, so the values below are separate snapshots. The
  // first entry of the list is slot 0, where this test's device lives.
  const auto device = [&]() {
    std::string text;
    EXPECT_TRUE(getMapStatus(&controller_, view, &text));
    qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
    EXPECT_TRUE(root.ParseJson(text.c_str())) << text;
    return root.GetMember("devices").At(0);
  };
  qtk::dyobj::Dyobj before = device();
  // The context's last EGL answer: success.
  EXPECT_EQ(kDevMtEglSuccess, before.GetMember("eglerror").getInt());
  EXPECT_FALSE(before.GetMember("destroyFlag").IsTrue());
  // The window address is reported as text, hence the comparison with "0" here and with
  // std::to_string after the attach.
  EXPECT_EQ("0", text(before.GetMember("nnativewindow")));
  EXPECT_EQ(1, before.GetMember("surfacedettachflag").getInt());

  const SurfaceAttr window = Window(32, 24);
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, window));
  qtk::dyobj::Dyobj attached = device();
  EXPECT_EQ(std::to_string(window.nativeWindow), text(attached.GetMember("nnativewindow")));
  EXPECT_EQ(0, attached.GetMember("surfacedettachflag").getInt());
  EXPECT_EQ(1, attached.GetMember("hasfrontfurface").getInt());
  EXPECT_EQ(kDevMtEglSuccess, attached.GetMember("eglerror").getInt());
  // Members in their order, the view last.
  std::string line;
  ASSERT_TRUE(getMapStatus(&controller_, view, &line));
  const char* order[] = {"\"id\"",
                         "\"eglerror\"",
                         "\"destroyFlag\"",
                         "\"screenscale\"",
                         "\"ndisplay\"",
                         "\"nnativewindow\"",
                         "\"surfacedettachflag\"",
                         "\"hasfrontfurface\"",
                         "\"bind_surface_type\"",
                         "\"renderpause\"",
                         "\"views\""};
  // Each key is searched from the place where the one before was found, so a member that comes too
  // early is not found and fails the test. The quotes are part of the keys, which keeps "id" from
  // matching inside a longer name.
  size_t at = 0;
  for (const char* key : order) {
    const size_t found = line.find(key, at);
    ASSERT_NE(std::string::npos, found) << key << " after " << at << " in " << line;
    at = found;
  }

  ASSERT_TRUE(facet_->detachRenderTargetFromDevice(id));
  EXPECT_EQ(1, device().GetMember("surfacedettachflag").getInt());
  EXPECT_TRUE(facet_->destroyDevice(id));
  // Without the device only its id and the render members are left.
  qtk::dyobj::Dyobj gone = device();
  EXPECT_FALSE(gone.HasMember("eglerror"));
  EXPECT_TRUE(gone.HasMember("renderpause"));
}

TEST_F(DevicesOperatorMtTest, TheDeviceKeepsAnAdjustedCopyOfItsAttributes) {
  // The first case asks for a budget of 100 and keeps 800, the second asks for 4096 and keeps
  // 2047, and the third lies within the bounds and is unchanged. Without antialiasing the 8
  // samples asked for are kept as 4, yet the views multisample with 0.
  const struct {
    int32_t budget;
    bool needAnti;
    int32_t samples;
    int32_t keptBudget;
    int32_t keptSamples;
    // What the device's views multisample with: nothing unless asked.
    int32_t viewSamples;
  } cases[] = {{100, false, 8, 800, 4, 0}, {4096, true, 8, 2047, 8, 8}, {1024, true, 2, 1024, 2, 2}};
  for (const auto& c : cases) {
    DeviceAttr attr;
    attr.videoMemoryBudget = c.budget;
    attr.needAntialiasing = c.needAnti;
    attr.sampleCount = c.samples;
    attr.contextScale = 0.3f;
    attr.executorId = 12;
    attr.density = 2.5f;
    const EGLDeviceID id = facet_->createDevice(3, attr);
    ASSERT_EQ(0, id);
    DeviceAttr kept;
    ASSERT_TRUE(facet_->getDeviceConfig(id, &kept));
    EXPECT_EQ(c.keptBudget, kept.videoMemoryBudget) << c.budget;
    EXPECT_EQ(c.keptSamples, kept.sampleCount) << c.budget;
    // The scale of 0.3 and the executor id of 12 given above are not kept; they come back as 1 and
    // -1.
    EXPECT_FLOAT_EQ(1.0f, kept.contextScale);
    EXPECT_EQ(-1, kept.executorId);
    EXPECT_EQ(0, kept.mode);
    EXPECT_FLOAT_EQ(2.5f, kept.density) << "the rest passes through";
    // The budget is shifted by 20 bits for the render system: 800 becomes 838860800. The upper
    // bound of 2047 gives 2146435072, which still fits a signed 32-bit integer, whereas 2048 would
    // not.
    EXPECT_EQ(int64_t{c.keptBudget} << 20, Device(id)->surface().getRenderSystem()->GetParameter().m_memoryBudget);
    EXPECT_EQ(c.viewSamples, Device(id)->surface().requestedSamples()) << c.budget;
    // Destroying the device inside the loop frees slot 0, which the next case expects to get
    // again.
    EXPECT_TRUE(facet_->destroyDevice(id));
  }
}

TEST_F(DevicesOperatorMtTest, TheTenthDeviceIsRefused) {
  // The loop fills slots 0 to 8, so the create that follows finds none free and answers -1.
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) EXPECT_EQ(id, facet_->createDevice(0, DeviceAttr()));
  EXPECT_EQ(-1, facet_->createDevice(0, DeviceAttr()));
  EXPECT_TRUE(facet_->destroyDevice(4));
  EXPECT_EQ(4, facet_->createDevice(0, DeviceAttr())) << "the freed slot is taken again";
}

// Two creators given the same slot would show up as a destroy that answers false, because the
// other thread's destroy had already emptied the slot; that is what the lost counter catches.
TEST_F(DevicesOperatorMtTest, ConcurrentCreatorsNeverLoseOrReplaceADevice) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2;
  std::atomic<int> refused{0};
  std::atomic<int> lost{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&]() {
      for (int round = 0; round < kRounds; ++round) {
        const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
        if (id < 0) {
          // Each thread holds at most one device at a time, so at most eight of the nine slots are
          // in use and a refusal would mean that a slot was leaked.
          ++refused;
          continue;
        }
        // Our device is still the one in our slot: its destroy is ours.
        if (!facet_->destroyDevice(id)) ++lost;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, refused.load()) << "eight creators never fill nine slots";
  EXPECT_EQ(0, lost.load());
  for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) EXPECT_EQ(nullptr, Device(id).Get()) << id;
  // Eight threads with two rounds each give 16 destroy events, one for each device that was
  // created.
  EXPECT_EQ(static_cast<size_t>(kThreads * kRounds), events_.Of("deviceDestroyed").size());
}

TEST_F(DevicesOperatorMtTest, AWindowOfMinusOneMakesNoSurfaceButIsReported) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  SurfaceAttr surface;
  // There is no window to measure, so the 32 by 16 reported to the observer below can only come
  // from this record.
  surface.nativeWindow = kInvalidNativeWindow;
  surface.width = 32;
  surface.height = 16;
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, surface)) << "the caller is released";
  // The attach answered true although no surface was made; whether there is one has to be read
  // from the detach flag.
  EXPECT_TRUE(Device(id)->identity().isSurfaceDettach());
  EXPECT_TRUE(log_.Contains("[stage 6-2-6]"));
  const std::vector<DevEvent> created = events_.Of("surfaceCreated");
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ(1, created[0].isNew);
  EXPECT_EQ(32, created[0].width);
  EXPECT_EQ(16, created[0].height);
}

TEST_F(DevicesOperatorMtTest, ADestroyCalledOnTheGLThreadReturns) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  // This reference keeps the device valid while the task on its own GL thread destroys it and
  // empties the slot.
  RenderDeviceWrap device = Device(id);
  EXPECT_TRUE(maptest::RunOnGL<bool>(device.Get(), [&]() { return facet_->destroyDevice(id); }));
  EXPECT_EQ(nullptr, Device(id).Get());
  // The event is already in the list without a wait, since the destroy ran on the very thread that
  // handles the message.
  ASSERT_EQ(1u, events_.Of("deviceDestroyed").size());
  // The thread could not stop itself: the next call elsewhere frees the slot.
  EXPECT_EQ(0, facet_->createDevice(0, DeviceAttr()));
}

TEST_F(DevicesOperatorMtTest, AMessageForADeviceDestroyedBeforeItRunsDoesNothing) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  ASSERT_TRUE(events_.WaitFor("deviceCreated", 1));
  RenderDeviceWrap device = Device(id);
  // Forces one interleaving: the attach message is queued, the device is destroyed, and only then
  // does the message run. With the GL thread free, the attach could finish before the destroy
  // begins.
  GLBlocker blocker(device.Get());
  const SurfaceAttr window = Window(16, 16);
  // Both host calls wait for the held GL thread, so each needs a thread of its own while this one
  // controls the order.
  std::future<bool> attach =
      std::async(std::launch::async, [&]() { return facet_->attachRenderTargetToDevice(id, window); });
  ASSERT_TRUE(WaitUntil([&]() { return device->threads().glThreadCount() >= 1; })) << "the attach is posted";
  std::future<bool> destroy = std::async(std::launch::async, [&]() { return facet_->destroyDevice(id); });
  // An empty look-up shows that the destroy has marked the device, even though its GL side is
  // still waiting behind the blocker.
  ASSERT_TRUE(WaitUntil([&]() { return Device(id) == nullptr; })) << "marked";
  blocker.Release();
  EXPECT_TRUE(attach.get()) << "the waiter returns";
  EXPECT_TRUE(destroy.get());
  EXPECT_TRUE(events_.Of("surfaceCreated").empty()) << "the body did nothing";
  // Reading the device after its destroy is possible because the local reference still holds it.
  EXPECT_TRUE(device->identity().isSurfaceDettach());
}

TEST_F(DevicesOperatorMtTest, APushOnTheGLThreadRunsInline) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  ASSERT_TRUE(facet_->attachRenderTargetToDevice(id, Window(16, 16)));
  EXPECT_TRUE(maptest::RunOnGL<bool>(device.Get(), [&]() {
    // Queuing this message and waiting for it would block the GL thread on itself. As it is
    // handled inside the push, the completion is already set and the surface already gone on
    // return. This message kind needs no surface record, so null is accepted.
    DeviceMessageDonePtr done = facet_->pushDeviceMessage(kGlESMsgSurfaceDestroyed, device, nullptr);
    return done->isSet() && device->identity().isSurfaceDettach();
  }));
  // From another thread it returns at once and runs later on the GL thread.
  DeviceMessageDonePtr later;
  {
    GLBlocker blocker(device.Get());
    // Locals are destroyed in reverse order, so this record is gone before the blocker lets the GL
    // thread go on. The message runs after that and cannot rely on the record's address.
    SurfaceAttr window = Window(24, 24);
    later = facet_->pushDeviceMessage(kGlESMsgSurfaceCreated, device, &window);
    EXPECT_FALSE(later->isSet());
    EXPECT_TRUE(device->identity().isSurfaceDettach());
  }
  // The wait comes after the inner block, whose end released the GL thread; inside it, the wait
  // could only time out.
  EXPECT_TRUE(later->wait(kDevMtWaitMillis));
  EXPECT_FALSE(device->identity().isSurfaceDettach());
  // A message that needs a surface record is dropped without one.
  EXPECT_TRUE(facet_->pushDeviceMessage(kGlESMsgSurfaceChanged, device, nullptr)->isSet());
}

TEST_F(DevicesOperatorMtTest, TheContextScaleFollowsTheSystemLevel) {
  DeviceAttr attr;
  // The fixed width of 1080 is the divisor of the first expected scale: 720 / 1080 is about 0.667.
  attr.fixedRenderWidth = 1080;
  attr.fixedRenderHeight = 2340;
  const EGLDeviceID id = facet_->createDevice(0, attr);
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  const struct {
    const char* sdk;
    float scale;
  } cases[] = {{"29", 720.0f / 1080.0f}, {"25", 1.0f}};
  // Starts from the changes seen so far, so each wait below needs one that this loop caused.
  size_t changes = events_.Of("surfaceChanged").size();
  for (const auto& c : cases) {
    platform::SetSystemProperty("ro.build.version.sdk", c.sdk);
    // The requested 0.5 is the result in neither case: level 29 gives about 0.667 and level 25
    // gives 1.
    ASSERT_TRUE(facet_->deviceContextScaleChanged(id, 0.5f));
    EXPECT_NEAR(c.scale, device->surface().contextScale(), 1e-4f) << c.sdk;
    // The views hear of it as an unchanged-size surface change.
    ASSERT_TRUE(events_.WaitFor("surfaceChanged", ++changes)) << c.sdk;
    EXPECT_EQ(device->threads().logicalThreadId(), events_.Of("surfaceChanged").back().thread);
  }
}

TEST_F(DevicesOperatorMtTest, TheDeviceTypeOfAnEs2DeviceFollowsTheWarningSwitch) {
  const struct {
    bool warning;
    int32_t type;
  } cases[] = {{true, 0}, {false, -1}};
  size_t created = 0;
  for (const auto& c : cases) {
    // The switch is set before the device is made, since the type is reported in the creation
    // event. An OpenGL ES 2 device reports 0 with the warning on and -1 with it off.
    facet_->setGles2WarningEnable(c.warning);
    DeviceAttr attr;
    attr.renderVendor = kVendorOpenGLES2;
    const EGLDeviceID id = facet_->createDevice(0, attr);
    ASSERT_EQ(0, id);
    ASSERT_TRUE(events_.WaitFor("deviceCreated", ++created));
    EXPECT_EQ(c.type, events_.Of("deviceCreated").back().type) << c.warning;
    EXPECT_TRUE(facet_->destroyDevice(id));
  }
}

// Records the thread of its release hook and of its deletion.
class ThreadBoundObject : public IDeviceThreadObject {
 public:
  ThreadBoundObject(bool gl, std::promise<std::pair<uint64_t, uint64_t>>* done) : m_gl(gl), m_done(done) {}
  // The promise is fulfilled by the deletion itself, so a ready future means that the object is
  // gone. The first id stays 0 when the release hook did not run.
  ~ThreadBoundObject() override { m_done->set_value({m_releaseThread, CurrentThread()}); }
  bool belongsToGLThread() const override { return m_gl; }
  void onRelease() override { m_releaseThread = CurrentThread(); }

 private:
  bool m_gl;
  std::promise<std::pair<uint64_t, uint64_t>>* m_done;
  uint64_t m_releaseThread = 0;
};

TEST_F(DevicesOperatorMtTest, ObjectsAreReleasedOnTheirThreadOfTheDevice) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  for (bool gl : {true, false}) {
    std::promise<std::pair<uint64_t, uint64_t>> done;
    std::future<std::pair<uint64_t, uint64_t>> threads = done.get_future();
    // A null return means that the device took the object over. A non-null one would be the same
    // object handed back, as for the unknown id at the end of this test.
    EXPECT_EQ(nullptr, facet_->releaseOnDeviceThread(std::make_unique<ThreadBoundObject>(gl, &done), id).get());
    // The wait also keeps the promise alive long enough: it is a local of this iteration, and the
    // object writes to it from another thread.
    ASSERT_EQ(std::future_status::ready, threads.wait_for(std::chrono::milliseconds(kDevMtWaitMillis)));
    const uint64_t expected = gl ? device->threads().glThreadId() : device->threads().logicalThreadId();
    const std::pair<uint64_t, uint64_t> seen = threads.get();
    EXPECT_EQ(expected, seen.first) << gl;
    EXPECT_EQ(expected, seen.second) << gl;
  }
  // Without a device the caller keeps the object.
  std::promise<std::pair<uint64_t, uint64_t>> kept;
  std::unique_ptr<IDeviceThreadObject> back =
      facet_->releaseOnDeviceThread(std::make_unique<ThreadBoundObject>(true, &kept), 6);
  ASSERT_NE(nullptr, back.get());
  // The caller deletes the returned object here on its own thread, which fulfils the promise, so
  // the get below does not block.
  back.reset();
  EXPECT_EQ(0u, kept.get_future().get().first) << "its release hook never ran";
}

// A post filter that notes, under its lock, the thread of each call and
// the parameters it took; its deletion sets a flag.
class DevRecordingFilter : public IDevicePostFilter {
 public:
  // Belongs to the test and not to the filter, because the results are read after the filter has
  // been deleted.
  struct Seen {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<uint64_t, int32_t>> calls;  // thread, kind
    bool deleted = false;
    uint64_t deleteThread = 0;
  };
  explicit DevRecordingFilter(Seen* seen) : m_seen(seen) {}
  ~DevRecordingFilter() override {
    // The notification is sent while the lock is held. The waiting test owns the condition
    // variable as a local, and it cannot go on and destroy it before this destructor has finished
    // using it.
    std::lock_guard<std::mutex> lock(m_seen->mutex);
    m_seen->deleted = true;
    m_seen->deleteThread = CurrentThread();
    m_seen->cond.notify_all();
  }
  void setFilterMessage(const DeviceFilterParam& param) override {
    std::lock_guard<std::mutex> lock(m_seen->mutex);
    m_seen->calls.emplace_back(CurrentThread(), param.kind);
    m_seen->cond.notify_all();
  }

 private:
  Seen* m_seen;
};

TEST_F(DevicesOperatorMtTest, ThePostFilterLivesOnTheGLThread) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  DevRecordingFilter::Seen seen;
  DeviceFilterParam param;
  // Parameters before a filter exists reach nothing; then the filter is
  // installed and takes two, all on the GL thread.
  param.kind = 1;
  // True says that the device exists, not that a filter took the parameters: kind 1 is missing
  // from the calls checked below.
  EXPECT_TRUE(facet_->setDeviceFilter(id, param));
  EXPECT_TRUE(facet_->installDeviceFilter(id, std::make_unique<DevRecordingFilter>(&seen)));
  for (int32_t kind : {2, 3}) {
    param.kind = kind;
    EXPECT_TRUE(facet_->setDeviceFilter(id, param));
  }
  EXPECT_TRUE(facet_->destroyDeviceFilter(id));
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    // The deletion is the last of the posted steps, so once it is seen both parameter calls have
    // been recorded.
    ASSERT_TRUE(seen.cond.wait_for(lock, std::chrono::milliseconds(kDevMtWaitMillis), [&] { return seen.deleted; }));
    ASSERT_EQ(2u, seen.calls.size());
    for (size_t i = 0; i < seen.calls.size(); ++i) {
      EXPECT_EQ(device->threads().glThreadId(), seen.calls[i].first);
      // Kinds 2 and 3 were sent in that order, so call 0 has to carry 2 and call 1 has to carry 3.
      EXPECT_EQ(static_cast<int32_t>(i) + 2, seen.calls[i].second);
    }
    EXPECT_EQ(device->threads().glThreadId(), seen.deleteThread);
  }
  // No device: refused.
  EXPECT_FALSE(facet_->setDeviceFilter(6, param));
  EXPECT_FALSE(facet_->installDeviceFilter(6, nullptr));
  EXPECT_FALSE(facet_->destroyDeviceFilter(6));
}

TEST_F(DevicesOperatorMtTest, PresentRunsItsStageHooksAroundThePresentation) {
  const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  std::vector<int> order;
  // The hook count itself is one past the last index and is refused.
  EXPECT_FALSE(device->hooks().setStageHook(kDeviceStageHookCount, [](CGLRenderDevice*) {}));
  for (uint32_t index : {kDeviceStageHookBeforePresent, kDeviceStageHookAfterPresent}) {
    EXPECT_TRUE(device->hooks().setStageHook(index, [&order, index, &device](CGLRenderDevice* given) {
      EXPECT_EQ(device.Get(), given);
      order.push_back(static_cast<int>(index));
    }));
  }
  // Without a window surface nothing is presented; the hooks run in turn
  // on the GL thread, where the host presents.
  const auto present = [&]() {
    return maptest::RunOnGL<bool>(device.Get(), [&]() { return facet_->presentDevice(id); });
  };
  EXPECT_FALSE(present());
  // The present answered false for want of a window, yet both hooks ran, so a hook cannot take its
  // call as proof that a frame was shown.
  EXPECT_EQ((std::vector<int>{4, 5}), order);
  EXPECT_TRUE(device->hooks().setStageHook(kDeviceStageHookBeforePresent, DeviceStageHook()));
  EXPECT_FALSE(present());
  // The list is not cleared in between: 4 and 5 come from the first present and the last 5 from
  // the second. Setting an empty function took the hook before the presentation out.
  EXPECT_EQ((std::vector<int>{4, 5, 5}), order);
  EXPECT_FALSE(facet_->presentDevice(6));
}

TEST_F(DevicesOperatorMtTest, TheAdaptersDeviceRendersNothingUntilResumed) {
  CMapControllerAdapter* adapter = controller_.getAdapter();
  ASSERT_NE(nullptr, adapter);
  platform::NativeWindow* window = platform::CreateNativeWindow(32, 32, platform::kWindowFormatRgba8888);
  windows_.push_back(window);
  MapControllerAdapterDevice record;
  record.nativeWindow = reinterpret_cast<int64_t>(window);
  record.width = 32;
  record.height = 32;
  record.observer = &events_;
  // The one record carries window, size and observer, so the device comes back already attached,
  // with no separate attach call.
  const EGLDeviceID id = adapter->createDevice(record);
  ASSERT_EQ(0, id);
  RenderDeviceWrap device = Device(id);
  EXPECT_FALSE(device->identity().isSurfaceDettach()) << "attached";
  EXPECT_TRUE(device->frame().getRenderPauseDebugInfo().isPause) << "but paused";
  // The id for all devices reaches this one without naming it; the pause and resume below address
  // it by its own id.
  adapter->resume(kAdapterAllDevices);
  EXPECT_FALSE(device->frame().getRenderPauseDebugInfo().isPause);
  adapter->pause(id);
  EXPECT_TRUE(device->frame().getRenderPauseDebugInfo().isPause);
  adapter->resume(id);
  EXPECT_FALSE(device->frame().getRenderPauseDebugInfo().isPause);

  // Device -1 makes no view and never reaches the controller.
  MapViewCreateParam param;
  param.deviceId = kAdapterAllDevices;
  // Clearing the log first makes the absence of the stage line below speak for this call alone.
  log_.Clear();
  EXPECT_EQ(nullptr, adapter->createMapView(nullptr, nullptr, param).Get());
  EXPECT_FALSE(log_.Contains("[stage 4]"));
  EXPECT_TRUE(adapter->destroyDevice(id));
}

// Screenshots through the facet. The host's buffer of one capture size and
// format, and an observer that keeps a copy of every shot it is handed.
class DevShotElement : public IScreenShotCacheElement {
 public:
  DevShotElement(int32_t width, int32_t height, int32_t format) : m_width(width), m_height(height), m_format(format) {
    m_stride = static_cast<int32_t>(ScreenShotRowBytes(width, format == kEGLColorBits565));
    // The fill is a value that the tests do not expect in a shot, so bytes that the capture left
    // untouched differ from the clear colour and from the zeroed padding.
    bytes.assign(static_cast<size_t>(m_stride) * static_cast<size_t>(height), 0xA5);
  }
  // Only the data pointer and the stride are reported; the other two outputs are left as the
  // caller set them. The buffer belongs to the element, so unlock and release have nothing to do.
  bool lock(void** data, int32_t*, int32_t*, int32_t& stride) override {
    *data = bytes.data();
    stride = m_stride;
    return true;
  }
  void unlock() override {}
  void release() override {}
  int32_t width() override { return m_width; }
  int32_t height() override { return m_height; }
  int32_t format() override { return m_format; }
  int32_t stride() const { return m_stride; }

  std::vector<uint8_t> bytes;

 private:
  int32_t m_width;
  int32_t m_height;
  int32_t m_format;
  int32_t m_stride;
};

// One callback, with a copy of its pixels. The element pointer is kept to compare which buffer was
// used, not to read from it.
struct DevShot {
  int32_t deviceId = -1;
  std::vector<uint8_t> pixels;
  int32_t stride = 0;
  int32_t params[kScreenShotParams] = {0, 0, 0, 0};
  int32_t method = -1;
  IScreenShotCacheElement* element = nullptr;
  uint64_t thread = 0;
};

class DevShotObserver : public IScreenShotObserver {
 public:
  void onEGLScreenshot(int32_t deviceId, int8_t* pixels, int32_t stride, const int32_t* params, int32_t callbackMethod,
                       IScreenShotCacheElement* element) override {
    DevShot shot;
    shot.deviceId = deviceId;
    // The rows are copied with their padding, stride times height, and this happens during the
    // callback, before the next frame can overwrite the host's buffer.
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(element->height());
    shot.pixels.assign(reinterpret_cast<uint8_t*>(pixels), reinterpret_cast<uint8_t*>(pixels) + size);
    shot.stride = stride;
    for (int i = 0; i < kScreenShotParams; ++i) shot.params[i] = params[i];
    shot.method = callbackMethod;
    shot.element = element;
    shot.thread = CurrentThread();
    // Locked only for the insertion, so the pixel copy above does not hold up a reader on the
    // test's thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shots.push_back(std::move(shot));
  }
  std::vector<DevShot> Shots() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shots;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shots.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shots.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<DevShot> m_shots;
};

// The clear colour of a shot frame: exact in RGB 5-6-5 too.
constexpr uint8_t kDevShotRed = 255;
constexpr uint8_t kDevShotGreen = 0;
constexpr uint8_t kDevShotBlue = 255;
// Full red is 31 << 11, or 0xF800, green adds 0 and full blue adds 31, or 0x001F, which makes
// 0xF81F.
constexpr uint16_t kDevShot565 = 0xF81F;
constexpr int32_t kDevShotMethod = 7;

class DevicesOperatorShotMtTest : public DevicesOperatorMtTest {
 protected:
  // A device with a window of `format`, the observer and an element of the
  // whole surface installed through the facet.
  EGLDeviceID ShotDevice(int32_t width, int32_t height, platform::WindowFormat format, DevShotElement* element) {
    const EGLDeviceID id = facet_->createDevice(0, DeviceAttr());
    // A negative id stands for any failure, a refused device as well as a failed attach, and the
    // callers assert on it before they go on.
    if (id < 0) return id;
    platform::NativeWindow* window = platform::CreateNativeWindow(width, height, format);
    windows_.push_back(window);
    SurfaceAttr surface;
    surface.nativeWindow = reinterpret_cast<int64_t>(window);
    surface.width = width;
    surface.height = height;
    if (!facet_->attachRenderTargetToDevice(id, surface)) return -1;
    facet_->setScreenShotParameter(kBLGLParameterScreenCaptureCallback, id, &observer_, 0, 0, 0, 0);
    if (element != nullptr) facet_->setScreenShotParameter(kBLGLParameterAddCacheElement, id, element, 0, 0, 0, 0);
    facet_->setScreenShotCallbackMethod(id, kDevShotMethod);
    facet_->setScreenShotRect(id, 0, 0, width, height);
    return id;
  }
  // One logic frame and one render through the controller; the GL thread
  // clears the surface right before the render.
  void ShotFrame(EGLDeviceID id) {
    RenderDeviceWrap device = Device(id);
    ASSERT_NE(nullptr, device.Get());
    // The logic frame has finished before the GL task is posted. Clearing and rendering share a
    // single GL task, so no other message can get between the two, and once this returns the tests
    // read the observer's count without waiting.
    maptest::RunOnDevice<bool>(device.Get(), kExecutorLogical, [&]() {
      controller_.frameLoop().doLogicalFunction(id);
      return true;
    });
    maptest::RunOnGL<bool>(device.Get(), [&]() {
      if (device->prepareContext()) {
        glClearColor(kDevShotRed / 255.0f, kDevShotGreen / 255.0f, kDevShotBlue / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      controller_.frameLoop().doRenderASync(id);
      return true;
    });
  }
  // Waits until what was posted to the device's GL thread so far ran.
  void DrainGL(EGLDeviceID id) {
    RenderDeviceWrap device = Device(id);
    // Relies on the GL thread running its tasks in the order they were posted: when this empty
    // task has run, so has what was posted before it. Without a device it returns at once.
    if (device != nullptr) maptest::RunOnGL<bool>(device.Get(), []() { return true; });
  }

  DevShotObserver observer_;
};

TEST_F(DevicesOperatorShotMtTest, AFrontShotHandsTheObserverTheRenderedFrame) {
  struct Case {
    platform::WindowFormat format;
    int32_t width;
    int32_t height;
    bool b565;
  };
  // An odd width: 5-6-5 rows hold the even width, the last pixel zeroed.
  const Case cases[] = {{platform::kWindowFormatRgba8888, 17, 9, false}, {platform::kWindowFormatRgb565, 15, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b565 ? "565" : "8888");
    DevShotElement element(c.width, c.height, c.b565 ? kEGLColorBits565 : kEGLColorBits8888);
    // The element has the size and colour format of the window, as the capture covers the whole
    // surface.
    const EGLDeviceID id = ShotDevice(c.width, c.height, c.format, &element);
    ASSERT_LE(0, id);
    EXPECT_EQ(kScreenShotOff, facet_->getScreenShotState(id));

    // Nothing is read back while the mode is off.
    ShotFrame(id);
    EXPECT_EQ(0u, observer_.Count());

    // The mode goes to the GL thread; the next frame is read back before it
    // is presented, on the GL thread, into the host's buffer.
    facet_->setScreenShotMode(id, kScreenShotFront);
    DrainGL(id);
    EXPECT_EQ(kScreenShotFront, facet_->getScreenShotState(id));
    ShotFrame(id);
    std::vector<DevShot> shots = observer_.Shots();
    ASSERT_EQ(1u, shots.size());
    const DevShot& shot = shots[0];
    EXPECT_EQ(id, shot.deviceId);
    EXPECT_EQ(Device(id)->threads().glThreadId(), shot.thread);
    EXPECT_EQ(&element, shot.element);
    EXPECT_EQ(kDevShotMethod, shot.method);
    EXPECT_EQ(element.stride(), shot.stride);
    EXPECT_EQ(c.b565 ? 0 : 1, shot.params[0]);
    EXPECT_EQ(c.width, shot.params[2]);
    EXPECT_EQ(c.height, shot.params[3]);
    // The four corners and the centre: the right-hand column would show a wrong stride, and the
    // bottom row a capture that is too short.
    const std::pair<int32_t, int32_t> probes[] = {
        {0, 0}, {c.width - 1, 0}, {c.width / 2, c.height / 2}, {0, c.height - 1}, {c.width - 1, c.height - 1}};
    for (const auto& p : probes) {
      const uint8_t* at = shot.pixels.data() + static_cast<size_t>(p.second) * shot.stride;
      if (c.b565) {
        // Puts the two bytes together with the low one first: 0x1F followed by 0xF8 gives 0xF81F.
        const uint16_t v = static_cast<uint16_t>(at[2 * p.first] | (at[2 * p.first + 1] << 8));
        EXPECT_EQ(kDevShot565, v) << p.first << "," << p.second;
      } else {
        const uint8_t* px = at + 4 * p.first;
        EXPECT_EQ((std::vector<int>{kDevShotRed, kDevShotGreen, kDevShotBlue, 255}),
                  (std::vector<int>{px[0], px[1], px[2], px[3]}))
            << p.first << "," << p.second;
      }
    }
    if (c.b565) {
      // For the width of 15 a row holds 16 pixels of 2 bytes, so the padding pixel is bytes 30 and
      // 31 of the first row.
      const uint8_t* pad = shot.pixels.data() + 2 * c.width;
      EXPECT_EQ(0, pad[0] | pad[1]) << "the padding pixel of an odd row";
    }

    // Every frame while the mode is on; none after it went off.
    ShotFrame(id);
    // The count runs on within a case, so 2 is the first shot plus this one, and it has to stay 2
    // through the off and back modes below.
    EXPECT_EQ(2u, observer_.Count());
    facet_->setScreenShotMode(id, kScreenShotOff);
    DrainGL(id);
    EXPECT_EQ(kScreenShotOff, facet_->getScreenShotState(id));
    ShotFrame(id);
    EXPECT_EQ(2u, observer_.Count());

    // A back-surface shot wants no window: with one attached nothing is
    // read.
    facet_->setScreenShotMode(id, kScreenShotBack);
    DrainGL(id);
    EXPECT_EQ(kScreenShotBack, facet_->getScreenShotState(id));
    ShotFrame(id);
    EXPECT_EQ(2u, observer_.Count());

    EXPECT_TRUE(facet_->destroyDevice(id));
    // The observer is shared by both cases and the next one expects to start from 0.
    observer_.Clear();
  }
}

TEST_F(DevicesOperatorShotMtTest, ARectOutsideTheSurfaceIsRefused) {
  constexpr int32_t w = 16;
  constexpr int32_t h = 12;
  const EGLDeviceID id = ShotDevice(w, h, platform::kWindowFormatRgba8888, nullptr);
  ASSERT_LE(0, id);
  facet_->setScreenShotMode(id, kScreenShotFront);
  struct Case {
    int32_t x, y, width, height;
  };
  // The surface is 16 by 12. The first rectangles are too large or shifted by one, and the one at
  // x = 13 with width 4 ends at 17. With x = INT32_MAX - 1 and width 4 the right edge does not fit
  // 32 bits, so a check that adds in that type could be misled by the wrapped sum.
  const Case refused[] = {{0, 0, w + 1, h},
                          {0, 1, w, h},
                          {-1, 0, 4, 4},
                          {0, -1, 4, 4},
                          {w - 3, 0, 4, 4},
                          {0, 0, 0, 4},
                          {0, 0, 4, -4},
                          {INT32_MAX - 1, 0, 4, 4},
                          {0, 0, INT32_MAX, INT32_MAX}};
  // Each case has a buffer of its size, so only the region keeps it from
  // being read.
  std::vector<std::unique_ptr<DevShotElement>> elements;
  for (const Case& c : refused) {
    // Sizes of 0 or less have no buffer, and the INT32_MAX ones would ask for far too much memory,
    // so those cases run without an element of their own.
    if (c.width <= 0 || c.height <= 0 || c.width > 64 || c.height > 64) continue;
    elements.push_back(std::make_unique<DevShotElement>(c.width, c.height, kEGLColorBits8888));
  }
  for (const auto& e : elements) {
    facet_->setScreenShotParameter(kBLGLParameterAddCacheElement, id, e.get(), 0, 0, 0, 0);
  }
  for (const Case& c : refused) {
    // Cleared for each case, so the refusal found below belongs to this rectangle.
    log_.Clear();
    facet_->setScreenShotRect(id, c.x, c.y, c.width, c.height);
    ShotFrame(id);
    EXPECT_EQ(0u, observer_.Count()) << c.x << "," << c.y << "," << c.width << "," << c.height;
    EXPECT_TRUE(log_.Contains("processScreenShot refused")) << c.x << "," << c.y << "," << c.width << "," << c.height;
  }
  // A region inside the surface, at its far corner, is read.
  DevShotElement inside(4, 3, kEGLColorBits8888);
  facet_->setScreenShotParameter(kBLGLParameterAddCacheElement, id, &inside, 0, 0, 0, 0);
  // x = 12 plus 4 gives 16 and y = 9 plus 3 gives 12, so the region ends exactly on the surface's
  // edges, which is still inside.
  facet_->setScreenShotRect(id, w - 4, h - 3, 4, 3);
  ShotFrame(id);
  std::vector<DevShot> shots = observer_.Shots();
  ASSERT_EQ(1u, shots.size());
  // Buffers of other sizes are installed too; the shot went into the one whose size is that of the
  // region.
  EXPECT_EQ(&inside, shots[0].element);
  EXPECT_EQ(4, shots[0].params[2]);
  EXPECT_EQ(3, shots[0].params[3]);
  EXPECT_EQ(kDevShotBlue, shots[0].pixels[2]);
}

TEST_F(DevicesOperatorShotMtTest, ScreenShotCallsWithoutADeviceDoNothing) {
  const EGLDeviceID id = ShotDevice(8, 8, platform::kWindowFormatRgba8888, nullptr);
  ASSERT_LE(0, id);
  facet_->setScreenShotMode(id, kScreenShotFront);
  // The mode is applied on the GL thread, so without this wait the destroy could come first and
  // the last check would not find the front mode.
  DrainGL(id);
  facet_->setScreenShotFlag(id, 5);
  EXPECT_EQ(5, Device(id)->screenShots().getScreenShotFlag());
  // Keeps the device readable after its slot is emptied, so the last two checks can show that
  // later calls by id did not reach it.
  RenderDeviceWrap kept = Device(id);
  ASSERT_TRUE(facet_->destroyDevice(id));
  // Ids of no device, out of range, and the destroyed one.
  for (EGLDeviceID none : {id, EGLDeviceID{-1}, EGLDeviceID{5}, EGLDeviceID{kMaxRenderDevices}, EGLDeviceID{1000}}) {
    facet_->setScreenShotMode(none, kScreenShotBack);
    facet_->setScreenShotFlag(none, 9);
    facet_->setScreenShotCallbackMethod(none, 3);
    facet_->setScreenShotRect(none, 0, 0, 1, 1);
    facet_->setScreenShotParameter(kBLGLParameterScreenCaptureCallback, none, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(0, facet_->getScreenShotState(none)) << none;
  }
  EXPECT_EQ(5, kept->screenShots().getScreenShotFlag()) << "the destroyed device was not touched";
  EXPECT_EQ(kScreenShotFront, kept->screenShots().getShotMode());
}

TEST_F(DevicesOperatorShotMtTest, TheModeChangesFromAHostThreadWhileTheGLThreadRenders) {
  constexpr int32_t w = 8;
  constexpr int32_t h = 8;
  constexpr int kFrames = 40;
  DevShotElement element(w, h, kEGLColorBits8888);
  const EGLDeviceID id = ShotDevice(w, h, platform::kWindowFormatRgba8888, &element);
  ASSERT_LE(0, id);
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread host([&]() {
    int i = 0;
    while (!stop.load()) {
      // Even rounds switch the mode off and odd ones switch it on, beginning with off.
      facet_->setScreenShotMode(id, (i % 2) != 0 ? kScreenShotFront : kScreenShotOff);
      facet_->setScreenShotRect(id, 0, 0, w, h);
      facet_->setScreenShotFlag(id, static_cast<uint32_t>(i));
      facet_->setScreenShotParameter(kBLGLParameterScreenCaptureCallback, id, &observer_, 0, 0, 0, 0);
      const int32_t state = facet_->getScreenShotState(id);
      // The state may lag behind the mode just set, so either value is accepted here, but no third
      // one.
      EXPECT_TRUE(state == kScreenShotOff || state == kScreenShotFront) << state;
      changes.fetch_add(1);
      ++i;
      std::this_thread::yield();
    }
    // The last call of the host thread, and thus the mode that has to win once the thread is
    // joined.
    facet_->setScreenShotMode(id, kScreenShotOff);
  });
  for (int frame = 0; frame < kFrames; ++frame) ShotFrame(id);
  // The frames may all be done before the host thread gets its first turn; waiting for one full
  // round makes sure it took part.
  ASSERT_TRUE(WaitUntil([&]() { return changes.load() > 0; }));
  stop.store(true);
  host.join();
  // How many frames fell into an on phase depends on timing, so only the bound is checked: at most
  // one shot for each of the 40 frames.
  EXPECT_LE(observer_.Count(), static_cast<size_t>(kFrames));
  // The red of the first pixel shows that even a shot taken amid the mode changes was read after
  // the clear of its frame.
  for (const DevShot& shot : observer_.Shots()) EXPECT_EQ(kDevShotRed, shot.pixels[0]);

  // The last mode, off, is applied before anything posted later.
  DrainGL(id);
  EXPECT_EQ(kScreenShotOff, facet_->getScreenShotState(id));
  // The count reached during the race is not known in advance, so the last frame is compared with
  // what was there before it.
  const size_t before = observer_.Count();
  ShotFrame(id);
  EXPECT_EQ(before, observer_.Count());
}

}  // namespace
}  // namespace veld
