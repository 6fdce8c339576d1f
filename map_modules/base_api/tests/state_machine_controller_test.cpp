// The state machine controller: the show option's per-layer states, the
// stored types without a state, and the observers that turn state changes
// into scene notifications, frame requests, label refreshes and switches.
#include "map_modules/base_api/state_machine_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "qtk/host_hooks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

// Records what the observers reach outside the state machine, one line per
// call, in order.
class SmcTestHost : public IStateMachineHost {
 public:
  int32_t GetEngineId() const override { return 7; }
  bool NotifyScene(int32_t scene, int32_t code, void* argument) override {
    std::string line = "scene " + std::to_string(scene) + " code " + std::to_string(code);
    // The argument is read as a bool for this one code, where a sender must pass a pointer to a
    // bool or null. For other codes it is left out of the line.
    if (code == kSmcCodeIndoorRefresh && argument != nullptr) {
      line += *static_cast<bool*>(argument) ? " true" : " false";
    }
    calls.push_back(line);
    return true;
  }
  // The count is recorded with its sign because both forms occur: "frames 1" and "frames -10".
  void RequestFrames(int32_t count) override { calls.push_back("frames " + std::to_string(count)); }
  void EnableLayoutNode(int32_t node, bool enabled) override {
    calls.push_back("node " + std::to_string(node) + (enabled ? " on" : " off"));
  }
  void RefreshLabelImmediately(int32_t source) override { calls.push_back("labels " + std::to_string(source)); }
  void ClearLabelScene() override { calls.push_back("clear labels"); }
  void RefreshLabelSource(int32_t kind) override { calls.push_back("label source " + std::to_string(kind)); }
  void RefreshBinderLabels() override { calls.push_back("binder labels"); }
  void SetPoiFilterFlag(bool on) override { calls.push_back(on ? "poi filter on" : "poi filter off"); }
  void ForceTrafficRefresh() override { calls.push_back("traffic"); }
  void ClearIndoorWidgetData() override { calls.push_back("indoor widgets"); }
  void SetDynamicScale(bool on) override { calls.push_back(on ? "dynamic on" : "dynamic off"); }
  void SetHighlightSubway(bool on) override { calls.push_back(on ? "subway on" : "subway off"); }
  void UpdateBmdMapStyleType(int32_t type) override { calls.push_back("bmd " + std::to_string(type)); }
  void UpdateDpiConfig(int32_t type) override { calls.push_back("dpi " + std::to_string(type)); }
  void PurgeBuildingTasks() override { calls.push_back("purge"); }
  void PublishCameraValues() override { calls.push_back("camera"); }
  void UpdateStateControler() override { calls.push_back("state controler"); }

  // All calls share one list, so a test sees the order across kinds, such as nodes switched before
  // a scene is told.
  std::vector<std::string> calls;
};

// Counts the host log sink's lines while installed.
class SmcTestLogSink : public qtk::IHostLogSink {
 public:
  // The sink is set before the hooks are installed, so the hooks are complete once they can be
  // reached.
  SmcTestLogSink() {
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  // hooks_ is still alive while this body runs, so the hooks are uninstalled before they are
  // destroyed. It installs null and does not bring back earlier hooks, so two sinks must not
  // overlap.
  ~SmcTestLogSink() override { qtk::HostHooks::Install(nullptr); }
  // Counts the call and keeps its level. The format arguments are not read, so the text itself is
  // checked through the engine log capture.
  void Log(const char*, const char*, const char*, int, int, int level, const char*, ...) override {
    ++lines;
    lastLevel = level;
  }
  int lines = 0;
  int lastLevel = 0;

 private:
  qtk::HostHooks hooks_;
};

// Gives each test a new state machine and host with a controller already observing. Writing to
// states_ runs the observers, and host_.calls shows what they did by the time the write returns.
class StateMachineControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller keeps working on these two objects, so both must outlive it.
    controller_ = std::make_unique<CStateMachineController>(&states_, &host_);
    ASSERT_TRUE(controller_->RegisterObservers());
  }

  // The order of these members matters: they are destroyed from last to first, so the controller
  // goes while the state machine and the host still exist.
  vitrel::StateMachine states_;
  SmcTestHost host_;
  std::unique_ptr<CStateMachineController> controller_;
};

// SetUp has already registered the observers, so the call in here is the second one and must be
// refused.
TEST_F(StateMachineControllerTest, TablesAreSizedAndObserversRegisterOnce) {
  // The test sizes no table itself, so these counts come from setting up the controller.
  EXPECT_EQ(vitrel::kBoolStateCount, states_.GetEntryCount(vitrel::kStateTableBool));
  EXPECT_EQ(vitrel::kIntStateCount, states_.GetEntryCount(vitrel::kStateTableInt));
  EXPECT_EQ(vitrel::kFloatStateCount, states_.GetEntryCount(vitrel::kStateTableFloat));
  EXPECT_EQ(vitrel::kValueStateCount, states_.GetEntryCount(vitrel::kStateTableValue));
  EXPECT_FALSE(controller_->RegisterObservers());
  // Registered twice, a reaction would run twice.
  states_.SetBool(vitrel::kBoolStateRegion, true);
  EXPECT_EQ((std::vector<std::string>{"frames 1"}), host_.calls);
  // A controller built without a state machine and a host has nothing to observe and reports
  // failure.
  CStateMachineController bare;
  EXPECT_FALSE(bare.RegisterObservers());
}

// Writes one content mask after another and checks which layer switches the observer derives from
// it, along with the frame request and the purge.
TEST_F(StateMachineControllerTest, ShowOptionWritesTheLayerStates) {
  struct Case {
    uint32_t mask;
    bool common, region, standard, option126, building;
    bool purge;
  };
  // Bit 0x10 turns on region and standard, 0x1000 standard and option 126, and 0x2 building. The
  // common switch is on for each nonzero mask here, even for bit 24, which shows no layer. Each
  // mask differs from the one before, which is needed because an unchanged value notifies nobody.
  const Case cases[] = {
      {0x10, true, true, true, false, false, false},
      {0x1000, true, false, true, true, false, false},
      {0x2, true, false, false, false, true, true},
      // Bit 24 alone purges the building tasks but shows no layer.
      {0x1000000, true, false, false, false, false, true},
      {0, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    host_.calls.clear();
    // Starts the counter at 5 so that the 0 expected below must come from the mask's observer.
    states_.SetInt(vitrel::kIntStateFramesSinceChange, 5);
    states_.SetInt(vitrel::kIntStateContentMask, static_cast<int32_t>(c.mask));
    EXPECT_EQ(c.common, states_.GetBool(maco::kBoolStateShowCommon)) << c.mask;
    EXPECT_EQ(c.region, states_.GetBool(maco::kBoolStateShowRegion)) << c.mask;
    EXPECT_EQ(c.standard, states_.GetBool(maco::kBoolStateShowStandard)) << c.mask;
    EXPECT_EQ(c.option126, states_.GetBool(maco::kBoolStateShowOption126)) << c.mask;
    EXPECT_EQ(c.building, states_.GetBool(maco::kBoolStateShowBuilding)) << c.mask;
    EXPECT_FALSE(states_.GetBool(maco::kBoolStateShowRoad)) << c.mask;
    EXPECT_EQ(0, states_.GetInt(vitrel::kIntStateFramesSinceChange)) << c.mask;
    // The frame request comes first and the purge second. Writing the counter above adds no line
    // of its own.
    std::vector<std::string> expected = {"frames -10"};
    if (c.purge) expected.push_back("purge");
    EXPECT_EQ(expected, host_.calls) << c.mask;
  }
}

// Some map state types have no entry in the state machine. The controller keeps their values
// itself, and reading or writing them must not disturb the state machine.
TEST_F(StateMachineControllerTest, UnsupportedTypesAreStoredInTheControllerOnly) {
  EXPECT_EQ(-1, controller_->FindStateId(kMapStateTypeBuildingTexture, vitrel::kStateTableBool));
  // Starts at -1, a value neither setting yields, so the default of 1 must have been written by
  // the call.
  int32_t value = -1;
  ASSERT_TRUE(controller_->GetUnsupportedState(kMapStateTypeBuildingTexture, &value));
  EXPECT_EQ(1, value);
  const uint64_t revision = states_.Revision();
  EXPECT_TRUE(controller_->SetUnsupportedState(kMapStateTypeBuildingTexture, false));
  ASSERT_TRUE(controller_->GetUnsupportedState(kMapStateTypeBuildingTexture, &value));
  EXPECT_EQ(0, value);
  // An equal revision shows that the write did not reach the state machine, and the empty call
  // list that no observer ran.
  EXPECT_EQ(revision, states_.Revision());
  EXPECT_TRUE(host_.calls.empty());
  // A mapped type is not stored here, and only kind 0 maps.
  EXPECT_FALSE(controller_->SetUnsupportedState(MAP_STATE_LOCK_ROTATE, true));
  EXPECT_FALSE(controller_->GetUnsupportedState(MAP_STATE_LOCK_ROTATE, &value));
  EXPECT_EQ(vitrel::kBoolStateLockRotate, controller_->FindStateId(MAP_STATE_LOCK_ROTATE, vitrel::kStateTableBool));
  // The same type is looked up under other tables: the pair of type and table has to match, and -1
  // stands for no match.
  EXPECT_EQ(-1, controller_->FindStateId(MAP_STATE_LOCK_ROTATE, vitrel::kStateTableInt));
  EXPECT_EQ(-1, controller_->FindStateId(MAP_STATE_LOCK_ROTATE, 4));
  EXPECT_EQ(-1, controller_->FindStateId(999999, vitrel::kStateTableBool));
}

TEST_F(StateMachineControllerTest, LowMemoryModeSwitchesTheFrameBufferControl) {
  // The switch has to be on first, or low memory mode would have nothing to turn off and no change
  // would be notified.
  states_.SetBool(vitrel::kBoolStateFboControl, true);
  // Drops the frame request caused by the preparing write, leaving just those of the two low
  // memory changes.
  host_.calls.clear();
  states_.SetInt(vitrel::kIntStateLowMemory, 1);
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateFboControl));
  states_.SetInt(vitrel::kIntStateLowMemory, 0);
  EXPECT_TRUE(states_.GetBool(vitrel::kBoolStateFboControl));
  // Each change of bool 250 asks for a frame and re-collects.
  EXPECT_EQ((std::vector<std::string>{"frames 1", "frames 1"}), host_.calls);
}

// Compares two switches that act on the same nodes: the globe turns off three of them and notifies
// scene 1, while the dispatch switch turns off node 20 alone and sets the layout mode.
TEST_F(StateMachineControllerTest, GlobeAndLayoutSwitchesTurnTheMapNodes) {
  states_.SetBool(vitrel::kBoolStateGlobe, true);
  // The nodes are switched before scene 1 is notified, so the scene already finds the new layout.
  EXPECT_EQ((std::vector<std::string>{"node 20 off", "node 40 off", "node 60 off", "scene 1 code 10"}), host_.calls);
  host_.calls.clear();
  states_.SetBool(vitrel::kBoolStateGlobe, false);
  EXPECT_EQ((std::vector<std::string>{"node 20 on", "node 40 on", "node 60 on", "scene 1 code 10"}), host_.calls);

  host_.calls.clear();
  states_.SetBool(vitrel::kBoolStateNoDispatch, true);
  EXPECT_EQ((std::vector<std::string>{"node 20 off"}), host_.calls);
  EXPECT_EQ(kSmcLayoutModeOn, states_.GetInt(vitrel::kIntStateLayoutSwitchMode));
  states_.SetBool(vitrel::kBoolStateNoDispatch, false);
  // The mode has to follow the switch back, so both directions are checked.
  EXPECT_EQ(kSmcLayoutModeOff, states_.GetInt(vitrel::kIntStateLayoutSwitchMode));
}

TEST_F(StateMachineControllerTest, ClearingProcessMapWritesOneErrorLineAndOneHostLine) {
  // Both captures act from construction to the end of the test, so the earlier logger returns and
  // the host hooks are removed even when an expectation fails.
  maptest::MapLogCapture log;
  SmcTestLogSink sink;
  const std::string text = "set BOOL_CORE_STATE_PROCESS_MAP=false!";
  // Raises the state first, because only the change from true to false writes the line. The raise
  // itself must stay silent.
  states_.SetBool(vitrel::kBoolStateLogicProducedFrame, true);
  EXPECT_EQ(0, log.Count(text));
  states_.SetBool(vitrel::kBoolStateLogicProducedFrame, false);
  EXPECT_EQ(1, log.Count(text));
  // One change gives one line in each log, so the two outputs are counted separately.
  EXPECT_EQ(1, sink.lines);
  EXPECT_EQ(kSmcHostLogError, sink.lastLevel);
  // An unchanged value notifies nobody.
  states_.SetBool(vitrel::kBoolStateLogicProducedFrame, false);
  EXPECT_EQ(1, log.Count(text));
  EXPECT_EQ(1, sink.lines);
}

// One change per row and what reaches the host, in order.
TEST_F(StateMachineControllerTest, StateChangesReachScenesFramesAndLabels) {
  struct Case {
    const char* name;
    // An id of -1 marks the row that writes the integer style state instead of a bool. Its value
    // field is then unused.
    int32_t id;
    bool value;
    std::vector<std::string> calls;
  };
  // The rows run on one state machine, so a row leaves its value behind for the next. Switching
  // indoor off still sends code 25 with true and adds code 22 after it, while switching it on
  // sends code 25 alone. Parking does the same on scene 24 but asks for no labels. For the poi row
  // the old labels are cleared before the source and the labels are refreshed.
  const Case cases[] = {
      {"build", vitrel::kBoolStateBuildingModel, true, {"frames -10", "scene 21 code 28", "scene 32 code 28"}},
      {"indoor on", vitrel::kBoolStateIndoor, true, {"frames -10", "scene 27 code 25 true", "labels 18"}},
      {"indoor off",
       vitrel::kBoolStateIndoor,
       false,
       {"frames -10", "scene 27 code 25 true", "scene 27 code 22", "labels 18"}},
      {"parking off",
       vitrel::kBoolStateIndoorParking,
       false,
       {"frames -10", "scene 24 code 25 true", "scene 24 code 22"}},
      {"poi", vitrel::kBoolStatePoi, true, {"clear labels", "label source 2", "labels 3"}},
      {"poi filter", vitrel::kBoolStateShowPoiFilter, true, {"poi filter on"}},
      {"traffic",
       vitrel::kBoolStateTmc,
       true,
       {"scene 0 code 15", "scene 2 code 15", "scene 1 code 15", "binder labels"}},
      {"animate", vitrel::kBoolStateBuildAnimateA, true, {"frames 1", "scene 21 code 28", "scene 32 code 28"}},
      {"viewport 2D", vitrel::kBoolStateViewportExist2D, true, {"scene 2 code 5"}},
      {"dynamic scale", vitrel::kBoolStateDynamicScale, true, {"dynamic on"}},
      {"subway", maco::kBoolStateGatedValue, true, {"subway on"}},
      {"landscape", vitrel::kBoolStateLandscapeViewport, true, {"dpi 11"}},
      {"bmd", -1, false, {"bmd 3"}},
  };
  for (const Case& c : cases) {
    host_.calls.clear();
    if (c.id < 0) {
      states_.SetInt(vitrel::kIntStateBmdStyle, 3);
    } else {
      // From the other value, so that the row's value is a change.
      states_.SetBool(c.id, !c.value);
      // The preparing write has notified the observers as well, so its calls are dropped before
      // the one that counts.
      host_.calls.clear();
      states_.SetBool(c.id, c.value);
    }
    EXPECT_EQ(c.calls, host_.calls) << c.name;
  }
  // A label switch also raises bool 9.
  EXPECT_TRUE(states_.GetBool(vitrel::kBoolStateFirstFrame));
}

// Covers states that work as requests: raising one runs its action and the observer then writes it
// back to false, so the same request can be raised again.
TEST_F(StateMachineControllerTest, OneShotRequestsAnswerAndClearThemselves) {
  states_.SetInt(vitrel::kIntStateFramesSinceChange, 5);
  states_.SetBool(vitrel::kBoolStateTrafficRefresh, true);
  // The test never lowers the state itself, so the false read here was written by the observer.
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateTrafficRefresh));
  EXPECT_EQ(0, states_.GetInt(vitrel::kIntStateFramesSinceChange));
  // The clearing write reaches the observer again, which does nothing for
  // false.
  EXPECT_EQ((std::vector<std::string>{"traffic", "frames -10"}), host_.calls);

  host_.calls.clear();
  states_.SetBool(vitrel::kBoolStateClearWidgetIndoorData, true);
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateClearWidgetIndoorData));
  // This request asks for no frames, unlike the traffic refresh above.
  EXPECT_EQ((std::vector<std::string>{"indoor widgets"}), host_.calls);

  // The style refresh flag: raised it does nothing, cleared it resets
  // integer 59 and tells scenes 0 and 2.
  host_.calls.clear();
  // A value of 4 makes the later reset to 0 visible. The write has no host call of its own, as the
  // empty list below confirms.
  states_.SetInt(maco::kIntStateLaneRender, 4);
  states_.SetBool(vitrel::kBoolStateStyleRefreshPending, true);
  EXPECT_TRUE(host_.calls.empty());
  // The work hangs on the falling edge here, the reverse of the two requests above.
  states_.SetBool(vitrel::kBoolStateStyleRefreshPending, false);
  EXPECT_EQ(0, states_.GetInt(maco::kIntStateLaneRender));
  EXPECT_EQ((std::vector<std::string>{"scene 0 code 15", "scene 2 code 15"}), host_.calls);

  // Bool 281 drives bool 221 inverted.
  states_.SetBool(vitrel::kBoolStateExcludesGlobe, true);
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStateBuildingPoiTransparentSwitch));
  states_.SetBool(vitrel::kBoolStateExcludesGlobe, false);
  EXPECT_TRUE(states_.GetBool(vitrel::kBoolStateBuildingPoiTransparentSwitch));
}

// The order is part of the contract: the camera values are published first, so the second step can
// work from those of the same update.
TEST_F(StateMachineControllerTest, UpdatePublishesTheCameraBeforeTheStateControler) {
  controller_->Update();
  EXPECT_EQ((std::vector<std::string>{"camera", "state controler"}), host_.calls);
}

// Destroying the controller must also remove its observers, since the state machine lives on and
// would otherwise call into freed memory.
TEST_F(StateMachineControllerTest, ADestroyedControllerLeavesTheStateMachine) {
  controller_.reset();
  // The observers would reach the destroyed controller (and its host).
  states_.SetBool(vitrel::kBoolStateGlobe, true);
  // With a live controller mask 0x10 turns the region switch on, as the show option table has it.
  // The switch staying false below shows that no observer handled the write.
  states_.SetInt(vitrel::kIntStateContentMask, 0x10);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_FALSE(states_.GetBool(maco::kBoolStateShowRegion));
}

}  // namespace
}  // namespace veld
