// The map controller on Mesa: it creates a view on a device with its own EGL
// context and window surface and runs paced frames through its render
// operator; each render sends the device events in order, and GPU errors
// are logged up to the cloud configuration's limit. Two maps follow their
// resized surface and stop rendering while the device is paused.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_viewport.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace {

// What the view's framework drew and which device events came, in order.
struct CtrlEglProbe {
  std::mutex mutex;
  std::vector<int64_t> renders;
  std::vector<int32_t> events;
  std::atomic<bool> makeGLError{false};
  std::atomic<int> wrongThread{0};
  CGLRenderDevice* device = nullptr;
};

// The framework's begin-render phase: clear the surface green.
void CtrlEglBeginRender(void* target, void*) {
  CtrlEglProbe* probe = static_cast<CtrlEglProbe*>(target);
  if (!probe->device->threads().isInGLThread()) ++probe->wrongThread;
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::lock_guard<std::mutex> lock(probe->mutex);
  probe->renders.push_back(qtk::MonotonicMillis());
}

class CtrlEglEvents : public IEGLDeviceEventObserver {
 public:
  explicit CtrlEglEvents(CtrlEglProbe* probe) : probe_(probe) {}
  // When asked, leaves a GL error behind once the device's whole draw is
  // done: the controller checks what the frame left, and every draw of the
  // frame (the view's post passes and the copy of its main frame buffer
  // onto the surface come after the framework's render phases) reads and
  // reports the errors pending before it in a checked build.
  void onRenderEvent(const EGLRenderEventParam& param) override {
    if (param.eventCode == kRenderEventAfterDraw && probe_->makeGLError.load()) glEnable(0x7fff);  // GL_INVALID_ENUM
    std::lock_guard<std::mutex> lock(probe_->mutex);
    probe_->events.push_back(param.eventCode);
  }

 private:
  CtrlEglProbe* probe_;
};

class MapControllerEglTest : public ::testing::Test {
 protected:
  MapControllerEglTest() : events_(&probe_) {}

  void SetUp() override {
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "30");
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    controller_.setEGLDeviceEventObserver(&events_);
    id_ = controller_.createDevice(DeviceCreateParam());
    ASSERT_EQ(0, id_);
    device_ = controller_.getDevicesManager().GetDevice(id_);
    ASSERT_NE(nullptr, device_.Get());
    probe_.device = device_.Get();
    // The device-created and surface-created steps on the GL thread.
    window_ = platform::CreateNativeWindow(windowWidth_, windowHeight_, platform::kWindowFormatRgba8888);
    ASSERT_NE(nullptr, window_);
    ASSERT_TRUE(maptest::AttachDeviceWindow(device_.Get(), window_, windowWidth_, windowHeight_));
  }

  void TearDown() override {
    if (device_ != nullptr) {
      if (engineId_ != 0) {
        EXPECT_TRUE(controller_.destroyMapView(engineId_));
        EXPECT_TRUE(device_->viewTasks().waitViewTasksDone(10000));
      }
      maptest::DestroyDeviceEgl(device_.Get());
      device_ = nullptr;
    }
    controller_.unInitialize();
    if (window_ != nullptr) platform::NativeWindowRelease(window_);
    platform::ClearSystemProperty("ro.build.version.sdk");
  }

  // A view made by the controller, drawing through the probe.
  void CreateView(bool mainView = false) {
    MapViewCreateParam param;
    param.mainView = mainView;
    param.width = 64;
    param.height = 48;
    param.screenWidth = 64;
    param.screenHeight = 48;
    param.configTableName = "config_1";
    int32_t error = 99;
    engineId_ = controller_.createMapView(nullptr, nullptr, id_, param, &error);
    ASSERT_EQ(1u, engineId_);
    ASSERT_EQ(kCreateViewOk, error);
    ASSERT_TRUE(maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this]() {
      vitrel::SmartPtr<CMapView> view = device_->views().findMapView(static_cast<int32_t>(engineId_));
      if (view == nullptr || view->deviceSide().getBaseView() == nullptr) return false;
      vitrel::Framework* framework = view->deviceSide().getBaseView()->GetFramework();
      vitrel::StateMachine* states = framework->GetStateMachine();
      if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
      states->SetBool(vitrel::kBoolStateMapRunning, true);          // the map runs
      states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);  // its logic produces frames
      framework->AddFrameListener(vitrel::kPhaseBeginRender,
                                  vitrel::StateObserver::BindFunction(&CtrlEglBeginRender, &probe_));
      return true;
    }));
  }

  // Runs `count` frames by hand: the controller's logic step on the logic
  // thread, then its render on the GL thread.
  void StepFrames(int count) {
    for (int frame = 0; frame < count; ++frame) {
      maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this]() {
        controller_.frameLoop().doLogicalFunction(id_);
        return true;
      });
      maptest::RunOnGL<bool>(device_.Get(), [this]() {
        controller_.frameLoop().doRenderASync(id_);
        return true;
      });
    }
  }

  // Lets the device run paced frames until the probe saw `count` renders (at
  // most `boundMillis`); answers how long they ran. A view that asks for no
  // rate of its own lets the device drop to no frames half a second after
  // the rate was last set (the drop-frame timer), however few frames fitted
  // in that time on a loaded machine: while the count is not reached, a
  // device that dropped is set to its highest rate again on its logic
  // thread and asked for a render.
  int64_t RunUntilRenders(size_t count, int64_t boundMillis) {
    IRenderFrameController* frames = device_->frame().getFrameController();
    frames->addFrames(1000);
    const int64_t start = qtk::MonotonicMillis();
    controller_.getRenderOperator()->RequireRenderImmediately(id_, false);
    while (qtk::MonotonicMillis() - start < boundMillis) {
      {
        std::lock_guard<std::mutex> lock(probe_.mutex);
        if (probe_.renders.size() >= count) break;
      }
      if (frames->getDropFrameState()) {
        maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this, frames]() {
          frames->setRenderFpsWithTimer(controller_.getRenderOperator()->getMaxRenderFps(id_), true);
          controller_.getRenderOperator()->RequireRenderImmediately(id_, false);
          return true;
        });
      }
      qtk::SleepMillis(10);
    }
    controller_.getRenderOperator()->renderPause(id_, 1);
    const int64_t ran = qtk::MonotonicMillis() - start;
    // Let a frame in flight finish.
    maptest::RunOnGL<bool>(device_.Get(), []() { return true; });
    return ran;
  }

  // The size of the device's window surface (set before SetUp).
  int32_t windowWidth_ = 64;
  int32_t windowHeight_ = 48;
  // Outlives the device threads, which log until the controller stops them.
  maptest::MapLogCapture log_;
  CtrlEglProbe probe_;
  CtrlEglEvents events_;
  CZvOrvoController controller_;
  EGLDeviceID id_ = -1;
  uint32_t engineId_ = 0;
  RenderDeviceWrap device_;
  platform::NativeWindow* window_ = nullptr;
};

TEST_F(MapControllerEglTest, CreatesAViewAndRunsPacedFramesWithOrderedEvents) {
  CreateView();
  const int64_t ran = RunUntilRenders(20, 60000);

  // A paced frame posted before the pause may still begin after it: the
  // copy waits (with a generous bound) until the frame in flight sent all
  // its events.
  std::vector<int64_t> renders;
  std::vector<int32_t> events;
  const int64_t start = qtk::MonotonicMillis();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(probe_.mutex);
      renders = probe_.renders;
      events = probe_.events;
    }
    if (events.size() % 6 == 0 || qtk::MonotonicMillis() - start > 10000) break;
    qtk::SleepMillis(5);
  }
  ASSERT_GE(renders.size(), 20u);
  // Paced, not free-running: at most the frame controller's 60 a second
  // (and the frame that was in flight when the run was paused).
  EXPECT_LE(static_cast<int64_t>(renders.size()), ran * 60 / 1000 + 5) << ran << " ms";
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < renders.size(); ++i) gaps.push_back(renders[i] - renders[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_GE(gaps[gaps.size() / 2], 12) << "median frame gap";
  EXPECT_EQ(0, probe_.wrongThread.load());

  // Each render: 0 before it begins, 1 and 2 once the context is current,
  // 3 and 4 after the draw, 5 after the swap.
  ASSERT_GE(events.size(), 6u);
  for (size_t i = 0; i + 6 <= events.size(); i += 6) {
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3, 4, 5}),
              std::vector<int32_t>(events.begin() + static_cast<std::ptrdiff_t>(i),
                                   events.begin() + static_cast<std::ptrdiff_t>(i + 6)))
        << "render " << i / 6;
  }
  EXPECT_EQ(0u, events.size() % 6);

  // The view's clear reached the device's surface.
  const std::vector<int> pixel = maptest::RunOnGL<std::vector<int>>(device_.Get(), [this]() {
    device_->prepareContext();
    return egl_test::ReadPixel(32, 24);
  });
  EXPECT_EQ(std::vector<int>({0, 255, 0, 255}), pixel);
}

TEST_F(MapControllerEglTest, GpuErrorsAreLoggedUpToTheConfiguredLimit) {
  CreateView();
  probe_.makeGLError.store(true);
  struct Case {
    int32_t limit;
    int32_t logs;
  };
  // A limit of 0 switches the checks off; 3 allows three logs per lifetime.
  const Case cases[] = {{0, 0}, {3, 3}};
  for (const Case& c : cases) {
    maptest::MapLogCapture& log = log_;
    log.Clear();
    maptest::RunOnGL<bool>(device_.Get(), [&]() {
      controller_.getCloudConfig()->maxRecordGLErrorCount = c.limit;
      return true;
    });
    StepFrames(6);
    EXPECT_EQ(c.logs, log.Count("glerrb ") + log.Count("glerra ")) << c.limit;
    EXPECT_EQ(c.logs, controller_.frameLoop().getGLErrorLogCount()) << c.limit;
  }
  std::lock_guard<std::mutex> lock(probe_.mutex);
  EXPECT_GE(probe_.renders.size(), 6u);
}

// The status report of a view that ran frames: its record shows the frames
// drawn onto a current, presented surface.
TEST_F(MapControllerEglTest, TheStatusReportShowsTheFramesTheViewRan) {
  CreateView();
  StepFrames(3);
  std::string text;
  ASSERT_TRUE(controller_.getBusinessDataOperator()->get(engineId_, kControllerBusinessMapStatus, nullptr, &text));
  qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  ASSERT_TRUE(root.ParseJson(text.c_str())) << text;
  qtk::dyobj::Dyobj device = root.GetMember("devices").At(0);
  qtk::dyobj::Dyobj view = device.GetMember("views").At(0);
  EXPECT_TRUE(device.GetMember("rs_init").IsTrue()) << text;
  EXPECT_TRUE(device.GetMember("makecurrent").IsTrue()) << text;
  EXPECT_TRUE(device.GetMember("swapbuffer").IsTrue()) << text;
  EXPECT_EQ(0, device.GetMember("mc_fail_count").getInt());
  // The view is alone on its whole surface, so it draws straight onto it
  // instead of through its own frame buffer.
  EXPECT_FALSE(view.GetMember("enter_fbo").IsTrue()) << "drawn straight onto the surface: " << text;
  EXPECT_TRUE(view.GetMember("res_created").IsTrue());
  EXPECT_TRUE(view.GetMember("visible").IsTrue()) << "the map runs";
  EXPECT_EQ(64, view.GetMember("viewport").GetMember("width").getInt());
  EXPECT_EQ(48, view.GetMember("viewport").GetMember("height").getInt());
  // The render figures are those of the last render; the cull figures the
  // framework's as the last logic step ended (its count moves when the
  // frame is committed).
  std::string frames;
  ASSERT_TRUE(view.GetMember("renderframe").GetString(frames));
  EXPECT_EQ(3, atoi(frames.c_str())) << text;
  ASSERT_TRUE(view.GetMember("cullframe").GetString(frames));
  EXPECT_EQ(2, atoi(frames.c_str())) << text;
}

// A host file store holding the renderer file in memory.
class CtrlEglRendererStore : public HostFileStore {
 public:
  bool read(int32_t, const char*, int32_t, void**, int64_t*) override { return false; }
  bool write(int32_t module, const char* name, int32_t, void* data, int64_t size, bool) override {
    if (module == 101 && strcmp(name, "map_renderer_string.kpz") == 0) {
      saved.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    return true;
  }
  std::string saved;
};

TEST_F(MapControllerEglTest, OnOlderSystemsTheRendererTextIsSavedForTheMainMap) {
  // The check runs once per process: a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::SetSystemProperty("ro.build.version.sdk", "28");
        CtrlEglRendererStore store;
        SetHostFileStore(&store);
        CreateView(true);
        controller_.getRenderOperator()->renderPause(id_, 1);
        StepFrames(2);
        const std::string renderer = device_->frame().getRenderSystemText();
        _exit(!renderer.empty() && store.saved == renderer ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The language controller posts a new tag to every device; each live view
// applies it in its next logic frame, and an unchanged tag posts nothing.
TEST_F(MapControllerEglTest, ALanguageSwitchReachesTheViewsOnce) {
  CreateView(true);
  StepFrames(2);
  auto onView = [this](std::function<int32_t(CMapView*)> fn) {
    return maptest::RunOnDevice<int32_t>(device_.Get(), kExecutorLogical, [this, fn]() {
      vitrel::SmartPtr<CMapView> view = device_->views().findMapView(static_cast<int32_t>(engineId_));
      return view != nullptr ? fn(view.Get()) : -1;
    });
  };
  auto language = [](CMapView* view) { return view->getStateMachine()->GetInt(vitrel::kIntStateLanguage); };
  auto pending = [](CMapView* view) {
    MapBusinessObject* object = view->getMessageManager()->getBusinessObject(kBusinessLanguage);
    return static_cast<Business_SetLanguage*>(object)->take(nullptr) ? 1 : 0;
  };
  EXPECT_EQ(0, onView(language));

  controller_.DynamicSwitchLanguage("zh-Hant-HK");
  EXPECT_EQ("zh-Hant", controller_.getLanguageController()->getLanguageTag());
  StepFrames(1);  // the posted task runs on the logic thread before the frame
  EXPECT_EQ(1, onView(language));

  controller_.DynamicSwitchLanguage("zh-Hant-TW");  // normalises to the same tag
  EXPECT_EQ(0, onView(pending)) << "nothing was posted";

  controller_.DynamicSwitchLanguage("zh-Hans");
  StepFrames(1);
  EXPECT_EQ(0, onView(language));
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Two maps on one 512 x 512 window surface, as an app runs them, driven
// frame by frame: the surface is resized, the device paused and resumed.
class MapControllerSurfaceEglTest : public MapControllerEglTest {
 protected:
  static constexpr int32_t kSide = 512;
  static constexpr int32_t kNewWidth = 800;
  static constexpr int32_t kNewHeight = 480;
  // Logic frames a condition may take before the test gives up, and the
  // frames run while the device is paused.
  static constexpr int kFrameBound = 60;
  static constexpr int kPausedFrames = 12;

  MapControllerSurfaceEglTest() {
    windowWidth_ = kSide;
    windowHeight_ = kSide;
  }

  void TearDown() override {
    if (device_ != nullptr && second_ != 0) {
      EXPECT_TRUE(controller_.destroyMapView(second_));
      EXPECT_TRUE(device_->viewTasks().waitViewTasksDone(10000));
    }
    MapControllerEglTest::TearDown();
  }

  // Makes a map on the whole surface that clears the frame green through
  // the probe; its engine id, or 0.
  uint32_t MakeMap(bool mainView) {
    MapViewCreateParam param;
    param.mainView = mainView;
    param.width = kSide;
    param.height = kSide;
    param.screenWidth = kSide;
    param.screenHeight = kSide;
    param.configTableName = "config_1";
    int32_t error = 99;
    const uint32_t engineId = controller_.createMapView(nullptr, nullptr, id_, param, &error);
    if (engineId == 0 || error != kCreateViewOk) return 0;
    const bool ready = maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this, engineId]() {
      vitrel::SmartPtr<CMapView> view = device_->views().findMapView(static_cast<int32_t>(engineId));
      if (view == nullptr || view->deviceSide().getBaseView() == nullptr) return false;
      vitrel::Framework* framework = view->deviceSide().getBaseView()->GetFramework();
      vitrel::StateMachine* states = framework->GetStateMachine();
      if (!states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning)) states->SetupEntries();
      states->SetBool(vitrel::kBoolStateMapRunning, true);
      states->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
      framework->AddFrameListener(vitrel::kPhaseBeginRender,
                                  vitrel::StateObserver::BindFunction(&CtrlEglBeginRender, &probe_));
      return true;
    });
    return ready ? engineId : 0;
  }

  void MakeMaps() {
    engineId_ = MakeMap(true);
    ASSERT_NE(0u, engineId_);
    second_ = MakeMap(false);
    ASSERT_NE(0u, second_);
  }

  // What a map shows, read on the logic thread.
  struct Look {
    bool found = false;
    MapViewportParam viewport;
    double x = 0.0;
    double y = 0.0;
  };
  Look LookOf(uint32_t engineId) {
    Look look;
    maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this, engineId, &look]() {
      vitrel::SmartPtr<CMapView> view = device_->views().findMapView(static_cast<int32_t>(engineId));
      if (view == nullptr) return false;
      CMapPostureImpl* posture = view->parts().postures.getMapPosture();
      if (posture == nullptr || !posture->getMapCenter(look.x, look.y)) return false;
      look.viewport = view->parts().viewportState.getViewport();
      look.found = true;
      return true;
    });
    return look;
  }

  size_t Renders() {
    std::lock_guard<std::mutex> lock(probe_.mutex);
    return probe_.renders.size();
  }

  // Runs frames until `done` holds, at most kFrameBound; whether it held.
  bool StepUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < kFrameBound; ++frame) {
      if (done()) return true;
      StepFrames(1);
    }
    return done();
  }

  // The host resizes the window: the GL thread makes the surface anew at
  // the new size (painted red, so that a part no frame covers shows), the
  // logic thread hands the size to the device's views.
  void ResizeSurface(int32_t width, int32_t height) {
    maptest::RunOnGL<bool>(device_.Get(), [this, width, height]() {
      device_->destroyEGLSurface();
      platform::NativeWindowSetBuffersGeometry(window_, width, height, platform::kWindowFormatRgba8888);
      device_->surface().setSurfaceSize(width, height);
      device_->createEGLSurface(width, height);
      if (device_->prepareContext()) {
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      return true;
    });
    maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this, width, height]() {
      EGLSurfaceParam param;
      param.deviceId = id_;
      param.width = width;
      param.height = height;
      controller_.getDeviceEventDelegate()->onSurfaceSizeUpdate(param);
      return true;
    });
  }

  // The surface's pixels that are not the maps' green, and its size.
  size_t OffGreenPixels(int32_t* width, int32_t* height) {
    return maptest::RunOnGL<size_t>(device_.Get(), [this, width, height]() -> size_t {
      if (!device_->prepareContext()) return SIZE_MAX;
      GLint box[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, box);
      EGLint w = 0, h = 0;
      eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_WIDTH, &w);
      eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_HEIGHT, &h);
      *width = w;
      *height = h;
      std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      size_t off = 0;
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] > 8 || rgba[i + 1] < 247 || rgba[i + 2] > 8) ++off;
      }
      return off;
    });
  }

  uint32_t second_ = 0;
};

TEST_F(MapControllerSurfaceEglTest, BothMapsFollowTheResizedSurfaceAndKeepTheirCentres) {
  MakeMaps();
  StepFrames(2);
  const Look before[2] = {LookOf(engineId_), LookOf(second_)};
  for (const Look& look : before) {
    ASSERT_TRUE(look.found);
    EXPECT_EQ(kSide, look.viewport.width);
    EXPECT_EQ(kSide, look.viewport.height);
  }

  ResizeSurface(kNewWidth, kNewHeight);
  ASSERT_TRUE(StepUntil([this]() {
    const Look a = LookOf(engineId_);
    const Look b = LookOf(second_);
    return a.viewport.width == kNewWidth && a.viewport.height == kNewHeight && b.viewport.width == kNewWidth &&
           b.viewport.height == kNewHeight;
  })) << "the maps never took the new size";
  // A few frames at the new size; the last one is read back.
  const size_t drawn = Renders();
  ASSERT_TRUE(StepUntil([this, drawn]() { return Renders() >= drawn + 4; }));

  const uint32_t ids[2] = {engineId_, second_};
  for (int i = 0; i < 2; ++i) {
    const Look after = LookOf(ids[i]);
    ASSERT_TRUE(after.found);
    EXPECT_EQ(0, after.viewport.x);
    EXPECT_EQ(0, after.viewport.y);
    EXPECT_EQ(kNewWidth, after.viewport.screenWidth);
    EXPECT_EQ(kNewHeight, after.viewport.screenHeight);
    EXPECT_DOUBLE_EQ(before[i].x, after.x) << "map " << ids[i];
    EXPECT_DOUBLE_EQ(before[i].y, after.y) << "map " << ids[i];
  }
  int32_t width = 0, height = 0;
  EXPECT_EQ(0u, OffGreenPixels(&width, &height)) << "the frame covers the whole new surface";
  EXPECT_EQ(kNewWidth, width);
  EXPECT_EQ(kNewHeight, height);
}

TEST_F(MapControllerSurfaceEglTest, APausedDeviceRendersNoFrameUntilItResumes) {
  MakeMaps();
  size_t drawn = Renders();
  ASSERT_TRUE(StepUntil([this, drawn]() { return Renders() >= drawn + 4; })) << "the maps draw before the pause";

  controller_.setRenderResumeFlag(id_, false);
  // A frame in flight when the pause came may still finish.
  StepFrames(1);
  drawn = Renders();
  StepFrames(kPausedFrames);
  EXPECT_EQ(drawn, Renders()) << "frames rendered while paused";

  controller_.setRenderResumeFlag(id_, true);
  ASSERT_TRUE(StepUntil([this, drawn]() { return Renders() >= drawn + 4; })) << "the maps draw again after the resume";
}

}  // namespace
}  // namespace veld
