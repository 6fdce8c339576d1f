// The frame steps of a render device driven step by step on the test thread:
// the order of the views' stages, pause and resume across both halves of a
// frame, the render rate, resize hand-over and the per-frame records.
#include "map_modules/framework/device/render_device_frame.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using egl_test::LogCollector;

// A map view that writes each stage it runs into a shared event log.
class FrameTestView : public veld::CMapView {
 public:
  FrameTestView(int32_t engineId, std::vector<std::string>* log) : CMapView(engineId), log_(log) {
    setDeviceSide(std::make_unique<Hooks>(*this));
    states_.SetupEntries();
  }

  bool CanRender() {
    Note("canrender");
    return canRender;
  }
  bool isReadyToDraw() { return readyToDraw; }
  void bindRenderTarget() { Note("bind"); }
  void unbindRenderTarget() { Note("unbind"); }
  bool Render(int32_t arg) {
    Note("render:" + std::to_string(arg));
    return true;
  }
  int32_t Blend() {
    Note("blend");
    return 0;
  }
  vitrel::StateMachine* getStateMachine() override { return &states_; }
  int32_t getRenderFps() override { return renderFps; }
  bool getRenderSettings(veld::MapViewRenderSettings* out) {
    if (!hasSettings) return false;
    *out = settings;
    return true;
  }
  void getRenderStatistics(veld::MapViewRenderInfo* out) { *out = statistics; }
  void setRenderResumeFlg(bool flag, const veld::RenderPauseDebugInfo& info) {
    Note(std::string("resumeflg:") + (flag ? "1" : "0"));
    lastInfo = info;
  }
  void onMessage(int32_t type, int32_t engineId, int32_t value) {
    Note("message:" + std::to_string(type) + ":" + std::to_string(engineId) + ":" + std::to_string(value));
  }
  bool getFirstFrameFlag() { return firstFrame; }
  bool savePipelineStateCache() {
    ++psoSaves;
    return true;
  }
  bool saveRenderPassSplitConfig() {
    ++splitSaves;
    return splitSaveResult;
  }
  bool getNakeEyeEnabled() { return nakeEye; }
  int32_t getNakeEyeMode() { return nakeEyeMode; }
  void getNakeEyeWidths(float* left, float* right) {
    *left = leftEye;
    *right = rightEye;
  }
  void setCameraNakeEye(bool on) { cameraNakeEye = on; }

  vitrel::StateMachine& states() { return states_; }

  bool canRender = true;
  bool readyToDraw = true;
  // What the device last told the view: alone on the surface (1) or not
  // (0); -1 before it told anything.
  int alone = -1;
  int32_t renderFps = 0;
  bool hasSettings = false;
  veld::MapViewRenderSettings settings;
  veld::MapViewRenderInfo statistics;
  veld::RenderPauseDebugInfo lastInfo;
  bool firstFrame = false;
  int psoSaves = 0;
  int splitSaves = 0;
  bool splitSaveResult = false;
  bool nakeEye = false;
  int32_t nakeEyeMode = 0;
  float leftEye = 1.0f;
  float rightEye = 1.0f;
  bool cameraNakeEye = false;
  int pausedParamCount = -1;

 protected:
  void onPreCulling(int32_t arg) { Note("preculling:" + std::to_string(arg)); }
  void onCulling(int32_t arg) { Note("culling:" + std::to_string(arg)); }
  void onUpdate(int32_t arg) { Note("update:" + std::to_string(arg)); }
  void onPreRender(int32_t arg) { Note("prerender:" + std::to_string(arg)); }
  void onRenderStage(int32_t arg) { Note("renderstage:" + std::to_string(arg)); }
  void onAfterRender(int32_t arg) { Note("afterrender:" + std::to_string(arg)); }
  void onParameter(const qtk::shared_ptr<vitrel::Variants>& params) {
    pausedParamCount = params.get() != nullptr ? params->Count() : -1;
    const vitrel::Value* first = params.get() != nullptr ? params->Get(0) : nullptr;
    const bool oneZeroByte =
        first != nullptr && first->GetSize() == 1 && *static_cast<const uint8_t*>(first->Data()) == 0;
    Note(std::string("param:") + (oneZeroByte ? "0" : "?"));
  }
  void onPausedFrame(int32_t) { Note("pausedframe"); }
  void onSkippedFrame(int32_t) { Note("skippedframe"); }

 private:
  void Note(const std::string& what) { log_->push_back(std::to_string(getEngineId()) + "." + what); }

  std::vector<std::string>* log_;
  vitrel::StateMachine states_;

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(FrameTestView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}
    bool CanRender() override { return owner_.CanRender(); }
    bool isReadyToDraw() override { return owner_.isReadyToDraw(); }
    void setSurfaceBuffers(int32_t, int32_t, int32_t, bool aloneOnSurface) override {
      owner_.alone = aloneOnSurface ? 1 : 0;
    }
    void bindRenderTarget() override { owner_.bindRenderTarget(); }
    void unbindRenderTarget() override { owner_.unbindRenderTarget(); }
    bool Render(int32_t arg) override { return owner_.Render(arg); }
    int32_t Blend() override { return owner_.Blend(); }
    bool getRenderSettings(veld::MapViewRenderSettings* out) override { return owner_.getRenderSettings(out); }
    void getRenderStatistics(veld::MapViewRenderInfo* out) override { owner_.getRenderStatistics(out); }
    void setRenderResumeFlg(bool flag, const veld::RenderPauseDebugInfo& info) override {
      owner_.setRenderResumeFlg(flag, info);
    }
    void onMessage(int32_t type, int32_t engineId, int32_t value) override { owner_.onMessage(type, engineId, value); }
    bool getFirstFrameFlag() override { return owner_.getFirstFrameFlag(); }
    bool savePipelineStateCache() override { return owner_.savePipelineStateCache(); }
    bool saveRenderPassSplitConfig() override { return owner_.saveRenderPassSplitConfig(); }
    bool getNakeEyeEnabled() override { return owner_.getNakeEyeEnabled(); }
    int32_t getNakeEyeMode() override { return owner_.getNakeEyeMode(); }
    void getNakeEyeWidths(float* left, float* right) override { owner_.getNakeEyeWidths(left, right); }
    void setCameraNakeEye(bool on) override { owner_.setCameraNakeEye(on); }

   protected:
    void onPreCulling(int32_t arg) override { owner_.onPreCulling(arg); }
    void onCulling(int32_t arg) override { owner_.onCulling(arg); }
    void onUpdate(int32_t arg) override { owner_.onUpdate(arg); }
    void onPreRender(int32_t arg) override { owner_.onPreRender(arg); }
    void onRenderStage(int32_t arg) override { owner_.onRenderStage(arg); }
    void onAfterRender(int32_t arg) override { owner_.onAfterRender(arg); }
    void onParameter(const qtk::shared_ptr<vitrel::Variants>& params) override { owner_.onParameter(params); }
    void onPausedFrame(int32_t arg) override { owner_.onPausedFrame(arg); }
    void onSkippedFrame(int32_t arg) override { owner_.onSkippedFrame(arg); }

   private:
    FrameTestView& owner_;
  };
};

// A canvas view that records one command per frame; the command writes into
// the same event log when the GL side executes it.
class FrameTestCanvasCommand : public veld::CCanvasCommand {
 public:
  explicit FrameTestCanvasCommand(std::vector<std::string>* log) : log_(log) {}
  void execute(int32_t arg) override { log_->push_back("canvas.exec:" + std::to_string(arg)); }

 private:
  std::vector<std::string>* log_;
};

class FrameTestCanvas : public veld::CCanvasView {
 public:
  explicit FrameTestCanvas(std::vector<std::string>* log) : log_(log) {}
  veld::CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem*) override { return veld::CanvasSetupRecord(); }
  void setup(int32_t, int32_t) override {}
  void releaseGPUResources() override {}
  void changeScale(float) override {}
  void recordCommands(veld::CCanvasCommandSink* sink) override {
    log_->push_back("canvas.record");
    vitrel::SmartPtr<FrameTestCanvasCommand> command =
        vitrel::SmartPtr<FrameTestCanvasCommand>::Adopt(new FrameTestCanvasCommand(log_));
    sink->append(command.Get());
  }

 private:
  std::vector<std::string>* log_;
};

// A resize request that counts how many requests were released.
class FrameTestResize : public veld::ResizeSurfaceMessage {
 public:
  FrameTestResize(float scale, int* released) : ResizeSurfaceMessage(scale), released_(released) {}
  ~FrameTestResize() override { ++*released_; }

 private:
  int* released_;
};

class RenderDeviceFrameTest : public ::testing::Test {
 protected:
  static vitrel::SmartPtr<veld::ResizeSurfaceMessage> NewResize(float scale, int* released) {
    return vitrel::SmartPtr<veld::ResizeSurfaceMessage>::Adopt(new FrameTestResize(scale, released));
  }

  using DevicePtr = vitrel::SmartPtr<veld::CGLRenderDevice>;

  static DevicePtr MakeDevice(int32_t vendor = veld::kVendorOpenGLES3, bool vsync = false, bool renderInfo = false) {
    return DevicePtr::Adopt(new veld::CGLRenderDevice(2, true, true, nullptr, vendor, vsync, renderInfo));
  }

  FrameTestView* AddView(veld::CGLRenderDevice* device, int32_t engineId, bool mainView = false) {
    vitrel::SmartPtr<FrameTestView> view = vitrel::SmartPtr<FrameTestView>::Adopt(new FrameTestView(engineId, &log_));
    view->deviceSide().setMainView(mainView);
    EXPECT_NE(INT_MAX, device->addMapView(view.Get()));
    return view.Get();  // the device keeps it alive
  }

  // One logic frame and one render, as the controller runs them.
  static void LogicFrame(veld::CGLRenderDevice* device) {
    device->PreCulling();
    device->DoCulling();
    device->commitFrameData();
  }
  static void RenderFrame(veld::CGLRenderDevice* device) {
    device->PreRender();
    device->DoRender();
    device->frame().finishFrame();
  }
  static void Frame(veld::CGLRenderDevice* device) {
    LogicFrame(device);
    RenderFrame(device);
  }

  // Entries of the event log that start with `prefix`.
  std::vector<std::string> Events(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& entry : log_) {
      if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
    }
    return out;
  }

  std::vector<std::string> log_;
};

TEST_F(RenderDeviceFrameTest, StepsRunInFixedOrder) {
  LogCollector logs;
  DevicePtr device = MakeDevice();
  AddView(device.Get(), 1);
  FrameTestView* second = AddView(device.Get(), 2);
  second->readyToDraw = false;  // takes its stages but is not drawn
  veld::CCanvasViewManager canvases;
  FrameTestCanvas canvas(&log_);
  ASSERT_TRUE(canvases.addCanvasView(2, &canvas));
  device->viewTasks().setCanvasViewManager(&canvases);

  Frame(device.Get());

  const std::string interval = std::to_string(device->frame().getFrameController()->getFrameInterval());
  const std::vector<std::string> expected = {
      // logic thread: pre-culling, the handshake, CanRender, culling and
      // update per view, then the canvas recording
      "1.preculling:20", "2.preculling:20", "1.canrender", "2.canrender", "1.culling:20", "1.update:" + interval,
      "2.culling:20", "2.update:" + interval, "canvas.record",
      // GL thread: pre-render, the map render of views ready to draw, the
      // render and after-render stages, canvas commands and the blend
      "1.prerender:1000", "2.prerender:1000", "1.bind", "1.render:30", "1.unbind", "1.renderstage:1000",
      "2.renderstage:1000", "1.afterrender:30", "2.afterrender:30", "canvas.exec:0", "1.blend", "2.blend"};
  EXPECT_EQ(expected, log_);
  EXPECT_EQ(1, device->frameSync().preCullingCount());
  EXPECT_EQ(1, device->frameSync().preRenderCount());

  // The phase lines come out in the same order, under their tag.
  const std::vector<std::string> phases = {"TAG_MAP_DIV_PRECULLING BEGIN",
                                           "TAG_MAP_DIV_PRECULLING END",
                                           "TAG_MAP_DIV_CULLING BEGIN",
                                           "TAG_MAP_DIV_CULLING END",
                                           "TAG_MAP_DIV_CANVAS_DRAW BEGIN",
                                           "TAG_MAP_DIV_CANVAS_DRAW END",
                                           "TAG_MAP_DIV_RENDER BEGIN",
                                           "MapViewPreRender BEGIN",
                                           "MapViewPreRender END",
                                           "MapViewRender BEGIN",
                                           "[MapViewRender END] => [MapViewAfterRender BEGIN]",
                                           "[MapViewAfterRender END] => [CanvasRender BEGIN]",
                                           "CanvasRender END",
                                           "TAG_MAP_DIV_RENDER END"};
  std::vector<std::string> seen;
  for (const LogCollector::Line& line : logs.Lines()) {
    if (line.text.find("recordRenderStates") == std::string::npos) continue;
    EXPECT_EQ("map.cputime", line.tag);
    for (const std::string& phase : phases) {
      if (line.text.find("recordRenderStates " + phase + " deviceID [2]") == 0) seen.push_back(phase);
    }
  }
  EXPECT_EQ(phases, seen);
  device->viewTasks().setCanvasViewManager(nullptr);
}

TEST_F(RenderDeviceFrameTest, ViewsThatDoNotRender) {
  DevicePtr device = MakeDevice();
  FrameTestView* view = AddView(device.Get(), 1);
  device->frame().getFrameController()->setFps(17);

  // No view renders this frame: no culling, but the render rate is still
  // taken from the views.
  view->canRender = false;
  view->renderFps = 30;
  LogicFrame(device.Get());
  EXPECT_EQ(std::vector<std::string>({"1.preculling:20", "1.canrender"}), log_);
  EXPECT_EQ(30, device->frame().getFrameController()->getFps());
  RenderFrame(device.Get());

  // A view that is no longer alive is neither asked nor drawn, and its
  // stages do nothing.
  log_.clear();
  view->canRender = true;
  view->deviceSide().setValid(false);
  Frame(device.Get());
  EXPECT_EQ(std::vector<std::string>(), log_);
}

// A view drawn this frame is told it is alone on the surface only when the
// device has no other view and no canvas view.
TEST_F(RenderDeviceFrameTest, AViewIsAloneOnTheSurfaceWithoutOtherViewsOrCanvasViews) {
  DevicePtr device = MakeDevice();
  FrameTestView* first = AddView(device.Get(), 1);
  Frame(device.Get());
  EXPECT_EQ(1, first->alone);
  veld::CCanvasViewManager canvases;
  FrameTestCanvas canvas(&log_);
  ASSERT_TRUE(canvases.addCanvasView(2, &canvas));
  device->viewTasks().setCanvasViewManager(&canvases);
  Frame(device.Get());
  EXPECT_EQ(0, first->alone) << "a canvas view on the device";
  device->viewTasks().setCanvasViewManager(nullptr);
  Frame(device.Get());
  EXPECT_EQ(1, first->alone);
  FrameTestView* second = AddView(device.Get(), 2);
  Frame(device.Get());
  EXPECT_EQ(0, first->alone);
  EXPECT_EQ(0, second->alone);
}

TEST_F(RenderDeviceFrameTest, NoViewStillRecordsCanvases) {
  DevicePtr device = MakeDevice();
  veld::CCanvasViewManager canvases;
  FrameTestCanvas canvas(&log_);
  ASSERT_TRUE(canvases.addCanvasView(2, &canvas));
  device->viewTasks().setCanvasViewManager(&canvases);
  device->frame().getFrameController()->setFps(17);

  // Two logic frames without a render: without views the handshake is not
  // taken, so the second does not wait.
  LogicFrame(device.Get());
  LogicFrame(device.Get());
  EXPECT_EQ(17, device->frame().getFrameController()->getFps());
  EXPECT_EQ(std::vector<std::string>({"canvas.record", "canvas.record"}), log_);
  RenderFrame(device.Get());
  EXPECT_EQ(std::vector<std::string>({"canvas.record", "canvas.record", "canvas.exec:0"}), log_);
  device->viewTasks().setCanvasViewManager(nullptr);
}

TEST_F(RenderDeviceFrameTest, RenderRateFromTheViews) {
  struct Case {
    int32_t fps;
    bool translate;
    int32_t expected;
  };
  const Case cases[] = {{45, true, 60}, {41, true, 60}, {40, true, 30},  {26, true, 30},
                        {25, true, 30}, {24, true, 20}, {22, true, 20},  {20, true, 20},
                        {19, true, 19}, {15, true, 15}, {45, false, 45}, {26, false, 26}};
  for (const Case& c : cases) {
    DevicePtr device = MakeDevice();
    FrameTestView* view = AddView(device.Get(), 1);
    FrameTestView* excluded = AddView(device.Get(), 2);
    excluded->renderFps = 60;
    excluded->deviceSide().setRenderFpsExcluded(true);
    view->renderFps = c.fps;
    device->frame().setTranslateFps(c.translate);
    Frame(device.Get());
    EXPECT_EQ(c.expected, device->frame().getFrameController()->getFps()) << c.fps << " translate " << c.translate;
  }

  // No view wants a rate: the controller's rate stays. The largest frame
  // request (kIntStateFrameRequest) reaches the controller and is reset in the views.
  DevicePtr device = MakeDevice();
  FrameTestView* a = AddView(device.Get(), 1);
  FrameTestView* b = AddView(device.Get(), 2);
  device->frame().getFrameController()->setFps(17);
  a->states().SetInt(vitrel::kIntStateFrameRequest, 40);
  b->states().SetInt(vitrel::kIntStateFrameRequest, 70);
  Frame(device.Get());
  EXPECT_EQ(17, device->frame().getFrameController()->getFps());
  EXPECT_EQ(70, device->frame().getFrameController()->getRemainFrames());
  EXPECT_EQ(0, a->states().GetInt(vitrel::kIntStateFrameRequest));
  EXPECT_EQ(0, b->states().GetInt(vitrel::kIntStateFrameRequest));
}

// The map view itself cannot tell its render rate yet: it answers
// "unknown", and the device takes its rate only from views that know theirs.
TEST_F(RenderDeviceFrameTest, AViewThatCannotTellItsRateAsksForNone) {
  DevicePtr device = MakeDevice();
  device->frame().setTranslateFps(false);
  vitrel::SmartPtr<veld::CMapView> plain = vitrel::SmartPtr<veld::CMapView>::Adopt(new veld::CMapView(5));
  EXPECT_EQ(veld::IMapView::kRenderFpsUnknown, plain->getRenderFps());
  ASSERT_NE(INT_MAX, device->addMapView(plain.Get()));
  device->frame().getFrameController()->setFps(17);
  device->frame().UpdateFPS();
  EXPECT_EQ(17, device->frame().getFrameController()->getFps());

  FrameTestView* knows = AddView(device.Get(), 1);
  knows->renderFps = 26;
  device->frame().UpdateFPS();
  EXPECT_EQ(26, device->frame().getFrameController()->getFps());
}

TEST_F(RenderDeviceFrameTest, MaxRenderFpsFromViewCaps) {
  struct Case {
    std::vector<int32_t> caps;
    bool translate;
    int32_t expected;
  };
  const Case cases[] = {
      {{}, true, 60},       {{0}, true, 60},       {{45}, true, 60},    {{45}, false, 45},
      {{50, 26}, true, 30}, {{50, 26}, false, 26}, {{10, 0}, true, 10},
  };
  for (const Case& c : cases) {
    DevicePtr device = MakeDevice();
    int32_t id = 1;
    for (int32_t cap : c.caps) AddView(device.Get(), id++)->states().SetInt(vitrel::kIntStateMaxFps, cap);
    device->frame().setTranslateFps(c.translate);
    EXPECT_EQ(c.expected, device->frame().getMaxRenderFps()) << c.caps.size() << " translate " << c.translate;
  }
}

TEST_F(RenderDeviceFrameTest, PauseTakesEffectOnBothThreadsForTheSameFrame) {
  DevicePtr device = MakeDevice();
  FrameTestView* view = AddView(device.Get(), 1, true);
  int released = 0;

  // Paused between PreCulling and the culling: this frame still renders.
  device->PreCulling();
  EXPECT_FALSE(device->frame().recordRenderPause(5));
  device->DoCulling();
  device->commitFrameData();
  device->PreRender();
  EXPECT_TRUE(device->frameSync().resumeFlag(false));
  device->DoRender();
  EXPECT_EQ(1u, Events("1.culling").size());

  // The next frame is paused on both sides: the views get the paused-frame
  // parameter and hook, the GL side sees the flag the logic side committed,
  // and a resize asked for meanwhile waits.
  log_.clear();
  device->frame().getFrameController()->setFps(17);
  device->PreCulling();
  EXPECT_FALSE(device->frameSync().resumeFlag(true));
  device->DoCulling();
  device->frameSync().setResizeRequest(NewResize(2.0f, &released));
  device->commitFrameData();
  device->PreRender();
  EXPECT_FALSE(device->frameSync().resumeFlag(false));
  device->DoRender();
  EXPECT_EQ(std::vector<std::string>({"1.param:0"}), Events("1.param"));
  EXPECT_EQ(1u, Events("1.pausedframe").size());
  EXPECT_EQ(1, view->pausedParamCount);
  EXPECT_TRUE(Events("1.culling").empty());
  // Main view not started: the rate stays.
  EXPECT_EQ(17, device->frame().getFrameController()->getFps());
  EXPECT_EQ(0, released);

  // Started: a paused device renders at 1 frame per second.
  view->states().SetBool(vitrel::kBoolStateStartFinished, true);
  Frame(device.Get());
  EXPECT_EQ(1, device->frame().getFrameController()->getFps());
  EXPECT_EQ(0, released);

  // Resumed: culling again, and the waiting resize runs and goes.
  log_.clear();
  device->frame().recordRenderResume(6);
  Frame(device.Get());
  EXPECT_EQ(1u, Events("1.culling").size());
  EXPECT_TRUE(device->frameSync().resumeFlag(false));
  EXPECT_EQ(1, released);
}

TEST_F(RenderDeviceFrameTest, ResizeRequestRunsOnceAndOnlyTheLatest) {
  LogCollector logs;
  DevicePtr device = MakeDevice();
  AddView(device.Get(), 1);
  int released = 0;

  // Two requests in one logic frame: the earlier one goes unapplied.
  device->PreCulling();
  device->frameSync().setResizeRequest(NewResize(1.5f, &released));
  device->frameSync().setResizeRequest(NewResize(2.0f, &released));
  EXPECT_EQ(1, released);
  device->DoCulling();
  device->commitFrameData();
  device->PreRender();
  device->DoRender();
  EXPECT_EQ(2, released);
  EXPECT_EQ(1, logs.Count("Scale:2.000000"));
  EXPECT_EQ(0, logs.Count("Scale:1.500000"));

  // A render without a new logic frame does not resize again.
  device->PreRender();
  device->DoRender();
  EXPECT_EQ(1, logs.Count("Scale:2.000000"));
  Frame(device.Get());
  EXPECT_EQ(1, logs.Count("Scale:2.000000"));
}

TEST_F(RenderDeviceFrameTest, PauseAndResumeRecords) {
  DevicePtr device = MakeDevice();
  veld::IRenderFrameController* controller = device->frame().getFrameController();

  EXPECT_FALSE(device->frame().recordRenderPause(5));
  EXPECT_FALSE(device->frameSync().renderResumeFlag());
  EXPECT_FALSE(controller->isPaused()) << "without the controller-pause flag the controller runs on";
  veld::RenderPauseDebugInfo info = device->frame().getRenderPauseDebugInfo();
  EXPECT_TRUE(info.isPause);
  EXPECT_EQ(5, info.pauseTraceId);
  EXPECT_GT(info.pauseTime, 0);

  // A second pause keeps the first trace id; with the controller-pause flag
  // the controller pauses too.
  device->frameSync().setControllerPauseFlag(true);
  EXPECT_TRUE(device->frame().recordRenderPause(6));
  EXPECT_TRUE(controller->isPaused());
  EXPECT_EQ(5, device->frame().getRenderPauseDebugInfo().pauseTraceId);

  device->frame().recordResumeFailed(7, 3);
  info = device->frame().getRenderPauseDebugInfo();
  EXPECT_EQ(7, info.resumeFailedTraceId);
  EXPECT_EQ(3, info.resumeFailedAppState);
  EXPECT_GT(info.resumeFailedTime, 0);

  device->frame().recordRenderResume(8);
  EXPECT_TRUE(device->frameSync().renderResumeFlag());
  EXPECT_FALSE(controller->isPaused());
  info = device->frame().getRenderPauseDebugInfo();
  EXPECT_FALSE(info.isPause);
  EXPECT_EQ(0, info.pauseTraceId);
  EXPECT_EQ(0, info.pauseTime);
  EXPECT_EQ(0, info.resumeFailedTraceId);
  EXPECT_EQ(0, info.resumeFailedTime);
  EXPECT_EQ(8, info.resumeSuccessTraceId);
  EXPECT_GT(info.resumeSuccessTime, 0);

  // A later pause forgets the resume.
  device->frame().recordRenderPause(9);
  info = device->frame().getRenderPauseDebugInfo();
  EXPECT_EQ(9, info.pauseTraceId);
  EXPECT_EQ(0, info.resumeSuccessTraceId);
  EXPECT_EQ(0, info.resumeSuccessTime);

  // The keyed fields go into the view's diagnostics object.
  device->frame().recordResumeFailed(10, 2);
  qtk::dyobj::Dyobj out(qtk::dyobj::details::SimpleAllocator::Instance());
  veld::WriteRenderPauseDebugInfo(device->frame().getRenderPauseDebugInfo(), &out);
  std::map<std::string, std::string> fields;
  ASSERT_TRUE(out.ToTextMap(fields));
  EXPECT_EQ(13u, fields.size());
  EXPECT_EQ("9", fields["pauseTraceId"]);
  EXPECT_EQ("true", fields["isPause"]);
  EXPECT_EQ("2", fields["deviceId"]);
  EXPECT_EQ("10", fields["resumeFaildTraceId"]);
  EXPECT_EQ("2", fields["resumeFaildAppState"]);
  EXPECT_EQ(1u, fields.count("currentViewState"));
}

TEST_F(RenderDeviceFrameTest, ResumeFlagReachesEveryViewAndTheMainViewMessage) {
  DevicePtr device = MakeDevice();
  FrameTestView* main = AddView(device.Get(), 1, true);
  FrameTestView* other = AddView(device.Get(), 2);

  device->frame().setRenderResumeFlg(false);
  EXPECT_EQ(std::vector<std::string>({"1.resumeflg:0", "1.message:38:1:0", "2.resumeflg:0"}), log_);
  EXPECT_EQ(2, main->lastInfo.deviceId);
  EXPECT_GT(other->lastInfo.currentTime, 0);
  veld::RenderPauseDebugInfo info = device->frame().getRenderPauseDebugInfo();
  EXPECT_GT(info.pauseTimes[veld::RenderPauseDebugInfo::kHistory - 1], 0);
  EXPECT_EQ(0, info.resumeTimes[veld::RenderPauseDebugInfo::kHistory - 1]);

  log_.clear();
  device->frame().setRenderResumeFlg(true);
  EXPECT_EQ(std::vector<std::string>({"1.resumeflg:1", "1.message:37:1:1", "2.resumeflg:1"}), log_);
  info = device->frame().getRenderPauseDebugInfo();
  EXPECT_GT(info.resumeTimes[veld::RenderPauseDebugInfo::kHistory - 1], 0);
  // The history shifts: the oldest entries are still empty.
  EXPECT_EQ(0, info.resumeTimes[0]);
}

TEST_F(RenderDeviceFrameTest, PipelineStateCacheSavedAfterTheFirstFrames) {
  DevicePtr device = MakeDevice();
  FrameTestView* main = AddView(device.Get(), 1, true);
  device->frame().setPSOLoaded(true);

  Frame(device.Get());
  EXPECT_EQ(-1, device->frame().getPSOFrameCounter()) << "waits for the first frame";
  main->firstFrame = true;
  std::vector<int32_t> counters;
  for (int i = 0; i < 10; ++i) {
    Frame(device.Get());
    counters.push_back(device->frame().getPSOFrameCounter());
  }
  EXPECT_EQ(std::vector<int32_t>({2, 3, 4, 5, 6, 7, 8, 9, 0, 0}), counters);
  EXPECT_EQ(1, main->psoSaves);
  EXPECT_FALSE(device->frame().isPSOLoaded());

  // Without a main view there is nothing to save for: the flag goes.
  DevicePtr other = MakeDevice();
  AddView(other.Get(), 1, false)->firstFrame = true;
  other->frame().setPSOLoaded(true);
  Frame(other.Get());
  EXPECT_FALSE(other->frame().isPSOLoaded());

  // A taken cache file counts the frames too but is saved only when the
  // render system's states changed since (none here, without one).
  DevicePtr imported = MakeDevice();
  FrameTestView* importedMain = AddView(imported.Get(), 1, true);
  imported->frame().setPSOImported(true);
  importedMain->firstFrame = true;
  for (int i = 0; i < 10; ++i) Frame(imported.Get());
  EXPECT_EQ(0, imported->frame().getPSOFrameCounter());
  EXPECT_EQ(0, importedMain->psoSaves);
  EXPECT_FALSE(imported->frame().isPSOImported());
}

TEST_F(RenderDeviceFrameTest, SplitConfigurationSavedUntilItSucceeds) {
  DevicePtr device = MakeDevice(veld::kVendorVulkan);
  ASSERT_TRUE(device->frame().isCheckSplit());
  device->frame().CheckRenderSystemStatus();  // no main view yet: nothing to save
  FrameTestView* main = AddView(device.Get(), 1, true);
  device->frame().CheckRenderSystemStatus();
  EXPECT_EQ(1, main->splitSaves);
  EXPECT_TRUE(device->frame().isCheckSplit());
  main->splitSaveResult = true;
  device->frame().CheckRenderSystemStatus();
  device->frame().CheckRenderSystemStatus();
  EXPECT_EQ(2, main->splitSaves);
  EXPECT_FALSE(device->frame().isCheckSplit());
}

TEST_F(RenderDeviceFrameTest, NakeEyeDevice) {
  struct Case {
    bool enabled;
    int32_t mode;
    float left;
    float right;
    bool expected;
  };
  const Case cases[] = {{false, 3, 1.0f, 1.0f, false},
                        {true, 1, 0.0f, 0.0f, true},
                        {true, 3, 1.0f, 1.0f, true},
                        {true, 3, 0.0f, 1.0f, false},
                        {true, 3, 1.0f, 1e-9f, false}};
  for (const Case& c : cases) {
    DevicePtr device = MakeDevice();
    FrameTestView* view = AddView(device.Get(), 1);
    view->nakeEye = c.enabled;
    view->nakeEyeMode = c.mode;
    view->leftEye = c.left;
    view->rightEye = c.right;
    view->states().SetBool(vitrel::kBoolStateNakedEye, !c.expected);
    EXPECT_EQ(c.expected, device->frame().isNakeEyeDevices()) << c.enabled << " " << c.mode << " " << c.left;
    EXPECT_EQ(c.expected, view->states().GetBool(vitrel::kBoolStateNakedEye));
    EXPECT_EQ(c.expected, view->cameraNakeEye);
  }

  // Only a device with exactly one view is asked; nothing changes otherwise.
  DevicePtr device = MakeDevice();
  EXPECT_FALSE(device->frame().isNakeEyeDevices());
  FrameTestView* a = AddView(device.Get(), 1);
  AddView(device.Get(), 2);
  a->nakeEye = true;
  EXPECT_FALSE(device->frame().isNakeEyeDevices());
  EXPECT_FALSE(a->cameraNakeEye);
}

TEST_F(RenderDeviceFrameTest, RenderInfoPerEngine) {
  DevicePtr device = MakeDevice(veld::kVendorOpenGLES3, false, true);
  FrameTestView* view = AddView(device.Get(), 42);
  veld::MapViewRenderInfo info;
  EXPECT_FALSE(device->frame().getRenderInfo(42, &info));
  view->statistics.flag = 1;
  view->statistics.value1 = 7;
  view->statistics.value3 = 0.5f;
  Frame(device.Get());
  ASSERT_TRUE(device->frame().getRenderInfo(42, &info));
  EXPECT_EQ(1, info.flag);
  EXPECT_EQ(7, info.value1);
  EXPECT_FLOAT_EQ(0.5f, info.value3);
  EXPECT_FALSE(device->frame().getRenderInfo(41, &info));
  EXPECT_FALSE(device->frame().getRenderInfo(42, nullptr));

  // Without the render-info switch nothing is kept.
  DevicePtr plain = MakeDevice();
  AddView(plain.Get(), 42);
  Frame(plain.Get());
  EXPECT_FALSE(plain->frame().getRenderInfo(42, &info));
}

TEST_F(RenderDeviceFrameTest, LogicalFrameLimiter) {
  DevicePtr device = MakeDevice();
  EXPECT_TRUE(device->canStartLogicalFrame());
  EXPECT_TRUE(device->canStartLogicalFrame());
  // One frame a second: the first passes, one right after it does not.
  device->frameSync().setLogicalFrameRate(1);
  EXPECT_TRUE(device->canStartLogicalFrame());
  EXPECT_FALSE(device->canStartLogicalFrame());
  device->frameSync().setLogicalFrameRate(0);
  EXPECT_TRUE(device->canStartLogicalFrame());
}

TEST_F(RenderDeviceFrameTest, HandshakeOffInVsyncMode) {
  LogCollector logs;
  DevicePtr device = MakeDevice(veld::kVendorOpenGLES3, true);
  ASSERT_TRUE(device->identity().isVsyncMode());
  AddView(device.Get(), 1);
  // Two logic frames without a render would wait in the plain mode.
  LogicFrame(device.Get());
  LogicFrame(device.Get());
  RenderFrame(device.Get());
  EXPECT_EQ(0, logs.Count("MutexThreadLock"));
  EXPECT_EQ(0, logs.Count("MutexThreadUnlock"));
}

TEST_F(RenderDeviceFrameTest, SkipRenderWithoutCurrentContext) {
  DevicePtr device = MakeDevice();
  AddView(device.Get(), 1);
  LogicFrame(device.Get());
  // No context to make current: the logic thread is released, the views'
  // skipped-frame hooks do not run.
  device->frame().skipRender();
  EXPECT_TRUE(Events("1.skippedframe").empty());
  LogicFrame(device.Get());  // would wait if skipRender had not unlocked
  EXPECT_EQ(2, device->frameSync().preCullingCount());
  RenderFrame(device.Get());
}

}  // namespace
