// The render operator on devices whose executors are one manual executor of
// the test: every posted render message is visible with its executor and
// delay, and runs only when the test says so.
#include "map_modules/framework/device/render_operator.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

// Host executor proxy whose posts wait in a list until the test runs them.
class ManualExecutor : public IThreadExecutorProxy {
 public:
  struct Item : ICancelable {
    bool cancel() override {
      bool ok = !started;
      cancelled = true;
      return ok;
    }
    bool cancelled = false;
    bool started = false;
  };
  struct Entry {
    EMsgExecutorThreadType type;
    unsigned long delay;
    ExcectorFunc func;
    std::shared_ptr<Item> item;
  };

  void post(EMsgExecutorThreadType type, const ExcectorFunc& func) override { Add(type, func, 0); }
  void postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delay) override {
    Add(type, func, delay);
  }
  CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func) override {
    return std::make_shared<CancelableHolder>(Add(type, func, 0));
  }
  CancelableHolderPtr cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                            unsigned long delay) override {
    return std::make_shared<CancelableHolder>(Add(type, func, delay));
  }

  // Delays of the posts of `type` that neither ran nor were cancelled.
  std::vector<unsigned long> Pending(EMsgExecutorThreadType type) const {
    std::vector<unsigned long> out;
    for (const Entry& e : entries_) {
      if (e.type == type && !e.item->cancelled && !e.item->started) out.push_back(e.delay);
    }
    return out;
  }
  size_t Posted() const { return entries_.size(); }
  size_t Cancelled() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.item->cancelled; }));
  }
  // Runs the oldest pending post of `type`; false when there is none.
  bool RunNext(EMsgExecutorThreadType type) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.type != type || e.item->cancelled || e.item->started) continue;
      e.item->started = true;
      ExcectorFunc func = e.func;  // the list may grow while it runs
      func();
      return true;
    }
    return false;
  }
  // Runs pending posts of both executors until none is left (bounded).
  int RunAll(int limit = 100) {
    int ran = 0;
    while (ran < limit && (RunNext(kExecutorLogical) || RunNext(kExecutorGL))) ++ran;
    return ran;
  }
  void Clear() { entries_.clear(); }

 private:
  std::shared_ptr<Item> Add(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delay) {
    auto item = std::make_shared<Item>();
    entries_.push_back(Entry{type, delay, func, item});
    return item;
  }

  std::vector<Entry> entries_;
};

// Stands in for the map controller's frame steps.
class StepDelegate : public DeviceEventDelegate {
 public:
  StepDelegate() : DeviceEventDelegate(nullptr) {}
  void onRender(EGLDeviceID id) override {
    logic.push_back(id);
    if (logicCostMs > 0) qtk::SleepMillis(static_cast<uint32_t>(logicCostMs));
  }
  void onRenderASync(EGLDeviceID id) override {
    int64_t start = qtk::MonotonicMicros();
    renders.push_back(id);
    if (renderCostMs > 0) qtk::SleepMillis(static_cast<uint32_t>(renderCostMs));
    lastRenderMicros = qtk::MonotonicMicros() - start;
  }
  void onAutoDropFrame(EGLDeviceID id) override { drops.push_back(id); }

  std::vector<EGLDeviceID> logic;
  std::vector<EGLDeviceID> renders;
  std::vector<EGLDeviceID> drops;
  int logicCostMs = 0;
  int renderCostMs = 0;
  int64_t lastRenderMicros = 0;  // what the last render really took
};

class RenderOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    op_ = vitrel::SmartPtr<CRenderOperatorImplEx>::Adopt(new CRenderOperatorImplEx(&devices_, false));
    op_->setDelegate(&delegate_);
  }
  void TearDown() override {
    for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) devices_.ClearDevice(id);
    exec_.Clear();
    op_ = nullptr;
  }

  struct DeviceOptions {
    bool threaded = true;
    bool vsync = false;
    int32_t vendor = kVendorOpenGLES3;
    // The test thread is the device's logic (and GL) thread.
    bool onTestThread = false;
  };

  CGLRenderDevice* AddDevice(EGLDeviceID id, const DeviceOptions& o) {
    CGLRenderDevice* device = new CGLRenderDevice(id, o.threaded, true, nullptr, o.vendor, o.vsync, false);
    device->setRenderOperator(op_.Get());
    uint64_t host = o.onTestThread ? orvo_app::GetMessageThreadFactory()->currentThreadId() : 0x7fff0000u + id;
    device->initThreads(&exec_, kThreadModeProxy, nullptr, host);
    devices_.SetDevice(id, device);
    return device;
  }
  CGLRenderDevice* AddDevice(EGLDeviceID id) { return AddDevice(id, DeviceOptions()); }

  // Pause and resume requests reach the device's frame-rate controller.
  static void PauseReachesController(CGLRenderDevice* device) { device->frameSync().setControllerPauseFlag(true); }
  // Has the operator pace the device once (a render request of the host),
  // then stops its loop: the device is left paced, stopped, with frames left.
  void PaceThenStop(CGLRenderDevice* device, EGLDeviceID id) {
    PauseReachesController(device);
    op_->pushRenderMessage(kGlESMsgRefresh, id, 0, -1, nullptr);
    op_->renderPause(id, 1);
    op_->renderResume(id, 1);
    exec_.Clear();
  }

  CRenderDevicesManager devices_;
  ManualExecutor exec_;
  StepDelegate delegate_;
  vitrel::SmartPtr<CRenderOperatorImplEx> op_;
};

TEST_F(RenderOperatorTest, RefusesMissingAndDyingDevices) {
  maptest::MapLogCapture log;
  CGLRenderDevice* dying = AddDevice(2);
  dying->identity().setBeToDestroy(true);
  for (EGLDeviceID id : {-1, 2, 3, 9}) {
    EXPECT_FALSE(op_->pushRenderMessage(kGlESMsgRefresh, id, 0, -1, nullptr)) << id;
    EXPECT_FALSE(op_->pushRenderMessageAsyncRenderReady(id, 0)) << id;
  }
  EXPECT_EQ(log.Count("device had destroy return"), 8);
  EXPECT_EQ(log.Count("AsyncRenderReady deviceId="), 4);
  EXPECT_EQ(exec_.Posted(), 0u);
}

TEST_F(RenderOperatorTest, TypesThatAreNoRenderMessagesPostNothing) {
  AddDevice(0);
  for (int type : {1, 2, 6, 7, 9, 12}) {
    EXPECT_TRUE(op_->pushRenderMessage(static_cast<GlESMessageType>(type), 0, 0, -1, nullptr)) << type;
  }
  EXPECT_EQ(exec_.Posted(), 0u);
}

TEST_F(RenderOperatorTest, EachKindKeepsOnlyItsNewestPendingMessage) {
  struct Case {
    GlESMessageType type;
    EMsgExecutorThreadType executor;
  } cases[] = {{kGlESMsgRefresh, kExecutorLogical},
               {kGlESMsgRenderAsync, kExecutorGL},
               {kGlESMsgRenderReady, kExecutorGL},
               {kGlESMsgDropFrame, kExecutorLogical}};
  AddDevice(1);
  for (const Case& k : cases) {
    exec_.Clear();
    EXPECT_TRUE(op_->pushRenderMessage(k.type, 1, 100, 33, nullptr));
    EXPECT_TRUE(op_->pushRenderMessage(k.type, 1, 5, 33, nullptr));
    EXPECT_EQ(exec_.Posted(), 2u) << k.type;
    EXPECT_EQ(exec_.Pending(k.executor), (std::vector<unsigned long>{5})) << k.type;
  }
  // Kinds do not replace each other.
  exec_.Clear();
  op_->pushRenderMessage(kGlESMsgRefresh, 1, 40, -1, nullptr);
  op_->pushRenderMessage(kGlESMsgDropFrame, 1, 500, -1, nullptr);
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{40, 500}));

  // Two refreshes within the delay of the first: only the second runs.
  exec_.Clear();
  op_->pushRenderMessage(kGlESMsgRefresh, 1, 100, -1, nullptr);
  op_->pushRenderMessage(kGlESMsgRefresh, 1, 10, -1, nullptr);
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.logic.size(), 1u);
}

TEST_F(RenderOperatorTest, RequireRenderTwiceBeforeItRunsPostsOneRequest) {
  CGLRenderDevice* device = AddDevice(3);
  op_->RequireRenderImmediately(3, false);
  op_->RequireRenderImmediately(3, false);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
  EXPECT_TRUE(device->frameSync().requireRenderFlag().load());

  // The request starts the loop: a refresh now and a ready message for the
  // GL side.
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_FALSE(device->frameSync().requireRenderFlag().load());
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{0}));
  EXPECT_EQ(exec_.Pending(kExecutorGL), (std::vector<unsigned long>{0}));

  // Once it ran, the next request goes through again.
  op_->RequireRenderImmediately(3, false);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 2u);
}

TEST_F(RenderOperatorTest, RequireRenderOnTheLogicThreadRunsAtOnce) {
  DeviceOptions o;
  o.onTestThread = true;
  CGLRenderDevice* device = AddDevice(4, o);
  op_->RequireRenderImmediately(4, false);
  EXPECT_FALSE(device->frameSync().requireRenderFlag().load());
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{0}));
  EXPECT_EQ(exec_.Pending(kExecutorGL), (std::vector<unsigned long>{0}));
}

TEST_F(RenderOperatorTest, RequireRenderThatCouldNotBePostedDoesNotBlockTheNext) {
  // A device without an executor: the request is lost, and the next one
  // must be able to try again.
  CGLRenderDevice* device = new CGLRenderDevice(5, true, true, nullptr, kVendorOpenGLES3, false, false);
  device->initThreads(nullptr, kThreadModeProxy, nullptr, 0x7fff0005u);
  devices_.SetDevice(5, device);
  op_->RequireRenderImmediately(5, false);
  EXPECT_FALSE(device->frameSync().requireRenderFlag().load());
  device->threads().setThreadProxy(&exec_);
  op_->RequireRenderImmediately(5, false);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
}

TEST_F(RenderOperatorTest, PauseCancelsPendingRefreshAndDropFrameAndResumePostsNothing) {
  CGLRenderDevice* device = AddDevice(1);
  PauseReachesController(device);
  op_->pushRenderMessage(kGlESMsgRefresh, 1, 30, -1, nullptr);
  op_->pushRenderMessage(kGlESMsgDropFrame, 1, 500, -1, nullptr);
  op_->pushRenderMessage(kGlESMsgRenderAsync, 1, 0, 33, nullptr);
  op_->renderPause(1, 11);
  EXPECT_TRUE(op_->isRenderPaused(1));
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  // Outside vsync mode the render hand-off is left alone.
  EXPECT_EQ(exec_.Pending(kExecutorGL).size(), 1u);
  EXPECT_NE(device->threads().logicalNotifyFlag() & kNotifyFlagRefreshCanceled, 0);
  // A refresh that still arrives does not run the logic frame.
  op_->pushRenderMessage(kGlESMsgRefresh, 1, 0, -1, nullptr);
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_TRUE(delegate_.logic.empty());

  int64_t before = qtk::WallClockMillis();
  RenderPauseDebugInfo paused = op_->getPauseResumeRecord(1);
  EXPECT_TRUE(paused.isPause);
  EXPECT_EQ(paused.pauseTraceId, 11);
  EXPECT_TRUE(paused.controllerPaused);
  EXPECT_GE(paused.currentTime, before);

  size_t posted = exec_.Posted();
  op_->renderResume(1, 11);
  EXPECT_FALSE(op_->isRenderPaused(1));
  EXPECT_EQ(exec_.Posted(), posted);
  RenderPauseDebugInfo resumed = op_->getPauseResumeRecord(1);
  EXPECT_FALSE(resumed.isPause);
  EXPECT_FALSE(resumed.controllerPaused);
  EXPECT_EQ(resumed.resumeSuccessTraceId, 11);

  op_->recordResumeFailed(1, 12, 3);
  RenderPauseDebugInfo failed = op_->getPauseResumeRecord(1);
  EXPECT_EQ(failed.resumeFailedTraceId, 12);
  EXPECT_EQ(failed.resumeFailedAppState, 3);
}

TEST_F(RenderOperatorTest, VsyncPauseWithARequestPendingStillLetsTheNextRequestThrough) {
  DeviceOptions o;
  o.vsync = true;
  CGLRenderDevice* device = AddDevice(2, o);
  PauseReachesController(device);
  // The resume below starts the vsync source's timer: keep its ticks away
  // from the manual executor.
  device->frame().getFrameController()->setListener(nullptr);
  device->frame().getFrameController()->setRunning(true);
  op_->RequireRenderImmediately(2, false);
  ASSERT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
  op_->renderPause(2, 3);
  // The pending request was called off...
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  op_->renderResume(2, 3);
  device->frame().getFrameController()->setRunning(true);
  // ...so the request after the resume must be posted.
  op_->RequireRenderImmediately(2, false);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
}

TEST_F(RenderOperatorTest, DropFrameRequestWakesOnlyAnIdleLoop) {
  CGLRenderDevice* device = AddDevice(0);
  IRenderFrameController* c = device->frame().getFrameController();
  // The loop still has frames: a view's request waits for its next frame.
  op_->RequireRenderImmediately(0, true);
  EXPECT_EQ(exec_.Posted(), 0u);
  // Frames used up: the controller reports the loop idle.
  while (c->sendNextFrameMessage(0) >= 0) {
  }
  ASSERT_TRUE(c->getDropFrameState());
  op_->RequireRenderImmediately(0, true);
  EXPECT_EQ(exec_.Posted(), device->frame().isStartFinished() ? 1u : 0u);
}

// --- the asynchronous render hand-off ------------------------------------------

TEST_F(RenderOperatorTest, ReadyAfterTheRestOfTheFrameInterval) {
  struct Case {
    const char* name;
    int64_t renderDuration;
    int renderCostMs;
    bool readyPosted;  // else ready at once
  } cases[] = {
      {"33 ms frame rendered in 10 ms", 33, 10, true},
      {"render took the whole interval", 33, 34, false},
      {"no frame interval", -1, 0, false},
  };
  CGLRenderDevice* device = AddDevice(5);
  CRenderMessageProxy* proxy = op_->getMessageProxy();
  for (const Case& k : cases) {
    exec_.Clear();
    delegate_.renders.clear();
    delegate_.renderCostMs = k.renderCostMs;
    device->frameSync().setAsyncReady(true);
    device->frameSync().setAsyncRenderDuration(0);
    const int64_t callStart = qtk::MonotonicMicros();
    proxy->doProcessEGLRenderASyncByDevice(op_.Get(), device, k.renderDuration, false);
    const int64_t callMs = (qtk::MonotonicMicros() - callStart) / 1000;
    EXPECT_EQ(delegate_.renders.size(), 1u) << k.name;
    std::vector<unsigned long> ready = exec_.Pending(kExecutorGL);
    // A loaded machine may stretch the sleep: the delay follows the real cost.
    // The operator measures the cost inside the call, so a call that took
    // less than 31 ms leaves at least 2 ms of the interval.
    const int64_t took = delegate_.lastRenderMicros / 1000;
    if (k.readyPosted && callMs < 31) {
      ASSERT_EQ(ready.size(), 1u) << k.name;
      // 33 - cost (23 for a render of 10 ms). The operator's own measure
      // of the cost can only be longer than the render's (preemption,
      // millisecond boundaries).
      EXPECT_LE(static_cast<int64_t>(ready[0]), 33 - took) << k.name;
      EXPECT_GE(ready[0], 1u) << k.name;
      EXPECT_FALSE(device->frameSync().isAsyncReady()) << k.name;
      ASSERT_TRUE(exec_.RunNext(kExecutorGL));
      EXPECT_TRUE(device->frameSync().isAsyncReady()) << k.name;
    } else if (!k.readyPosted) {
      EXPECT_TRUE(ready.empty()) << k.name;
      EXPECT_TRUE(device->frameSync().isAsyncReady()) << k.name;
    }
    EXPECT_FALSE(device->frameSync().isAsyncNotified()) << k.name;
  }
}

TEST_F(RenderOperatorTest, RendersOnlyWhenNotifiedAndReady) {
  CGLRenderDevice* device = AddDevice(6);
  CRenderMessageProxy* proxy = op_->getMessageProxy();
  // A new device is notified but not ready: the first hand-off waits.
  EXPECT_TRUE(device->frameSync().isAsyncNotified());
  EXPECT_FALSE(device->frameSync().isAsyncReady());
  proxy->doProcessEGLRenderASyncByDevice(op_.Get(), device, 33, false);
  EXPECT_TRUE(delegate_.renders.empty());
  // The ready message renders the waiting frame.
  proxy->doProcessEGLRenderASyncReadyByDevice(op_.Get(), device);
  EXPECT_EQ(delegate_.renders.size(), 1u);
  // Ready again (posted), but nothing new arrived: no render.
  ASSERT_TRUE(exec_.RunNext(kExecutorGL));
  EXPECT_EQ(delegate_.renders.size(), 1u);
  // A shorter interval than the last one makes the device ready at once.
  device->frameSync().setAsyncReady(false);
  proxy->doProcessEGLRenderASyncByDevice(op_.Get(), device, -1, false);
  EXPECT_EQ(delegate_.renders.size(), 2u);
  // A device being destroyed does not render.
  device->identity().setBeToDestroy(true);
  proxy->doProcessEGLRenderASyncByDevice(op_.Get(), device, -1, false);
  EXPECT_EQ(delegate_.renders.size(), 2u);
}

TEST_F(RenderOperatorTest, FrameRunsInlineForADeviceWithoutItsOwnExecutors) {
  DeviceOptions o;
  o.threaded = false;
  CGLRenderDevice* device = AddDevice(7, o);
  device->frameSync().setAsyncReady(true);
  EXPECT_TRUE(op_->pushRenderMessage(kGlESMsgRefresh, 7, 0, -1, nullptr));
  // Logic frame and render ran on the calling thread; nothing was posted.
  EXPECT_EQ(delegate_.logic.size(), 1u);
  EXPECT_EQ(delegate_.renders.size(), 1u);
  EXPECT_EQ(exec_.Posted(), 0u);
}

TEST_F(RenderOperatorTest, SharedExecutorCheckRefusesTheRender) {
  CGLRenderDevice* device = AddDevice(8);
  device->frameSync().setSharedExecutorCheck(true);
  maptest::MapLogCapture log;
  EXPECT_TRUE(op_->pushRenderMessage(kGlESMsgRenderAsync, 8, 0, 33, nullptr));
  EXPECT_EQ(exec_.Posted(), 0u);
  EXPECT_EQ(log.Count("glExecutorId==logicalExecutorId break!!!"), 1);
  device->frameSync().setSharedExecutorCheck(false);
  EXPECT_TRUE(op_->pushRenderMessage(kGlESMsgRenderAsync, 8, 0, 33, nullptr));
  EXPECT_EQ(exec_.Pending(kExecutorGL).size(), 1u);
}

// --- the plain loop -----------------------------------------------------------------

TEST_F(RenderOperatorTest, RefreshSchedulesTheNextFrameFromItsCost) {
  CGLRenderDevice* device = AddDevice(0);
  IRenderFrameController* c = device->frame().getFrameController();
  delegate_.logicCostMs = 5;
  ASSERT_TRUE(op_->pushRenderMessage(kGlESMsgRefresh, 0, 0, -1, nullptr));
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.logic.size(), 1u);
  std::vector<unsigned long> next = exec_.Pending(kExecutorLogical);
  ASSERT_EQ(next.size(), 1u);
  if (device->frame().isStartFinished()) {
    EXPECT_EQ(next[0], 0u);  // the GL side holds the rate
  } else {
    EXPECT_GE(next[0], 26u);  // 33 - cost
    EXPECT_LE(next[0], 28u);
  }
  EXPECT_EQ(exec_.Pending(kExecutorGL).size(), 1u);  // the render of this frame
  EXPECT_EQ(c->getRemainFrames(), 9);

  // Run the granted frames out: the loop then posts nothing more.
  exec_.RunAll();
  EXPECT_EQ(delegate_.logic.size(), 11u);
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  EXPECT_TRUE(exec_.Pending(kExecutorGL).empty());
  EXPECT_TRUE(c->getDropFrameState());
}

TEST_F(RenderOperatorTest, TimedRateRequestsKeepPostponingTheDropFrame) {
  CGLRenderDevice* device = AddDevice(2);
  IRenderFrameController* c = device->frame().getFrameController();
  for (int i = 0; i < 3; ++i) c->setRenderFpsWithTimer(30, true);
  EXPECT_EQ(exec_.Posted(), 3u);
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{kDropFrameDelayMs}));
  // Clearing the timed rate calls the drop off.
  c->setRenderFpsWithTimer(30, false);
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());

  c->setRenderFpsWithTimer(45, true);
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.drops, (std::vector<EGLDeviceID>{2}));
  EXPECT_EQ(c->getFps(), device->frame().isStartFinished() ? 0 : 45);
}

// A view asking for a render rate: the device snaps it and sets it on its
// controller with a timer, and the operator arms the drop-frame message.
class RateView : public CMapView {
 public:
  RateView(int32_t engineId, int32_t fps) : CMapView(engineId), fps_(fps) {}
  int32_t getRenderFps() override { return fps_; }

 private:
  int32_t fps_;
};

TEST_F(RenderOperatorTest, ViewRatesAreSnappedAndArmTheDropFrame) {
  struct Case {
    int32_t viewFps;
    int32_t setFps;
  } cases[] = {{45, 60}, {26, 30}, {22, 20}, {15, 15}, {60, 60}};
  for (const Case& k : cases) {
    exec_.Clear();
    CGLRenderDevice* device = AddDevice(0);
    vitrel::SmartPtr<RateView> view = vitrel::SmartPtr<RateView>::Adopt(new RateView(1, k.viewFps));
    device->addMapView(view.Get());
    device->frame().UpdateFPS();
    EXPECT_EQ(device->frame().getFrameController()->getFps(), k.setFps) << k.viewFps;
    EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{kDropFrameDelayMs})) << k.viewFps;
    devices_.ClearDevice(0);
  }
}

// --- vsync --------------------------------------------------------------------------

TEST_F(RenderOperatorTest, VsyncFrameRendersOnTheTick) {
  DeviceOptions o;
  o.vsync = true;
  CGLRenderDevice* device = AddDevice(3, o);
  ASSERT_TRUE(device->identity().isVsyncMode());
  IRenderFrameController* c = device->frame().getFrameController();
  c->setRunning(true);  // running without the source's timer

  ASSERT_TRUE(op_->pushRenderMessage(kGlESMsgRefresh, 3, 0, -1, nullptr));
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.logic.size(), 1u);
  // No next refresh from the logic side; the render waits for a tick.
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  ASSERT_TRUE(exec_.RunNext(kExecutorGL));
  EXPECT_TRUE(delegate_.renders.empty());

  EXPECT_TRUE(op_->vsyncTick(3));
  ASSERT_TRUE(exec_.RunNext(kExecutorGL));
  EXPECT_EQ(delegate_.renders.size(), 1u);

  // A tick whose ready message replaced a pending one answers false once.
  op_->resetTickcountVsync(5, 3);
  EXPECT_EQ(c->getRemainFrames(), 5);
  device->threads().setCancelableHolder(CancelableHolderPtr(), kGlESMsgRenderReady);
  EXPECT_NE(device->threads().logicalNotifyFlag() & kNotifyFlagRenderAsyncCanceled, 0);
  EXPECT_FALSE(op_->vsyncTick(3));
  EXPECT_TRUE(op_->vsyncTick(3));
}

TEST_F(RenderOperatorTest, SuspensionWarningAfterTenSkippedVsyncRenders) {
  DeviceOptions o;
  o.vsync = true;
  CGLRenderDevice* device = AddDevice(4, o);
  CRenderMessageProxy* proxy = op_->getMessageProxy();
  // A render resets the process-wide skip count.
  device->frameSync().setAsyncReady(true);
  device->frameSync().setAsyncNotified(true);
  proxy->doRenderASync(op_.Get(), device);
  ASSERT_EQ(CRenderMessageProxy::getSkipCount(), 0);

  maptest::MapLogCapture log;
  for (int i = 0; i < 10; ++i) proxy->doRenderASync(op_.Get(), device);
  EXPECT_EQ(log.Count("rendering may appear suspended"), 0);
  proxy->doRenderASync(op_.Get(), device);
  proxy->doRenderASync(op_.Get(), device);
  EXPECT_EQ(log.Count("rendering may appear suspended"), 2);
}

// --- render requests of the views ---------------------------------------------------

TEST_F(RenderOperatorTest, RenderRequestStartsAStoppedLoopAndLeavesAPacedOneAlone) {
  CGLRenderDevice* device = AddDevice(1);
  IRenderFrameController* c = device->frame().getFrameController();
  // A device the operator never paced is driven by its host, whose next
  // frame draws the change: the request posts nothing.
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Posted(), 0u);
  // A paced device whose loop has stopped, with frames left and nothing
  // posted: the request starts the loop, a refresh now and the GL side made
  // ready.
  PaceThenStop(device, 1);
  ASSERT_GT(c->getRemainFrames(), 0);
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{0}));
  EXPECT_EQ(exec_.Pending(kExecutorGL), (std::vector<unsigned long>{0}));
  // With the refresh on its way a second request adds nothing.
  const size_t started = exec_.Posted();
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Posted(), started);

  // The refresh runs the logic frame and schedules the next one itself; a
  // request meanwhile adds nothing.
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.logic.size(), 1u);
  ASSERT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
  const size_t posted = exec_.Posted();
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Posted(), posted);

  // Frames used up: a request brings the next refresh forward (replacing the
  // pending one) and leaves the GL side to the loop.
  while (c->sendNextFrameMessage(0) >= 0) {
  }
  const std::vector<unsigned long> gl = exec_.Pending(kExecutorGL);
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Posted(), posted + 1);
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{0}));
  EXPECT_EQ(exec_.Pending(kExecutorGL), gl);

  // That refresh runs and schedules nothing: the loop has stopped, and the
  // next request starts it again.
  ASSERT_TRUE(exec_.RunNext(kExecutorLogical));
  EXPECT_EQ(delegate_.logic.size(), 2u);
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  exec_.Clear();
  op_->onRequireRenderMap(1, 0);
  EXPECT_EQ(exec_.Pending(kExecutorLogical), (std::vector<unsigned long>{0}));
  EXPECT_EQ(exec_.Pending(kExecutorGL), (std::vector<unsigned long>{0}));
}

TEST_F(RenderOperatorTest, RenderRequestAfterAPauseOrForANewDeviceInTheSlotIsNotSwallowed) {
  // Paused while a refresh was on its way: the pause calls the refresh off,
  // so after the resume (which adds frames and posts nothing) a request
  // starts the loop again.
  CGLRenderDevice* device = AddDevice(2);
  PaceThenStop(device, 2);
  op_->onRequireRenderMap(2, 0);
  ASSERT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
  op_->renderPause(2, 4);
  op_->onRequireRenderMap(2, 0);
  EXPECT_TRUE(exec_.Pending(kExecutorLogical).empty());
  op_->renderResume(2, 4);
  ASSERT_GT(device->frame().getFrameController()->getRemainFrames(), 0);
  op_->onRequireRenderMap(2, 0);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);

  // A device replaced in its slot while its refresh was on its way: the new
  // device's first request still starts its loop.
  exec_.Clear();
  PaceThenStop(AddDevice(3), 3);
  op_->onRequireRenderMap(3, 0);
  ASSERT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
  devices_.ClearDevice(3);
  exec_.Clear();
  PaceThenStop(AddDevice(3), 3);
  op_->onRequireRenderMap(3, 0);
  EXPECT_EQ(exec_.Pending(kExecutorLogical).size(), 1u);
}

TEST_F(RenderOperatorTest, RenderRequestForAHostDrivenDeviceRunsNoFrameInsideTheCall) {
  DeviceOptions o;
  o.threaded = false;
  AddDevice(4, o);
  op_->onRequireRenderMap(4, 0);
  EXPECT_TRUE(delegate_.logic.empty());
  EXPECT_TRUE(delegate_.renders.empty());
  EXPECT_EQ(exec_.Posted(), 0u);
}

// --- facet --------------------------------------------------------------------------

TEST_F(RenderOperatorTest, NeutralAnswersWithoutADevice) {
  EXPECT_EQ(op_->getMaxRenderFps(5), 60);
  EXPECT_EQ(op_->getLowerFpsBound(5), 0);
  EXPECT_EQ(op_->getSetFps(5), 0);
  EXPECT_EQ(op_->getRealRenderFps(5), 0.0f);
  EXPECT_EQ(op_->getFrameCount(5), 0);
  EXPECT_TRUE(op_->isRenderPaused(5));
  EXPECT_EQ(op_->getRenderVendor(), 0);
  EXPECT_EQ(op_->getRenderSystemCounter(5), 0);
  EXPECT_EQ(op_->getFrameLossRate(5), 0.0f);
  EXPECT_FALSE(op_->vsyncTick(5));
  op_->renderPause(5, 1);
  op_->renderResume(5, 1);
  op_->RequireRenderImmediately(5, false);
  op_->onRequireRenderMap(5, 0);
  EXPECT_EQ(exec_.Posted(), 0u);

  EXPECT_EQ(op_->getPauseResumeRecord(5).currentTime, 0);

  op_->setDevicePointer(3, &delegate_);
  op_->setDevicePointer(9, &delegate_);
  op_->setDevicePointer(-1, &delegate_);
  EXPECT_EQ(op_->getDevicePointer(3), &delegate_);
  EXPECT_EQ(op_->getDevicePointer(9), nullptr);

  EXPECT_FALSE(op_->getRenderRequestFlag());
  op_->setRenderRequestFlag(true);
  EXPECT_TRUE(op_->getRenderRequestFlag());
}

TEST_F(RenderOperatorTest, QueriesForwardToTheController) {
  CGLRenderDevice* device = AddDevice(1);
  IRenderFrameController* c = device->frame().getFrameController();
  c->setLowerFpsBound(12);
  c->setFps(20);
  op_->setMaxDuration(1, 4000);
  op_->setSecondMaxDuration(1, 3000);
  EXPECT_EQ(op_->getLowerFpsBound(1), 12);
  EXPECT_EQ(op_->getSetFps(1), 20);
  EXPECT_EQ(op_->getFps(1), 20);
  EXPECT_EQ(c->getMaxDuration(), 3000);
  EXPECT_FALSE(op_->isRenderPaused(1));
}

}  // namespace
}  // namespace veld
