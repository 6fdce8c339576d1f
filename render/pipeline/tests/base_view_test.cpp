// The base view: phase order and status marks, task and hook placement, the
// frame gate, the default logic and the default render (on Mesa).
#include "render/pipeline/base_view.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace {

// ---------------------------------------------------------------------------
// Frame gate

int64_t g_base_view_now = 0;
// Gates take a plain function as their clock, so the time sits in a global. Each test sets its own
// starting value, in milliseconds.
int64_t BaseViewFakeClock() { return g_base_view_now; }

TEST(FrameGateTest, LogicModesOtherThanRunningSuppressEveryFrame) {
  g_base_view_now = 100000;
  struct Case {
    // The mode setters have no arguments, so a member pointer is enough to run all three through
    // the same checks.
    void (FrameGate::*set_mode)();
    int32_t mode;
    bool runs;
  };
  const Case cases[] = {
      {&FrameGate::SuspendLogic, 4, false}, {&FrameGate::StopLogic, 8, false}, {&FrameGate::ResumeLogic, 2, true}};
  for (const Case& c : cases) {
    // A new gate has no earlier frame, so on the first call the interval cannot be what holds a
    // frame back.
    FrameGate gate(&BaseViewFakeClock);
    (gate.*c.set_mode)();
    EXPECT_EQ(gate.GetLogicMode(), c.mode);
    EXPECT_EQ(gate.ShouldRunLogic(), c.runs) << "mode " << c.mode;
    // Far later still the same answer: the mode decides, not the time.
    g_base_view_now += 10000;
    EXPECT_EQ(gate.ShouldRunLogic(), c.runs) << "mode " << c.mode;
  }
}

TEST(FrameGateTest, ThirtyFramesPerSecondNeedThirtyThreeMilliseconds) {
  FrameGate gate(&BaseViewFakeClock);
  g_base_view_now = 5000;
  EXPECT_TRUE(gate.ShouldRunLogic());
  // An accepted frame stores the time at which it was accepted; the next interval counts from
  // there.
  EXPECT_EQ(gate.GetLastLogicTime(), 5000);
  g_base_view_now = 5020;  // 20 ms later: skipped, and the last time stays
  EXPECT_FALSE(gate.ShouldRunLogic());
  // If a skipped call moved this time, a caller asking every 20 ms would push the next frame ahead
  // of itself and never get one.
  EXPECT_EQ(gate.GetLastLogicTime(), 5000);
  g_base_view_now = 5032;
  EXPECT_FALSE(gate.ShouldRunLogic());
  g_base_view_now = 5033;  // integer part of 1000 / 30
  EXPECT_TRUE(gate.ShouldRunLogic());

  // A rate of 0 is refused rather than dividing by zero: 30 fps stay.
  gate.SetLogicFrameRate(0);
  EXPECT_EQ(gate.GetLogicFrameRate(), 30);
  g_base_view_now = 5065;
  // 5065 is 32 ms after the last accepted frame at 5033, and 5033 + 33 = 5066 is the first time
  // that passes, so the interval is still that of 30 fps.
  EXPECT_FALSE(gate.ShouldRunLogic());
  g_base_view_now = 5066;
  EXPECT_TRUE(gate.ShouldRunLogic());
}

TEST(FrameGateTest, RenderNeedsRequestRunningModeAndInterval) {
  FrameGate gate(&BaseViewFakeClock);
  EXPECT_TRUE(gate.IsRenderRequested());
  // Rendering is asked with the time passed in, unlike the logic side, which reads the gate's
  // clock itself.
  EXPECT_TRUE(gate.ShouldRender(1000));
  EXPECT_FALSE(gate.ShouldRender(1020));
  // 1000 + 33 = 1033, and no new request was made in between: asking the gate does not clear the
  // request.
  EXPECT_TRUE(gate.ShouldRender(1033));
  EXPECT_EQ(gate.GetLastRenderTime(), 1033);

  gate.ClearRenderRequest();
  // By 5000 the interval has long passed, so the missing request is the only thing that stops the
  // frame.
  EXPECT_FALSE(gate.ShouldRender(5000));
  gate.RequestRender();
  // The request is up again at this point, which leaves the mode as the one reason for the next
  // two refusals.
  gate.SuspendRender();
  EXPECT_FALSE(gate.ShouldRender(5000));
  gate.StopRender();
  EXPECT_FALSE(gate.ShouldRender(5000));
  gate.ResumeRender();
  // The request outlived both the suspension and the stop. The refusals at 5000 also left the last
  // render time at 1033; had they stored 5000, this call would be too early.
  EXPECT_TRUE(gate.ShouldRender(5000));
}

// ---------------------------------------------------------------------------
// Phases

// Records the order of hooks, tasks and phase callbacks with the status the
// view reported at that moment.
class RecordingView : public BaseView {
 public:
  // One string per event, with both statuses as they were at that moment, so a single comparison
  // covers order and status together.
  std::vector<std::string> events;

  void Note(const std::string& what) {
    // The statuses are read while the callback runs. "OnLogic L2 R8" means that logic was busy (2)
    // and render idle (8).
    events.push_back(what + " L" + std::to_string(GetLogicStatus()) + " R" + std::to_string(GetRenderStatus()));
  }
  void OnPreCulling(int32_t) override { Note("OnPreCulling"); }
  void OnCulling(int32_t) override { Note("OnCulling"); }
  void OnLogic(int32_t) override { Note("OnLogic"); }
  void OnPostLogic(int32_t) override { Note("OnPostLogic"); }
  void OnPreRender(int32_t arg) override { Note("OnPreRender " + std::to_string(arg)); }
  void OnRender(int32_t) override { Note("OnRender"); }
  void OnPostRender(int32_t) override { Note("OnPostRender"); }
  void OnFinish() override { Note("OnFinish"); }

  void HookFired() { Note("hook"); }
};

// The first pointer is the target given when the observer was bound; the second is what the view
// passes when it fires the hook.
void BaseViewHook(void* target, void* argument) {
  RecordingView* view = static_cast<RecordingView*>(target);
  EXPECT_EQ(argument, static_cast<void*>(view));  // hooks get the view
  view->HookFired();
}

SmartPtr<QueuedTask> NoteTask(RecordingView* view, const std::string& what) {
  // The task captures the view by plain pointer and adds no reference, so the view has to be alive
  // when the task runs. That holds here because the view's own phases run it.
  return SmartPtr<QueuedTask>::Adopt(new QueuedTask([view, what](QueuedTask*) { view->Note(what); }));
}

// One complete frame in the order the status marks rely on: Culling opens the logic half and
// PostLogic closes it, then PreRender opens the render half and PostRender closes it. PreCulling
// and Finish lie outside both.
void RunFrame(BaseView* view) {
  view->PreCulling(0);
  view->Culling(0);
  view->DoLogic(0);
  view->PostLogic(0);
  view->PreRender(BaseView::kRenderBudgetMs);
  view->DoRender(0);
  view->PostRender(0);
  view->Finish();
}

TEST(BaseViewTest, PhasesRunInOrderWithTheirStatusAndPlaceTasksAndHooks) {
  SmartPtr<RecordingView> view = SmartPtr<RecordingView>::Adopt(new RecordingView());
  RecordingView* v = view.Get();
  for (int32_t list = 0; list < 4; ++list) {
    // Each of these four lists accounts for one "hook" event in the expected sequence.
    ASSERT_TRUE(v->AddHook(list, StateObserver::BindFunction(&BaseViewHook, v)));
  }
  // Lists 4 to 6 exist but no phase calls them; 7 is out of range.
  ASSERT_TRUE(v->AddHook(6, StateObserver::BindFunction(&BaseViewHook, v)));
  EXPECT_FALSE(v->AddHook(7, StateObserver::BindFunction(&BaseViewHook, v)));
  EXPECT_FALSE(v->AddHook(-1, StateObserver::BindFunction(&BaseViewHook, v)));
  v->GetLogicTasks()->BindOwner(1);
  v->GetRenderTasks()->BindOwner(2);
  // Posting only queues the task. Its note appears later, inside the half that its queue belongs
  // to.
  v->GetLogicTasks()->Post(NoteTask(v, "logic task").Get());
  v->GetRenderTasks()->Post(NoteTask(v, "render task").Get());

  EXPECT_EQ(v->GetLogicStatus(), kFrameStatusIdle);
  EXPECT_EQ(v->GetRenderStatus(), kFrameStatusIdle);
  RunFrame(v);

  // The two halves never overlap: L2 lasts from the first hook to the one after OnPostLogic, R2
  // likewise around the render callbacks. Each half starts with its hook, then its waiting task,
  // then the first callback. The 1000 is kRenderBudgetMs handed through to OnPreRender.
  const std::vector<std::string> expected = {
      "OnPreCulling L8 R8", "hook L2 R8",         "logic task L2 R8", "OnCulling L2 R8",   "OnLogic L2 R8",
      "OnPostLogic L2 R8",  "hook L2 R8",         "hook L8 R2",       "render task L8 R2", "OnPreRender 1000 L8 R2",
      "OnRender L8 R2",     "OnPostRender L8 R2", "hook L8 R2",       "OnFinish L8 R8"};
  EXPECT_EQ(v->events, expected);
  EXPECT_EQ(v->GetLogicStatus(), kFrameStatusIdle);
  EXPECT_EQ(v->GetRenderStatus(), kFrameStatusIdle);

  // The tasks ran once; the frame record counted one frame of each half.
  v->events.clear();
  RunFrame(v);
  // The string carries the same statuses as in the first frame, so it would match if the task ran
  // again at its usual place.
  EXPECT_EQ(std::count(v->events.begin(), v->events.end(), "logic task L2 R8"), 0);
  FrameRecord& frame = v->GetFramework()->GetFrameRecord();
  // Two calls of RunFrame, each counted once by the logic half and once by the render half.
  EXPECT_EQ(frame.logic_frame_count, 2);
  EXPECT_EQ(frame.render_frame_count, 2);
  // Equal times are allowed, since a frame this short can begin and end within the same
  // millisecond.
  EXPECT_GE(frame.logic_end_ms, frame.logic_begin_ms);
  EXPECT_EQ(frame.logic_duration_ms, frame.logic_end_ms - frame.logic_begin_ms);
  EXPECT_EQ(frame.render_duration_ms, frame.render_end_ms - frame.render_begin_ms);

  // A removed hook is no longer called.
  EXPECT_TRUE(v->RemoveHook(0, StateObserver::BindFunction(&BaseViewHook, v)));
  // List 5 is a valid number that never had a hook added; removing from it fails without creating
  // anything.
  EXPECT_FALSE(v->RemoveHook(5, StateObserver::BindFunction(&BaseViewHook, v)));  // never created
  v->events.clear();
  // Culling alone is enough to show the removal, because the hook of list 0 fires there just
  // before OnCulling. The status stays at 2, as no PostLogic follows to close the half.
  v->Culling(0);
  EXPECT_EQ(v->events, (std::vector<std::string>{"OnCulling L2 R8"}));
}

TEST(BaseViewTest, StoppedViewIgnoresEveryPhase) {
  SmartPtr<RecordingView> view = SmartPtr<RecordingView>::Adopt(new RecordingView());
  RecordingView* v = view.Get();
  v->GetLogicTasks()->BindOwner(1);
  v->GetLogicTasks()->Post(NoteTask(v, "logic task").Get());
  // Stopped after the task was posted, so the queue holds work that the phases have to leave
  // alone.
  v->SetStopped(1);
  RunFrame(v);
  EXPECT_TRUE(v->events.empty());
  // Ignored phases do not count as frames either.
  EXPECT_EQ(v->GetFramework()->GetFrameRecord().logic_frame_count, 0);

  // Once running again the held task runs in the next Culling.
  v->SetStopped(0);
  v->Culling(0);
  // Stopping kept the queued task instead of dropping it. No hooks were added in this test, so the
  // task comes first.
  EXPECT_EQ(v->events, (std::vector<std::string>{"logic task L2 R8", "OnCulling L2 R8"}));
}

TEST(BaseViewTest, TranslucentOnlyWhenAlphaIsFurtherThanAThousandthFromOne) {
  struct Case {
    float alpha;
    bool translucent;
  };
  // The distance from 1 counts in both directions: 0.9995 and 1.0005 are each 0.0005 away and
  // opaque, while 0.99 is 0.01 away and translucent.
  const Case cases[] = {{1.0f, false}, {0.9995f, false}, {1.0005f, false}, {0.99f, true}, {0.0f, true}};
  for (const Case& c : cases) {
    SmartPtr<BaseView> view = SmartPtr<BaseView>::Adopt(new BaseView());
    view->GetDescription().clear_color[3] = c.alpha;
    EXPECT_EQ(view->IsTranslucent(), c.translucent) << c.alpha;
  }
}

TEST(BaseViewTest, ConstructionDefaults) {
  SmartPtr<BaseView> view = SmartPtr<BaseView>::Adopt(new BaseView());
  // The bias is the count of an object with one holder, here the test's pointer.
  EXPECT_EQ(view->GetRefCount(), kRefCountBias);
  EXPECT_EQ(view->GetDeviceIndex(), kInvalidIndex);
  EXPECT_EQ(view->GetViewId(), UINT64_MAX);
  EXPECT_NE(view->GetFramework(), nullptr);
  ASSERT_NE(view->GetFrameGate(), nullptr);
  // A new view starts with its request raised, so its first frame needs no one to ask for it.
  EXPECT_TRUE(view->GetFrameGate()->IsRenderRequested());
  EXPECT_EQ(view->GetFrameGate()->GetLogicFrameRate(), 30);
  EXPECT_EQ(view->GetDescription().clear_depth, 1.0f);
  EXPECT_FALSE(view->IsTranslucent());
  // Without an override there is no target, and the default render then draws with the view
  // rectangle and does not clear.
  EXPECT_EQ(view->GetTarget(), nullptr);
}

// ---------------------------------------------------------------------------
// Default logic

class BaseViewLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = SmartPtr<BaseView>::Adopt(new BaseView());
    // Init brings the framework into its running state, which the next line confirms before any
    // logic is tried.
    ASSERT_TRUE(view_->Init());
    ASSERT_EQ(view_->GetFramework()->GetLifeState(), kFrameworkRunning);
    // Replaces the gate the view made for itself with one on the fake clock, so the tests decide
    // when a frame is due.
    gate_ = SmartPtr<FrameGate>::Adopt(new FrameGate(&BaseViewFakeClock));
    view_->SetFrameGate(gate_.Get());
    // The observer's target is the counter itself, so one static function serves both phases and
    // each phase raises its own number.
    ASSERT_TRUE(view_->GetFramework()->AddFrameListener(
        kPhasePreLogic, StateObserver::BindFunction(&BaseViewLogicTest::CountLogic, &logic_frames_)));
    ASSERT_TRUE(view_->GetFramework()->AddFrameListener(
        kPhaseCommit, StateObserver::BindFunction(&BaseViewLogicTest::CountLogic, &commits_)));
  }
  // Shuts the view down while the counters its listeners point at still exist.
  void TearDown() override { view_->Shutdown(); }

  static void CountLogic(void* counter, void*) { ++*static_cast<int*>(counter); }

  SmartPtr<BaseView> view_;
  SmartPtr<FrameGate> gate_;
  int logic_frames_ = 0;
  int commits_ = 0;
};

TEST_F(BaseViewLogicTest, GateModesFourAndEightSuppressTheDefaultLogic) {
  g_base_view_now = 200000;
  gate_->SuspendLogic();
  view_->DoLogic(33);
  gate_->StopLogic();
  // A second passes between the two calls, so the interval cannot explain why the stopped gate
  // gives no frame.
  g_base_view_now += 1000;
  view_->DoLogic(33);
  EXPECT_EQ(logic_frames_, 0);
  EXPECT_EQ(commits_, 0);

  gate_->ResumeLogic();
  // The clock has not moved since the refused call, yet this one runs: refused frames leave no
  // time behind to wait for.
  view_->DoLogic(33);
  EXPECT_EQ(logic_frames_, 1);
  EXPECT_EQ(commits_, 1);
}

TEST_F(BaseViewLogicTest, ThirtyFpsGateSkipsACallTwentyMillisecondsLater) {
  g_base_view_now = 300000;
  view_->DoLogic(33);
  g_base_view_now += 20;
  view_->DoLogic(33);
  EXPECT_EQ(logic_frames_, 1);
  EXPECT_EQ(commits_, 1);
  // 20 + 13 = 33 ms since the accepted call, exactly the interval of 30 fps.
  g_base_view_now += 13;
  view_->DoLogic(33);
  EXPECT_EQ(logic_frames_, 2);

  // Without a gate every call runs.
  view_->SetFrameGate(nullptr);
  view_->DoLogic(33);
  // The clock stands still between these two calls. A gate would let at most one of them through;
  // without one both run and the count goes from 2 to 4.
  view_->DoLogic(33);
  EXPECT_EQ(logic_frames_, 4);
}

// ---------------------------------------------------------------------------
// Default render on Mesa

class TargetView : public BaseView {
 public:
  // Adds a reference for the caller, who has to release it. The target test compares the counts
  // before and after a frame to check that the default render does so.
  RenderTarget* GetTarget() override {
    if (target_ != nullptr) target_->AddRef();
    return target_;
  }
  void SetTarget(RenderTarget* target) { target_ = target; }

 private:
  RenderTarget* target_ = nullptr;  // not owned
};

class BaseViewRenderTest : public ::testing::Test {
 protected:
  // Large enough to contain the whole view rectangle, which ends at x = 18 and y = 12.
  static constexpr int kSurface = 32;

  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kSurface;
    options.height = kSurface;
    // The context has to exist before the render system is initialized, since that and everything
    // after it makes GL calls.
    ASSERT_TRUE(egl_.Init(options));
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    view_ = SmartPtr<TargetView>::Adopt(new TargetView());
    ASSERT_TRUE(view_->Init());
    view_->GetFramework()->SetRenderSystem(rs_.Get());
    ViewDescription& d = view_->GetDescription();
    // Edges again: this gives a viewport at (2, 4) of 18 - 2 = 16 by 12 - 4 = 8. The target
    // rectangle on the next line differs from it, so the viewport seen while drawing tells which
    // of the two was used.
    d.view_rect = ViewRect{2, 4, 18, 12};
    d.target_rect = ViewRect{0, 0, 8, 8};
    // Red, so that a clear by the view cannot be mistaken for the blue the surface is filled with.
    d.clear_color[0] = 1.0f;
    d.clear_color[1] = 0.0f;
    d.clear_color[2] = 0.0f;
    d.clear_color[3] = 1.0f;
    // The viewport the frame is drawn with (the state pop restores the
    // previous one afterwards).
    ASSERT_TRUE(view_->GetFramework()->AddFrameListener(
        kPhaseBeginRender, StateObserver::BindFunction(&BaseViewRenderTest::CaptureViewport, this)));
  }
  static void CaptureViewport(void* self, void*) {
    BaseViewRenderTest* test = static_cast<BaseViewRenderTest*>(self);
    // The viewport is copied while the frame is being drawn, as it can no longer be read from the
    // render system once the frame is over.
    test->drawn_viewport_ = test->rs_->GetViewport();
    ++test->draws_;
  }
  void TearDown() override {
    // The view goes first, then the target, then the render system, so that nothing is taken down
    // while something that uses it still exists.
    view_->Shutdown();
    view_.Reset();
    // Only tests that called MakeTarget have one. Destroy gives up its contents before Release
    // drops the fixture's reference.
    if (target_ != nullptr) {
      target_->Destroy();
      target_->Release();
    }
    rs_->Destroy();
    rs_.Reset();
  }
  // Fills the default framebuffer with blue.
  static void FillSurfaceBlue() {
    // Uses GL directly on framebuffer 0, so the fill does not depend on the view or on the render
    // system's own calls.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSurface, kSurface);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  RenderTarget* MakeTarget() {
    // Kept in the fixture as well as returned, because TearDown is what releases it; callers must
    // not.
    target_ = rs_->CreateRenderTarget();
    RenderTargetAttach color;
    color.index = 0;
    color.width = 8;
    color.height = 8;
    color.format = kFormatCodeRGBA8;
    // One colour attachment; Create answers 0 when it succeeds.
    EXPECT_EQ(target_->Create(&color, 1, 0), 0);
    return target_;
  }
  void Frame() {
    // Only the render half runs, without the logic phases, so what these tests see comes from
    // rendering alone.
    view_->PreRender(BaseView::kRenderBudgetMs);
    view_->DoRender(BaseView::kRenderBudgetMs);
    view_->PostRender(BaseView::kRenderBudgetMs);
  }

  // Declared first and so destroyed last: the context outlives the other members.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<TargetView> view_;
  RenderTarget* target_ = nullptr;
  Viewport drawn_viewport_;
  int draws_ = 0;
};

TEST_F(BaseViewRenderTest, WithoutTargetDrawsWithTheViewRectangleAndNoClear) {
  FillSurfaceBlue();
  // Checked before the frame, so that the cleared request afterwards is known to be the work of
  // the default render.
  ASSERT_TRUE(view_->GetFrameGate()->IsRenderRequested());
  Frame();
  EXPECT_FALSE(view_->GetFrameGate()->IsRenderRequested());
  EXPECT_EQ(draws_, 1);
  EXPECT_EQ(drawn_viewport_.x, 2);
  EXPECT_EQ(drawn_viewport_.y, 4);
  EXPECT_EQ(drawn_viewport_.width, 16);
  EXPECT_EQ(drawn_viewport_.height, 8);
  // The surface keeps what it had, inside the view rectangle too.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The point (5, 6) lies inside the view rectangle, where a clear with the view's colour would
  // have left red.
  EXPECT_EQ(egl_test::ReadPixel(5, 6), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(view_->GetRenderStatus(), kFrameStatusIdle);
}

TEST_F(BaseViewRenderTest, WithTargetClearsAndDrawsIntoItAndLeavesTheSurfaceAlone) {
  FillSurfaceBlue();
  RenderTarget* target = MakeTarget();
  // Taken before SetTarget, which stores the pointer without counting a reference, so any
  // difference after the frame would come from the render itself.
  const int32_t refs_before = target->GetRefCount();
  view_->SetTarget(target);
  Frame();
  // The reference GetTarget handed out was released.
  EXPECT_EQ(target->GetRefCount(), refs_before);

  ReadPixelResult result;
  // The point (3, 3) lies inside the 8 x 8 target. Nothing in this test draws, so the red found
  // there is the clear colour.
  ASSERT_TRUE(target->ReadPixels(result, 3, 3, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(std::vector<int>(result.pixels.begin(), result.pixels.end()), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(draws_, 1);
  // The target rectangle sets the viewport this time: it starts at 0 and is 8 wide, not at 2 and
  // 16 wide.
  EXPECT_EQ(drawn_viewport_.x, 0);
  EXPECT_EQ(drawn_viewport_.width, 8);
  EXPECT_EQ(drawn_viewport_.height, 8);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Still blue, so neither the clear nor the drawing reached the surface while the target was
  // bound.
  EXPECT_EQ(egl_test::ReadPixel(5, 6), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(BaseViewRenderTest, WithoutRenderSystemNothingHappens) {
  // Taken away after the set-up, so the view is otherwise ready to render and only this is
  // missing.
  view_->GetFramework()->SetRenderSystem(nullptr);
  Frame();
  // The render request survives: the default render returned before it.
  EXPECT_TRUE(view_->GetFrameGate()->IsRenderRequested());
  // The listener on the begin phase was never called, so the frame ended before it reached that
  // phase.
  EXPECT_EQ(draws_, 0);
}

}  // namespace
}  // namespace vitrel
