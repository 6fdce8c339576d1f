/*
 * Checks how the map parameters of one view turn configuration, camera motion and time into values
 * of the render state machine. The fixture builds a fresh view for each test and binds a
 * CZvMapUserParameter to its framework. Profile text goes into a CZvConfigManager, the config
 * writer is given that manager, and an update call then copies the rows into numbered states,
 * which the tests read back. Other tests write states or move the camera themselves, call one
 * parameter method and look at the states, return values or captured log lines. States keep their
 * values until they are written again, so within a test the order of the steps matters.
 */
#include "map_modules/config/zv_map_user_parameter.h"

#include <gtest/gtest.h>
#include <string.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/level_collision_values.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/default_map_profile_document.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/zv_config_manager.h"
#include "qtk/clock.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"

namespace {

using veld::maptest::MapLogCapture;

// A sparse profile: most tables hold only one or a few rows, so a check can tell a value that was
// read from one that was filled in. The values mostly differ from each other, which shows which
// row reached which state; 9, for example, occurs as a value only in the platform row with order
// 13.
const char kUpTestProfile[] = R"({
  "CONFIG_TYPE_STATE_LANDSCAPE": [
    {"SenceLandscape": 1, "SenceLevel": 12, "MaxPitchAngle": 60, "FovAngle": 45, "HorizonFar": 30}],
  "CONFIG_TYPE_STATE_LANDSCAPE_NAVI": [
    {"SenceLandscape": 1, "SenceLevel": 12, "MaxPitchAngle": 70, "FovAngle": 46, "HorizonFar": 32}],
  "CONFIG_TYPE_STATE_VERTICAL": [
    {"SenceLandscape": 0, "SenceLevel": 5, "MaxPitchAngle": 20, "FovAngle": 40, "HorizonFar": 10}],
  "CONFIG_TYPE_CONTENT": [{"order": 3, "value": 1, "name": "c", "priority": 0}],
  "CONFIG_TYPE_OPTION": [{"order": 1, "value": 1, "name": "o", "priority": 0}],
  "CONFIG_TYPE_PLATFORM": [{"order": 1, "value": 11, "name": "p1"}, {"order": 2, "value": 1, "name": "p2"},
                           {"order": 5, "value": 6, "name": "border"}, {"order": 7, "value": 4, "name": "p7"},
                           {"order": 13, "value": 9, "name": "p13"}, {"order": 17, "value": 1, "name": "p17"}],
  "CONFIG_TYPE_GRID": [{"order": 0, "value": 100, "name": "g0"}, {"order": 4, "value": 104, "name": "g4"}],
  "CONFIG_TYPE_DEBUG": [{"order": 2, "value": 1, "name": "d2"}, {"order": 13, "value": 5, "name": "d13"},
                        {"order": 16, "value": 1, "name": "d16"}],
  "CONFIG_TYPE_DPI": [{"order": 3, "value": 1.25, "name": "l3"}, {"order": 12, "value": 2.5, "name": "l12"}],
  "CONFIG_TYPE_DEM": [{"Level": 8, "BaseNormalScale": 0.5, "NormalScale": 2, "ElevationScale": 3,
                       "LatitudeHideNormalLow": 50, "LatitudeHideNormalHigh": 65}]
})";

// Counts the rest notices, so that a test can tell one notice per rest from one notice per frame.
class UpTestRest : public IMapRestService {
 public:
  void onMapAboutToRest() override { ++calls; }
  int calls = 0;
};

// Owns the view and the parameters under test. The helpers fetch the state machine and the current
// camera anew on each call instead of keeping pointers that would dangle after TearDown.
class ZvMapUserParameterTest : public ::testing::Test {
 protected:
  // The state entries are set up before Init, and the parameters are bound only once the view has
  // a working framework. A failed ASSERT here makes gtest skip the test body but still run
  // TearDown, which copes with params_ being null because resetting an empty unique_ptr does
  // nothing.
  void SetUp() override {
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    states()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(base_->GetFramework());
    ASSERT_NE(nullptr, params_->getCameraControlSet()->current());
    ASSERT_NE(nullptr, params_->GetMapStateCompare().GetPreviousCameraControlSet());
  }
  // The parameters are bound to the framework of the view, so they are destroyed first, while that
  // framework still exists.
  void TearDown() override {
    params_.reset();
    base_->Shutdown();
    base_ = nullptr;
  }
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }
  CZvMapCameraControl* camera() { return params_->getCameraControlSet()->current(); }
  // Only installs the data: no state changes until the test calls UpdateConfig or one of the
  // narrower updates. The manager is passed on by pointer, so it has to live as long as updates
  // are run.
  void Load(CZvConfigManager* manager) {
    const std::string text = kUpTestProfile;
    manager->SetDataWithBuffer(text.data(), static_cast<int32_t>(text.size()));
    params_->GetConfigWriter().SetConfigManager(manager);
  }
  // Copies a block state into a vector of T, so the result stays valid when the state is written
  // again. The element count is the byte size divided by sizeof(T): 252 bytes give 63 floats. The
  // kind is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
  template <class T>
  std::vector<T> Block(int32_t id) {
    const vitrel::Value& value = states()->GetValue(id);
    EXPECT_EQ(13u, value.GetKind()) << "value " << id;
    std::vector<T> out(value.GetSize() / sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (!out.empty()) memcpy(out.data(), value.Data(), out.size() * sizeof(T));
    return out;
  }

  // Declared before params_, so that the parameters would also go first in the implicit
  // destruction order, which is the reverse of the declaration order.
  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::unique_ptr<CZvMapUserParameter> params_;
};

// A single UpdateConfig call has to fill the masks, the single values and the per-level tables.
// The expected numbers are those of kUpTestProfile, or defaults where it has no row.
TEST_F(ZvMapUserParameterTest, UpdateConfigCopiesTheProfileIntoTheEngineParameters) {
  MapLogCapture log;
  CZvConfigManager manager;
  Load(&manager);
  params_->UpdateConfig();

  EXPECT_EQ(1, params_->getConfigUpdates());
  // Orders in the content and option tables count from one: order 3 sets bit 2, which is 0x4, and
  // order 1 sets bit 0, which is 0x1.
  EXPECT_EQ(0x4, states()->GetInt(vitrel::kIntStateContentMask));
  EXPECT_EQ(0x1, states()->GetInt(vitrel::kIntStateOptionMask));
  // The next three are plain values of platform rows: 9 from order 13, 11 from order 1 and 4 from
  // order 7.
  EXPECT_EQ(9, states()->GetInt(vitrel::kIntStateLowMemory));
  EXPECT_EQ(11, states()->GetInt(vitrel::kIntStatePitchMode));
  EXPECT_EQ(4, states()->GetInt(vitrel::kIntStatePlatformState));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateJunctionViewCar));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateJunctionViewCapture));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateUserParamsApplied));
  // The value of the DPI row with order 12, the same number that entry 12 of the DPI table holds
  // below.
  EXPECT_FLOAT_EQ(2.5f, states()->GetFloat(vitrel::kFloatStateLabelScale));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateDrawPoiBound));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateShowPoiFilter));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateShowGridLine));
  EXPECT_EQ(5, states()->GetInt(vitrel::kIntStateSkyBusy));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateLabelFadeOut));
  // The width comes from the platform row with order 5. It is read through a static function, so
  // it does not belong to one parameter object.
  EXPECT_EQ(6u, CZvConfigStateWriter::GetLabelBorderWidth());
  EXPECT_TRUE(log.Contains("SetLabelBorderWidth = 6"));
  EXPECT_TRUE(CZvConfigStateWriter::GetDebugSwitch(3));

  // Camera tables: 21 triples, level 0 and missing levels zero.
  std::vector<float> landscape = Block<float>(21);
  ASSERT_EQ(63u, landscape.size());
  // A level starts at three times its number: level 12 at index 36, with the pitch at 36, the
  // field of view at 37 and the horizon at 38.
  EXPECT_FLOAT_EQ(60.0f, landscape[12 * 3]);
  EXPECT_FLOAT_EQ(45.0f, landscape[12 * 3 + 1]);
  EXPECT_FLOAT_EQ(30.0f, landscape[12 * 3 + 2]);
  EXPECT_FLOAT_EQ(0.0f, landscape[11 * 3]);
  std::vector<float> portrait = Block<float>(22);
  ASSERT_EQ(63u, portrait.size());
  // The row of the vertical table for level 5 lands at index 15 of the portrait block, which has
  // the same layout as the landscape one.
  EXPECT_FLOAT_EQ(20.0f, portrait[5 * 3]);
  // DPI: level 0 first; a missing level takes the map-core scale.
  std::vector<float> dpi = Block<float>(20);
  ASSERT_EQ(21u, dpi.size());
  EXPECT_FLOAT_EQ(1.25f, dpi[3]);
  EXPECT_FLOAT_EQ(2.5f, dpi[12]);
  EXPECT_FLOAT_EQ(70000.0f, dpi[7]);
  // DEM: defaults except level 8.
  std::vector<float> dem = Block<float>(24);
  // 21 levels of five floats. Level 8 covers the indices 40 to 44, starting with BaseNormalScale
  // and ending with LatitudeHideNormalHigh.
  ASSERT_EQ(105u, dem.size());
  EXPECT_FLOAT_EQ(0.5f, dem[8 * 5]);
  EXPECT_FLOAT_EQ(65.0f, dem[8 * 5 + 4]);
  // Level 9 has no row in the profile, so it shows the defaults: 1 in the first column and 55 in
  // the fourth.
  EXPECT_FLOAT_EQ(1.0f, dem[9 * 5]);
  EXPECT_FLOAT_EQ(55.0f, dem[9 * 5 + 3]);
  // Grid: five words.
  EXPECT_EQ((std::vector<int32_t>{100, 0, 0, 0, 104}), Block<int32_t>(23));
  // Camera scales from the current control.
  EXPECT_GT(states()->GetFloat(vitrel::kFloatStateGlobalZoomScale), 0.0f);
  EXPECT_GT(states()->GetFloat(vitrel::kFloatStateLevel19UnitsPerPixel), 0.0f);

  // A navigation state switches the landscape table to its navigation
  // variant.
  states()->SetInt(vitrel::kIntStateMapState, 15);
  // Refills the camera tables alone. Level 12 now takes its pitch of 70 from the LANDSCAPE_NAVI
  // row instead of the 60 of the plain landscape row.
  params_->UpdateCameraTables();
  EXPECT_FLOAT_EQ(70.0f, Block<float>(21)[12 * 3]);
}

// A view without an installed profile starts from the built-in one: its
// content mask reaches the per-layer show states through the show-option
// observer, the camera may tilt at street levels, and the cull limits are
// set.
TEST_F(ZvMapUserParameterTest, DefaultProfileShowsTheBaseMapAndTiltsTheCamera) {
  // The observers have to be registered before UpdateConfig writes the content mask, because it is
  // that write which sets the layer states checked below.
  ASSERT_TRUE(veld::CStateMachineController::RegisterObservers(states()));
  CZvConfigManager manager;
  const std::string text = veld::DefaultMapProfileDocument();
  manager.SetDataWithBuffer(text.data(), static_cast<int32_t>(text.size()));
  ASSERT_TRUE(manager.IsLoaded());
  params_->GetConfigWriter().SetConfigManager(&manager);
  params_->UpdateConfig();

  uint32_t mask = 0;
  // The listed bits count from zero. The shift is done on an unsigned value so that bit 31 would
  // be well defined too; the state itself is a signed int, hence the cast in the comparison.
  for (int32_t bit : veld::kDefaultProfileContentBits) mask |= uint32_t{1} << bit;
  EXPECT_EQ(static_cast<int32_t>(mask), states()->GetInt(vitrel::kIntStateContentMask));
  for (int32_t id : {maco::kBoolStateShowCommon, maco::kBoolStateShowRoad, maco::kBoolStateShowBuilding,
                     maco::kBoolStateShowRegion, maco::kBoolStateShowStandard, maco::kBoolStateShowOption126,
                     vitrel::kBoolStateShowRoadArrow, vitrel::kBoolStateShowBuildingSideLine,
                     // The content hosts switch: listed, so shown until a host hides it.
                     maco::kBoolStateShowTraffic, maco::kBoolStateShowPoi, maco::kBoolStateShowOption102}) {
    EXPECT_TRUE(states()->GetBool(id)) << id;
  }
  for (int32_t id : {maco::kBoolStateShowSatellite, maco::kBoolStateShowIndoor}) {
    EXPECT_FALSE(states()->GetBool(id)) << id;
  }
  // Block 21 is the landscape table and block 22 the portrait one; the built-in profile gives both
  // the same cameras.
  for (int32_t table : {21, 22}) {
    const std::vector<float> cameras = Block<float>(table);
    ASSERT_EQ(63u, cameras.size());
    // The pitch limit changes between level 15, at index 45, and level 16, at index 48. Level 20
    // is the last one in the table and still has the high limit.
    EXPECT_FLOAT_EQ(veld::kDefaultProfileLowMaxPitch, cameras[15 * 3]) << table;
    EXPECT_FLOAT_EQ(veld::kDefaultProfileHighMaxPitch, cameras[16 * 3]) << table;
    EXPECT_FLOAT_EQ(veld::kDefaultProfileHighMaxPitch, cameras[20 * 3]) << table;
    EXPECT_FLOAT_EQ(veld::kDefaultProfileFov, cameras[16 * 3 + 1]) << table;
    EXPECT_FLOAT_EQ(veld::kDefaultProfileHorizonFar, cameras[16 * 3 + 2]) << table;
  }
  const std::vector<int32_t> grid(std::begin(veld::kDefaultProfileGrid), std::end(veld::kDefaultProfileGrid));
  EXPECT_EQ(grid, Block<int32_t>(23));
}

// The show-option word and its per-layer states: region turns the standard
// map on, bit 12 the standard map without regions, 0 clears everything.
TEST_F(ZvMapUserParameterTest, ShowOptionWordSetsTheLayerStates) {
  ASSERT_TRUE(veld::CStateMachineController::RegisterObservers(states()));
  struct Case {
    int32_t word;
    bool common, region, standard, option126, road;
  };
  const Case cases[] = {
      {0x10, true, true, true, false, false}, {0x1000, true, false, true, true, false},
      {0x1, true, false, false, false, true}, {0x1000000, true, false, false, false, false},
      {0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // No update call stands between this write and the reads: the observer runs within SetInt.
    states()->SetInt(vitrel::kIntStateContentMask, c.word);
    EXPECT_EQ(c.common, states()->GetBool(maco::kBoolStateShowCommon)) << std::hex << c.word;
    EXPECT_EQ(c.region, states()->GetBool(maco::kBoolStateShowRegion)) << std::hex << c.word;
    EXPECT_EQ(c.standard, states()->GetBool(maco::kBoolStateShowStandard)) << std::hex << c.word;
    EXPECT_EQ(c.option126, states()->GetBool(maco::kBoolStateShowOption126)) << std::hex << c.word;
    EXPECT_EQ(c.road, states()->GetBool(maco::kBoolStateShowRoad)) << std::hex << c.word;
  }
}

// The profile has only the landscape DPI table. Asking for the portrait one therefore misses at
// the levels 0 to 20, which gives 21 log lines, and the landscape value is used in its place.
TEST_F(ZvMapUserParameterTest, PortraitDpiFallsBackToLandscapeOncePerLevel) {
  MapLogCapture log;
  CZvConfigManager manager;
  Load(&manager);
  params_->UpdateDpiConfig(kConfigDpiVertical);
  EXPECT_EQ(21, log.Count("verticalDpi is NULL"));
  EXPECT_FLOAT_EQ(2.5f, Block<float>(20)[12]);
  // Counting this line shows that level 12 is handled once in the update, with the value that was
  // taken over from landscape.
  EXPECT_EQ(1, log.Count("type = 11 level = 12 dpi = 2.500000"));
}

// Load is deliberately not called, so the config writer has no manager to read from. The update
// must still write masks and tables, filled with zeros, rather than leave the states untouched.
TEST_F(ZvMapUserParameterTest, WithoutAManagerTheTablesAreNeutral) {
  MapLogCapture log;
  params_->UpdateConfig();
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateContentMask));
  EXPECT_FLOAT_EQ(0.0f, Block<float>(21)[12 * 3]);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0}), Block<int32_t>(23));
  // Parameters without a framework ignore every step.
  CZvMapUserParameter unbound;
  unbound.UpdateConfig();
  unbound.CompareMapState();
  unbound.UpdateTransitionProgress();
  // With no state machine to ask, there are no labels to wait for, so the answer is true; false
  // would keep a caller waiting.
  EXPECT_TRUE(unbound.HasProcessedAllLabel());
  // The counter counts calls, not successful copies, so it rises even where nothing could be
  // written.
  EXPECT_EQ(1, unbound.getConfigUpdates());
}

TEST_F(ZvMapUserParameterTest, CompareMapStateCountsFramesAtRest) {
  MapLogCapture log;
  UpTestRest rest;
  params_->GetMapStateCompare().SetMapRestService(&rest);
  // The number of equal frames after which the view counts as settled. It is set here so that the
  // thresholds in the loop are known.
  states()->SetInt(vitrel::kIntStateSameStateFrames, 5);

  std::vector<int32_t> counts;
  for (int i = 0; i < 6; ++i) {
    // The camera is not touched in this loop, so each pass is one more equal frame and the count
    // rises by one.
    params_->CompareMapState();
    counts.push_back(states()->GetInt(vitrel::kIntStateFramesSinceChange));
    EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateCameraAtRest));
    // The rest notice comes in the frame where the count becomes 4, the
    // refresh line in the frame where it becomes 5.
    EXPECT_EQ(counts.back() >= 4 ? 1 : 0, rest.calls) << counts.back();
    EXPECT_EQ(counts.back() >= 5 ? 1 : 0, log.Count("call refreshLabelImmediately,refreshCount=5,sameStateFrameNum=5"));
    // The view's start ends when the camera first comes to rest.
    EXPECT_EQ(counts.back() >= 5, states()->GetBool(vitrel::kBoolStateStartFinished)) << counts.back();
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), counts);

  // A camera change resets the count and marks the camera as moving.
  camera()->setCenter(vitrel::Vector3d(camera()->param().center.x + 10.0, camera()->param().center.y, 0.0),
                      camera()->param().zoomLevel);
  params_->CompareMapState();
  // The count restarts at 1 and not at 0, because the changed frame is itself the first frame of
  // the new camera.
  EXPECT_EQ(1, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateCameraAtRest));
  EXPECT_EQ(1, states()->GetInt(vitrel::kIntStateFrameCounter));
  // Changed frames count only while the view starts.
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateChangedFrames));
  params_->CompareMapState();
  EXPECT_EQ(2, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  EXPECT_EQ(2, states()->GetInt(vitrel::kIntStateFrameCounter));

  // The count stops at 1000.
  for (int i = 0; i < 1100; ++i) params_->CompareMapState();
  EXPECT_EQ(1000, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  EXPECT_EQ(1000, states()->GetInt(vitrel::kIntStateFrameCounter));
  // The number of comparisons has no such limit: 6 frames at rest, 2 around the move and 1100 in
  // the last loop make 1108.
  EXPECT_EQ(6 + 2 + 1100, params_->GetMapStateCompare().GetCompareCount());
}

// A camera that never rests: the start ends with the 33rd changed frame,
// when the 32 counted frames complete the start-up.
TEST_F(ZvMapUserParameterTest, ThirtyTwoChangedFramesFinishTheStart) {
  constexpr int kCountedFrames = 32;
  // Runs 33 times, from 0 to 32. The check at the top sees the state before the comparison of its
  // own pass, so in the last pass it still expects an unfinished start after 32 changed frames.
  for (int i = 0; i <= kCountedFrames; ++i) {
    EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateStartFinished)) << i;
    // The centre has to move in each pass; a repeated camera would be a frame at rest and would
    // not take part in this count.
    camera()->setCenter(vitrel::Vector3d(camera()->param().center.x + 10.0, camera()->param().center.y, 0.0),
                        camera()->param().zoomLevel);
    params_->CompareMapState();
  }
  EXPECT_EQ(kCountedFrames, states()->GetInt(vitrel::kIntStateChangedFrames));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateStartFinished));
}

TEST_F(ZvMapUserParameterTest, IntegerZoomChangeIsMarked) {
  MapLogCapture log;
  // The mark depends on the whole part of the zoom level, not on the size of the step. From 12.9
  // to 13.1 is a small step but goes from 12 to 13, while 13.1 to 13.9 is larger and stays within
  // 13. The repeated 13.9 shows that the mark is also absent without a change.
  struct Step {
    float zoom;
    bool marked;
  } steps[] = {{12.9f, true}, {13.1f, true}, {13.9f, false}, {13.9f, false}, {12.0f, true}};
  // Records the starting camera, so that the first step is compared with a known frame.
  params_->CompareMapState();
  for (const Step& step : steps) {
    camera()->setZoomLevel(step.zoom);
    params_->CompareMapState();
    EXPECT_EQ(step.marked, states()->GetBool(vitrel::kBoolStateZoomLevelChanged)) << step.zoom;
  }
  // Float 104 holds the zoom step of the last change.
  EXPECT_NEAR(-1.9f, states()->GetFloat(vitrel::kFloatStateZoomDelta), 1e-5f);
  // A step within one whole level still updates the zoom step: 12.5 - 12.0 = 0.5.
  camera()->setZoomLevel(12.5f);
  params_->CompareMapState();
  EXPECT_NEAR(0.5f, states()->GetFloat(vitrel::kFloatStateZoomDelta), 1e-5f);
}

// The centre change rate (float 53, the "high flight" the tile loads hold
// back for) measures the camera's motion on one screen. A camera placed on
// a screen of another size, as a host does that draws the map into
// targets of several sizes within one frame, did not fly there: the rate
// goes back to 0 and the next one is measured from the placed centre.
TEST_F(ZvMapUserParameterTest, ACameraPlacedOnAScreenOfAnotherSizeIsNotInFlight) {
  constexpr double kFarMove = 5000.0;
  // The steps build on each other, since each is compared with the frame before it. The moves
  // alternate in sign, so the centre is never more than 5000 from where it started. The fourth
  // step follows a change of size on an unchanged screen and shows that measuring resumes at once.
  struct Step {
    const char* what;
    int32_t width;
    int32_t height;
    double dx;
    bool inFlight;
  } steps[] = {
      {"a far move on the same screen", 512, 512, kFarMove, true},
      {"a far move onto a larger screen", 1361, 1245, -kFarMove, false},
      {"a far move onto a smaller screen", 680, 806, kFarMove, false},
      {"a far move on that screen", 680, 806, -kFarMove, true},
      {"a change of height alone", 680, 533, kFarMove, false},
      {"no move", 680, 533, 0.0, false},
  };
  // Gives the first step a previous frame on a 512 by 512 screen, so that its move counts as
  // motion on the same screen.
  camera()->setViewport(0, 0, 512, 512, 1.0f);
  params_->CompareMapState();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The rate needs time to pass between two frames.
    const int64_t before = qtk::MonotonicMicros();
    // Spins until the clock shows another microsecond, so that the time between two comparisons
    // cannot be zero.
    while (qtk::MonotonicMicros() == before) {
    }
    // Size and centre both change before the one comparison below, which therefore sees them as a
    // single new frame.
    camera()->setViewport(0, 0, step.width, step.height, 1.0f);
    const vitrel::Vector3d& centre = camera()->param().center;
    camera()->setCenter(vitrel::Vector3d(centre.x + step.dx, centre.y, 0.0), camera()->param().zoomLevel);
    params_->CompareMapState();
    const float rate = states()->GetFloat(vitrel::kFloatStateCenterRate);
    if (step.inFlight) {
      EXPECT_GT(rate, 1.0f);
    } else {
      // Compared exactly, because the rate is expected to be reset to zero and not merely to
      // become small.
      EXPECT_EQ(0.0f, rate);
    }
  }
}

// The start is kept in milliseconds of the monotonic clock. The test sets it back by hand to stand
// for elapsed time, which avoids sleeping.
TEST_F(ZvMapUserParameterTest, TransitionProgressFollowsTheClock) {
  MapLogCapture log;
  // Not running: finished at once, no start.
  params_->UpdateTransitionProgress();
  EXPECT_FLOAT_EQ(1.0f, states()->GetFloat(vitrel::kFloatStateTransition));
  EXPECT_EQ(0, states()->GetValue(vitrel::kValueStateTransitionStart).AsInt64());

  states()->SetBool(vitrel::kBoolStateTransitionRuns, true);
  states()->SetFloat(vitrel::kFloatStateTransitionDuration, 500.0f);
  vitrel::Value start;
  // Pretends that the transition began 250 ms ago; dividing the microseconds by 1000 gives the
  // unit of the duration state.
  start.SetInt64(qtk::MonotonicMicros() / 1000 - 250);
  states()->SetValue(vitrel::kValueStateTransitionStart, start);
  params_->UpdateTransitionProgress();
  // 250 of 500 ms; a loaded machine may add some milliseconds.
  EXPECT_NEAR(0.5f, states()->GetFloat(vitrel::kFloatStateTransition), 0.1f);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateTransitionDone));
  // While the transition runs, its start must stay as it is; moving it would hold the fraction
  // back.
  EXPECT_EQ(start.AsInt64(), states()->GetValue(vitrel::kValueStateTransitionStart).AsInt64());

  // Past the duration: finished, start cleared.
  start.SetInt64(qtk::MonotonicMicros() / 1000 - 600);
  states()->SetValue(vitrel::kValueStateTransitionStart, start);
  params_->UpdateTransitionProgress();
  EXPECT_FLOAT_EQ(1.0f, states()->GetFloat(vitrel::kFloatStateTransition));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateTransitionDone));
  EXPECT_EQ(0, states()->GetValue(vitrel::kValueStateTransitionStart).AsInt64());

  // A zero duration finishes instead of producing a fraction of 0 / 0.
  states()->SetBool(vitrel::kBoolStateTransitionDone, false);
  states()->SetFloat(vitrel::kFloatStateTransitionDuration, 0.0f);
  params_->UpdateTransitionProgress();
  EXPECT_FLOAT_EQ(1.0f, states()->GetFloat(vitrel::kFloatStateTransition));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateTransitionDone));

  // No start yet: the start is now, the fraction 0.
  states()->SetBool(vitrel::kBoolStateTransitionDone, false);
  states()->SetFloat(vitrel::kFloatStateTransitionDuration, 10000.0f);
  // A default Value carries no start time. The update then stores the current time as the start,
  // and the long duration keeps the fraction near 0: the tolerance of 0.05 allows 500 ms of delay.
  states()->SetValue(vitrel::kValueStateTransitionStart, vitrel::Value());
  params_->UpdateTransitionProgress();
  EXPECT_NEAR(0.0f, states()->GetFloat(vitrel::kFloatStateTransition), 0.05f);
  EXPECT_GT(states()->GetValue(vitrel::kValueStateTransitionStart).AsInt64(), 0);
}

// Rectangles are given by their edges, with the covers and the result in the same order. What a
// cover hides is cut off from one side of the viewport, and the largest remaining band is kept.
TEST_F(ZvMapUserParameterTest, FreeViewportKeepsTheLargestFreeBand) {
  MapLogCapture log;
  params_->getCameraControlSet()->mapCamera()->setViewport(0, 0, 1000, 2000, 1.0f);
  struct Case {
    std::vector<CZvMapUserParameter::ViewportRect> covers;
    std::vector<int32_t> expected;
  } cases[] = {
      {{}, {0, 0, 1000, 2000}},
      {{{0, 0, 1000, 600}}, {0, 600, 1000, 2000}},    // top 30 %
      {{{0, 1500, 1000, 2000}}, {0, 0, 1000, 1500}},  // bottom quarter
      {{{0, 0, 300, 2000}}, {300, 0, 1000, 2000}},    // left strip
      {{{2000, 0, 3000, 100}}, {0, 0, 1000, 2000}},   // outside
      {{{0, 0, 1000, 600}, {0, 600, 200, 2000}}, {200, 600, 1000, 2000}},
  };
  for (const Case& c : cases) {
    // Starts from the full viewport each time, which the case with a cover outside proves: it
    // follows the left strip and still expects the whole area.
    params_->UpdateFreeViewport(c.covers);
    const vitrel::Value& value = states()->GetValue(vitrel::kValueStateFreeViewport);
    ASSERT_EQ(24u, value.GetKind());
    // Four 32-bit edges. The size is asserted because the copy below reads 16 bytes without
    // looking at it again.
    ASSERT_EQ(16u, value.GetSize());
    std::vector<int32_t> rect(4);
    memcpy(rect.data(), value.Data(), 16);
    EXPECT_EQ(c.expected, rect);
  }
}

// Goes through the queries one after another on the same states. Mode, state and flags set in one
// part still hold in the next, so moving a part changes what the later ones see.
TEST_F(ZvMapUserParameterTest, QueriesReadStatesAndRules) {
  MapLogCapture log;
  // Minimum level rules.
  EXPECT_FALSE(params_->ReachesMinimumLevel(10));
  // Even with an empty rule list the minimum level is 3, so 3 passes and 2 does not. Before this
  // call no level passes, not even 10.
  params_->GetModeRules().SetLevelRules(1, {});
  EXPECT_TRUE(params_->ReachesMinimumLevel(3));
  EXPECT_FALSE(params_->ReachesMinimumLevel(2));
  states()->SetInt(vitrel::kIntStateMapMode, 1);
  states()->SetInt(vitrel::kIntStateMapState, 4);
  params_->GetModeRules().SetLevelRules(2, {{1, 0, 4, 30}});
  EXPECT_TRUE(params_->ReachesMinimumLevel(3));  // level 30 keeps the minimum level
  EXPECT_FALSE(params_->ReachesMinimumLevel(2));
  // Only rules for the current mode 1 and state 4 count. The first asks for level 12, the one with
  // 30 does not undo that, and the one for mode 2 must not lower the limit to 5.
  params_->GetModeRules().SetLevelRules(2, {{1, 0, 4, 12}, {1, 0, 4, 30}, {2, 0, 4, 5}});
  EXPECT_FALSE(params_->ReachesMinimumLevel(11));
  EXPECT_TRUE(params_->ReachesMinimumLevel(12));
  // When the list has entries but none fits the current mode, even a high level such as 19 is
  // refused.
  params_->GetModeRules().SetLevelRules(2, {{2, 0, 4, 5}});
  EXPECT_FALSE(params_->ReachesMinimumLevel(19));

  // Mode rules: the current mode and state, kFloatStateRuleZoom at most the rule zoom.
  params_->GetModeRules().SetModeRules(0, {{1, 4, 15.0f, {0, 0, 0}}});
  // The second entry fits mode 1 and state 4. Its values 1, 2, 3 differ from those of its
  // neighbour and of the rule set above, so the 2 read below shows which rule was found.
  params_->GetModeRules().SetModeRules(2, {{1, 3, 20.0f, {7, 8, 9}}, {1, 4, 15.0f, {1, 2, 3}}});
  states()->SetFloat(vitrel::kFloatStateRuleZoom, 14.0f);
  // The rule fits already, but rules are ignored until kBoolStateModeRules is on.
  EXPECT_FALSE(params_->MatchesModeRule());
  states()->SetBool(vitrel::kBoolStateModeRules, true);
  EXPECT_TRUE(params_->MatchesModeRule());
  int32_t v[3] = {};
  EXPECT_TRUE(params_->GetModeRuleValues(&v[0], &v[1], &v[2]));
  EXPECT_EQ(2, v[1]);
  // 16 is above the rule zoom of 15, so both the match and the reading of the values must fail.
  states()->SetFloat(vitrel::kFloatStateRuleZoom, 16.0f);
  EXPECT_FALSE(params_->MatchesModeRule());
  EXPECT_FALSE(params_->GetModeRuleValues(&v[0], &v[1], &v[2]));

  // POI click filter by source.
  params_->GetModeRules().SetNaviClickSwitch(true);
  states()->SetInt(vitrel::kIntStateMapState, 10);
  EXPECT_TRUE(params_->IsPoiClickFiltered(1, true));
  EXPECT_FALSE(params_->IsPoiClickFiltered(1, false));
  states()->SetInt(vitrel::kIntStateMapModeTimeState, 0x010203);
  // The filter has to be on, its key must equal the current time state 0x010203 and the name must
  // be listed. The checks below change the cloud flag and the name separately.
  params_->GetModeRules().SetPoiClickFilter(true, 0x010203, {"bank", "cafe"});
  vitrel::Value name;
  name.SetString(std::string("cafe"));
  states()->SetValue(vitrel::kValueStatePoiName, name);
  EXPECT_FALSE(params_->IsPoiClickFiltered(2, false));  // kBoolStateCloudLoaded off
  states()->SetBool(vitrel::kBoolStateCloudLoaded, true);
  EXPECT_TRUE(params_->IsPoiClickFiltered(2, false));
  name.SetString(std::string("park"));
  states()->SetValue(vitrel::kValueStatePoiName, name);
  EXPECT_FALSE(params_->IsPoiClickFiltered(2, false));

  // State list.
  EXPECT_FALSE(params_->IsStateInList());
  params_->GetModeRules().SetStateList(true, {0x010203});
  EXPECT_TRUE(params_->IsStateInList());
  // The exclusion wins over a matching list entry.
  states()->SetBool(vitrel::kBoolStateExcludesGlobe, true);
  EXPECT_FALSE(params_->IsStateInList());
  // This flag in turn wins over the exclusion, so the answer is true again although the exclusion
  // is still set.
  states()->SetBool(vitrel::kBoolStateInStateList, true);
  EXPECT_TRUE(params_->IsStateInList());

  // Feature switch by state.
  states()->SetBool(vitrel::kBoolStateExcludesGlobe, false);
  EXPECT_FALSE(params_->IsFeatureEnabledForState(0));
  states()->SetInt(vitrel::kIntStateOptionMask, 1);
  EXPECT_TRUE(params_->IsFeatureEnabledForState(0));
  // A flag in the argument adds a condition: 0x2 needs the FBO control state, and 0x20 depends on
  // the map mode and state. Plain 0 needs only the option bit while the globe is off.
  EXPECT_FALSE(params_->IsFeatureEnabledForState(0x2));
  states()->SetBool(vitrel::kBoolStateFboControl, true);
  EXPECT_TRUE(params_->IsFeatureEnabledForState(0x2));
  EXPECT_FALSE(params_->IsFeatureEnabledForState(0x20));  // mode 1, state 10
  states()->SetInt(vitrel::kIntStateMapMode, 3);
  states()->SetInt(vitrel::kIntStateMapState, 0);
  EXPECT_TRUE(params_->IsFeatureEnabledForState(0x20));
  // The globe switches the feature off even though the option bit is still set.
  states()->SetBool(vitrel::kBoolStateGlobe, true);
  EXPECT_FALSE(params_->IsFeatureEnabledForState(0));

  // Scene option and page.
  states()->SetBool(vitrel::kBoolStateSceneOption, true);
  EXPECT_TRUE(params_->IsSceneOptionOn());
  params_->SetSceneValue(7);
  EXPECT_FALSE(params_->IsSceneOptionOn());
  params_->GetModeRules().SetPageId("ORVO_JWNAVIVMAP_PAGEID_MAIN_MAP");
  EXPECT_TRUE(params_->IsMainMapPage());
}

TEST_F(ZvMapUserParameterTest, LabelsAndCollisionValues) {
  MapLogCapture log;
  // Labels count as processed once the camera has rested for this many frames; with a count of 2
  // out of 5 the query has to say no.
  states()->SetInt(vitrel::kIntStateSameStateFrames, 5);
  states()->SetInt(vitrel::kIntStateFramesSinceChange, 2);
  EXPECT_FALSE(params_->HasProcessedAllLabel());
  EXPECT_EQ(0, log.Count("Label NotComplete"));
  // The waiting line is logged only while someone has asked for a complete picture, which is why
  // the same query above logged nothing.
  states()->SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
  EXPECT_FALSE(params_->HasProcessedAllLabel());
  EXPECT_TRUE(log.Contains("Label NotComplete, frameCount=2, firstFrame=0, needRefresh=0"));
  // A pending refresh request ends the waiting although the frame count is still 2. It is cleared
  // again so that the next check rests on the frame count alone.
  params_->GetLabelState().GetRefreshController()->needRefreshLabel = 1;
  EXPECT_TRUE(params_->HasProcessedAllLabel());
  params_->GetLabelState().GetRefreshController()->needRefreshLabel = 0;
  states()->SetInt(vitrel::kIntStateFramesSinceChange, 5);
  EXPECT_TRUE(params_->HasProcessedAllLabel());
  // Sets the recollect flag and puts the frame count back to 0, so the labels would count as
  // unfinished again.
  CZvLabelState::SetLabelRecollectAndRequest(params_->GetStateMachine());
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateLabelRecollect));
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateFramesSinceChange));
  // An active startup record answers the query with true, whatever the frame count, which is 0 at
  // this point.
  params_->GetRenderEffects().GetStartupRecord().Activate(true);
  EXPECT_TRUE(params_->HasProcessedAllLabel());

  camera()->setZoomLevel(12.7f);
  // The first value follows the zoom level, 2 at 12.7 and 4 at 18. The second is read after the
  // label scale was raised to 1.6 and gives 3 at the same zoom.
  EXPECT_EQ(2, params_->GetLevelCollisionValueA());
  params_->GetLabelState().SetLabelScale(1.6f);
  EXPECT_EQ(3, params_->GetLevelCollisionValueB());
  camera()->setZoomLevel(18.0f);
  EXPECT_EQ(4, params_->GetLevelCollisionValueA());
  // Cards that reach the view's cull services find the same values.
  auto* values = dynamic_cast<maco::LevelCollisionValues*>(static_cast<maco::CullServices*>(params_.get()));
  ASSERT_NE(nullptr, values);
  EXPECT_EQ(4, values->GetLevelCollisionValueA());
  EXPECT_EQ(params_->GetLevelCollisionValueB(), values->GetLevelCollisionValueB());
}

// The refresh controller is driven only through state changes here. The request counters are kept
// per reason number, so a test can see which reason a change was booked under.
TEST_F(ZvMapUserParameterTest, LabelRefreshReactsToRestAndStateChanges) {
  MapLogCapture log;
  RefreshLabelController* refresh = params_->GetLabelState().GetRefreshController();
  refresh->RegisterObservers(states());
  states()->SetBool(vitrel::kBoolStateCameraAtRest, true);
  EXPECT_TRUE(refresh->IsParameterPending());
  EXPECT_TRUE(refresh->IsImmediatePending());
  EXPECT_EQ(1u, refresh->GetRequestCount(10));
  states()->SetInt(vitrel::kIntStateMapState, 3);
  states()->SetInt(vitrel::kIntStateMapTime, 1);
  // Two different states, map state and map time, are booked under the same reason, hence 2.
  EXPECT_EQ(2u, refresh->GetRequestCount(12));
  // While the collect window runs nothing is refreshed at once.
  refresh->StartTimer();
  states()->SetBool(vitrel::kBoolStateRoadShown, true);
  EXPECT_EQ(0u, refresh->GetRequestCount(17));
  refresh->UnregisterObservers();
  states()->SetInt(vitrel::kIntStateMapMode, 2);
  // Changes of the map mode after the observers are gone must not be counted, so the number stays
  // at 2.
  EXPECT_EQ(2u, refresh->GetRequestCount(12));
}

// The argument of DeleteSelectedSubwayId is the number of ids to keep, not an id. Ids are removed
// from the oldest end: of 11, 12, 13, 14 a count of 2 leaves 13 and 14, and a count of 4 removes
// none.
TEST_F(ZvMapUserParameterTest, SubwaySelectionKeepsTheNewestIds) {
  MapLogCapture log;
  for (int64_t id : {11, 12, 13, 14}) params_->AddSelectedSubwayId(id);
  params_->SetSubwaySelected(true);
  params_->DeleteSelectedSubwayId(4);
  EXPECT_EQ(4u, params_->GetSelectedSubwayIds().size());
  params_->DeleteSelectedSubwayId(2);
  EXPECT_EQ((std::vector<int64_t>{13, 14}), params_->GetSelectedSubwayIds());
  EXPECT_TRUE(params_->IsSubwaySelected());
  params_->DeleteSelectedSubwayId(-3);  // a negative count keeps none
  EXPECT_TRUE(params_->GetSelectedSubwayIds().empty());
  params_->AddSelectedSubwayId(20);
  // Zero not only empties the list but also ends the selection.
  params_->DeleteSelectedSubwayId(0);
  EXPECT_FALSE(params_->IsSubwaySelected());
  EXPECT_TRUE(params_->GetSelectedSubwayIds().empty());
  params_->AddSelectedSubwayId(21);
  // Turning the highlight on leaves the ids alone; turning it off drops them.
  params_->SetHighlightSubway(true);
  EXPECT_EQ(1u, params_->GetSelectedSubwayIds().size());
  params_->SetHighlightSubway(false);
  EXPECT_TRUE(params_->GetSelectedSubwayIds().empty());
  EXPECT_TRUE(log.Contains("selectedSubWayCount: 4, isSelected:2"));
}

TEST_F(ZvMapUserParameterTest, ServicesAreForwardedOrNeutral) {
  MapLogCapture log;
  // Cloud configuration: one counted reference, replaced as a whole.
  vitrel::SmartPtr<veld::MapCloudConfigParam> first = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  vitrel::SmartPtr<veld::MapCloudConfigParam> second = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  // The reference count before the parameters know the object. The later checks are made relative
  // to it instead of assuming a fixed number.
  const int32_t single = first->GetRefCount();
  params_->SetCloudConfig(first.Get());
  // Setting the same object twice must still hold just one reference, so the count is one above
  // the start and not two.
  params_->SetCloudConfig(first.Get());
  EXPECT_EQ(single + 1, first->GetRefCount());
  params_->SetCloudConfig(second.Get());
  // Replacing the configuration gives back the reference to the old one.
  EXPECT_EQ(single, first->GetRefCount());
  EXPECT_EQ(second.Get(), params_->GetServiceLinks().GetCloudConfig());

  // View-state registry.
  EXPECT_EQ(-1, params_->GetStateMapping(veld::MAP_STATE_LOCK_ROTATE, vitrel::kStateTableBool));
  int32_t out = 7;
  EXPECT_FALSE(params_->GetStateSwitch(veld::MAP_STATE_LOCK_ROTATE, &out));
  EXPECT_FALSE(params_->SetStateSwitch(veld::MAP_STATE_LOCK_ROTATE, true));
  // A local that is handed over by pointer. The parameters are reset further down, before it goes
  // out of scope.
  veld::CStateMachineController registry;
  params_->SetStateRegistry(&registry);
  EXPECT_EQ(registry.GetStateMapping(veld::MAP_STATE_LOCK_ROTATE, vitrel::kStateTableBool),
            params_->GetStateMapping(veld::MAP_STATE_LOCK_ROTATE, vitrel::kStateTableBool));
  EXPECT_EQ(-1, params_->GetStateMapping(veld::MAP_STATE_LOCK_ROTATE, 4));  // no such table

  // Style controller: the cache flag only on the main map.
  StyleCountryConfig country;
  country.enabled = true;
  country.defaultKey = 7;
  country.keys = {86, 852};
  // No style controller is linked yet, so these two calls have no target and must not be
  // remembered for later: after linking, the cache flag is off and the key 852 still resolves to
  // 0.
  params_->SetStyleCacheFlag(true);
  params_->SetStyleCountryCode(country);
  vitrel::SmartPtr<CMapStyleControlerImpl> styles = vitrel::MakeSmart<CMapStyleControlerImpl>(nullptr);
  params_->GetServiceLinks().SetStyleController(styles.Get());
  params_->SetStyleCacheFlag(true);
  EXPECT_FALSE(styles->IsStyleCacheEnabled());
  states()->SetBool(vitrel::kBoolStateMainMap, true);
  params_->SetStyleCacheFlag(true);
  EXPECT_TRUE(styles->IsStyleCacheEnabled());
  EXPECT_EQ(0, styles->ResolveMaterialKey(852));  // no country configuration yet
  params_->SetStyleCountryCode(country);
  // A listed key resolves to itself, while an unlisted one such as 999 falls back to the default
  // key 7.
  EXPECT_EQ(852, styles->ResolveMaterialKey(852));
  EXPECT_EQ(7, styles->ResolveMaterialKey(999));
  // The call without a controller and the one off the main map log as well, which makes three.
  EXPECT_EQ(3, log.Count("set val=1, isMainMap="));
  // Unlinks the controller before the parameters are destroyed below.
  params_->GetServiceLinks().SetStyleController(nullptr);

  // The liveness token outlives the parameters and turns false.
  std::shared_ptr<bool> alive = params_->GetServiceLinks().GetLivenessToken();
  EXPECT_TRUE(*alive);
  params_.reset();
  EXPECT_FALSE(*alive);
  // Destroying the parameters releases the second configuration; the first was already given back
  // when it was replaced.
  EXPECT_EQ(single, first->GetRefCount());
  EXPECT_EQ(single, second->GetRefCount());
  params_ = std::make_unique<CZvMapUserParameter>();
}

}  // namespace

// The setup record's per-frame update counts every frame; once the set-up
// finished, a changed map mode state key hands the camera the bound
// factors of the new key (the key of the first frame is the one the set-up
// applied them for).
TEST_F(ZvMapUserParameterTest, FrameUpdateFollowsTheMapModeStateKeyAfterTheSetUp) {
  CZvConfigStateWriter& writer = params_->GetConfigWriter();
  // The two keys get factors that do not overlap, so the first factor alone tells which set the
  // camera holds: 2 or 6.
  writer.SetBoundFactors(0x010003, {2.0f, 3.0f, 4.0f, 5.0f});
  writer.SetBoundFactors(0x020004, {6.0f, 7.0f, 8.0f, 9.0f});
  CZvViewSetupRecord& setup = params_->GetSetupRecord();
  // Reads the camera anew at each call, so the checks see the factors after the latest frame.
  auto factor0 = [this]() { return camera()->viewBounds().getBoundFactors()[0]; };

  states()->SetInt(vitrel::kIntStateMapModeState, 0x010003);
  setup.FrameUpdate();
  // Before the set-up finished there is no frame work.
  states()->SetInt(vitrel::kIntStateMapModeState, 0x020004);
  setup.FrameUpdate();
  EXPECT_NE(6.0f, factor0());
  setup.FinishSetup();
  setup.FrameUpdate();  // takes 0x020004 as applied
  EXPECT_NE(6.0f, factor0());
  states()->SetInt(vitrel::kIntStateMapModeState, 0x010003);
  setup.FrameUpdate();
  EXPECT_FLOAT_EQ(2.0f, factor0());
  // An unchanged key hands nothing again.
  camera()->setBoundFactors({1.5f, 1.5f, 1.5f, 1.5f});
  setup.FrameUpdate();
  EXPECT_FLOAT_EQ(1.5f, factor0());
  states()->SetInt(vitrel::kIntStateMapModeState, 0x020004);
  setup.FrameUpdate();
  EXPECT_FLOAT_EQ(6.0f, factor0());
  // Counts the two frames before the set-up finished as well as the four after it.
  EXPECT_EQ(6, setup.getFrameUpdateCount());
}
