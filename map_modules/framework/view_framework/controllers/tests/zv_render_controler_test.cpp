// The render controller: scene enables from the layer states, tile
// readiness, first-screen completion on an injected clock, the
// render-complete and first-frame events, and the fade transition.
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/controllers/zv_fade_transition_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_links.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

// A grid whose resource is in a given state.
class RctlTestGrid : public maco::GridBase {
 public:
  // A negative state builds a grid with no resource at all, which the controller must tell apart
  // from a resource in some unfinished state.
  RctlTestGrid(uint64_t key, int32_t state) : maco::GridBase(nullptr) {
    SetGuid(key);
    if (state >= 0) {
      SmartPtr<vitrel::GraphicsResource> resource = vitrel::MakeSmart<vitrel::GraphicsResource>();
      resource->SetState(state);
      SetResource(resource.Get());
    }
  }
};

SmartPtr<maco::TileGroup> RctlTestGroup(std::initializer_list<int32_t> states) {
  SmartPtr<maco::TileGroup> group = vitrel::MakeSmart<maco::TileGroup>(true);
  uint64_t key = 1;
  // Keys count up from 1 so that no two grids of a group share one. The temporary pointer dies at
  // the end of the statement, so the group's own reference keeps the grid alive.
  for (int32_t state : states) group->Append(vitrel::MakeSmart<RctlTestGrid>(key++, state).Get());
  return group;
}

// Links of a view with scenes 0 to 40, an injected clock and recorded
// enables, frame requests and events.
class RctlTestLinks : public CZvRenderLinks {
 public:
  // Time stands still until a test changes now, so a timeout can be hit to the exact millisecond.
  // The wall clock is separate and serves the start duration.
  int64_t MonotonicMs() override { return now; }
  int64_t WallClockMs() override { return wall; }
  // Only enable messages that carry a value are kept, the last one for each scene. A scene missing
  // from the map was never told, which is different from one told false.
  bool NotifyScene(int32_t scene, int32_t code, void* argument) override {
    if (code == kRenderCodeEnable && argument != nullptr) enabled[scene] = *static_cast<bool*>(argument);
    return true;
  }
  bool HasScene(int32_t) override { return true; }
  // A scene without an entry gives an empty pointer, not an empty group, and the controller treats
  // these two differently.
  SmartPtr<maco::TileGroup> GetSceneTiles(int32_t scene) override {
    auto found = tiles.find(scene);
    return found != tiles.end() ? found->second : SmartPtr<maco::TileGroup>();
  }
  void RequestFrames(int32_t count) override { frames.push_back(count); }
  bool RaiseMapEvent(int32_t event) override {
    events.push_back(event);
    return true;
  }
  // Each call adds two strings, the duration and then the graphics text, so a size of 2 means the
  // records were sent once.
  void SendFirstFrameRecords(const char* duration, const char* gles) override {
    records.push_back(duration);
    records.push_back(gles != nullptr ? gles : "");
  }
  // With the wall clock at 1250 the time since start is 250 ms, the number expected in the
  // first-frame record.
  int64_t GetStartTimeMs() override { return 1000; }
  bool GetDeviceInfo(int32_t* contextType, int32_t* minorVersion) override {
    *contextType = kRenderContextTypeEs3;
    *minorVersion = 2;
    return true;
  }
  bool IsKeyEnabled(int32_t key) override { return key == enabledKey; }
  // One number plays both roles: a negative labelState means there is no component, any other
  // value is the state it reports.
  bool HasLabelComponent() override { return labelState >= 0; }
  int32_t LabelComponentState() override { return labelState; }
  bool LabelComponentComplete() override { return labelsComplete; }
  bool AllLabelsProcessed() override { return processed; }

  int64_t now = 100;
  int64_t wall = 1250;
  int32_t enabledKey = -1;
  int32_t labelState = -1;  // -1: no label component
  bool labelsComplete = false;
  bool processed = true;
  std::map<int32_t, bool> enabled;
  std::map<int32_t, SmartPtr<maco::TileGroup>> tiles;
  std::vector<int32_t> frames;
  std::vector<int32_t> events;
  std::vector<std::string> records;
};

class RenderControlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries are set up before the controller is bound to the state machine. The completion
    // check is switched on for this controller only; controllers built inside a test call
    // CheckRenderAllComplete directly and don't need it.
    states_.SetupEntries();
    controler_.Bind(&states_, &links_);
    controler_.SetCompletionCheck(true);
  }
  // Every content state that enables a scene.
  void AllContentOn() {
    for (int32_t id :
         {maco::kBoolStateShowCommon, maco::kBoolStateShowStandard, vitrel::kBoolStateRuntimeRoad,
          vitrel::kBoolStateRuntime135, maco::kBoolStateShowPoi, vitrel::kBoolStateRuntimeDom,
          vitrel::kBoolStateRuntimeTopography, vitrel::kBoolStateIndoorParkingMapMode, maco::kBoolStateShowScenicHdMap,
          vitrel::kBoolStateRuntimeBuilding, vitrel::kBoolStateRuntimeIndexModel, vitrel::kBoolStateRuntimeTree,
          vitrel::kBoolStateRuntimeSketch, vitrel::kBoolStateRuntimeLaneModel, vitrel::kBoolStateGlobeLayer20}) {
      states_.SetBool(id, true);
    }
  }
  // The map iterates by ascending key, so the result is sorted and can be compared directly with
  // lists written in ascending order. Scenes told false are left out.
  std::vector<int32_t> EnabledScenes() const {
    std::vector<int32_t> scenes;
    for (const auto& entry : links_.enabled) {
      if (entry.second) scenes.push_back(entry.first);
    }
    return scenes;
  }

  vitrel::StateMachine states_;
  RctlTestLinks links_;
  CZvRenderControler controler_;
};

TEST_F(RenderControlerTest, ScenesFollowTheLayerStatesUnderTheirSwitches) {
  AllContentOn();
  struct Case {
    const char* name;
    std::vector<int32_t> switches;
    std::vector<int32_t> scenes;
  };
  // All content stays on in every row, so a scene absent from a list was held back by the
  // switches. Against the plain map, the time-of-day row loses 21 and 32, and no dispatch without
  // the globe loses scene 3, the POIs.
  const Case cases[] = {
      {"plain map", {}, {0, 1, 2, 3, 8, 9, 12, 21, 22, 24, 30, 32, 35, 36, 40}},
      // The globe and the state list: only the common scene, the lane
      // models and the POIs; the earth stays off under the state list.
      {"globe listed", {vitrel::kBoolStateGlobe, vitrel::kBoolStateInStateList}, {0, 3}},
      {"globe", {vitrel::kBoolStateGlobe}, {0, 3, 19, 22, 40}},
      // Without dispatch the POIs follow bool 107 only on the globe.
      {"no dispatch", {vitrel::kBoolStateNoDispatch}, {0, 22, 40}},
      {"no dispatch globe", {vitrel::kBoolStateNoDispatch, vitrel::kBoolStateGlobe}, {0, 3, 19, 22, 40}},
      {"time of day 47", {vitrel::kBoolStateTimeOfDay47}, {0, 1, 2, 3, 8, 9, 12, 22, 24, 30, 35, 36, 40}},
  };
  for (const Case& c : cases) {
    // The state machine is shared by all rows, so the switches of the row before are taken back
    // first.
    for (int32_t id : {vitrel::kBoolStateGlobe, vitrel::kBoolStateInStateList, vitrel::kBoolStateNoDispatch,
                       vitrel::kBoolStateTimeOfDay47}) {
      states_.SetBool(id, false);
    }
    for (int32_t id : c.switches) states_.SetBool(id, true);
    // Cleared so that the lists show only what this one update sent. Without it a scene that was
    // no longer notified would keep its old value and go unseen.
    links_.enabled.clear();
    controler_.UpdateSceneState();
    EXPECT_EQ(c.scenes, EnabledScenes()) << c.name;
    // Every scene of the table is told, the debug scene too.
    EXPECT_EQ(1u, links_.enabled.count(kRenderSceneDebug)) << c.name;
    EXPECT_FALSE(links_.enabled[kRenderSceneDebug]) << c.name;
  }
  // With bool 107 off the POI scene stays off even on the globe.
  states_.SetBool(maco::kBoolStateShowPoi, false);
  controler_.UpdateSceneState();
  EXPECT_FALSE(links_.enabled[kRenderScenePoi]);
}

TEST_F(RenderControlerTest, Scene31FollowsTheEnabledKeysAndRaisesBool213) {
  states_.SetBool(vitrel::kBoolStateCloudStyleReady, true);
  // The map mode state is the key looked up among the enabled keys. The same value is given to the
  // links below, so the lookup succeeds.
  states_.SetInt(vitrel::kIntStateMapModeState, 0x10002);
  links_.enabledKey = 0x10002;
  controler_.UpdateSceneState();
  EXPECT_TRUE(links_.enabled[kRenderSceneOther31]);
  EXPECT_TRUE(states_.GetBool(vitrel::kBoolStateStyleRefreshPending));
  // Key 0 needs the lane roads as well.
  states_.SetInt(vitrel::kIntStateMapModeState, 0);
  links_.enabledKey = 0;
  controler_.UpdateSceneState();
  EXPECT_FALSE(links_.enabled[kRenderSceneOther31]);
  states_.SetBool(vitrel::kBoolStateLaneRoad, true);
  controler_.UpdateSceneState();
  EXPECT_TRUE(links_.enabled[kRenderSceneOther31]);
  // A high grade with bool 328 turns it off.
  states_.SetInt(vitrel::kIntStatePerfGrade, kRenderScene31HighGrade);
  states_.SetBool(vitrel::kBoolStateScene31HighGradeOff, true);
  controler_.UpdateSceneState();
  EXPECT_FALSE(links_.enabled[kRenderSceneOther31]);
  // Nothing in the test resets bool 213, so the update itself takes it down together with the
  // scene.
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateStyleRefreshPending));
}

TEST(RenderControlerTiles, TilesWithoutDataCountAsReady) {
  struct Case {
    const char* name;
    std::vector<int32_t> states;  // -1: no resource
    bool ready;
    size_t records;
  };
  // The record counts show where the walk stops. In the queued row the first two tiles are
  // recorded and the third is not reached; in the row without a resource the first tile ends the
  // walk before anything is recorded. An empty group has nothing to wait for and is ready.
  const Case cases[] = {
      {"complete and no data", {vitrel::kTileComplete, vitrel::kTileNoData}, true, 2},
      {"all no data", {vitrel::kTileNoData, vitrel::kTileNoData, vitrel::kTileNoData}, true, 3},
      {"one queued", {vitrel::kTileComplete, vitrel::kTileQueuedForCreation, vitrel::kTileComplete}, false, 2},
      {"no resource", {-1, vitrel::kTileComplete}, false, 0},
      {"empty", {}, true, 0},
  };
  for (const Case& c : cases) {
    SmartPtr<maco::TileGroup> group = vitrel::MakeSmart<maco::TileGroup>(true);
    uint64_t key = 1;
    for (int32_t state : c.states) group->Append(vitrel::MakeSmart<RctlTestGrid>(key++, state).Get());
    std::vector<RenderTileRecord> records;
    // Called without a controller or links: the answer depends on the group alone. The scene index
    // 4 is only passed on into each record.
    EXPECT_EQ(c.ready, CZvRenderControler::AreGroupTilesReady(group.Get(), 4, &records)) << c.name;
    EXPECT_EQ(c.records, records.size()) << c.name;
    for (const RenderTileRecord& record : records) EXPECT_EQ(4, record.sceneIndex) << c.name;
  }
  // A missing group is not ready, in contrast to the empty one above. The null record list is
  // accepted here.
  EXPECT_FALSE(CZvRenderControler::AreGroupTilesReady(nullptr, 0, nullptr));
}

TEST_F(RenderControlerTest, AFirstScreenThatNeverCompletesReportsCompleteAfterItsBound) {
  states_.SetBool(vitrel::kBoolStateRuntimeRoad, true);
  // The one road tile stays queued, so the time bound alone can complete this first screen.
  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileQueuedForCreation});
  controler_.OnFrameBegin();
  ASSERT_TRUE(controler_.GetFirstScreen().InFirstScreen());
  EXPECT_FALSE(controler_.CheckRenderAllComplete());
  links_.now += kFirstScreenTimeoutMs;  // exactly the bound: not yet
  EXPECT_FALSE(controler_.CheckRenderAllComplete());
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateStartFinished));
  // The bound is exclusive: exactly kFirstScreenTimeoutMs after the start the view still waits,
  // and one millisecond more forces completion, ends the first screen and sets the start states.
  links_.now += 1;
  EXPECT_TRUE(controler_.CheckRenderAllComplete());
  EXPECT_FALSE(controler_.GetFirstScreen().InFirstScreen());
  EXPECT_TRUE(states_.GetBool(vitrel::kBoolStateStartFinished));
  EXPECT_EQ(kRenderCompleteSameStateFrames, states_.GetInt(vitrel::kIntStateSameStateFrames));
  EXPECT_FLOAT_EQ(kRenderCompleteValue, states_.GetFloat(vitrel::kFloatStateRenderCompleteValue));
  // The tile states of the first check were kept once.
  EXPECT_EQ(1, controler_.GetFirstScreen().GetTileCount());
  // After the first screen the forced completion is gone: the road counts.
  EXPECT_FALSE(controler_.CheckRenderAllComplete());
  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileComplete, vitrel::kTileNoData});
  // A view already started keeps integer 69 and float 90.
  states_.SetInt(vitrel::kIntStateSameStateFrames, 1);
  states_.SetFloat(vitrel::kFloatStateRenderCompleteValue, 2.0f);
  EXPECT_TRUE(controler_.CheckRenderAllComplete());
  EXPECT_EQ(1, states_.GetInt(vitrel::kIntStateSameStateFrames));
  EXPECT_FLOAT_EQ(2.0f, states_.GetFloat(vitrel::kFloatStateRenderCompleteValue));
}

TEST_F(RenderControlerTest, RenderCompleteAndFirstFrameEventsAreSentOnce) {
  states_.SetBool(vitrel::kBoolStateRuntimeRoad, true);
  states_.SetBool(vitrel::kBoolStateFirstFrameEvents, true);
  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileQueuedForCreation});
  controler_.OnFrameBegin();
  // Runs the steps in frame order: begin, before culling, after rendering. The events are raised
  // in the last step only.
  controler_.PreCulling();
  // Not complete: a frame is requested, no event.
  controler_.PostRenderMap();
  EXPECT_EQ((std::vector<int32_t>{1}), links_.frames);
  EXPECT_TRUE(links_.events.empty());
  EXPECT_TRUE(controler_.IsFirstFrames());

  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileComplete});
  // The request is what event 8 answers. It is cleared once answered, so the host has to set it
  // again for another event.
  states_.SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
  controler_.PostRenderMap();
  // The order is fixed: render complete is raised before the first frame event, both in the same
  // step.
  EXPECT_EQ((std::vector<int32_t>{kRenderEventRenderComplete, kRenderEventFirstFrame}), links_.events);
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateRenderCompleteRequested));
  EXPECT_FALSE(controler_.IsFirstFrames());
  // 250 is the wall clock 1250 less the start time 1000. The second text combines the ES3 context
  // type with the minor version 2 from GetDeviceInfo.
  EXPECT_EQ((std::vector<std::string>{"text:250", "ES3:TRUE,2"}), links_.records);

  // Later frames without a request check nothing and ask for no frame, but
  // still clear integer 7 and bool 9.
  links_.frames.clear();
  // The tiles are made unfinished on purpose. If the step still checked completion it would
  // request a frame, and the empty list shows that it doesn't.
  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileQueuedForCreation});
  states_.SetInt(vitrel::kIntStateFrameStep7, 3);
  states_.SetBool(vitrel::kBoolStateFirstFrame, true);
  controler_.PostRenderMap();
  EXPECT_TRUE(links_.frames.empty());
  EXPECT_EQ(0, states_.GetInt(vitrel::kIntStateFrameStep7));
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateFirstFrame));
  EXPECT_EQ(2u, links_.events.size());

  // A new request is answered with event 8 alone, once.
  links_.tiles[kRenderSceneRoad] = RctlTestGroup({vitrel::kTileComplete});
  states_.SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
  // The first call answers the request and clears it, so the second raises nothing. The
  // first-frame event and its two records belong to the first completion and don't come back.
  controler_.PostRenderMap();
  controler_.PostRenderMap();
  EXPECT_EQ((std::vector<int32_t>{kRenderEventRenderComplete, kRenderEventFirstFrame, kRenderEventRenderComplete}),
            links_.events);
  EXPECT_EQ(2u, links_.records.size());
}

TEST_F(RenderControlerTest, PoisAndLabelsHoldTheViewUntilTheyAreReady) {
  states_.SetBool(vitrel::kBoolStateRuntimePoi, true);
  // The POI tiles are complete for all rows, so the label answers alone decide the outcome. The
  // clock never advances here, so the time bound can't force a completion.
  links_.tiles[kRenderScenePoi] = RctlTestGroup({vitrel::kTileComplete});
  controler_.OnFrameBegin();
  ASSERT_TRUE(controler_.GetFirstScreen().InFirstScreen());
  struct Case {
    const char* name;
    int32_t labelState;
    bool labelsComplete;
    bool processed;
    bool complete;
  };
  // With no component, what counts is whether all labels are processed. With one, its state must
  // be ready, and during the first screen it must report completion too: the last two rows differ
  // only in that.
  const Case cases[] = {
      {"no label component", -1, false, true, true},
      {"labels not processed", -1, false, false, false},
      {"component not ready", 3, true, true, false},
      // In the first screen the ready component must also report completion.
      {"ready, first screen, incomplete", kRenderLabelStateReady, false, true, false},
      {"ready, first screen, complete", kRenderLabelStateReady, true, true, true},
  };
  for (const Case& c : cases) {
    links_.labelState = c.labelState;
    links_.labelsComplete = c.labelsComplete;
    links_.processed = c.processed;
    // Stays in the first screen: the tracker ends it only at a complete
    // check, so begin a fresh controller for each row.
    CZvRenderControler controler;
    controler.Bind(&states_, &links_);
    controler.OnFrameBegin();
    EXPECT_EQ(c.complete, controler.CheckRenderAllComplete()) << c.name;
  }
  // POI tiles not ready hold the view whatever the labels say.
  links_.labelState = -1;
  links_.tiles[kRenderScenePoi] = RctlTestGroup({vitrel::kTileQueuedForCreation});
  // The fixture's controller has not been checked before, so it is still in its first screen. With
  // no label component and the labels processed, only the queued tile can hold the view.
  EXPECT_FALSE(controler_.CheckRenderAllComplete());
}

// Nothing is bound, neither states nor links, so each step has to return early. The frame counter
// stays 0 even though a frame was begun.
TEST_F(RenderControlerTest, AControlerWithoutLinksDoesNothing) {
  CZvRenderControler detached;
  detached.OnFrameBegin();
  detached.PreCulling();
  detached.PostRenderMap();
  EXPECT_FALSE(detached.CheckRenderAllComplete());
  EXPECT_FALSE(detached.CheckDataLoadComplete());
  EXPECT_EQ(0, detached.GetFirstFrameTime());
  EXPECT_EQ(0u, detached.GetFrameCounter());
}

// --- the fade transition ---

TEST(FadeTransitionControlerTest, AFadeEndsAfterItsDurationAndAZeroFadeAtOnce) {
  struct Case {
    const char* name;
    bool in;
    int32_t duration;
    int64_t elapsed;
    float progress;
    bool idle;
  };
  // Progress is elapsed time over duration: 100 of 400 ms gives 0.25 for a fade in and 1 - 0.25 =
  // 0.75 for a fade out. At exactly 400 ms the end value is reached but the fade isn't idle yet;
  // that takes 401. A zero duration avoids the division and ends at the first update.
  const Case cases[] = {
      {"in, 0 ms", true, 0, 0, 1.0f, true},        {"out, 0 ms", false, 0, 0, 0.0f, true},
      {"in, half", true, 400, 100, 0.25f, false},  {"out, half", false, 400, 100, 0.75f, false},
      {"in, at end", true, 400, 400, 1.0f, false}, {"out, past", false, 400, 401, 0.0f, true},
  };
  for (const Case& c : cases) {
    int64_t now = 5000;
    FadeTransitionControler fade;
    // The clock reads the local by reference, so changing now moves time. The local is declared
    // before the fade and so outlives it.
    fade.SetClock([&now] { return now; });
    EXPECT_TRUE(fade.IsIdle()) << c.name;
    if (c.in) {
      fade.StartFadeIn(c.duration);
      EXPECT_FLOAT_EQ(0.0f, fade.GetProgress()) << c.name;
    } else {
      fade.StartFadeOut(c.duration);
      EXPECT_FLOAT_EQ(1.0f, fade.GetProgress()) << c.name;
    }
    // True for the zero durations as well: Start never finishes a fade by itself, only the
    // following Update does.
    EXPECT_FALSE(fade.IsIdle()) << c.name;
    now += c.elapsed;
    // The argument stays 0 while the progress still moves, so the elapsed time comes from the
    // injected clock.
    fade.Update(0);
    EXPECT_FLOAT_EQ(c.progress, fade.GetProgress()) << c.name;
    EXPECT_EQ(c.idle, fade.IsIdle()) << c.name;
  }
}

TEST(FadeTransitionControlerTest, TheFadeAdvancesOnlyWhileItsStateIsSet) {
  vitrel::StateMachine states;
  states.SetupEntries();
  int64_t now = 0;
  FadeTransitionControler fade;
  fade.SetClock([&now] { return now; });
  // Only a fade with bound states waits for the state. The fades of the test above had none and
  // advanced freely.
  fade.BindStates(&states);
  fade.StartFadeIn(100);
  // Twice the duration has passed, but with the state unset Update leaves both progress and
  // idleness untouched.
  now = 200;
  fade.Update(0);
  EXPECT_FALSE(fade.IsIdle());
  EXPECT_FLOAT_EQ(0.0f, fade.GetProgress());
  states.SetBool(vitrel::kBoolStateAdvanceFadeTransition, true);
  // Time is counted from the start of the fade, not from when the state was set: 200 ms of 100
  // have gone, so the first update that is let through finishes it.
  fade.Update(0);
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_FLOAT_EQ(1.0f, fade.GetProgress());
  // Another direction leaves it idle.
  fade.Start(7, 0.5f, 100, now);
  EXPECT_TRUE(fade.IsIdle());
}

}  // namespace
