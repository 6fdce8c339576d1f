// The map controller's logic frame and render on a device with its own GL
// and logic threads (no EGL surface: every render is a skipped one): the
// order of the frame steps, the slow-frame event and the frame-rate reports.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/properties.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

// Everything the frame steps touch, in the order it happened.
class CtrlFrameJournal {
 public:
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(what);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A bare view that notes its frame stages.
class CtrlJournalView : public CMapView {
 public:
  CtrlJournalView(int32_t engineId, CtrlFrameJournal* journal) : CMapView(engineId), journal_(journal) {
    setDeviceSide(std::make_unique<Hooks>(*this));
    states_.SetupEntries();
    states_.SetBool(vitrel::kBoolStateStartFinished, true);  // started
  }
  vitrel::StateMachine* getStateMachine() override { return &states_; }

 protected:
  void onPreCulling(int32_t) { journal_->Note("view.preculling"); }
  void onCulling(int32_t) { journal_->Note("view.culling"); }
  void onUpdate(int32_t) { journal_->Note("view.update"); }
  void onPreRender(int32_t) { journal_->Note("view.prerender"); }

 private:
  CtrlFrameJournal* journal_;
  vitrel::StateMachine states_;

 private:
  // The view's device side, with this view's hooks.
  class Hooks : public veld::MapViewDeviceStages {
   public:
    explicit Hooks(CtrlJournalView& owner) : MapViewDeviceStages(owner, nullptr), owner_(owner) {}

   protected:
    void onPreCulling(int32_t arg) override { owner_.onPreCulling(arg); }
    void onCulling(int32_t arg) override { owner_.onCulling(arg); }
    void onUpdate(int32_t arg) override { owner_.onUpdate(arg); }
    void onPreRender(int32_t arg) override { owner_.onPreRender(arg); }

   private:
    CtrlJournalView& owner_;
  };
};

// A device task that stays queued: it notes each run and takes `delayMs`.
class CtrlJournalTask : public CRenderDeviceTask {
 public:
  CtrlJournalTask(int32_t type, int32_t deviceId, CtrlFrameJournal* journal, std::shared_ptr<std::atomic<int>> delay)
      : CRenderDeviceTask(type, deviceId), journal_(journal), delay_(std::move(delay)) {}
  bool Execute(CGLRenderDevice*) override {
    journal_->Note(getType() == kTaskCanvasViewInit ? "task.render" : "task.logic");
    const int delay = delay_ != nullptr ? delay_->load() : 0;
    if (delay > 0) qtk::SleepMillis(delay);
    return false;
  }

 private:
  CtrlFrameJournal* journal_;
  std::shared_ptr<std::atomic<int>> delay_;
};

class CtrlJournalEvents : public IEGLDeviceEventObserver {
 public:
  explicit CtrlJournalEvents(CtrlFrameJournal* journal) : journal_(journal) {}
  void onRenderEvent(const EGLRenderEventParam& param) override {
    journal_->Note("event" + std::to_string(param.eventCode));
    if (param.eventCode == kRenderEventSlowFrames) ++slowEvents;
  }
  std::atomic<int> slowEvents{0};

 private:
  CtrlFrameJournal* journal_;
};

class CtrlJournalFrames : public IMapFrameObserver {
 public:
  explicit CtrlJournalFrames(CtrlFrameJournal* journal) : journal_(journal) {}
  void onLogicFrame(const MapLogicFrameInfo& info) override {
    journal_->Note("observer.logic");
    if (info.endMicros < info.startMicros) ++badTimes;
  }
  void onRenderFrame(const MapRenderFrameInfo& info) override {
    journal_->Note("observer.render");
    if (info.endMicros < info.startMicros) ++badTimes;
    std::lock_guard<std::mutex> lock(mutex_);
    if (reportPending_) reportEnds_.push_back(info.endMicros);
    reportPending_ = false;
  }
  void onFrameRate(int32_t, int32_t zero, int32_t engineId, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reportPending_ = true;
    reportEngine_ = engineId;
    if (zero != 0) ++badTimes;
  }
  // End times of the renders that carried a frame-rate report.
  std::vector<int64_t> ReportEnds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportEnds_;
  }
  int32_t ReportEngine() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportEngine_;
  }
  std::atomic<int> badTimes{0};

 private:
  CtrlFrameJournal* journal_;
  std::mutex mutex_;
  bool reportPending_ = false;
  int32_t reportEngine_ = -1;
  std::vector<int64_t> reportEnds_;
};

class MapControllerFrameMtTest : public ::testing::Test {
 protected:
  MapControllerFrameMtTest() : events_(&journal_), frames_(&journal_) {}

  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    controller_.setEGLDeviceEventObserver(&events_);
    deviceCreated_ = qtk::WallClockMicros();
    id_ = controller_.createDevice(DeviceCreateParam());
    ASSERT_EQ(0, id_);
    device_ = controller_.getDevicesManager().GetDevice(id_);
    ASSERT_NE(nullptr, device_.Get());
  }
  void TearDown() override {
    if (device_ != nullptr) {
      device_->frameSync().MutexThreadUnlock();
      if (view_ != nullptr) device_->removeMapView(view_->getEngineId());
    }
    device_ = nullptr;
    controller_.unInitialize();
  }

  void AddView(int32_t engineId) {
    view_ = vitrel::SmartPtr<CtrlJournalView>::Adopt(new CtrlJournalView(engineId, &journal_));
    ASSERT_NE(INT_MAX, device_->addMapView(view_.Get()));
  }
  void LogicFrame(EGLDeviceID id) {
    maptest::RunOnDevice<bool>(device_.Get(), kExecutorLogical, [this, id]() {
      controller_.frameLoop().doLogicalFunction(id);
      return true;
    });
  }
  void Render(EGLDeviceID id) {
    maptest::RunOnGL<bool>(device_.Get(), [this, id]() {
      controller_.frameLoop().doRenderASync(id);
      return true;
    });
  }

  CtrlFrameJournal journal_;
  CtrlJournalEvents events_;
  CtrlJournalFrames frames_;
  CZvOrvoController controller_;
  EGLDeviceID id_ = -1;
  int64_t deviceCreated_ = 0;
  RenderDeviceWrap device_;
  vitrel::SmartPtr<CtrlJournalView> view_;
};

TEST_F(MapControllerFrameMtTest, LogicFrameThenRenderRunTheirStepsInOrder) {
  AddView(3);
  controller_.frameLoop().setFrameObserver(id_, &frames_);
  device_->addTask(new CtrlJournalTask(kTaskChangeContextScale, id_, &journal_, nullptr), true);
  device_->addTask(new CtrlJournalTask(kTaskCanvasViewInit, id_, &journal_, nullptr), false);
  for (int frame = 0; frame < 3; ++frame) {
    LogicFrame(id_);
    Render(id_);
    // Logic: its tasks before the views' logic, the observer last. Render:
    // event 0, its tasks, then (no surface to make current) the skipped
    // frame without drawing, the observer last.
    EXPECT_EQ(std::vector<std::string>({"task.logic", "view.preculling", "view.culling", "view.update",
                                        "observer.logic", "event0", "task.render", "observer.render"}),
              journal_.Take())
        << "frame " << frame;
  }
  EXPECT_EQ(0, frames_.badTimes.load());
  EXPECT_EQ(3, device_->frameSync().preCullingCount());
  EXPECT_EQ(3, device_->frameSync().preRenderCount());

  // The all-devices call runs the same steps without the frame observer.
  LogicFrame(kAllRenderDevices);
  Render(kAllRenderDevices);
  EXPECT_EQ(std::vector<std::string>(
                {"task.logic", "view.preculling", "view.culling", "view.update", "event0", "task.render"}),
            journal_.Take());
}

TEST_F(MapControllerFrameMtTest, FiveSlowRendersInARowRaiseTheSlowFrameEventOnce) {
  controller_.frameLoop().setFrameObserver(id_, &frames_);
  std::shared_ptr<std::atomic<int>> delay = std::make_shared<std::atomic<int>>(0);
  device_->addTask(new CtrlJournalTask(kTaskCanvasViewInit, id_, &journal_, delay), false);
  auto slowRenders = [&](int count, EGLDeviceID id) {
    delay->store(static_cast<int>(kSlowFrameMillis) + 15);
    for (int i = 0; i < count; ++i) Render(id);
    delay->store(0);
  };
  // Four slow renders; two slow all-devices renders neither count nor reset.
  slowRenders(4, id_);
  EXPECT_EQ(4, controller_.frameLoop().getSlowFrameCount());
  slowRenders(2, kAllRenderDevices);
  EXPECT_EQ(4, controller_.frameLoop().getSlowFrameCount());
  EXPECT_EQ(0, events_.slowEvents.load());
  // A render of 200 ms or less restarts the count.
  Render(id_);
  EXPECT_EQ(0, controller_.frameLoop().getSlowFrameCount());
  slowRenders(4, id_);
  EXPECT_EQ(0, events_.slowEvents.load());
  slowRenders(1, id_);
  EXPECT_EQ(1, events_.slowEvents.load());
  EXPECT_EQ(0, controller_.frameLoop().getSlowFrameCount());
  slowRenders(1, id_);
  EXPECT_EQ(1, events_.slowEvents.load());
  EXPECT_EQ(1, controller_.frameLoop().getSlowFrameCount());
}

TEST_F(MapControllerFrameMtTest, FrameRateReportsAreMoreThanASecondApart) {
  AddView(4);
  controller_.frameLoop().setFrameObserver(id_, &frames_);
  // Renders of all devices never report.
  const int64_t allStart = qtk::MonotonicMillis();
  while (qtk::MonotonicMillis() - allStart < 1100) {
    Render(kAllRenderDevices);
    qtk::SleepMillis(5);
  }
  EXPECT_TRUE(frames_.ReportEnds().empty());
  const int64_t start = qtk::MonotonicMillis();
  while (qtk::MonotonicMillis() - start < 2300) {
    Render(id_);
    qtk::SleepMillis(5);
  }
  const std::vector<int64_t> ends = frames_.ReportEnds();
  // The first report comes at once (more than a second passed since the
  // device was made), the next one a second later; a loaded machine may miss
  // the last.
  ASSERT_GE(ends.size(), 2u);
  ASSERT_LE(ends.size(), 3u);
  EXPECT_GE(ends[0] - deviceCreated_, static_cast<int64_t>(kFrameRateReportMicros));
  for (size_t i = 1; i < ends.size(); ++i) {
    EXPECT_GE(ends[i] - ends[i - 1], static_cast<int64_t>(kFrameRateReportMicros)) << i;
  }
  // The device has no bound engine: the report names engine 0.
  EXPECT_EQ(0, frames_.ReportEngine());
}

TEST_F(MapControllerFrameMtTest, AllDevicesWithoutDevicesLogsOnlyBeginAndEnd) {
  controller_.destroyDevice(id_);
  device_->frameSync().MutexThreadUnlock();
  device_ = nullptr;
  maptest::MapLogCapture log;
  controller_.frameLoop().doLogicalFunction(kAllRenderDevices);
  controller_.frameLoop().doRenderASync(kAllRenderDevices);
  EXPECT_EQ(1, log.Count("TAG_MAP_LOGICAL_BEGIN deviceID [9]"));
  EXPECT_EQ(1, log.Count("TAG_MAP_LOGICAL_END deviceID [9] [0]"));
  EXPECT_EQ(0, log.Count("begin ===========>"));
  EXPECT_TRUE(journal_.Take().empty());
}

// A host file store that counts the reads and writes of the renderer file.
class CtrlRenderStringStore : public HostFileStore {
 public:
  bool read(int32_t module, const char* name, int32_t, void** data, int64_t* length) override {
    if (module != 101 || strcmp(name, "map_renderer_string.kpz") != 0) return false;
    ++reads;
    if (saved.empty()) return false;
    *data = malloc(saved.size());
    memcpy(*data, saved.data(), saved.size());
    *length = static_cast<int64_t>(saved.size());
    return true;
  }
  bool write(int32_t module, const char* name, int32_t, void* data, int64_t size, bool) override {
    if (module != 101 || strcmp(name, "map_renderer_string.kpz") != 0) return false;
    ++writes;
    saved.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    return true;
  }
  int reads = 0;
  int writes = 0;
  std::string saved;
};

// Three logic frames of a device with a main view on a system of SDK level
// `sdk`; exits with 10 x the renderer-file reads + its writes (the check
// is once per process, so each level runs in a process of its own).
void CtrlRenderStringFrames(const char* sdk) {
  platform::SetSystemProperty("ro.build.version.sdk", sdk);
  CtrlRenderStringStore store;
  SetHostFileStore(&store);
  int code = 99;
  {
    CZvOrvoController controller;
    if (controller.initialize(MapEnv()) && controller.createDevice(DeviceCreateParam()) == 0) {
      RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
      CtrlFrameJournal journal;
      vitrel::SmartPtr<CtrlJournalView> view =
          vitrel::SmartPtr<CtrlJournalView>::Adopt(new CtrlJournalView(1, &journal));
      view->deviceSide().setMainView(true);
      device->addMapView(view.Get());
      for (int frame = 0; frame < 3; ++frame) {
        maptest::RunOnDevice<bool>(device.Get(), kExecutorLogical, [&]() {
          controller.frameLoop().doLogicalFunction(0);
          return true;
        });
        device->frameSync().MutexThreadUnlock();  // no render takes the frames
      }
      device->removeMapView(1);
      code = store.reads * 10 + store.writes;
    }
  }
  SetHostFileStore(nullptr);
  exit(code);
}

TEST(MapControllerRenderStringTest, TheSavedRendererIsCheckedOnceAndOnlyUpToSdk28) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Up to 28: read once (nothing saved; without a renderer text nothing is
  // written), never again in the later frames.
  EXPECT_EXIT(CtrlRenderStringFrames("28"), ::testing::ExitedWithCode(10), "");
  EXPECT_EXIT(CtrlRenderStringFrames("21"), ::testing::ExitedWithCode(10), "");
  // Above 28 the check is done at once.
  EXPECT_EXIT(CtrlRenderStringFrames("29"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veld
