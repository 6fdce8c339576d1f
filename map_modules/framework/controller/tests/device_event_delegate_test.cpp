/*
 * Checks how the delegate passes device events on to its observers, and when it runs a logic frame
 * through the controller instead. The recording observer turns each callback into a text of
 * observer name, event and device id, so one vector comparison covers which events came, to whom
 * and in what order. The forwarding tests pass a null controller; the device tests register real
 * devices in a controller and read their frame counters. The vector has no lock, so the callbacks
 * must not run at the same time.
 */
#include "map_modules/framework/controller/device_event_delegate.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

// Observers that share one vector interleave their entries there, which lets a test check the
// order between them; the name tells them apart.
class RecordingObserver : public IEGLDeviceEventObserver {
 public:
  explicit RecordingObserver(std::vector<std::string>* events, const char* name = "host")
      : events_(events), name_(name) {}
  void onDeviceCreated(const EGLDeviceParam& p) override { Add("deviceCreated", p.deviceId); }
  void onDeviceDestroyed(const EGLDeviceParam& p) override { Add("deviceDestroyed", p.deviceId); }
  void onSurfaceCreated(const EGLSurfaceParam& p) override {
    Add("surfaceCreated", p.deviceId);
    // The sleep happens inside the callback, so it counts towards the time the delegate measures
    // around the call.
    if (slowMs > 0) qtk::SleepMillis(static_cast<uint32_t>(slowMs));
  }
  void onSurfaceChanged(const EGLSurfaceParam& p) override { Add("surfaceChanged", p.deviceId); }
  void onSurfaceDestroyed(const EGLSurfaceParam& p) override { Add("surfaceDestroyed", p.deviceId); }
  void onRender(const EGLRenderParam& p) override { Add("render" + std::to_string(p.reserved), p.deviceId); }
  void onRenderEvent(const EGLRenderEventParam& p) override { Add("event" + std::to_string(p.eventCode), p.deviceId); }
  void onAutoDropFrame(int32_t id) override { Add("autoDrop", id); }

  int slowMs = 0;

 private:
  // For the name "host", an event code of 5 and device 0 the entry reads "host:event5:0".
  void Add(const std::string& what, int32_t id) { events_->push_back(name_ + ":" + what + ":" + std::to_string(id)); }
  std::vector<std::string>* events_;
  std::string name_;
};

TEST(DeviceEventDelegateTest, ForwardsLifecycleEventsToTheHostObserver) {
  std::vector<std::string> events;
  RecordingObserver host(&events);
  DeviceEventDelegate d(nullptr);
  // Without observers nothing is forwarded (and nothing breaks).
  d.onDeviceCreated(EGLDeviceParam{1, 0});
  d.onAutoDropFrame(1);
  d.onRenderEvent(EGLRenderEventParam{1, 3});
  EXPECT_TRUE(events.empty());

  d.setObserver(&host);
  EGLSurfaceParam surface;
  surface.deviceId = 2;
  surface.width = 640;
  surface.height = 480;
  d.onDeviceCreated(EGLDeviceParam{2, 0});
  d.onSurfaceCreated(surface);
  d.onSurfaceChanged(surface);
  d.onSurfaceDestroyed(surface);
  d.onDeviceDestroyed(EGLDeviceParam{2, 0});
  d.onAutoDropFrame(2);
  EXPECT_EQ(events, (std::vector<std::string>{"host:deviceCreated:2", "host:surfaceCreated:2", "host:surfaceChanged:2",
                                              "host:surfaceDestroyed:2", "host:deviceDestroyed:2", "host:autoDrop:2"}));

  d.clear();
  d.onAutoDropFrame(2);
  // Still the six entries from before: after clear() the drop event found no observer.
  EXPECT_EQ(events.size(), 6u);
}

TEST(DeviceEventDelegateTest, RenderEventsReachBothObserversInOrder) {
  std::vector<std::string> events;
  RecordingObserver host(&events, "host");
  RecordingObserver second(&events, "second");
  DeviceEventDelegate d(nullptr);
  d.setSecondObserver(&second);
  d.onRenderEvent(EGLRenderEventParam{0, 1});
  d.setObserver(&host);
  d.onRenderEvent(EGLRenderEventParam{0, 5});
  // The host comes first although it was set last, so the order follows the observer's role and
  // not the order of the setters.
  EXPECT_EQ(events, (std::vector<std::string>{"second:event1:0", "host:event5:0", "second:event5:0"}));
}

TEST(DeviceEventDelegateTest, SlowObserverCallsAreLogged) {
  maptest::MapLogCapture log(true);
  std::vector<std::string> events;
  RecordingObserver host(&events);
  DeviceEventDelegate d(nullptr);
  d.setObserver(&host);
  EGLSurfaceParam surface;
  surface.deviceId = 1;
  d.onSurfaceCreated(surface);
  EXPECT_EQ(log.Count("mapcore/duration"), 0);
  host.slowMs = 130;
  d.onSurfaceCreated(surface);
  // Only the call that slept 130 ms left a duration line, while the lifecycle line below came for
  // both calls.
  EXPECT_EQ(log.Count("mapcore/duration"), 1);
  EXPECT_EQ(log.Count("\"mess\":\"onSurfaceCreated\""), 1);
  EXPECT_EQ(log.Count("map/lifecycle.inittime: [this="), 2);
}

class DelegateDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the devices leave their slots
    // while the controller still exists.
    for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) controller_.getDevicesManager().ClearDevice(id);
  }
  CGLRenderDevice* AddDevice(EGLDeviceID id, bool threaded, bool ownsEGL) {
    CGLRenderDevice* device = new CGLRenderDevice(id, threaded, ownsEGL, nullptr, kVendorOpenGLES3, false, false);
    // The device is handed to the registry and the tests never delete it; the raw pointer is for
    // use while the slot still holds the device.
    controller_.getDevicesManager().SetDevice(id, device);
    return device;
  }

  CZvOrvoController controller_;
};

// A threaded device whose GL context the host owns hands its frame to the
// host; without a host observer its frame does not run at all.
TEST_F(DelegateDeviceTest, HostOwnedContextFramesGoToTheHost) {
  // Threaded without owning its EGL context: the one combination of the two flags that the case
  // table of the next test leaves out.
  AddDevice(1, true, false);
  std::vector<std::string> events;
  RecordingObserver host(&events);
  DeviceEventDelegate d(&controller_);
  d.onRender(1);
  EXPECT_TRUE(events.empty());
  d.setObserver(&host);
  d.onRender(1);
  // The render of such a device is the host's as well.
  d.onRenderASync(1);
  // Three calls leave one entry: the first onRender came before the observer was set, and
  // onRenderASync adds nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"host:render0:1"}));
  // Neither a logic frame nor a render of the engine ran for it.
  RenderDeviceWrap device = controller_.getDevicesManager().GetDevice(1);
  EXPECT_EQ(device->frameSync().preCullingCount(), 0);
  EXPECT_EQ(device->frameSync().preRenderCount(), 0);
}

// Devices that own their context, devices without their own threads and
// unknown devices run the controller's logic frame.
TEST_F(DelegateDeviceTest, LogicFramesRunThroughTheController) {
  struct Case {
    EGLDeviceID id;
    bool threaded;
    bool ownsEGL;
  } cases[] = {{2, true, true}, {3, false, false}, {4, false, true}};
  std::vector<std::string> events;
  RecordingObserver host(&events);
  DeviceEventDelegate d(&controller_);
  d.setObserver(&host);
  for (const Case& k : cases) {
    CGLRenderDevice* device = AddDevice(k.id, k.threaded, k.ownsEGL);
    d.onRender(k.id);
    // Each case has a fresh device, so a count of 1 comes from its own single onRender.
    EXPECT_EQ(device->frameSync().preCullingCount(), 1) << k.id;
  }
  d.onRender(7);  // no device: the controller finds none and does nothing
  // The host observer was set all along, so an empty list shows that none of these frames was
  // handed to it.
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace veld
