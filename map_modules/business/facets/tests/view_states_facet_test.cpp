// The view-states facet: host writes read back at once and reach the view in
// the next logic frame, writes on the logic thread go straight through, the
// refusals, the stored switches, the gesture-lock observers and the names.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

using biztest::Applied;
using biztest::FacetViewFixture;
using biztest::Probe;

// Records the values a boolean state of the view takes.
class BoolTrace {
 public:
  void onChange(bool* value) { values.push_back(*value); }
  // Holds one entry for each notice. Writing a state with the value it already has brings no
  // notice and adds nothing.
  std::vector<bool> values;
};

class ViewStatesFacetTest : public ::testing::Test {
 protected:
  // The gesture type is listed because writing the rotate and hover locks posts business messages
  // of it, which the first test inspects.
  ViewStatesFacetTest() : m_fixture({MAP_BUSINESSDATA_GESTURE_TYPE}) {}

  CMapView& view() { return m_fixture.view(); }
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> facet() { return GetMapViewStatesOperator(&view()); }
  // Asks the view's state machine directly and bypasses the facet, so a test can see a write that
  // the facet has taken but the view has not.
  bool viewState(int32_t id) { return m_fixture.states()->GetBool(id); }
  // Answers -7 when get() refuses, which keeps a refusal apart from a stored 0 or 1.
  int32_t read(int32_t type) {
    int32_t out = -7;
    return facet()->get(type, &out) ? out : -7;
  }
  // One logic frame of the view as far as the view states go.
  bool frame() {
    bool applied = false;
    // runSync() returns after the lambda has run, so the captured local is set by the time it is
    // returned.
    m_fixture.logic().runSync([&] { applied = facet()->applyPendingStates(); });
    return applied;
  }

  FacetViewFixture m_fixture;
};

TEST_F(ViewStatesFacetTest, LockRotateFromTheHostReadsBackAtOnceAndReachesTheViewNextFrame) {
  std::vector<int32_t> gestureWords;
  // The inspector adds to the local vector by reference while messages are handled, so the words
  // are compared only after settle() and drain().
  Probe::get().setInspector([&gestureWords](MapBusinessDataPayload* record, Applied*) {
    gestureWords.push_back(static_cast<const MapParameter*>(record->valueIn)->value1);
  });
  EXPECT_TRUE(facet()->set(MAP_STATE_LOCK_ROTATE, 1, nullptr));
  EXPECT_EQ(1, read(MAP_STATE_LOCK_ROTATE));
  EXPECT_FALSE(viewState(vitrel::kBoolStateLockRotate));
  // The facet already answers with the new value while the view still has the old one; the write
  // waits in the queue until a frame applies it.
  EXPECT_EQ(1u, facet()->getPendingCount());

  EXPECT_TRUE(frame());
  EXPECT_TRUE(viewState(vitrel::kBoolStateLockRotate));
  EXPECT_FALSE(frame());  // nothing left

  // The lock's gesture business message was posted with the write.
  EXPECT_TRUE(facet()->set(MAP_STATE_LOCK_HOVER, 1, nullptr));
  EXPECT_TRUE(facet()->set(MAP_STATE_LOCK_ROTATE, 0, nullptr));
  m_fixture.settle();
  m_fixture.drain();
  // The low bits name the lock and the top bit says that it is on: rotate on is 0x80000020, hover
  // on is 0x80000040, and rotate off is the bare 0x20. The words arrive in the order of the
  // writes.
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(0x80000020u), static_cast<int32_t>(0x80000040u), 0x20}),
            gestureWords);
}

// A view that no render device took: the scenic HD map event is dropped
// with its line; the state itself is written as any other.
TEST_F(ViewStatesFacetTest, TheScenicMapEventOfAViewWithoutADeviceIsDroppedWithALogLine) {
  maptest::MapLogCapture log;
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_SCENIC_HDMAP_ON, 1, nullptr));
  EXPECT_EQ(1, read(MAP_STATE_IS_SCENIC_HDMAP_ON));
  EXPECT_EQ(1, log.Count("device event 1 (number 1) dropped"));
  // One write gives both lines: the notice of the new value and the report of the event that had
  // no device to go to.
  EXPECT_EQ(1, log.Count("NotifyScenicHDMap = 1"));
}

TEST_F(ViewStatesFacetTest, TheViewsLogicStepAppliesThePendingStates) {
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 1, nullptr));
  EXPECT_FALSE(viewState(vitrel::kBoolStateTraffic));
  // Calls the view's own logic step in place of frame(), which shows that the step itself reaches
  // applyPendingStates().
  m_fixture.logic().runSync([this] { view().parts().frameStep.Culling(0); });
  EXPECT_TRUE(viewState(vitrel::kBoolStateTraffic));
  EXPECT_EQ(0u, facet()->getPendingCount());
}

TEST_F(ViewStatesFacetTest, OnTheLogicThreadAWriteGoesStraightThrough) {
  bool result = false;
  bool seen = false;
  m_fixture.logic().runSync([&] {
    result = facet()->set(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, 1, nullptr);
    // Read within the same task as the write, before a logic frame could have applied anything.
    seen = viewState(vitrel::kBoolStateTrafficHighlight);
  });
  EXPECT_TRUE(result);
  EXPECT_TRUE(seen);
  EXPECT_EQ(0u, facet()->getPendingCount());
  // POI labels and road names are always queued, POIs too, even here.
  m_fixture.logic().runSync([&] {
    facet()->set(MAP_STATE_IS_LABLE_POI_ON, 1, nullptr);
    facet()->set(MAP_STATE_IS_LABLE_ROADNAME_ON, 1, nullptr);
    facet()->set(MAP_STATE_IS_POI_ON, 1, nullptr);
    // setAsync() queues on the logic thread as well, which brings the queue to four.
    facet()->setAsync(MAP_STATE_IS_REGION_ON, 1, nullptr);
  });
  EXPECT_EQ(4u, facet()->getPendingCount());
  EXPECT_FALSE(viewState(vitrel::kBoolStatePoiLabel));
  // The view's visibility is written through on the logic thread; from
  // another thread it waits for the logic step like the rest, so that the
  // state observers run on the logic thread only.
  m_fixture.logic().runSync([&] { facet()->set(MAP_STATE_VIEW_VISIBLE, 1, nullptr); });
  EXPECT_TRUE(viewState(vitrel::kBoolStateMapRunning));
  // Still the four from before: the visibility write went through without joining the queue.
  EXPECT_EQ(4u, facet()->getPendingCount());
  EXPECT_TRUE(facet()->set(MAP_STATE_VIEW_VISIBLE, 0, nullptr));
  EXPECT_TRUE(viewState(vitrel::kBoolStateMapRunning));
  // The host's write of 0 is the fifth entry, and the view stays visible until a logic step
  // applies it.
  EXPECT_EQ(5u, facet()->getPendingCount());
}

TEST_F(ViewStatesFacetTest, RefusedWritesChangeNothing) {
  maptest::MapLogCapture log;
  struct Case {
    int32_t type;
    int32_t value;
    const char* line;
  };
  // The log line shows which check refused: a value other than 0 or 1 for a type that may be
  // written (dispatch=1), a type that may not be written (dispatch=0), or a type without a state
  // behind it (sign=-1).
  const Case cases[] = {
      {MAP_STATE_IS_TRAFFIC_ON, 2, "type=MAP_STATE_IS_TRAFFIC_ON, dispatch=1, value=2, failed return false"},
      {MAP_STATE_IS_TRAFFIC_ON, -1, "dispatch=1, value=-1, failed"},
      {kMapStateTypeNoDispatch, 1, "type=51, dispatch=0"},
      {MAP_STATE_MAX, 1, "type=MAP_STATE_MAX, dispatch=0"},
      {MAP_STATE_IS_GUIDE_ON, 1, "type=MAP_STATE_IS_GUIDE_ON, sign=-1, failed return false"},
      {4711, 0, "type=4711, sign=-1"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(facet()->set(c.type, c.value, nullptr)) << c.type << " " << c.value;
    // The captured log is not cleared between cases, so each text has to be specific enough to
    // match one case only.
    EXPECT_EQ(1, log.Count(c.line)) << c.line;
  }
  EXPECT_EQ(0, read(MAP_STATE_IS_TRAFFIC_ON));
  EXPECT_EQ(-7, read(MAP_STATE_IS_GUIDE_ON));  // no state: get answers false
  EXPECT_EQ(0u, facet()->getPendingCount());
}

TEST_F(ViewStatesFacetTest, TheRoadStateIsAlwaysOnAndLockedInMapState22) {
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_ROAD_ON, 0, nullptr));  // written as 1
  EXPECT_EQ(1, read(MAP_STATE_IS_ROAD_ON));
  frame();
  EXPECT_TRUE(viewState(vitrel::kBoolStateRoadShown));
  // Changes a copy of the current mode and puts it back, so the other fields keep their values.
  veld::MapModeState current = view().getInnerMapEnv()->getCurrentModeState();
  current.mapState = 22;
  view().getInnerMapEnv()->setCurrentModeState(current);
  // In map state 22 even the value 1 is refused, although the road state is on already, and
  // nothing is queued.
  EXPECT_FALSE(facet()->set(MAP_STATE_IS_ROAD_ON, 1, nullptr));
  EXPECT_EQ(0u, facet()->getPendingCount());
}

TEST_F(ViewStatesFacetTest, StoredSwitchesAnswerWithoutTouchingTheView) {
  // Types 1 and 2 have a stored switch only and no name.
  EXPECT_EQ(1, read(2));  // starts on
  EXPECT_EQ(0, read(1));
  EXPECT_TRUE(facet()->set(2, 0, nullptr));
  EXPECT_EQ(0, read(2));
  EXPECT_TRUE(facet()->set(1, 5, nullptr));  // any value: the switch takes value != 0
  EXPECT_EQ(1, read(1));
  // These writes came from the host thread and still queued nothing: a stored switch has no view
  // state to bring up to date.
  EXPECT_EQ(0u, facet()->getPendingCount());
  EXPECT_FALSE(frame());
}

TEST_F(ViewStatesFacetTest, TwoWritesOfOneStateInAFrameAreBothAppliedInOrder) {
  BoolTrace trace;
  // The observer is bound to a local, so it has to be removed before the test ends. Binding the
  // same object and method again names the same observer for the removal.
  m_fixture.states()->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateTraffic,
                                  vitrel::StateObserver::Bind(&trace, &BoolTrace::onChange));
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 1, nullptr));
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 0, nullptr));
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_COLORBLIND_ON, 1, nullptr));
  // Entries for one state are not merged: two for traffic and one for the colour-blind state.
  EXPECT_EQ(3u, facet()->getPendingCount());
  frame();
  // Each queued id is written with the facet's value at the frame: traffic twice
  // with its last value (no change after the first write, so one notice).
  EXPECT_EQ(std::vector<bool>{}, trace.values);
  // The 1 of the first write never reaches the view. Both traffic entries carry 0, the facet's
  // value at the frame, and the state was false already, so the observer had nothing to report.
  EXPECT_FALSE(viewState(vitrel::kBoolStateTraffic));
  EXPECT_TRUE(viewState(vitrel::kBoolStateTrafficColorBlind));

  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 1, nullptr));
  // With a frame between the writes each value does reach the view, and the observer sees true and
  // then false.
  frame();
  EXPECT_TRUE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 0, nullptr));
  frame();
  EXPECT_EQ((std::vector<bool>{true, false}), trace.values);
  m_fixture.states()->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateTraffic,
                                     vitrel::StateObserver::Bind(&trace, &BoolTrace::onChange));
}

TEST_F(ViewStatesFacetTest, ReadsOfTypesBackedByTheViewsOwnStates) {
  vitrel::StateMachine* states = m_fixture.states();
  states->SetBool(vitrel::kBoolStateImmersive, true);
  // The immersive type reads as 1 only when both view states are on; this first state alone is not
  // enough.
  EXPECT_EQ(0, read(kMapStateTypeImmersive));
  states->SetBool(vitrel::kBoolStateImmersiveCloudEnabled, true);
  EXPECT_EQ(1, read(kMapStateTypeImmersive));
  states->SetBool(vitrel::kBoolStateViewTable, true);
  EXPECT_EQ(1, read(kMapStateTypeViewTable));
  states->SetBool(vitrel::kBoolStateNoDispatch, true);
  // This type can be read although writing it is refused, as the refused-writes test shows.
  EXPECT_EQ(1, read(kMapStateTypeNoDispatch));
  int32_t out = 0;
  // A null output pointer is refused and not written through.
  EXPECT_FALSE(facet()->get(MAP_STATE_IS_TRAFFIC_ON, nullptr));
  EXPECT_TRUE(facet()->GetBoolState(MAP_STATE_IS_TRAFFIC_ON, &out));
  EXPECT_FALSE(facet()->GetBoolState(MAP_STATE_MAX, &out));
}

TEST_F(ViewStatesFacetTest, AfterTheResourcesAreDestroyedNothingIsReadOrWritten) {
  maptest::MapLogCapture log;
  // Only the start of the destruction is signalled; the view and its facet still exist, so the
  // calls below reach the facet and are turned away there.
  view().parts().deviceHooks.onDestroyBegin();
  EXPECT_FALSE(facet()->set(MAP_STATE_IS_TRAFFIC_ON, 1, nullptr));
  EXPECT_EQ(-7, read(MAP_STATE_IS_TRAFFIC_ON));
  // One line comes from the write and one from the read.
  EXPECT_EQ(2, log.Count("hasResDestroyed"));
  EXPECT_EQ(0u, facet()->getPendingCount());
}

TEST_F(ViewStatesFacetTest, BindingCopiesTheViewsStates) {
  // A second facet on the same view, made outside the view's table, so the facet used by the other
  // helpers is not affected.
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> fresh = vitrel::MakeSmart<CMapViewStatesOperatorImpl>(&view());
  // Has to be set before bindViewStates(), since that call is what copies the view's states into
  // the facet.
  m_fixture.states()->SetBool(vitrel::kBoolStateLaneRoad, true);
  fresh->bindViewStates(m_fixture.states());
  int32_t out = 0;
  EXPECT_TRUE(fresh->GetBoolState(MAP_STATE_IS_LANE_ROAD_ON, &out));
  EXPECT_EQ(1, out);
  EXPECT_EQ(m_fixture.states(), fresh->getStateMachine());
}

TEST(ViewStatesNamesTest, ResolveStateName) {
  // Made with a plain new and no view. It is reference counted, so the test ends with Release()
  // and not with delete.
  CMapViewStatesOperatorImpl* facet = new CMapViewStatesOperatorImpl(nullptr);
  struct Case {
    int32_t type;
    const char* name;
    int32_t wantType;
    const char* wantName;
  };
  const char* kept = "kept";
  // With type -1 the name is searched for, in exact case, and the type is filled in. With another
  // type the name is filled in, and a type that has no name leaves the caller's pointer as it was.
  const Case cases[] = {
      {-1, "MAP_STATE_IS_TRAFFIC_ON", MAP_STATE_IS_TRAFFIC_ON, "MAP_STATE_IS_TRAFFIC_ON"},
      {-1, "MAP_STATE_MAX", -1, "MAP_STATE_MAX"},  // beyond the search
      {-1, "map_state_is_traffic_on", -1, "map_state_is_traffic_on"},
      {-1, nullptr, -1, nullptr},
      {53, kept, 53, kept},  // no name
      {5, kept, 5, "MAP_STATE_LOCK_ROTATE"},
  };
  for (const Case& c : cases) {
    MapStateNameQuery query;
    query.type = c.type;
    query.name = c.name;
    facet->resolveStateName(&query);
    EXPECT_EQ(c.wantType, query.type);
    if (c.wantName == nullptr) {
      EXPECT_EQ(nullptr, query.name);
    } else {
      EXPECT_STREQ(c.wantName, query.name);
    }
  }
  EXPECT_EQ("MAP_STATE_IS_SHOW_POI_FILTE", CMapViewStatesOperatorImpl::getStateName(MAP_STATE_IS_SHOW_POI_FILTE));
  // A type without a name is given as its number in text form.
  EXPECT_EQ("60", CMapViewStatesOperatorImpl::getStateName(60));
  // Without a view nothing is written.
  EXPECT_FALSE(facet->set(MAP_STATE_IS_TRAFFIC_ON, 1, nullptr));
  facet->Release();
}

TEST(StateRegistryTest, StateIdsAndSwitches) {
  // The registry works without a view or facet. It keeps two separate things for a type: the id of
  // a view state, looked up per table, and a stored switch.
  CStateMachineController registry;
  EXPECT_EQ(vitrel::kBoolStateLockRotate, registry.GetStateMapping(MAP_STATE_LOCK_ROTATE, vitrel::kStateTableBool));
  EXPECT_EQ(vitrel::kBoolStateCloudStyleReady,
            registry.GetStateMapping(kMapStateTypeCloudStyleReady, vitrel::kStateTableBool));
  // The lock is mapped in the boolean table only, so asking for it in the integer table gives -1.
  EXPECT_EQ(-1, registry.GetStateMapping(MAP_STATE_LOCK_ROTATE, vitrel::kStateTableInt));
  EXPECT_EQ(-1, registry.GetStateMapping(kMapStateTypeBuilding, vitrel::kStateTableBool));  // switch only
  int32_t out = -1;
  EXPECT_TRUE(registry.GetStateSwitch(kMapStateTypeBuildingTexture, &out));
  // This switch starts on, before anything has been written to it.
  EXPECT_EQ(1, out);
  // A type that is mapped to a view state has no stored switch, so reading one is refused, and so
  // is writing one for traffic below.
  EXPECT_FALSE(registry.GetStateSwitch(MAP_STATE_LOCK_ROTATE, &out));
  EXPECT_FALSE(registry.SetStateSwitch(MAP_STATE_IS_TRAFFIC_ON, true));
  EXPECT_TRUE(registry.SetStateSwitch(kMapStateTypeBuildingTexture, false));
  EXPECT_TRUE(registry.GetStateSwitch(kMapStateTypeBuildingTexture, &out));
  EXPECT_EQ(0, out);
}

}  // namespace
}  // namespace veld
