// The map view's switches and the device messages for the smart map: the
// routing of the smart-map opcodes, the GIS focus record, the immersion
// switch, the dynamic and car display lights and the map mode states.
#include "map_modules/framework/view/map_view_switches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "smartmap/smart_map_helper.h"

namespace veld {
namespace {

constexpr int32_t kSwitchTestEngineId = 7;

class MapViewSwitchesTest : public maptest::PlainMapViewTest {
 protected:
  void SetUp() override {
    // The test thread runs the view's logic.
    param_.logicThreadId = orvo_app::CurrentKernelThreadId();
    ASSERT_TRUE(MakeView(kSwitchTestEngineId));
  }
  void TearDown() override { ReleaseView(); }

  void Gis(const std::string& id, int32_t type, bool focused, bool isMsg) {
    MsgDataSetGISState msg;
    msg.name = id;
    msg.value = type;
    msg.flag = focused;
    view_->parts().switches.setGisState(&msg, isMsg);
  }
};

TEST_F(MapViewSwitchesTest, SmartMapOpcodesGoToTheController) {
  const int32_t opcodes[] = {kDeviceOpcodeSmartMapFirst, kDeviceOpcodeSmartMapSecond, kDeviceOpcodeSmartMapScene};
  // Without a smart map nothing takes them.
  for (int32_t opcode : opcodes) {
    EXPECT_FALSE(view_->deviceSide().onDeviceMessage(std::make_shared<MapDeviceMessage>(opcode, kSwitchTestEngineId)))
        << opcode;
  }
  view_->parts().resources.adoptSmartMap(std::make_unique<MapViewSmartController>(view_.Get()));
  MapViewSmartController* smartMap = view_->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, smartMap);
  smartMap->setUp(false);
  smartmap::CZvSmartMapController* controller = smartMap->controller();
  const size_t recorded = controller->sceneConfigs().size();
  for (int32_t opcode : opcodes) {
    EXPECT_TRUE(view_->deviceSide().onDeviceMessage(std::make_shared<MapDeviceMessage>(opcode, kSwitchTestEngineId)))
        << opcode;
  }
  // The map-active opcode recorded the map-active configuration scene once.
  smartmap::SceneConfig lookup;
  lookup.sceneKey = smartmap::SmartMapHelper::MapActiveSceneKey();
  lookup.engineId = kSwitchTestEngineId;
  EXPECT_GE(controller->findConfigIndex(lookup), 0);
  EXPECT_EQ(recorded + 1, controller->sceneConfigs().size());
  // Another view's opcode and other opcodes change nothing.
  view_->deviceSide().onDeviceMessage(std::make_shared<MapDeviceMessage>(kDeviceOpcodeSmartMapSecond, 99));
  EXPECT_FALSE(view_->deviceSide().onDeviceMessage(std::make_shared<MapDeviceMessage>(40, kSwitchTestEngineId)));
  EXPECT_EQ(recorded + 1, controller->sceneConfigs().size());

  // The view's first frame reaches the controller: GPS positions are kept.
  EXPECT_FALSE(controller->isFirstFrameDone());
  view_->deviceSide().onDeviceMessage(
      std::make_shared<MapDeviceMessage>(kDeviceOpcodeFirstFrameComplete, kSwitchTestEngineId));
  EXPECT_TRUE(controller->isFirstFrameDone());
  controller->updateGPSLocation({116.0, 40.0, 0.0});
  EXPECT_DOUBLE_EQ(116.0, controller->getGPSLocation().longitude);
}

TEST_F(MapViewSwitchesTest, GisMessagesFollowTheRecordAndRepeatsChangeNothing) {
  const MapViewGisRecord& record = view_->parts().switches.getGisRecord();
  // Null and empty ids leave the record alone.
  view_->parts().switches.setGisState(nullptr, true);
  Gis("", kGisTypePoi, true, true);
  EXPECT_TRUE(record.currentId.empty());
  EXPECT_EQ(0, record.status);

  // A focused POI from the facet path: no counter reset.
  Gis("poi-a", kGisTypePoi, true, false);
  EXPECT_EQ("poi-a", record.currentId);
  EXPECT_EQ(kGisStatusPoiFocused, record.status);
  EXPECT_EQ(0, record.interval);
  // The same message from the message path is a repeat: still no reset.
  Gis("poi-a", kGisTypePoi, true, true);
  EXPECT_EQ(0, record.interval);

  struct Step {
    const char* id;
    int32_t type;
    bool focused;
    bool isMsg;
    const char* current;
    const char* previous;
    int32_t gisType;
    int32_t status;
    int32_t interval;
  };
  const Step steps[] = {
      // Another POI from the message path resets the counters.
      {"poi-b", kGisTypePoi, true, true, "poi-b", "poi-a", kGisTypePoi, kGisStatusPoiFocused, kGisFocusInterval},
      {"poi-b", kGisTypePoi, false, true, "poi-b", "poi-a", kGisTypePoi, kGisStatusPoiUnfocused, kGisFocusInterval},
      {"line-1", kGisTypeLine, true, true, "line-1", "poi-b", kGisTypeLine, kGisStatusFeatureFocused,
       kGisFocusInterval},
      // A focused area while a line is focused takes the area's type.
      {"area-1", kGisTypeArea, true, false, "area-1", "line-1", kGisTypeArea, kGisStatusFeatureFocused,
       kGisFocusInterval},
      {"area-1", kGisTypeArea, false, true, "area-1", "line-1", kGisTypeArea, kGisStatusFeatureUnfocused,
       kGisFocusInterval},
      // The previous id with the same type and focus is a repeat.
      {"line-1", kGisTypeArea, false, true, "area-1", "line-1", kGisTypeArea, kGisStatusFeatureUnfocused,
       kGisFocusInterval},
  };
  for (const Step& s : steps) {
    Gis(s.id, s.type, s.focused, s.isMsg);
    EXPECT_EQ(s.current, record.currentId) << s.id;
    EXPECT_EQ(s.previous, record.previousId) << s.id;
    EXPECT_EQ(s.gisType, record.gisType) << s.id;
    EXPECT_EQ(s.focused, record.focused) << s.id;
    EXPECT_EQ(s.status, record.status) << s.id;
    EXPECT_EQ(s.interval, record.interval) << s.id;
  }
}

TEST_F(MapViewSwitchesTest, TheImmersionSwitchIsStoredButNotSetWithoutATaker) {
  view_->parts().switches.setImmersiveSwitch(nullptr);
  int32_t type = -1, value = -1;
  EXPECT_FALSE(view_->parts().switches.getImmersiveSwitch(&type, &value));
  EXPECT_EQ(0, type);
  MsgDataImmersiveSwitch msg;
  msg.type = 3;
  msg.value = 9;
  view_->parts().switches.setImmersiveSwitch(&msg);
  EXPECT_FALSE(view_->parts().switches.getImmersiveSwitch(&type, &value));
  EXPECT_EQ(3, type);
  EXPECT_EQ(9, value);
}

// An immersion interface that takes the switch.
class SwitchTestImmersive : public IMapImmersive {
 public:
  void setImmersiveGesture(const MapImmersiveGesture&) override {}
  bool setImmersiveSwitch(int32_t type, int32_t value) override {
    calls.push_back({type, value});
    return takes;
  }
  bool query() override { return false; }
  void release() override {}
  std::vector<std::pair<int32_t, int32_t>> calls;
  bool takes = true;
};

TEST_F(MapViewSwitchesTest, TheImmersionInterfaceTakesTheSwitch) {
  SwitchTestImmersive immersive;
  view_->getInnerMapEnv()->setImmersive(&immersive);
  MsgDataImmersiveSwitch msg;
  msg.type = 2;
  msg.value = 5;
  view_->parts().switches.setImmersiveSwitch(&msg);
  int32_t type = 0, value = 0;
  EXPECT_TRUE(view_->parts().switches.getImmersiveSwitch(&type, &value));
  EXPECT_EQ(2, type);
  EXPECT_EQ(5, value);
  immersive.takes = false;
  view_->parts().switches.setImmersiveSwitch(&msg);
  EXPECT_FALSE(view_->parts().switches.getImmersiveSwitch(&type, &value)) << "refused: the flag stays clear";
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 5}, {2, 5}}), immersive.calls);
  view_->getInnerMapEnv()->setImmersive(nullptr);
}

// A focused POI from the message path goes into the GIS entry of the
// parameter table; an unfocused message of the record's id ends the
// gesture's selection and empties the focus's highlight tables; a focused
// one with a pending name keeps them.
TEST_F(MapViewSwitchesTest, AnUnfocusedGisMessageClearsTheSelectionAndTheHighlights) {
  CMapGesture* gesture = view_->getMapGesture();
  ASSERT_NE(nullptr, gesture);
  MapGisSelection& gis = gesture->gisSelection();
  Gis("poi-a", kGisTypePoi, true, true);
  EXPECT_EQ("poi-a", states()->GetValue(kTapParamGisText).ToString());

  gis.selectedPoiId = "poi-a";
  gis.gisName = "pending";
  gis.gisHighlightIds = {"h1"};
  gis.gisHighlightTable = {"t1", "t2"};
  Gis("poi-b", kGisTypePoi, true, false);
  EXPECT_EQ(1u, gis.gisHighlightIds.size()) << "focused with a pending name: kept";
  EXPECT_EQ(2u, gis.gisHighlightTable.size());
  // Unfocused for another id than the record's: the selection stays.
  Gis("poi-a", kGisTypePoi, false, true);
  EXPECT_EQ("poi-a", gis.selectedPoiId);
  EXPECT_TRUE(gis.gisHighlightIds.empty());
  EXPECT_TRUE(gis.gisHighlightTable.empty());
  // Unfocused for the record's own id: the selection goes too.
  Gis("poi-c", kGisTypePoi, true, true);
  Gis("poi-c", kGisTypePoi, false, true);
  EXPECT_TRUE(gis.selectedPoiId.empty());
  // Without a pending name even a focused message empties the tables.
  gis.gisName.clear();
  gis.gisHighlightTable = {"t3"};
  Gis("poi-d", kGisTypePoi, true, false);
  EXPECT_TRUE(gis.gisHighlightTable.empty());
}

TEST_F(MapViewSwitchesTest, TheDynamicLightChangesOnlyOnANewValue) {
  const bool initial = states()->GetBool(kViewBoolStateDynamicLight);
  EXPECT_FALSE(view_->parts().switches.SetBoolState275(initial));
  EXPECT_TRUE(view_->parts().switches.SetBoolState275(!initial));
  EXPECT_EQ(!initial, states()->GetBool(kViewBoolStateDynamicLight));
  EXPECT_FALSE(view_->parts().switches.SetBoolState275(!initial));
}

// A style that records the dynamic-light switches it is given.
class SwitchTestRecordingStyle : public CMapStyle {
 public:
  void SetDynamicLight(bool on) override { switches.push_back(on); }
  std::vector<bool> switches;
};

TEST_F(MapViewSwitchesTest, BusinessTypeOneThousandFifteenSwitchesTheStylesDynamicLight) {
  vitrel::SmartPtr<SwitchTestRecordingStyle> style =
      vitrel::SmartPtr<SwitchTestRecordingStyle>::Adopt(new SwitchTestRecordingStyle());
  view_->parts().styling.setMapStyle(style.Get());
  CZvOrvoFramework* framework = view_->getFramework();
  ASSERT_NE(nullptr, framework);
  states()->SetBool(kViewBoolStateDynamicLight, false);
  // Only 1 is on; a value the state has already changes nothing.
  for (int32_t value : {1, 1, 2, 0, 1})
    framework->GetMapOperations()->ProcessBusiness(MAP_BUSINESSDATA_TYPE_1015, value, 0, 0, 0);
  EXPECT_EQ((std::vector<bool>{true, false, true}), style->switches);
  EXPECT_TRUE(states()->GetBool(kViewBoolStateDynamicLight));
  view_->parts().styling.setMapStyle(nullptr);
}

TEST_F(MapViewSwitchesTest, TheCarDisplayLightIsReportedForRenderModeTwoOnly) {
  states()->SetBool(kViewBoolStateCarDisplayLight, true);
  EXPECT_FALSE(view_->parts().switches.getCarDisplayLightState());
  ReleaseView();
  param_.renderMode = kViewRenderModeCarDisplay;
  ASSERT_TRUE(MakeView(kSwitchTestEngineId));
  states()->SetBool(kViewBoolStateCarDisplayLight, true);
  EXPECT_TRUE(view_->parts().switches.getCarDisplayLightState());
  states()->SetBool(kViewBoolStateCarDisplayLight, false);
  EXPECT_FALSE(view_->parts().switches.getCarDisplayLightState());
}

TEST_F(MapViewSwitchesTest, ModeStatesReachTheInnerEnvironment) {
  SetMapModeState record;
  record.state.mapMode = 2;
  record.state.mapTime = 1;
  record.state.mapState = 5;
  EXPECT_FALSE(view_->parts().switches.getMapModeChangedFlag());
  view_->parts().switches.setMapModeState(record);
  EXPECT_TRUE(view_->parts().switches.getMapModeChangedFlag());
  EXPECT_EQ(record.state, view_->getInnerMapEnv()->getCurrentModeState());

  MapModeState restored;
  restored.mapMode = 1;
  restored.mapState = 3;
  view_->parts().switches.setRestoredMapModeState(restored);
  EXPECT_EQ(restored, view_->getInnerMapEnv()->getRestoredModeState());
  EXPECT_EQ(record.state, view_->getInnerMapEnv()->getCurrentModeState());
}

// Only a forced mode change fades: its fade is committed to the view's
// frame control and the view asks for the frames that draw it; a plain
// change asks for none.
TEST_F(MapViewSwitchesTest, AForcedModeChangeCommitsAFade) {
  CZvOrvoFramework* framework = view_->getFramework();
  ASSERT_NE(nullptr, framework);
  ASSERT_NE(nullptr, framework->GetUserServices()->mapFBOControl.get());
  MapViewFPSController* fps = view_->parts().frameStep.getFPSController();
  ASSERT_NE(nullptr, fps);
  struct Case {
    int32_t mapState;
    int32_t force;
    bool fades;
  };
  const Case cases[] = {{5, 0, false}, {6, 1, true}, {7, 0, false}, {7, 1, true}};
  for (const Case& c : cases) {
    view_->RequireMapRender(0);
    SetMapModeState record;
    record.state.mapMode = 1;
    record.state.mapState = c.mapState;
    record.force = c.force;
    view_->parts().switches.setMapModeState(record);
    EXPECT_EQ(c.fades ? kViewRenderReasonModeFade : 0, fps->getLastReason()) << c.mapState << "/" << c.force;
    EXPECT_EQ(c.mapState, view_->getInnerMapEnv()->getCurrentModeState().mapState);
  }
}

}  // namespace
}  // namespace veld
