/*
 * Drives the runtime-state controler against a recording host: a test fills state entries, tables,
 * camera and clock, calls Update, then reads the derived entries and what the recording pipeline
 * was told. Most on/off rules sit in one table whose rows each run on a fresh host. The fixture
 * tests cover what needs several updates on one controler, such as animation steps, transitions
 * and observers. The controler keeps a pointer to the host, so the host has to outlive it.
 */
#include "map_base/core/state/state_controler.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/state/tests/state_test_host.h"
#include "map_base/core/style/environment_settings.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "render/base/state_ids.h"

namespace {

using state_test::Notification;
using state_test::TestHost;

// Starts from a camera that passes the usual conditions: 30 degrees is above the 5-degree tilt
// threshold, zoom 12.5 has a whole part of 12, and 800 by 600 is a landscape viewport. A test
// changes only the values it is about.
class StateControlerTest : public ::testing::Test {
 protected:
  StateControlerTest() {
    host_.camera.elevationDegrees = 30.0f;
    host_.camera.zoom = 12.5f;
    host_.camera.viewportWidth = 800;
    host_.camera.viewportHeight = 600;
    controler_ = std::make_unique<maco::StateControler>(&host_);
  }
  bool B(int32_t id) { return host_.states.GetBool(id); }
  void SetB(std::initializer_list<int32_t> ids, bool value = true) {
    for (int32_t id : ids) host_.states.SetBool(id, value);
  }
  // The time overrides depend on mode and time as a pair, so both are written together before the
  // next update.
  void SetModeTime(int32_t mode, int32_t time) {
    host_.states.SetInt(vitrel::kIntStateMapMode, mode);
    host_.states.SetInt(vitrel::kIntStateMapTime, time);
  }

  // Declared before controler_ because members are destroyed in reverse order: the controler goes
  // first, while the host it points to still exists.
  TestHost host_;
  std::unique_ptr<maco::StateControler> controler_;
};

// The input -> output table: each case sets the inputs on a fresh host and
// names the outputs it expects after one update.
struct RuleCase {
  const char* name;
  // Runs before the controler is built and may overwrite the default camera values.
  std::function<void(TestHost&)> setup;
  // Pairs of bool id and expected value; outputs that a row does not list are not checked.
  std::vector<std::pair<int32_t, bool>> expected;
};

// Does for a bare host what SetB does for the fixture: turns on the listed bools and leaves the
// others as they were.
void On(TestHost& h, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) h.states.SetBool(id, true);
}

TEST(StateControlerRules, InputOutputTable) {
  const std::vector<RuleCase> cases = {
      {"road at zoom 6",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowRoad, vitrel::kBoolStateRoadShown});
         // Zoom 6 is the inclusive lower limit of the road; the next row takes 5.9, just below it.
         h.camera.zoom = 6.0f;
       },
       {{maco::kBoolRuntimeRoad, true}}},
      {"road at zoom 5.9 stays off",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowRoad, vitrel::kBoolStateRoadShown});
         h.camera.zoom = 5.9f;
       },
       {{maco::kBoolRuntimeRoad, false}}},
      {"road needs the show option",
       [](TestHost& h) { On(h, {vitrel::kBoolStateRoadShown}); },
       {{maco::kBoolRuntimeRoad, false}}},
      {"traffic",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowTraffic, vitrel::kBoolStateTraffic, vitrel::kBoolStateStartFinished});
       },
       {{maco::kBoolRuntimeTmc, true}}},
      {"traffic waits for the start",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowTraffic, vitrel::kBoolStateTraffic});
       },
       {{maco::kBoolRuntimeTmc, false}}},
      {"road arrow",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateShowRoadArrow, vitrel::kBoolStateRoadArrow});
       },
       {{maco::kBoolRuntimeRoadArrow, true}}},
      {"POI switches follow their inputs; road labels need the road",
       [](TestHost& h) {
         // The road label input is on, but the road itself is not, so the road label stays off.
         // The subway label has no such dependency and comes on.
         On(h, {maco::kBoolStateShowPoi, vitrel::kBoolStatePoi, vitrel::kBoolStateRoadNameLabel,
                vitrel::kBoolStateSubwayLabel});
       },
       {{vitrel::kBoolStateRuntimePoi, true},
        {vitrel::kBoolStateRuntimePoiLabel, false},
        {vitrel::kBoolStateRuntimeRoadLabel, false},
        {vitrel::kBoolStateRuntimeSubwayLabel, true},
        {vitrel::kBoolStateRuntimeShowPoi, true}}},
      {"without the POI show option every label is off",
       [](TestHost& h) {
         // The inputs for POIs, their labels and subway labels are all on here, so the missing
         // show option alone keeps the outputs off.
         On(h, {vitrel::kBoolStatePoi, vitrel::kBoolStatePoiLabel, vitrel::kBoolStateSubwayLabel});
       },
       {{vitrel::kBoolStateRuntimePoi, false},
        {vitrel::kBoolStateRuntimePoiLabel, false},
        {vitrel::kBoolStateRuntimeSubwayLabel, false},
        {vitrel::kBoolStateRuntimeShowPoi, false}}},
      {"region is off on the globe",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowRegion, vitrel::kBoolStateRegion, vitrel::kBoolStateGlobe});
       },
       {{maco::kStandardBoolAreasOn, false}}},
      {"satellite hides buildings",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowSatellite, vitrel::kBoolStateStiMode, maco::kBoolStateShowBuilding,
                vitrel::kBoolStateBuildingModel});
       },
       {{maco::kBoolSkipZLevelLayout, true}, {vitrel::kBoolStateModeRuleSwitch, false}}},
      {"buildings from their zoom, with collision",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel, vitrel::kBoolStateBuildingCollision});
         // The camera stands at zoom 12.5, so a building zoom of 12 is already reached, while the
         // 14 of the next row is not.
         h.states.SetInt(vitrel::kIntStateBuildingZoom, 12);
       },
       {{vitrel::kBoolStateModeRuleSwitch, true}, {vitrel::kBoolStateRuntimeBuildingCollision, true}}},
      {"buildings below their zoom",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel});
         h.states.SetInt(vitrel::kIntStateBuildingZoom, 14);
       },
       {{vitrel::kBoolStateModeRuleSwitch, false}}},
      {"a running height fade lowers the building zoom by one",
       [](TestHost& h) {
         On(h,
            {maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel, vitrel::kBoolStateBuildingAnimateAlphaB});
         // The camera at 12.5 is below 13, but the running fade lowers the limit to 12, which is
         // reached.
         h.states.SetInt(vitrel::kIntStateBuildingZoom, 13);
       },
       {{vitrel::kBoolStateModeRuleSwitch, true}}},
      {"a filtered layer hides buildings",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel});
         h.tables.layerFilterOn = true;
         // All 47 slots are allowed before slot 21 is cleared, so no other slot of the filter can
         // be what hides the buildings.
         h.tables.allowedLayers.assign(47, 1);
         h.tables.allowedLayers[21] = 0;
       },
       {{vitrel::kBoolStateModeRuleSwitch, false}}},
      {"indoor needs a configuration and zoom above 15",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowIndoor, vitrel::kBoolStateIndoor});
         h.tables.indoorFirst[0] = true;
         // The default zoom of 12.5 would be too low for indoor content.
         h.camera.zoom = 16.0f;
       },
       {{vitrel::kBoolStateRuntimeIndoor, true}}},
      {"back grid unless the fade transition runs",
       [](TestHost& h) {
         // Both inputs are on: the running transition wins over the show option.
         On(h, {vitrel::kBoolStateShowBackGrid, vitrel::kBoolStateAdvanceFadeTransition});
       },
       {{vitrel::kBoolStateRuntimeBackGrid, false}}},
      {"topography within its entry's levels",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateShowTopography, vitrel::kBoolStateTopography});
         // The camera's 12.5 lies between the levels 10 and 14.
         h.tables.topography[0] = {10, 14};
       },
       {{maco::kBoolStateRangeContent, true}}},
      {"terrain replaces topography",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateShowTopography, vitrel::kBoolStateTopography, vitrel::kBoolStateShowDem,
                vitrel::kBoolStateDemSwitch});
         // The same levels as in the row before, where topography was on, so it is the terrain
         // that turns it off here.
         h.tables.topography[0] = {10, 14};
         h.states.SetInt(vitrel::kIntStateDemMinZoom, 3);
         h.states.SetInt(vitrel::kIntStateDemMaxZoom, 15);
       },
       {{vitrel::kBoolStateTerrainData, true}, {maco::kBoolStateRangeContent, false}}},
      {"terrain is off at render level 2",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateShowDem, vitrel::kBoolStateDemSwitch});
         h.states.SetInt(vitrel::kIntStateDemMaxZoom, 15);
         // The host starts at render level 3; at 2 the terrain stays off although its switches are
         // on.
         h.renderLevel = 2;
       },
       {{vitrel::kBoolStateTerrainData, false}}},
      {"water waves",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateShowWaterWave, vitrel::kBoolStateWaterWave, vitrel::kBoolStateWaterWavePerturb});
       },
       {{vitrel::kBoolStateRuntimeWaterWave, true}, {vitrel::kBoolStateRuntimeWaterWavePerturb, true}}},
      {"trees at zoom 17 with an enabled entry and light styles",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateStartFinished, vitrel::kBoolStateTreeSwitch});
         h.camera.zoom = 17.0f;
         h.states.SetInt(maco::kIntStateRenderEffect, 0x810);
         // The entry must be enabled, its levels 15 to 20 must contain zoom 17, and its style list
         // must contain the current building style name.
         maco::TreeEntry tree;
         tree.enabled = true;
         tree.minimum = 15;
         tree.maximum = 20;
         tree.styleNames = {"f_lego"};
         h.tables.tree[0] = tree;
         h.tables.buildingStyleName = "f_lego";
       },
       {{vitrel::kBoolStateRuntimeTree, true}}},
      {"trees skip other building styles",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateStartFinished, vitrel::kBoolStateTreeSwitch});
         h.camera.zoom = 17.0f;
         h.states.SetInt(maco::kIntStateRenderEffect, 0x810);
         maco::TreeEntry tree;
         tree.enabled = true;
         tree.maximum = 20;
         tree.styleNames = {"f_lego"};
         // The entry names a style, but the tables' building style name is left unset, so nothing
         // matches and the trees stay off.
         h.tables.tree[0] = tree;
       },
       {{vitrel::kBoolStateRuntimeTree, false}}},
      {"index models of a tilted view within the entry's levels",
       [](TestHost& h) {
         // Index models need the building inputs as well as their own switches, plus a tilted
         // camera, which the 30 degrees set by the loop provide.
         On(h, {vitrel::kBoolStateIndexModelSwitch, maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel,
                vitrel::kBoolStateStartFinished, vitrel::kBoolStateIndexModel, vitrel::kBoolStateSketch});
         h.states.SetInt(vitrel::kIntStateBuildingZoom, 12);
         maco::IndexModelEntry entry;
         // Only lod3 and third are set. The expected outputs repeat these flags one by one, with
         // lod4 off, so a mix-up between them is noticed.
         entry.lod3 = true;
         entry.third = true;
         entry.minimum = 10;
         entry.maximum = 14;
         h.tables.indexModel[0] = entry;
       },
       {{vitrel::kBoolStateRuntimeIndexModel, true},
        {vitrel::kBoolStateIndexModelLod3, true},
        {vitrel::kBoolStateIndexModelLod4, false},
        {vitrel::kBoolStateIndexModelThird, true},
        {vitrel::kBoolStateRuntimeSketch, true}}},
      {"no index models at render level 2",
       [](TestHost& h) {
         On(h, {vitrel::kBoolStateIndexModelSwitch, maco::kBoolStateShowBuilding, vitrel::kBoolStateBuildingModel,
                vitrel::kBoolStateStartFinished, vitrel::kBoolStateIndexModel});
         h.tables.indexModel[0].lod3 = true;
         h.tables.indexModel[0].maximum = 20;
         // Render level 2 overrules the entry, although its levels reach up to 20.
         h.renderLevel = 2;
       },
       {{vitrel::kBoolStateRuntimeIndexModel, false}}},
      {"other lines",
       [](TestHost& h) {
         On(h, {maco::kBoolStateShowOption126, vitrel::kBoolStateRoadShown});
       },
       {{maco::kStandardBoolOtherLinesOn, true}}},
      {"navigation state", [](TestHost& h) { h.navi = true; }, {{maco::kRoadBoolEvictBaseLevel, true}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and controler for each row keep inputs and remembered state from leaking into the
    // next one.
    TestHost host;
    // Set before the row's setup, so that a row can replace them, as the zoom 6 row does with
    // 12.5.
    host.camera.elevationDegrees = 30.0f;
    host.camera.zoom = 12.5f;
    c.setup(host);
    maco::StateControler controler(&host);
    controler.Update();
    for (const auto& [id, value] : c.expected) EXPECT_EQ(host.states.GetBool(id), value) << "bool " << id;
  }
}

// The threshold is exclusive: 5.0 is not tilted, 5.01 is. The final 0.0 runs on the same controler
// after a tilted update, so it also shows that the flag is cleared again.
TEST_F(StateControlerTest, CameraValuesAndTiltThreshold) {
  for (const auto& [elevation, tilted] :
       std::vector<std::pair<float, bool>>{{5.0f, false}, {5.01f, true}, {0.0f, false}}) {
    host_.camera.elevationDegrees = elevation;
    controler_->Update();
    EXPECT_EQ(B(maco::kBoolCameraTilted), tilted) << elevation;
    EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateCameraElevation), elevation);
  }
  EXPECT_FLOAT_EQ(host_.states.GetFloat(maco::kFloatStateStyleZoom), 12.5f);
  // The integer entry holds the whole part of the camera zoom, 12 for 12.5, while the style zoom
  // keeps the fraction.
  EXPECT_EQ(host_.states.GetInt(maco::kIntStateCurrentZoom), 12);
  EXPECT_TRUE(B(vitrel::kBoolStateLandscapeViewport));
}

// Mode 0 with time 47 or 49 forces several outputs off even though their inputs stay on.
TEST_F(StateControlerTest, TimeOfDayOverrides) {
  SetB({maco::kBoolStateShowTraffic, vitrel::kBoolStateTraffic, vitrel::kBoolStateStartFinished,
        maco::kBoolStateShowPoi, vitrel::kBoolStateSubwayLabel, maco::kBoolStateShowIndoor, vitrel::kBoolStateIndoor,
        maco::kBoolStateShowOption102, vitrel::kBoolStateRouteContent});
  host_.tables.indoorFirst[0] = true;
  host_.camera.zoom = 16.0f;
  controler_->Update();
  // These asserts establish that the inputs alone turn the outputs on; otherwise the false results
  // below would prove nothing about the override.
  ASSERT_TRUE(B(maco::kBoolRuntimeTmc));
  ASSERT_TRUE(B(vitrel::kBoolStateRuntimeSubwayLabel));
  ASSERT_TRUE(B(vitrel::kBoolStateRuntimeIndoor));
  ASSERT_TRUE(B(vitrel::kBoolStateRuntime135));

  // Both times switch the outputs off, but only 47 also raises its own flag.
  for (const auto& [time, b225] : std::vector<std::pair<int32_t, bool>>{{47, true}, {49, false}}) {
    SetModeTime(0, time);
    controler_->Update();
    EXPECT_FALSE(B(maco::kBoolRuntimeTmc)) << time;
    EXPECT_FALSE(B(vitrel::kBoolStateRuntimeSubwayLabel)) << time;
    EXPECT_FALSE(B(vitrel::kBoolStateRuntimeIndoor)) << time;
    EXPECT_FALSE(B(vitrel::kBoolStateRuntime135)) << time;
    EXPECT_EQ(B(vitrel::kBoolStateTimeOfDay47), b225) << time;
  }
  // Mode 1 at time 47 keeps them.
  SetModeTime(1, 47);
  // The inputs have not been touched since the first update, so the outputs return as soon as the
  // pair no longer matches.
  controler_->Update();
  EXPECT_TRUE(B(maco::kBoolRuntimeTmc));
  EXPECT_FALSE(B(vitrel::kBoolStateTimeOfDay47));
}

// One ratio, elevation over pitch range, drives three interpolations. Here it is 30 / 60 = 0.5,
// which gives a height scale of 1 + 0.5 x (3 - 1) = 2, a colour scale halfway between 0.5 and 1.5,
// and a 2D height of 10 + 0.5 x (20 - 10) = 15.
TEST_F(StateControlerTest, BuildingScale) {
  SetB({vitrel::kBoolStateBuildingScaleSwitch, vitrel::kBoolStateRaiseBuilding2D});
  host_.states.SetInt(vitrel::kIntStateBuildingScaleMode, 1);
  host_.states.SetFloat(vitrel::kFloatStateRoofPitchRange, 60.0f);
  host_.states.SetFloat(vitrel::kFloatStateMinHeightScale, 1.0f);
  host_.states.SetFloat(vitrel::kFloatStateMaxHeightScale, 3.0f);
  host_.states.SetFloat(vitrel::kFloatStateMin2DHeight, 10.0f);
  host_.states.SetFloat(vitrel::kFloatStateMax2DHeight, 20.0f);
  host_.states.SetFloat(vitrel::kFloatStateDay2DColorScale, 0.5f);
  host_.states.SetFloat(vitrel::kFloatStateDay3DColorScale, 1.5f);
  host_.camera.elevationDegrees = 30.0f;
  host_.camera.zoom = 17.5f;
  controler_->Update();
  EXPECT_TRUE(B(maco::kBoolStateFadeHold));
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingScaleRatio), 0.5f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingHeightScale), 2.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingColorScale), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuilding2DHeight), 15.0f);

  // Map time 12 falls back.
  SetModeTime(0, 12);
  // Inputs and camera are unchanged, so the fixed fallback values come from the map time alone:
  // the ratio goes from 0.5 to 1 and the 2D height no longer depends on the configured 10 to 20.
  controler_->Update();
  EXPECT_FALSE(B(maco::kBoolStateFadeHold));
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingScaleRatio), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingHeightScale), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingColorScale), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuilding2DHeight), 66.98324f);
}

// Every divisor of the rules is guarded: a zero or negative divisor gives
// the limit of the ratio, never NaN or infinity.
TEST_F(StateControlerTest, DivisorsAreGuarded) {
  // Building scale with a roof pitch range of 0.
  SetB({vitrel::kBoolStateBuildingScaleSwitch, vitrel::kBoolStateRaiseBuilding2D});
  host_.states.SetInt(vitrel::kIntStateBuildingScaleMode, 1);
  // With the camera at 30 degrees the ratio would be 30 / 0; its limit is 1, a fully raised
  // building.
  host_.states.SetFloat(vitrel::kFloatStateRoofPitchRange, 0.0f);
  // Height animation with a duration of 0.
  host_.tables.heightAnimation = true;
  SetB({vitrel::kBoolStateBuildingAnimateAlphaA, vitrel::kBoolStateBuildHAnimationSwitch});
  host_.states.SetInt(vitrel::kIntStateHeightAnimationMs, 0);
  // Terrain fade with a fade range of 1 (and more).
  SetB({vitrel::kBoolStateShowDem, vitrel::kBoolStateDemSwitch, vitrel::kBoolStateDemFade});
  host_.states.SetInt(vitrel::kIntStateDemMaxZoom, 15);
  host_.states.SetFloat(vitrel::kFloatStateDemFadeRange, 1.0f);

  // Two updates are needed: the first gives the animation its starting time, and the second sees
  // 50 units elapsed over a duration of 0, which counts as finished.
  host_.clock = 100;
  controler_->Update();
  host_.clock = 150;
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingScaleRatio), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingAnimateAlpha), 1.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateDemFade), 1.0f);
  // No time passed over a zero duration: still finished, not 0 / 0.
  host_.states.SetFloat(vitrel::kFloatStateBuildingAnimateAlpha, -1.0f);
  // The clock still reads 150, so the elapsed time is 0 as well. The alpha was set to -1
  // beforehand so that a leftover 1 from the previous update cannot satisfy the check.
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingAnimateAlpha), 1.0f);

  // A level camera over a zero pitch range is not raised at all.
  host_.camera.elevationDegrees = 0.0f;
  host_.states.SetFloat(vitrel::kFloatStateDemFadeRange, 5.0f);
  // Now the numerator is 0 too, and the ratio has to be 0 rather than the 1 of the tilted camera.
  // The fade range of 5 is the second case above 0, and the terrain fade stays at 1.
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingScaleRatio), 0.0f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateDemFade), 1.0f);
}

// The first update only records the clock and leaves the alpha alone. Later updates divide elapsed
// time by the duration: 50 / 200 = 0.25 at clock 1050. At 2000 far more than 200 has passed, and
// the result is held at 1.
TEST_F(StateControlerTest, HeightAnimationAdvancesWithTheFrameClock) {
  host_.tables.heightAnimation = true;
  SetB({vitrel::kBoolStateBuildingAnimateAlphaA, vitrel::kBoolStateBuildHAnimationSwitch});
  host_.states.SetInt(vitrel::kIntStateHeightAnimationMs, 200);
  // A start value of -1 lies outside the 0 to 1 range of the animation, so an untouched alpha can
  // be told from one that was written. The progress does not add to it: the next step gives 0.25,
  // not -0.75.
  host_.states.SetFloat(vitrel::kFloatStateBuildingAnimateAlpha, -1.0f);
  host_.clock = 1000;
  controler_->Update();
  EXPECT_TRUE(B(maco::kBoolStateFirstFade));
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingAnimateAlpha), -1.0f);  // first step
  host_.clock = 1050;
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingAnimateAlpha), 0.25f);
  host_.clock = 2000;
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStateBuildingAnimateAlpha), 1.0f);
}

// The reset belongs to the change from a car park entry to none, not to the state of having none.
// It is therefore expected once over two updates without an entry, and not at all while the entry
// exists.
TEST_F(StateControlerTest, CarParkEndIsToldOnce) {
  SetB({vitrel::kBoolStateIndoorParking});
  maco::CarParkEntry entry;
  // Reached by the camera at 12.5.
  entry.zoom = 12;
  entry.level = -2;
  entry.flag = true;
  host_.tables.carPark[0] = entry;
  controler_->Update();
  EXPECT_TRUE(B(vitrel::kBoolStateIndoorParkingMapMode));
  EXPECT_TRUE(B(vitrel::kBoolStateIndoorParkingLevel));
  // Levels below ground keep their sign on the way into the floor entry.
  EXPECT_EQ(host_.states.GetInt(vitrel::kIntStateIndoorParkingFloor), -2);
  EXPECT_EQ(host_.carParkResets, 0);

  host_.tables.carPark.clear();
  controler_->Update();
  controler_->Update();
  EXPECT_FALSE(B(vitrel::kBoolStateIndoorParkingMapMode));
  EXPECT_EQ(host_.carParkResets, 1);
}

// Changes to certain entries are passed on to the host as notifications. The test covers a change
// made by Update, changes written directly to the state machine, and silence once the controler is
// gone.
TEST_F(StateControlerTest, ObserversNotifyUntilDestroyed) {
  host_.camera.elevationDegrees = 0.0f;
  // Settles the tilt flag at false, so that the step to 45 degrees is a real change; the
  // notifications of this first update are then thrown away.
  controler_->Update();
  host_.notifications.clear();
  host_.camera.elevationDegrees = 45.0f;
  controler_->Update();
  // One change of the tilt flag reaches seven targets, each exactly once.
  for (int32_t target : {1, 21, 32, 37, 43, 27, 24}) EXPECT_EQ(host_.Count(target, maco::kChangeCodeContent), 1);
  EXPECT_EQ(host_.notifications.front(), (Notification{1, maco::kChangeCodeContent, 1}));

  host_.notifications.clear();
  // No Update follows: the write itself triggers the notification. The whole list is compared, so
  // any additional notification would fail the test.
  host_.states.SetInt(maco::kIntStateCurrentZoom, 3);
  EXPECT_EQ(host_.notifications, (std::vector<Notification>{{-1, maco::kChangeCodeZoomLevel, 3}}));

  host_.notifications.clear();
  host_.states.SetBool(vitrel::kBoolStateRefreshRequest, true);
  EXPECT_EQ(host_.Count(1, maco::kChangeCodeContent), 1);
  // The redraw list is not cleared in this test, so this also requires that the earlier steps
  // asked for no redraw.
  EXPECT_EQ(host_.redraws, std::vector<int32_t>{1});

  // The state machine lives on in the host, so the controler has to remove its observers when
  // destroyed; one left behind would be called with a dangling owner.
  controler_.reset();
  host_.notifications.clear();
  // Both writes change a value, true to false and 3 to 4, so the silence cannot be due to an
  // unchanged entry.
  host_.states.SetBool(maco::kBoolCameraTilted, false);
  host_.states.SetInt(maco::kIntStateCurrentZoom, 4);
  EXPECT_TRUE(host_.notifications.empty());
}

// The effect bits in the state entry are translated into the feature word that the pipeline is
// asked for, and the lights are set along with it.
TEST_F(StateControlerTest, LightsFollowTheRenderEffect) {
  host_.states.SetInt(maco::kIntStateRenderEffect, maco::kRenderEffectShadow | maco::kRenderEffectReflection);
  host_.camera.localOrigin[2] = 0.5;
  // A bit left over from earlier: the raindrop switch is off, so the update has to remove it while
  // adding the other two.
  host_.pipeline.requested = maco::kPipelineBitRaindrop;
  controler_->Update();
  EXPECT_EQ(host_.pipeline.requested, maco::kPipelineBitShadow | maco::kPipelineBitReflection);
  EXPECT_FLOAT_EQ(host_.pipeline.groundPlane[3], -1.5f);
  // One shadow volume is passed for the one update so far.
  EXPECT_EQ(host_.pipeline.shadowVolumes, 1);
  // Without the light gate the shadow light gets full strength.
  ASSERT_FALSE(host_.pipeline.lightValues.empty());
  EXPECT_EQ(host_.pipeline.lightValues.back().first, 1);
  EXPECT_FLOAT_EQ(host_.pipeline.lightValues.back().second[0], 1.0f);
  EXPECT_FLOAT_EQ(host_.pipeline.lightFirstValue, 1.0f);

  // Flying fast: no shadow, no reflection.
  host_.states.SetFloat(vitrel::kFloatStateCenterRate, 1.0f);
  // The shadow and reflection effects are still requested in the state entry; the centre rate
  // alone suppresses them, and the first light value drops from 1 to 0.5.
  controler_->Update();
  EXPECT_EQ(host_.pipeline.requested, 0u);
  EXPECT_FLOAT_EQ(host_.pipeline.lightFirstValue, 0.5f);

  // The raindrop bit follows its switch.
  SetB({vitrel::kBoolStateRaindrop});
  controler_->Update();
  // The centre rate is still 1, so the raindrop bit does not depend on it, and the other two stay
  // away.
  EXPECT_EQ(host_.pipeline.requested, maco::kPipelineBitRaindrop);
}

// With the gate open, the lights come from the table entries whose zoom range contains the camera,
// here 10 to 14 around 12.5. Light 1 is the fallback if the pipeline refuses the light.
TEST_F(StateControlerTest, ZoomRangedLightValuesWithTheLightGate) {
  host_.states.SetInt(maco::kIntStateRenderEffect, maco::kRenderEffectShadow);
  // The sky height entry acts as the light gate: 1 opens it, and 0 closes it in the pixel-ignore
  // test.
  host_.states.SetFloat(vitrel::kFloatStateSkyHeight, 1.0f);
  host_.states.SetFloat(maco::kFloatStateShadowDistance, 3.0f);  // clamped to 1
  maco::ZoomLightEntry entry;
  entry.minZoom = 10;
  entry.maxZoom = 14;
  entry.lightId = 7;
  entry.values[0] = 0.25f;
  host_.tables.zoomLights.push_back(entry);
  // Makes SetLightValues answer true for light 7. Only the presence of the key counts.
  host_.pipeline.knownLights[7] = 1;
  controler_->Update();
  // A single call means that an accepted light is not followed by the fallback to light 1.
  ASSERT_EQ(host_.pipeline.lightValues.size(), 1u);
  EXPECT_EQ(host_.pipeline.lightValues[0].first, 7);
  EXPECT_FLOAT_EQ(host_.pipeline.lightValues[0].second[0], 0.25f);

  // A light the pipeline does not take: light 1 gets the shadow strength.
  host_.pipeline.knownLights.clear();
  host_.pipeline.lightValues.clear();
  controler_->Update();
  // The recorder notes a call before answering it, so the refused light 7 comes first and light 1
  // second. Its strength is 1 because the distance of 3 was clamped.
  ASSERT_EQ(host_.pipeline.lightValues.size(), 2u);
  EXPECT_EQ(host_.pipeline.lightValues[1].first, 1);
  EXPECT_FLOAT_EQ(host_.pipeline.lightValues[1].second[0], 1.0f);
}

// Light angles are given in degrees and turned into a direction vector: azimuth 90 on the horizon
// becomes (0, -1, 0).
TEST_F(StateControlerTest, CameraLightsAndPixelIgnore) {
  maco::CameraLightEntry light;
  light.lightId = 4;
  light.angle[0] = 90.0f;  // azimuth
  light.angle[1] = 0.0f;   // on the horizon
  host_.tables.cameraLights.push_back(light);
  // The first number goes to the object entry and, multiplied by the viewport side, to the
  // pipeline; the second goes to the cull size entry.
  host_.tables.pixelIgnore[0] = {0.5f, 2.0f};
  host_.states.SetFloat(vitrel::kFloatStateSkyHeight, 1.0f);
  controler_->Update();
  // Asserted first because indexing the map below would insert a zero vector for a light that was
  // never set.
  ASSERT_EQ(host_.pipeline.lightDirections.count(4), 1u);
  // Compared with a tolerance, since the cosine of 90 degrees does not come out as exactly 0 in
  // floating point.
  EXPECT_NEAR(host_.pipeline.lightDirections[4][0], 0.0f, 1e-6f);
  EXPECT_NEAR(host_.pipeline.lightDirections[4][1], -1.0f, 1e-6f);
  EXPECT_NEAR(host_.pipeline.lightDirections[4][2], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(vitrel::kFloatStatePixelIgnoreObject), 0.5f);
  EXPECT_FLOAT_EQ(host_.states.GetFloat(maco::kRoadFloatCullSize), 2.0f);
  EXPECT_FLOAT_EQ(host_.pipeline.pixelIgnoreSize, 300.0f);  // 0.5 x the 600-pixel side

  // Without the light gate nothing is ignored.
  host_.states.SetFloat(vitrel::kFloatStateSkyHeight, 0.0f);
  // The table entry is still there, so the size of 0 has to be written actively over the earlier
  // 300.
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.pipeline.pixelIgnoreSize, 0.0f);
}

// A host may answer null for the pipeline. The update must still derive the bool entries, while
// the post-process settings value stays empty.
TEST_F(StateControlerTest, NoPipelineStillWritesTheRuntimeState) {
  host_.withPipeline = false;
  SetB({maco::kBoolStateShowRoad, vitrel::kBoolStateRoadShown});
  controler_->Update();
  EXPECT_TRUE(B(maco::kBoolRuntimeRoad));
  EXPECT_TRUE(host_.states.GetValue(vitrel::kValueStatePostProcessSettings).IsEmpty());
}

}  // namespace
