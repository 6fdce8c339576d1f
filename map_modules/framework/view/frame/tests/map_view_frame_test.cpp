// The map view's frame step inside its base view, on one thread without a
// GL context: which stages run for which states, the render-side flags,
// the base view's entry points and the destruction stage.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/messages/map_view_message_queue.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/handoff/render_task_queue.h"

namespace veld {
namespace {

// Runs the frame step by hand: a fixture builds one small view on the test's own thread, and the
// tests set state machine booleans, call a stage, hook or entry point, then read back flags and
// counters. Those booleans are the shared state; Culling reads them and leaves behind flags that a
// following beginRender works from. A view keeps its state between calls, so counters that may
// already have moved are compared as differences from a value read just before the step. Fake
// observers stand in for the outside world: a registry object counts logic updates, and phase
// listeners and queued tasks count the render side.
constexpr int32_t kFrameTestEngineId = 7;
// A registry object of the test outside the service table (its slots are
// far below), updated by the registry once per logic frame.
constexpr int32_t kFrameTestCounterId = 900;

// Counts the framework's logic updates (its object registry updates every
// object once per UpdateLogic).
class FrameTestUpdateCounter : public vitrel::RegistryObject {
 public:
  void Update(int32_t) override { ++updates; }
  int updates = 0;
};

// The first argument is the address bound with the listener, the second is ignored. Only a bare
// pointer is bound, so the int has to stay alive for as long as the phase can fire.
void FrameTestCount(void* counter, void*) { ++*static_cast<int*>(counter); }

// gtest builds a new fixture object for each test, so the flags, rates and live state that one
// test changes do not reach the next.
class MapViewFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { view_ = MakeView(false); }

  // Both shapes of view use the same engine id and the same resource manager, so a second view can
  // exist next to the fixture's own.
  vitrel::SmartPtr<MapBaseViewImpl> MakeView(bool irregular) {
    // This thread is the view's logic and GL thread.
    MapViewInitParam param = maptest::SameThreadViewInit(kFrameTestEngineId, 0, 64, 48);
    param.supportIrregularShape = irregular;
    return maptest::MakeTestView(param, &resources_);
  }

  CMapView& map() { return view_->getMapView(); }
  MapViewFrameStep& frame() { return map().parts().frameStep; }
  vitrel::StateMachine* states() { return view_->GetFramework()->GetStateMachine(); }
  int FpsUpdates() { return frame().getFPSController()->getUpdateFPSCount(); }
  // The local smart pointer gives up its reference on return, so the raw pointer handed back is
  // valid only while the registry still holds the entry.
  FrameTestUpdateCounter* AddUpdateCounter() {
    vitrel::SmartPtr<FrameTestUpdateCounter> counter =
        vitrel::SmartPtr<FrameTestUpdateCounter>::Adopt(new FrameTestUpdateCounter());
    EXPECT_TRUE(view_->GetFramework()->GetObjectRegistry()->Add(kFrameTestCounterId, counter.Get()));
    return counter.Get();  // the registry keeps it
  }

  // Declared before view_ because members are destroyed in reverse order: the view, which was
  // given this object's address, goes first.
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

// The two updates have separate conditions. The logic update needs both booleans and ignores the
// fixed rate, while the FPS update looks at the fixed rate alone.
TEST_F(MapViewFrameTest, LogicUpdateNeedsMapRunningAndResultWhileTheFpsUpdateAlwaysRuns) {
  ASSERT_TRUE(view_->isUsable());
  FrameTestUpdateCounter* counter = AddUpdateCounter();
  struct Case {
    bool running;  // kBoolStateMapRunning
    bool result;   // kBoolStateLogicProducedFrame
    bool fpsFixed;
    int updates;
    int fpsUpdates;
  };
  // Row three has both booleans on and no fixed rate, so each count rises by 1. Row four differs
  // only in the fixed rate: the logic update still happens but the FPS update does not, giving 1
  // and 0. Rows one and two each lack one boolean and still get their FPS update.
  const Case cases[] = {
      {false, true, false, 0, 1}, {true, false, false, 0, 1}, {true, true, false, 1, 1},
      {true, true, true, 1, 0},   {false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    states()->SetBool(vitrel::kBoolStateMapRunning, c.running);
    states()->SetBool(vitrel::kBoolStateLogicProducedFrame, c.result);
    frame().setFPSFixed(c.fpsFixed);
    // The rows share one view and one counter, so both totals carry over. Reading them before the
    // step makes each expectation the change caused by that row alone.
    const int updates = counter->updates;
    const int fps = FpsUpdates();
    map().parts().frameStep.Culling(20);
    // The three booleans are streamed as digits, so a failure marked 110 belongs to the row with
    // the map running, a result produced and no fixed rate.
    EXPECT_EQ(counter->updates - updates, c.updates) << c.running << c.result << c.fpsFixed;
    EXPECT_EQ(FpsUpdates() - fps, c.fpsUpdates) << c.running << c.result << c.fpsFixed;
  }
}

TEST_F(MapViewFrameTest, TheLogicStepPublishesTheCamerasViewForTheCulls) {
  ASSERT_TRUE(view_->isUsable());
  CZvOrvoFramework* framework = map().getFramework();
  ASSERT_NE(nullptr, framework);
  // The view's user parameters are its cull services.
  CZvMapUserParameter* services = framework->GetUserParameter();
  // The cast gives the base class pointer, the form in which the framework hands out its cull
  // services, so equality here means one object reached by two routes.
  ASSERT_EQ(static_cast<maco::CullServices*>(services), maco::GetCullServices(view_->GetFramework()));
  // Both booleans are needed, since without either one the logic update is skipped.
  states()->SetBool(vitrel::kBoolStateMapRunning, true);
  states()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  // Starts from a value the camera's zoom is not expected to floor to, so a step that published
  // nothing would leave -1 and fail the check below.
  states()->SetInt(maco::kIntStateCurrentZoom, -1);
  map().parts().frameStep.Culling(20);
  const float zoom = framework->GetUserParameter()->getCameraControlSet()->mapCamera()->param().zoomLevel;
  // The state holds the whole level and the services the exact one: a zoom of 16.7 would give 16
  // here and 16.7 from GetCameraZoom.
  EXPECT_EQ(static_cast<int32_t>(floorf(zoom)), states()->GetInt(maco::kIntStateCurrentZoom));
  EXPECT_FLOAT_EQ(zoom, services->GetCameraZoom());
  // The frame step published the frame's context, camera snapshot included.
  EXPECT_EQ(&services->GetFrameContext(), maco::GetFrameContext(view_->GetFramework()));
  EXPECT_TRUE(services->GetFrameContext().area.families[maco::kViewFamilyDefault].known);
  EXPECT_NE(nullptr, services->GetFrameContext().camera.Get());
}

TEST_F(MapViewFrameTest, RenderedOnceFollowsTheMapUnderFpsControl) {
  frame().setFPSControl(true);
  // Stays on for the whole test, so the map running boolean is the only input that differs between
  // the two halves.
  states()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  states()->SetBool(vitrel::kBoolStateMapRunning, false);
  map().parts().frameStep.Culling(20);
  EXPECT_TRUE(frame().getRenderedOnceFlag());
  // A stopped map renders no frame: frame rendered stays off.
  frame().beginRender(20);
  EXPECT_FALSE(frame().getFrameRenderedFlag());
  EXPECT_FALSE(frame().getRenderEnabledFlag());

  // The same view is used again, which shows that the flags are worked out anew for each frame:
  // the rendered-once flag set above has to drop, and the two render flags have to come back.
  states()->SetBool(vitrel::kBoolStateMapRunning, true);
  map().parts().frameStep.Culling(20);
  EXPECT_FALSE(frame().getRenderedOnceFlag());
  frame().beginRender(20);
  EXPECT_TRUE(frame().getFrameRenderedFlag());
  EXPECT_TRUE(frame().getRenderEnabledFlag());
}

TEST_F(MapViewFrameTest, ViewThatIsNotAliveLeavesItsQueuesAlone) {
  CMapMessageManager* manager = map().getMessageManager();
  ASSERT_NE(manager, nullptr);
  int ran = 0;
  // This first message is the control: it proves that a live view's culling step does run and
  // remove what is queued, so the second one staying put means something.
  manager->add(new MapTaskMessage([&ran]() { ++ran; }));
  ASSERT_EQ(manager->getMessageCount(MapMessageTypeState), 1);
  map().parts().frameStep.Culling(20);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(manager->getMessageCount(MapMessageTypeState), 0);

  // Queued while the view is still alive, so it is already waiting when destruction begins.
  manager->add(new MapTaskMessage([&ran]() { ++ran; }));
  const int fps = FpsUpdates();
  map().parts().deviceHooks.onDestroyBegin();
  ASSERT_FALSE(map().isAlive());
  map().parts().frameStep.Culling(20);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(manager->getMessageCount(MapMessageTypeState), 1);
  // A live view without a fixed rate would have counted one more here, so the step stopped before
  // its FPS update as well as before the queue.
  EXPECT_EQ(FpsUpdates(), fps);
}

TEST_F(MapViewFrameTest, EachCullingStepDrainsTheViewsTypedQueueWhileAlive) {
  class Counter : public MapViewQueueHandler {
   public:
    void handleMessage(MapViewQueueMessage*) override { ++handled; }
    int handled = 0;
  };
  CMapViewMessageQueue* queue = map().getViewMessageQueue();
  ASSERT_NE(queue, nullptr);
  auto counter = vitrel::MakeSmart<Counter>();
  // The handler is found by type number, so the 5 here has to match the 5 each message is made
  // with.
  ASSERT_TRUE(queue->registerHandler(5, counter.Get()));
  // The temporary smart pointer dies at the end of this statement and the message is handled only
  // in the later culling step, so the queue has to hold a reference of its own.
  queue->postMessage(vitrel::MakeSmart<MapViewQueueMessage>(5).Get());
  queue->postMessage(vitrel::MakeSmart<MapViewQueueMessage>(5).Get());
  map().parts().frameStep.Culling(20);
  EXPECT_EQ(counter->handled, 2);
  EXPECT_EQ(queue->getPendingCount(), 0u);

  queue->postMessage(vitrel::MakeSmart<MapViewQueueMessage>(5).Get());
  map().parts().deviceHooks.onDestroyBegin();
  map().parts().frameStep.Culling(20);
  EXPECT_EQ(counter->handled, 2);  // a view being destroyed handles nothing more
  EXPECT_EQ(queue->getPendingCount(), 1u);
}

TEST_F(MapViewFrameTest, CanRenderWithoutTheCheckReturnsThePreviousResult) {
  // Without FPS control every frame renders.
  EXPECT_TRUE(map().parts().frameStep.CanRender(true));
  EXPECT_TRUE(map().parts().frameStep.CanRender(false));

  vitrel::FrameGate* gate = view_->GetFrameGate();
  gate->SetRenderFrameRate(1);  // a frame per second: the second ask is never due
  frame().setFPSControl(true);
  // The first ask is granted and sets the gate's last render time. At one frame per second the
  // next is due about 1000 ms later, so the following asks, made at once, are refused.
  EXPECT_TRUE(map().parts().frameStep.CanRender(true));
  const int64_t rendered = gate->GetLastRenderTime();
  EXPECT_FALSE(map().parts().frameStep.CanRender(true));
  EXPECT_FALSE(map().parts().frameStep.CanRender(false));
  EXPECT_FALSE(frame().getCanRenderFlag());
  EXPECT_EQ(gate->GetLastRenderTime(), rendered);  // the gate was not asked

  // A view with a fixed rate keeps rendering when no overview render holds
  // the frame.
  frame().setFPSFixed(true);
  EXPECT_TRUE(map().parts().frameStep.CanRender(true));
  EXPECT_TRUE(map().parts().frameStep.CanRender(false));
  // Without the fixed rate the gate decides again, and the second has not passed. The last call
  // then repeats this fresh refusal, not the true that was returned under the fixed rate.
  frame().setFPSFixed(false);
  EXPECT_FALSE(map().parts().frameStep.CanRender(true));
  EXPECT_FALSE(map().parts().frameStep.CanRender(false));
}

TEST_F(MapViewFrameTest, BlendWithoutFrameBufferReturnsMinusOne) {
  EXPECT_EQ(map().deviceSide().Blend(), -1);
  // Support for irregular shapes does not by itself supply a frame buffer, so this view gives the
  // same -1.
  vitrel::SmartPtr<MapBaseViewImpl> irregular = MakeView(true);
  EXPECT_EQ(irregular->getMapView().deviceSide().Blend(), -1);
}

TEST_F(MapViewFrameTest, EntryPointsDoNothingOnceTheLiveStateIsSet) {
  vitrel::FrameRecord& frame = view_->GetFramework()->GetFrameRecord();
  // Shows that the step works before the live state is set, so the false further down comes from
  // that state and not from a view that could never step.
  EXPECT_TRUE(view_->logicStep());
  EXPECT_EQ(view_->GetLogicStatus(), vitrel::kFrameStatusIdle);

  view_->setLiveState(1);
  // Marks that only a step could change.
  frame.logic_status.store(5);
  frame.render_status.store(6);
  EXPECT_FALSE(view_->logicStep());
  view_->renderStep();
  view_->renderStepAlt();
  EXPECT_EQ(frame.logic_status.load(), 5);
  EXPECT_EQ(frame.render_status.load(), 6);
  // Replaces the marks before the live state is cleared, so that the view is not left with
  // statuses no step gave it.
  frame.logic_status.store(vitrel::kFrameStatusIdle);
  frame.render_status.store(vitrel::kFrameStatusIdle);
  view_->setLiveState(0);
}

TEST_F(MapViewFrameTest, RenderStepBracketsTheFrameOnlyWhenTheMapRuns) {
  int begins = 0;
  int ends = 0;
  vitrel::Framework* framework = view_->GetFramework();
  ASSERT_TRUE(framework->AddFrameListener(vitrel::kPhaseBeginRender,
                                          vitrel::StateObserver::BindFunction(&FrameTestCount, &begins)));
  ASSERT_TRUE(framework->AddFrameListener(vitrel::kPhaseEndRender,
                                          vitrel::StateObserver::BindFunction(&FrameTestCount, &ends)));
  states()->SetBool(vitrel::kBoolStateMapRunning, true);
  view_->renderStep();
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(view_->GetRenderStatus(), vitrel::kFrameStatusIdle);

  states()->SetBool(vitrel::kBoolStateMapRunning, false);
  view_->renderStep();  // render enabled drops: no framework render
  view_->renderStep();  // and the flags now keep the step from running
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(MapViewFrameTest, DeviceHooksRunTheBaseViewPhases) {
  states()->SetBool(vitrel::kBoolStateMapRunning, true);
  states()->SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  int commits = 0;
  int begins = 0;
  int ends = 0;
  vitrel::Framework* framework = view_->GetFramework();
  framework->AddFrameListener(vitrel::kPhaseCommit, vitrel::StateObserver::BindFunction(&FrameTestCount, &commits));
  framework->AddFrameListener(vitrel::kPhaseBeginRender, vitrel::StateObserver::BindFunction(&FrameTestCount, &begins));
  framework->AddFrameListener(vitrel::kPhaseEndRender, vitrel::StateObserver::BindFunction(&FrameTestCount, &ends));
  int logicTasks = 0;
  int renderTasks = 0;
  // The posted tasks capture local counters by reference, so they have to run before the test
  // returns. The stage calls below see to that.
  view_->GetLogicTasks()->Post(
      vitrel::SmartPtr<vitrel::QueuedTask>::Adopt(new vitrel::QueuedTask([&logicTasks](vitrel::QueuedTask*) {
        ++logicTasks;
      })).Get());
  view_->GetRenderTasks()->Post(
      vitrel::SmartPtr<vitrel::QueuedTask>::Adopt(new vitrel::QueuedTask([&renderTasks](vitrel::QueuedTask*) {
        ++renderTasks;
      })).Get());
  // These two baselines are needed because the view's totals need not be zero at this point,
  // unlike the local counters above.
  const int fps = FpsUpdates();
  const int64_t logicFrames = framework->GetFrameRecord().logic_frame_count;

  // The device's logic frame.
  map().deviceSide().stagePreCulling(20);
  EXPECT_TRUE(map().deviceSide().CanRender());
  map().deviceSide().stageCulling(20);
  map().deviceSide().stageUpdate(33);
  EXPECT_EQ(logicTasks, 1);
  EXPECT_EQ(FpsUpdates(), fps + 1);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(framework->GetFrameRecord().logic_frame_count, logicFrames + 1);
  // The device's render.
  map().deviceSide().stagePreRender(1000);
  // The checks stand between the stages on purpose: the render task has run and the begin phase
  // has fired by the end of stagePreRender, before Render is called. The end phase is read only
  // after stageRender.
  EXPECT_EQ(renderTasks, 1);
  EXPECT_EQ(begins, 1);
  EXPECT_TRUE(map().deviceSide().Render(30));
  map().deviceSide().stageRender(1000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(view_->GetLogicStatus(), vitrel::kFrameStatusIdle);
  EXPECT_EQ(view_->GetRenderStatus(), vitrel::kFrameStatusIdle);
}

TEST_F(MapViewFrameTest, DestroyTracesOnceAndEndsTheForwarding) {
  // Has to exist before Destroy is called, as the log lines counted below are written during that
  // call.
  egl_test::LogCollector log;
  // The count is read through a free function and not from the view, so other views may already
  // have raised it. Only the rise by one is checked.
  const int32_t traces = GetLifecycleTraceCount(3);
  view_->Destroy();
  EXPECT_EQ(GetLifecycleTraceCount(3), traces + 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // thread id that follows differs from run to run and is left out.
  EXPECT_EQ(GetLifecycleTrace(3).rfind("DestroyInLogical deviceId=0,engineId=7,threadId=", 0), 0u)
      << GetLifecycleTrace(3);
  EXPECT_EQ(log.Count("CTaskExcuteInRenderTypeDestroyMapView mapView="), 1);
  EXPECT_EQ(log.Count("[stage destroy 2-1-1] CTaskExecuteInLogicalTypeDestroyMapView begin deviceid=0"), 1);
  EXPECT_EQ(log.Count("2--3, CTaskExecuteInLogicalTypeDestroyMapView logicaldone end deviceid=0 engineid=7"), 1);
  // The fixture's smart pointer still holds the view, so it and its map view can be asked for
  // their state after destruction.
  EXPECT_TRUE(view_->isDestroyed());
  EXPECT_FALSE(map().isAlive());
  EXPECT_FALSE(view_->isUsable());

  // A second call does nothing; frames no longer reach the map view.
  view_->Destroy();
  EXPECT_EQ(GetLifecycleTraceCount(3), traces + 1);
  // A live view without a fixed rate adds one FPS update per culling step, so an unchanged count
  // shows that neither the base view's call nor the device's call got through.
  const int fps = FpsUpdates();
  view_->Culling(20);
  map().deviceSide().stageCulling(20);
  EXPECT_EQ(FpsUpdates(), fps);
}

}  // namespace
}  // namespace veld
