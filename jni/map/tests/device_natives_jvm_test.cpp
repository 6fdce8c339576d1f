// The render device natives of GLMapDevice in a real Java VM over a map
// controller on Mesa: the windows behind the host's surfaces are registered
// and given up, the host's window created, changed and destroyed reach the
// device's GL thread (each native returns once its window
// surface is there or gone), the screenshot settings reach the device's
// screenshot manager, and any argument out of range, an unknown map,
// device or window changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "com_tessarin_base_qx_tarn_GLMapDevice.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/map/native_windows.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "platform/native_window.h"
#include "qtk/clock.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using orvo_jni::addNativeEngine;
using orvo_jni::kJniVersion;
using orvo_jni::loadRuntime;
using orvo_jni::nativeEngines;

// The longest a test polls for work posted to the GL thread, in milliseconds. It is spent in full
// only when the awaited state never comes.
constexpr int64_t kDevNatWaitMillis = 20000;

// An engine object whose controller is the test's.
class DevNatEngine : public VeldOrvoEngine {
 public:
  // The controller is borrowed: it is a member of the fixture, and TearDown takes the engine out
  // of the registry before the fixture's members are destroyed.
  explicit DevNatEngine(veld::CZvOrvoController* controller) : VeldOrvoEngine(false), controller_(controller) {}
  // With this override a native given the map's handle works on the fixture's own controller, so a
  // test can call the native and then look at the same device directly.
  veld::CZvOrvoController* getNativeMapController() override { return controller_; }

 private:
  veld::CZvOrvoController* controller_;
};

// Holds one map with one render device, and no window attached to it at the start. The helpers
// call the exported natives as plain functions, with the class argument null, while device_ gives
// the tests a direct view of what those calls changed.
class DeviceNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // The local references a test leaves behind are freed together by PopLocalFrame in TearDown;
    // 16 is the room asked for, so a test that makes more should delete some itself.
    ASSERT_EQ(0, env_->PushLocalFrame(16));
    egl_test::DisplayKeeper::Hold();
    ASSERT_TRUE(controller_.initialize(veld::MapEnv()));
    // The engine wraps controller_, so this comes after the controller's initialize has succeeded.
    map_ = addNativeEngine(
        CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::make_unique<DevNatEngine>(&controller_), 0)),
        nullptr);
    id_ = controller_.getDevicesOperator()->createDevice(0, veld::DeviceAttr());
    // The tables below write the device as a literal 0, so the first device must get exactly that
    // id.
    ASSERT_EQ(0, id_);
    device_ = controller_.getDevicesManager().GetDevice(id_);
    ASSERT_NE(nullptr, device_.Get());
  }
  void TearDown() override {
    // The fixture's own handle on the device is dropped first, then the devices go, and only then
    // the controller they belong to is shut down.
    device_ = nullptr;
    controller_.getDevicesOperator()->DestroyAllGLDevices();
    controller_.unInitialize();
    nativeEngines().remove(map_);
    // An id that is no longer registered only makes the call answer false, so this loop does not
    // depend on what a test has released already.
    for (int64_t window : windows_) orvo_jni::removeNativeWindow(window);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // A host surface of the stand-in class (its window is made by
  // nativeAcquireWindow).
  jobject Surface(jint width, jint height, jint format) {
    jclass type = env_->FindClass("android/view/Surface");
    if (type == nullptr) return nullptr;
    // The three ints are width, height and format, in the order NewObject passes them below.
    jmethodID make = env_->GetMethodID(type, "<init>", "(III)V");
    jobject surface = make != nullptr ? env_->NewObject(type, make, width, height, format) : nullptr;
    env_->DeleteLocalRef(type);
    return surface;
  }
  // The window of a new surface, which is let go at once.
  jlong AcquireNew(jint width, jint height, jint format) {
    jobject surface = Surface(width, height, format);
    const jlong window = Acquire(surface);
    // The window was made from the numbers read out of the surface, so it does not need the Java
    // object afterwards.
    env_->DeleteLocalRef(surface);
    return window;
  }
  jlong Acquire(jobject surface) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeAcquireWindow(env_, nullptr, surface);
  }
  jboolean Release(jlong window) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeReleaseWindow(env_, nullptr, window);
  }
  // The window behind a new host surface; the registry keeps the only
  // reference until the test's teardown gives the id up.
  jlong Window(int32_t width, int32_t height) {
    const jlong id = AcquireNew(width, height, platform::kWindowFormatRgba8888);
    EXPECT_NE(0, id);
    // Listed so that TearDown gives the id up; a test that releases it itself takes it off the
    // list.
    windows_.push_back(id);
    return id;
  }
  // The window surface's size, read on the GL thread.
  std::pair<int32_t, int32_t> SurfaceSize() {
    // The start value differs from the 0 by 0 of a detached device, so a size that was never
    // filled in cannot pass for one.
    int32_t width = -1;
    int32_t height = -1;
    veld::CGLRenderDevice* device = device_.Get();
    // The lambda writes to locals of this method, so it has to have run before RunOnGL returns.
    veld::maptest::RunOnGL<bool>(device, [&]() {
      device->surface().renderTarget()->getSurfaceSize(&width, &height);
      return true;
    });
    return {width, height};
  }

  jboolean Created(jlong map, jint device, jlong window, jint width, jint height) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceCreated(env_, nullptr, map, device, window, width,
                                                                           height);
  }
  jboolean Changed(jlong map, jint device, jlong window, jint width, jint height) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceChanged(env_, nullptr, map, device, window, width,
                                                                           height);
  }
  jboolean Destroyed(jlong map, jint device) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceDestroyed(env_, nullptr, map, device);
  }

  veld::CZvOrvoController controller_;
  int64_t map_ = 0;
  veld::EGLDeviceID id_ = -1;
  veld::RenderDeviceWrap device_;
  std::vector<int64_t> windows_;
};

TEST_F(DeviceNativesJvmTest, TheHostsWindowIsAttachedResizedAndDetachedOnTheGLThread) {
  const jlong window = Window(64, 48);
  ASSERT_TRUE(Created(map_, id_, window, 64, 48));
  // Returned once the surface exists.
  EXPECT_FALSE(device_->identity().isSurfaceDettach());
  EXPECT_EQ(std::make_pair(64, 48), SurfaceSize());
  // The host lets its window go: the attached device keeps it.
  ASSERT_TRUE(Release(window));
  // The first release removed the id, so the second finds nothing and answers false.
  EXPECT_FALSE(Release(window));
  windows_.clear();
  // The same size after the id is gone shows that the device does not depend on the registry's
  // reference.
  EXPECT_EQ(std::make_pair(64, 48), SurfaceSize());

  const jlong bigger = Window(80, 60);
  // The change brings another window as well as another size: 64 by 48 gives way to 80 by 60.
  ASSERT_TRUE(Changed(map_, id_, bigger, 80, 60));
  EXPECT_EQ(std::make_pair(80, 60), SurfaceSize());

  ASSERT_TRUE(Destroyed(map_, id_));
  EXPECT_TRUE(device_->identity().isSurfaceDettach());
  EXPECT_EQ(std::make_pair(0, 0), SurfaceSize());
  // Attached again.
  ASSERT_TRUE(Created(map_, id_, bigger, 80, 60));
  // The second window's id was never released, so it could be attached again after the detach.
  EXPECT_EQ(std::make_pair(80, 60), SurfaceSize());
  EXPECT_TRUE(env_->ExceptionCheck() == JNI_FALSE);
}

TEST_F(DeviceNativesJvmTest, OnlyAHostSurfaceOfAUsableSizeAndFormatGivesAWindow) {
  struct Case {
    const char* what;
    jint width, height, format;
    bool window;
  };
  // The size limits are tried at both edges: a width of exactly kNativeWindowMaxDimension gives a
  // window and one more gives none, just as 1 by 1 is taken and width 0 is refused.
  const Case cases[] = {
      {"RGBA", 16, 8, platform::kWindowFormatRgba8888, true},
      {"RGBX", 1, 1, platform::kWindowFormatRgbx8888, true},
      {"RGB 565 at the largest size", platform::kNativeWindowMaxDimension, 1, platform::kWindowFormatRgb565, true},
      {"width 0", 0, 8, platform::kWindowFormatRgba8888, false},
      {"a negative height", 16, -8, platform::kWindowFormatRgba8888, false},
      {"wider than any window", platform::kNativeWindowMaxDimension + 1, 8, platform::kWindowFormatRgba8888, false},
      {"format 0", 16, 8, 0, false},
      {"an unknown format", 16, 8, 3, false},
  };
  for (const Case& c : cases) {
    const jlong window = AcquireNew(c.width, c.height, c.format);
    EXPECT_EQ(c.window, window != 0) << c.what;
    if (window == 0) continue;
    // This hold lives until the end of the round, past the Release below. The lookup after that
    // still finds nothing, because it goes by the id and not by whether the window is alive.
    std::shared_ptr<orvo_jni::NativeWindowHold> hold = orvo_jni::findNativeWindow(window);
    ASSERT_NE(nullptr, hold) << c.what;
    EXPECT_EQ(c.width, platform::NativeWindowGetWidth(hold->window())) << c.what;
    EXPECT_EQ(c.height, platform::NativeWindowGetHeight(hold->window())) << c.what;
    EXPECT_EQ(c.format, platform::NativeWindowGetFormat(hold->window())) << c.what;
    EXPECT_TRUE(Release(window)) << c.what;
    EXPECT_EQ(nullptr, orvo_jni::findNativeWindow(window)) << c.what;
  }
  // No surface, or an object that is not one.
  EXPECT_EQ(0, Acquire(nullptr));
  // A Java string is a valid object of the wrong class, so it passes the null check and is turned
  // away by the class check, before any field is read.
  EXPECT_EQ(0, Acquire(env_->NewStringUTF("surface")));
  // Two surfaces, two windows.
  const jlong first = Window(8, 8);
  const jlong second = Window(8, 8);
  EXPECT_NE(first, second);
  EXPECT_NE(orvo_jni::findNativeWindow(first)->window(), orvo_jni::findNativeWindow(second)->window());
  // None of these was ever handed out: 0 is the failure value, -1 is negative, and the last lies
  // 1000 past the newest id.
  for (jlong id : {jlong{0}, jlong{-1}, second + 1000}) EXPECT_FALSE(Release(id)) << id;
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(DeviceNativesJvmTest, SurfaceArgumentsOutOfRangeChangeNothing) {
  // This window is valid and 32 by 32, so each row below has a single wrong argument, and a
  // refusal can be put down to that one.
  const jlong window = Window(32, 32);
  struct Case {
    const char* what;
    jlong map;
    jint device;
    jlong window;
    jint width;
    jint height;
  };
  const Case cases[] = {
      {"no map", 0, 0, window, 32, 32},
      {"an unknown map", map_ + 1000, 0, window, 32, 32},
      {"device -1", map_, -1, window, 32, 32},
      {"device 9", map_, 9, window, 32, 32},
      {"a device id far out", map_, 1 << 30, window, 32, 32},
      {"a free slot", map_, 4, window, 32, 32},
      {"no window", map_, 0, 0, 32, 32},
      {"an unknown window", map_, 0, window + 1000, 32, 32},
      {"width 0", map_, 0, window, 0, 32},
      {"negative height", map_, 0, window, 32, -1},
      {"wider than any window", map_, 0, window, platform::kNativeWindowMaxDimension + 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Created(c.map, c.device, c.window, c.width, c.height));
    EXPECT_FALSE(Changed(c.map, c.device, c.window, c.width, c.height));
    // Checked after each row, so that a row which did attach something is named by the trace and
    // not hidden by a later one.
    EXPECT_TRUE(device_->identity().isSurfaceDettach());
  }
  EXPECT_FALSE(Destroyed(0, 0));
  EXPECT_FALSE(Destroyed(map_, 9));
  EXPECT_FALSE(Destroyed(map_, -1));
  // Device 0 was a valid target in the window and size rows, yet it still has no surface.
  EXPECT_EQ(std::make_pair(0, 0), SurfaceSize());
}

TEST_F(DeviceNativesJvmTest, ScreenShotSettingsReachTheDevice) {
  veld::CGBLScreenShotManager& shots = device_->screenShots();
  ASSERT_TRUE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotFlag(env_, nullptr, map_, id_, 5));
  // Read back at once, without polling: the flag is already set when the native returns, unlike
  // the mode below.
  EXPECT_EQ(5, shots.getScreenShotFlag());

  // The mode is applied on the GL thread.
  ASSERT_TRUE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotMode(env_, nullptr, map_, id_,
                                                                                 veld::kScreenShotFront));
  const int64_t start = qtk::MonotonicMillis();
  // Ends when the mode shows up or when the time is used up; the expectation after the loop asks
  // once more and tells the two apart.
  while (Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeGetScreenShotState(env_, nullptr, map_, id_) !=
             veld::kScreenShotFront &&
         qtk::MonotonicMillis() - start < kDevNatWaitMillis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(veld::kScreenShotFront,
            Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeGetScreenShotState(env_, nullptr, map_, id_));
  EXPECT_TRUE(
      Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotRect(env_, nullptr, map_, id_, 2, 3, 10, 8));
  EXPECT_TRUE(
      Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotCallbackMethod(env_, nullptr, map_, id_, 1));

  // Refused: modes and rectangles out of range, unknown maps and devices.
  for (jint mode : {-1, 3, 1 << 20}) {
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotMode(env_, nullptr, map_, id_, mode))
        << mode;
  }
  struct Rect {
    jint x, y, w, h;
  };
  // The last two rectangles have no negative or zero side; they fail on their far edge. INT32_MAX
  // + 1 and 2 + INT32_MAX both exceed what an int32_t holds, so the edge cannot be formed by a
  // plain 32-bit sum.
  for (const Rect& r : {Rect{-1, 0, 4, 4}, Rect{0, -1, 4, 4}, Rect{0, 0, 0, 4}, Rect{0, 0, 4, -2},
                        Rect{INT32_MAX, 0, 1, 1}, Rect{0, 2, 4, INT32_MAX}}) {
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotRect(env_, nullptr, map_, id_, r.x, r.y,
                                                                                    r.w, r.h))
        << r.x << "," << r.y << "," << r.w << "," << r.h;
  }
  // Only device 0 exists, so 4 and 9 name no device, just as -1 does.
  for (jint device : {-1, 4, 9}) {
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotFlag(env_, nullptr, map_, device, 1));
    // A state query has no separate way to refuse, so an unknown device, like an unknown map
    // further down, reads as 0.
    EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeGetScreenShotState(env_, nullptr, map_, device));
  }
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotFlag(env_, nullptr, 0, id_, 1));
  EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeGetScreenShotState(env_, nullptr, 0, id_));
  // The refused calls passed 1, so a flag changed by any of them would no longer be 5.
  EXPECT_EQ(5, shots.getScreenShotFlag()) << "nothing refused reached the device";
}

TEST_F(DeviceNativesJvmTest, ScreenShotParametersAreTakenByValueWithCheckedLengths) {
  // The arrays stay local references until TearDown pops the frame: eleven in the table and one in
  // the last call make twelve, within the 16 reserved in SetUp.
  const auto array = [this](std::initializer_list<jint> values) {
    jintArray out = env_->NewIntArray(static_cast<jsize>(values.size()));
    std::vector<jint> copy(values);
    // An empty vector's data() may be null, so nothing is copied for it; the new array already has
    // length 0.
    if (!copy.empty()) env_->SetIntArrayRegion(out, 0, static_cast<jsize>(copy.size()), copy.data());
    return out;
  };
  // This native takes the parameter before the device, while the other screenshot natives take the
  // device right after the map. Both are jint, so swapping them would still compile.
  const auto set = [this](jint parameter, jint device, jintArray values) {
    return Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotParameter(env_, nullptr, map_, parameter,
                                                                                   device, values) == JNI_TRUE;
  };
  constexpr jint kMethod = veld::kBLGLParameterCallbackMethod;
  constexpr jint kRect = veld::kBLGLParameterCaptureRect;
  struct Case {
    const char* what;
    jint parameter;
    jint device;
    jintArray values;
    bool taken;
  };
  // The length has to suit the parameter: one value for the callback method, four for the
  // rectangle. Four values are therefore taken for kRect and refused for kMethod, and one value is
  // no help to a parameter that is not settable this way.
  const Case cases[] = {
      {"the callback method", kMethod, id_, array({2}), true},
      {"the capture rectangle", kRect, id_, array({0, 0, 16, 8}), true},
      {"no array", kMethod, id_, nullptr, false},
      {"an empty array", kMethod, id_, array({}), false},
      {"five values", kRect, id_, array({0, 0, 16, 8, 1}), false},
      {"a rectangle of three values", kRect, id_, array({0, 0, 16}), false},
      {"a method with four values", kMethod, id_, array({1, 2, 3, 4}), false},
      {"a negative rectangle", kRect, id_, array({0, 0, -16, 8}), false},
      {"the observer (an object, not a value)", veld::kBLGLParameterScreenCaptureCallback, id_, array({1}), false},
      {"a cache element", veld::kBLGLParameterAddCacheElement, id_, array({1}), false},
      {"an unknown parameter", 99, id_, array({1}), false},
      {"an unknown device", kMethod, 7, array({1}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.taken, set(c.parameter, c.device, c.values)) << c.what;
    // Checked on each row because an exception left pending would spoil the JNI calls of the rows
    // after it.
    EXPECT_FALSE(env_->ExceptionCheck()) << c.what;
  }
  // The values would be accepted on a real map, so only the map handle 0 can be the reason for
  // this refusal.
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotParameter(env_, nullptr, 0, kMethod, id_,
                                                                                       array({1})));
}

}  // namespace
