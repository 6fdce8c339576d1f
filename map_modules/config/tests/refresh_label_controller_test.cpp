#include "map_modules/config/refresh_label_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/app_clock.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"

namespace {

using veld::maptest::MapLogCapture;
using Ctl = RefreshLabelController;

// A wall clock the test sets.
class SetClock : public orvo_app::IClockProvider {
 public:
  int64_t monotonicMicros() override { return micros; }
  int64_t wallClockMicros() override { return micros; }
  void AdvanceMs(int64_t ms) { micros += ms * 1000; }
  int64_t micros = 1700000000000000LL;
};

class FakeSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

// A grid whose data is a plain resource in a state the test sets.
class FakeGrid : public maco::GridBase {
 public:
  FakeGrid(maco::TileSource* source, int32_t state) : maco::GridBase(source) {
    data = vitrel::MakeSmart<vitrel::GraphicsResource>();
    data->SetState(state);
    SetResource(data.Get());
  }
  vitrel::SmartPtr<vitrel::GraphicsResource> data;
};

class FakeServices : public ILabelRefreshServices {
 public:
  bool HasLabelComponent() override { return hasComponent; }
  bool IsLabelComponentReady() override { return componentReady; }
  void AnswerLabelComponentReady(bool ready, uint32_t bit) override {
    answers.push_back(ready);
    answeredBit = bit;
  }
  vitrel::SmartPtr<maco::TileGroup> GetSceneLabelGrids() override { return grids31; }
  void SyncSmartComponents() override { ++syncs; }

  bool hasComponent = false;
  bool componentReady = false;
  std::vector<bool> answers;
  uint32_t answeredBit = 0;
  vitrel::SmartPtr<maco::TileGroup> grids31;
  int syncs = 0;
};

class RefreshLabelControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo_app::SetClockProvider(&clock_, orvo_app::kClockProvidesWallClock);
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    states()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    for (int32_t type : {Ctl::kSceneStandard, Ctl::kSceneRoad, Ctl::kScenePoi, Ctl::kSceneSubway}) {
      auto scene = vitrel::MakeSmart<maco::MapCoreScene>();
      scene->SetId(type);
      auto source = vitrel::MakeSmart<FakeSource>();
      scene->SetSource(source.Get());
      ASSERT_NE(vitrel::kInvalidIndex, framework()->GetSceneManager()->AddScene(scene.Get(), nullptr));
      sources_[type] = source.Get();
    }
    ctl_.SetServices(&services_);
    // No periodic refresh during the tests: only requests open windows.
    ctl_.refreshLabelNextPeriod();
    SetLevel(9);
  }
  void TearDown() override {
    ctl_.UnregisterObservers();
    sources_.clear();
    grids_.clear();
    base_->Shutdown();
    base_ = nullptr;
    orvo_app::SetClockProvider(nullptr, 0);
  }

  vitrel::Framework* framework() { return base_->GetFramework(); }
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }
  void SetLevel(int32_t level) { states()->SetInt(maco::kIntStateCurrentZoom, level); }
  // A grid of the scene in `state`; its data state can be changed later.
  FakeGrid* AddGrid(int32_t sceneType, int32_t state) {
    auto grid = vitrel::MakeSmart<FakeGrid>(sources_[sceneType], state);
    sources_[sceneType]->GetVisibleGrids()->Append(grid.Get());
    grids_.push_back(grid);
    return grid.Get();
  }
  // Frames of the decision until a refresh, at `stepMs` each; the number of
  // frames, or -1 after `maxFrames`.
  int FramesUntilRefresh(int64_t stepMs, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (ctl_.onCulling(framework())) return i;
      clock_.AdvanceMs(stepMs);
    }
    return -1;
  }

  SetClock clock_;
  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::map<int32_t, maco::TileSource*> sources_;
  std::vector<vitrel::SmartPtr<FakeGrid>> grids_;
  FakeServices services_;
  Ctl ctl_;
};

TEST_F(RefreshLabelControllerTest, RequestWaitsForTheNeededGridsOrTheWindowEnd) {
  MapLogCapture log;
  FakeGrid* poi = AddGrid(Ctl::kScenePoi, 3);
  FakeGrid* standard = AddGrid(Ctl::kSceneStandard, 9);
  AddGrid(Ctl::kSceneRoad, 10);
  EXPECT_FALSE(ctl_.onCulling(framework()));  // no request, no window
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.IsWindowOpen());
  EXPECT_EQ(Ctl::kReadyPoi, ctl_.GetFailedMask());
  clock_.AdvanceMs(100);
  poi->data->SetState(8);
  standard->data->SetState(3);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_EQ(Ctl::kReadyStandard, ctl_.GetFailedMask());
  standard->data->SetState(7);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_EQ(1, ctl_.needRefreshLabel);
  EXPECT_FALSE(ctl_.IsWindowOpen());
  EXPECT_TRUE(ctl_.isRefreshed());
  EXPECT_EQ(1, services_.syncs);
  EXPECT_TRUE(log.Contains("To collect pois in window time."));
  // The next frame without a request decides nothing.
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_EQ(0, ctl_.needRefreshLabel);

  // Grids that never get ready: the refresh comes 600 ms after the request,
  // not earlier.
  poi->data->SetState(3);
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_EQ(Ctl::kDefaultWindowMs / 10, FramesUntilRefresh(10, 1000) - 1);
  EXPECT_TRUE(log.Contains("To collect pois out of window time, retry times remain:2"));
  EXPECT_EQ(Ctl::kReadyPoi, ctl_.GetIgnoreMask());
}

TEST_F(RefreshLabelControllerTest, ReadinessFollowsTheZoomLevel) {
  // Scenes needed per level; every other scene has a grid that is loading.
  struct Row {
    int32_t level;
    std::vector<int32_t> needed;
  };
  const Row rows[] = {
      {3, {Ctl::kScenePoi}},
      {8, {Ctl::kScenePoi, Ctl::kSceneStandard}},
      {10, {Ctl::kScenePoi, Ctl::kSceneStandard, Ctl::kSceneRoad}},
      {11, {Ctl::kScenePoi, Ctl::kSceneStandard, Ctl::kSceneRoad, Ctl::kSceneSubway}},
  };
  std::map<int32_t, FakeGrid*> grids;
  for (int32_t type : {Ctl::kSceneStandard, Ctl::kSceneRoad, Ctl::kScenePoi, Ctl::kSceneSubway}) {
    grids[type] = AddGrid(type, 3);
  }
  AddGrid(Ctl::kScenePoi, 0);  // a grid without data request yet
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    SetLevel(row.level);
    for (auto& entry : grids) entry.second->data->SetState(3);
    for (int32_t type : row.needed) grids[type]->data->SetState(9);
    EXPECT_FALSE(ctl_.isCollectReady(framework()));  // the idle POI grid
    EXPECT_TRUE(ctl_.IsPoiGridIdle());
    grids_.back()->data->SetState(7);
    EXPECT_TRUE(ctl_.isCollectReady(framework()));
    EXPECT_EQ(0u, ctl_.GetFailedMask());
    // Any needed scene still loading holds the refresh back.
    for (int32_t type : row.needed) {
      grids[type]->data->SetState(5);
      EXPECT_FALSE(ctl_.isCollectReady(framework())) << type;
      grids[type]->data->SetState(10);
    }
    grids_.back()->data->SetState(0);
  }
}

TEST_F(RefreshLabelControllerTest, LabelComponentAndThirdDimensionGridsAboveLevelTen) {
  SetLevel(14);
  services_.hasComponent = true;
  EXPECT_FALSE(ctl_.isCollectReady(framework()));
  EXPECT_EQ(Ctl::kReadyLabelComponent, ctl_.GetFailedMask());
  ASSERT_EQ(1u, services_.answers.size());
  EXPECT_EQ(Ctl::kReadyLabelComponent, services_.answeredBit);
  services_.componentReady = true;
  EXPECT_TRUE(ctl_.isCollectReady(framework()));
  // In the 3D-road mode the grids of scene type 31 count too.
  auto grids31 = vitrel::MakeSmart<maco::TileGroup>();
  auto loading = vitrel::MakeSmart<FakeGrid>(sources_[Ctl::kScenePoi], 4);
  grids31->Append(loading.Get());
  services_.grids31 = grids31;
  EXPECT_TRUE(ctl_.isCollectReady(framework()));  // not in 3D-road mode
  states()->SetInt(maco::kIntStateLaneRender, 0x10);
  EXPECT_FALSE(ctl_.isCollectReady(framework()));
  EXPECT_EQ(Ctl::kReadySceneLabelGrids, ctl_.GetFailedMask());
  loading->data->SetState(8);
  EXPECT_TRUE(ctl_.isCollectReady(framework()));
}

TEST_F(RefreshLabelControllerTest, NextWindowIgnoresExactlyTheFailedScenes) {
  FakeGrid* poi = AddGrid(Ctl::kScenePoi, 3);
  FakeGrid* standard = AddGrid(Ctl::kSceneStandard, 9);
  FakeGrid* road = AddGrid(Ctl::kSceneRoad, 9);
  ctl_.refreshLabelImmediately(Ctl::kSourceStyle);
  ASSERT_GT(FramesUntilRefresh(50, 100), 0);  // the window expired
  EXPECT_EQ(Ctl::kReadyPoi, ctl_.GetIgnoreMask());
  // The retry window: the POI scene is ignored, the standard scene is not.
  standard->data->SetState(3);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_EQ(Ctl::kSourceRetry, ctl_.GetLastSource());
  standard->data->SetState(8);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_EQ(Ctl::kReadyPoi, ctl_.GetIgnoreMask());
  // Once ready, a scene is no longer ignored.
  poi->data->SetState(9);
  ctl_.refreshLabelImmediately(Ctl::kSourceStyle);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_EQ(0u, ctl_.GetIgnoreMask());
  poi->data->SetState(3);
  road->data->SetState(3);
  ctl_.refreshLabelImmediately(Ctl::kSourceStyle);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_EQ(Ctl::kReadyPoi, ctl_.GetFailedMask());
}

TEST_F(RefreshLabelControllerTest, TimeoutsUseTwoRetriesAndAnotherSourceResetsThem) {
  MapLogCapture log;
  AddGrid(Ctl::kScenePoi, 3);
  ctl_.refreshLabelImmediately(Ctl::kSourceMapState);
  std::vector<int> retries;
  for (int window = 0; window < 3; ++window) {
    EXPECT_FALSE(ctl_.onCulling(framework()));  // opens the window
    retries.push_back(ctl_.GetRetriesRemaining());
    clock_.AdvanceMs(Ctl::kDefaultWindowMs + 1);
    EXPECT_TRUE(ctl_.onCulling(framework()));
    ctl_.refreshLabelNextPeriod();
    EXPECT_EQ(window < 2, ctl_.IsImmediatePending()) << window;
    // The scenes that failed are ignored in the next window: one more scene
    // that is loading keeps the next window failing.
    if (window == 0) {
      SetLevel(8);
      AddGrid(Ctl::kSceneStandard, 3);
    } else if (window == 1) {
      SetLevel(10);
      AddGrid(Ctl::kSceneRoad, 3);
    }
  }
  EXPECT_EQ((std::vector<int>{2, 1, 0}), retries);
  EXPECT_EQ(2u, ctl_.GetRequestCount(Ctl::kSourceRetry));
  EXPECT_TRUE(log.Contains("retry times remain:0"));
  // A third expiry asked for nothing; a request from another source starts
  // with two retries again.
  EXPECT_FALSE(ctl_.onCulling(framework()));
  ctl_.refreshLabelImmediately(Ctl::kSourceBottomPanel);
  ctl_.onCulling(framework());
  EXPECT_EQ(Ctl::kMaxRetries, ctl_.GetRetriesRemaining());
}

// Tiles slower than every window and retry (a slow network, a loaded
// device): once the last window has closed, the scenes that were still
// loading are watched, and their labels are collected when they are ready,
// once, without any request (a camera at rest asks for nothing more). The
// route-name override (which refreshes before the tiles) ends the same way.
TEST_F(RefreshLabelControllerTest, ScenesLoadingAfterTheLastRetryAreCollectedWhenReady) {
  for (bool routeNames : {false, true}) {
    SCOPED_TRACE(routeNames ? "route names" : "plain");
    Ctl ctl;
    ctl.SetServices(&services_);
    ctl.refreshLabelNextPeriod();
    SetLevel(8);
    FakeGrid* poi = AddGrid(Ctl::kScenePoi, 3);
    FakeGrid* standard = AddGrid(Ctl::kSceneStandard, 3);
    ctl.SetRouteNameOverride(routeNames);
    ctl.refreshLabelImmediately(Ctl::kSourceMapState);
    int refreshes = 0;
    for (int frame = 0; frame < 40; ++frame) {
      refreshes += ctl.onCulling(framework()) ? 1 : 0;
      if (ctl.needRefreshLabel != 0) ctl.refreshLabelNextPeriod();
      clock_.AdvanceMs(Ctl::kDefaultWindowMs / 4);
    }
    ASSERT_FALSE(ctl.IsWindowOpen());
    ASSERT_FALSE(ctl.IsImmediatePending());
    const int before = refreshes;
    // One scene ready is not enough; both are.
    poi->data->SetState(9);
    EXPECT_FALSE(ctl.onCulling(framework()));
    standard->data->SetState(8);
    EXPECT_TRUE(ctl.onCulling(framework()));
    ctl.refreshLabelNextPeriod();
    EXPECT_EQ(0u, ctl.GetFailedMask());
    for (int frame = 0; frame < 10; ++frame) {
      EXPECT_FALSE(ctl.onCulling(framework())) << frame;
      clock_.AdvanceMs(Ctl::kDefaultWindowMs);
    }
    EXPECT_GT(before, 0);
  }
}

// A view's first refresh comes from the period, due from the start. With
// a scene whose tiles never come, its one window still ends with a refresh
// (a period kept due until a refresh reopened the window on every frame and
// pushed its end on for good). Once made, the period moves on: what follows
// is the retry of the expired window (which ignores the scene), and then
// nothing.
TEST_F(RefreshLabelControllerTest, ADuePeriodsWindowEndsEvenIfAScenesTilesNeverCome) {
  AddGrid(Ctl::kScenePoi, 3);
  Ctl ctl;
  const int frames = [&] {
    for (int i = 0; i < 100; ++i) {
      if (ctl.onCulling(framework())) return i;
      clock_.AdvanceMs(Ctl::kDefaultWindowMs / 4);
    }
    return -1;
  }();
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 5);
  EXPECT_FALSE(ctl.IsWindowOpen());
  ctl.refreshLabelNextPeriod();
  int refreshes = 0;
  for (int frame = 0; frame < 40; ++frame) {
    if (ctl.onCulling(framework())) {
      ++refreshes;
      ctl.refreshLabelNextPeriod();
    }
    clock_.AdvanceMs(Ctl::kDefaultWindowMs / 4);
  }
  EXPECT_LE(refreshes, Ctl::kMaxRetries);
  EXPECT_FALSE(ctl.IsWindowOpen());
  EXPECT_FALSE(ctl.IsImmediatePending());
}

// Every scene the readiness test reads is ready, but the collection found
// tiles still loading (and so was not applied): without a request it is
// made again a window length after it, while the readiness test holds,
// until one finds every tile there. A wall clock set back does not hold the
// next one off.
TEST_F(RefreshLabelControllerTest, ACollectionThatFoundTilesLoadingIsMadeAgain) {
  FakeGrid* poi = AddGrid(Ctl::kScenePoi, 9);
  AddGrid(Ctl::kSceneStandard, 9);
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  ASSERT_TRUE(ctl_.onCulling(framework()));
  ctl_.refreshLabelNextPeriod();
  ctl_.onLabelsCollected(false);
  EXPECT_TRUE(ctl_.IsCollectIncomplete());
  // Not before a window length has passed.
  EXPECT_EQ(static_cast<int>(Ctl::kDefaultWindowMs / 50), FramesUntilRefresh(50, 100));
  EXPECT_FALSE(ctl_.IsWindowOpen());
  ctl_.refreshLabelNextPeriod();
  ctl_.onLabelsCollected(false);
  // The readiness test failing holds it back as well, until that scene is
  // ready (then at once, the window length being over).
  poi->data->SetState(3);
  clock_.AdvanceMs(Ctl::kDefaultWindowMs * 3);
  EXPECT_EQ(-1, FramesUntilRefresh(Ctl::kDefaultWindowMs, 5));
  poi->data->SetState(9);
  ASSERT_TRUE(ctl_.onCulling(framework()));
  ctl_.refreshLabelNextPeriod();
  ctl_.onLabelsCollected(false);
  clock_.AdvanceMs(-int64_t{3600} * 1000);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  ctl_.refreshLabelNextPeriod();
  // A complete one ends it.
  ctl_.onLabelsCollected(true);
  EXPECT_FALSE(ctl_.IsCollectIncomplete());
  EXPECT_EQ(-1, FramesUntilRefresh(Ctl::kDefaultWindowMs, 10));
}

TEST_F(RefreshLabelControllerTest, HighFlightDropsRequestsAndClosesTheWindow) {
  AddGrid(Ctl::kScenePoi, 3);
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  ASSERT_TRUE(ctl_.IsWindowOpen());
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  states()->SetFloat(maco::kFloatStateHighFlight, 0.9995f);
  clock_.AdvanceMs(Ctl::kDefaultWindowMs * 2);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_FALSE(ctl_.IsWindowOpen());
  EXPECT_FALSE(ctl_.IsImmediatePending());
  // At exactly the limit requests go through again; the dropped one is gone.
  states()->SetFloat(maco::kFloatStateHighFlight, Ctl::kHighFlightDrop);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_FALSE(ctl_.IsWindowOpen());
}

TEST_F(RefreshLabelControllerTest, ForbidTimeCountdownAndRouteNameOverride) {
  AddGrid(Ctl::kScenePoi, 3);
  ctl_.SetForbidUntil(clock_.micros + 1000);
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.IsImmediatePending());  // kept for later
  clock_.AdvanceMs(1);
  // The countdown holds decisions back until it reaches 0.
  ctl_.SetCountdown(Ctl::kOcclusionCountdown);
  int frames = 0;
  while (!ctl_.IsWindowOpen() && frames < 50) {
    ctl_.onCulling(framework());
    ++frames;
  }
  EXPECT_EQ(Ctl::kOcclusionCountdown, frames);
  // The route-name override refreshes without readiness, once per window:
  // the window stays open for the tile still loading, and its labels are
  // collected by a second refresh when it is ready (a window closed by the
  // first refresh would never collect them).
  ctl_.SetRouteNameOverride(true);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.IsWindowOpen());
  EXPECT_FALSE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.IsWindowOpen());
  grids_.back()->data->SetState(9);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_FALSE(ctl_.IsWindowOpen());
  // A new request refreshes at once again.
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_TRUE(ctl_.onCulling(framework()));
}

TEST_F(RefreshLabelControllerTest, RouteNameOverrideWindowStillExpiresAndRetries) {
  AddGrid(Ctl::kScenePoi, 3);
  ctl_.SetRouteNameOverride(true);
  ctl_.refreshLabelImmediately(Ctl::kSourceLabelContent);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  ASSERT_TRUE(ctl_.IsWindowOpen());
  // The tile never comes: the window expires with a refresh and a retry.
  clock_.AdvanceMs(Ctl::kDefaultWindowMs + 1);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.IsImmediatePending());
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceRetry));
}

TEST_F(RefreshLabelControllerTest, ParameterListenersActOnlyWhileNoWindowIsOpen) {
  ctl_.RegisterObservers(states());
  states()->SetBool(vitrel::kBoolStateCameraAtRest, true);
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceCameraAtRest));
  EXPECT_TRUE(ctl_.IsParameterPending());
  states()->SetInt(vitrel::kIntStateMapState, 4);
  states()->SetBool(vitrel::kBoolStateRoadShown, true);
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceMapState));
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceRoadShown));
  AddGrid(Ctl::kScenePoi, 3);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  ASSERT_TRUE(ctl_.IsWindowOpen());
  states()->SetBool(vitrel::kBoolStateCameraAtRest, false);
  states()->SetBool(vitrel::kBoolStateCameraAtRest, true);
  states()->SetInt(vitrel::kIntStateMapTime, 1);
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceCameraAtRest));
  EXPECT_EQ(1u, ctl_.GetRequestCount(Ctl::kSourceMapState));
  // The refresh consumes the pending parameter.
  grids_.back()->data->SetState(9);
  EXPECT_TRUE(ctl_.onCulling(framework()));
  EXPECT_TRUE(ctl_.WasRefreshedForParameter());
  EXPECT_FALSE(ctl_.IsParameterPending());
  ctl_.onCulling(framework());
  EXPECT_FALSE(ctl_.WasRefreshedForParameter());
}

TEST_F(RefreshLabelControllerTest, BottomPanelChangesBeyondTheThresholdRequestARefresh) {
  states()->SetFloat(vitrel::kFloatStateViewDpi, 2.0f);  // threshold 120 px
  const int32_t w = 1080, h = 1920;
  struct Row {
    std::vector<Ctl::FilterRect> rects;
    uint32_t height;
    bool requests;
  };
  const Row rows[] = {
      {{{0, 1700, w, h}}, 220, true},                       // 0 -> 220
      {{{0, 1640, w, h}}, 280, false},                      // +60
      {{{0, 1700, w - 1, h}, {0, 1790, w, h}}, 130, true},  // narrower ones do not count
      {{{0, 100, w, 400}}, 0, true},                        // not at the bottom
      {{}, 0, false},
  };
  for (const Row& row : rows) {
    const uint64_t before = ctl_.GetRequestCount(Ctl::kSourceBottomPanel);
    ctl_.onFilterRectsChanged(states(), w, h, row.rects);
    EXPECT_EQ(row.height, ctl_.GetBottomPanelHeight());
    EXPECT_EQ(row.requests ? before + 1 : before, ctl_.GetRequestCount(Ctl::kSourceBottomPanel)) << row.height;
  }
}

TEST_F(RefreshLabelControllerTest, PeriodAndStatistics) {
  MapLogCapture log;
  ctl_.SetPeriod(1000 * 1000);
  ctl_.refreshLabelNextPeriod();
  EXPECT_EQ(clock_.micros + 1000 * 1000, ctl_.GetNextPeriodTime());
  EXPECT_TRUE(log.Contains("执行一次刷新，0, "));
  AddGrid(Ctl::kScenePoi, 9);
  EXPECT_FALSE(ctl_.onCulling(framework()));
  clock_.AdvanceMs(1000);
  EXPECT_TRUE(ctl_.onCulling(framework()));  // the period is due
  // Every 100th refresh with a request raised after the decision logs the
  // counts of all sources.
  for (int i = 0; i < 100; ++i) {
    ctl_.refreshLabelImmediately(i % 2 == 0 ? 3 : 14);
    ctl_.refreshLabelNextPeriod();
  }
  EXPECT_EQ(100u, ctl_.GetTotalImmediate());
  EXPECT_TRUE(log.Contains("Label刷新统计(100) 100 0 0 $ "));
  EXPECT_TRUE(log.Contains("3 50 $ "));
  const std::string status = ctl_.statusText();
  EXPECT_LE(status.size(), Ctl::kStatusTextMax);
  EXPECT_NE(std::string::npos, status.find("m_refreshLabelImmediately=1"));
}

}  // namespace

// A label source's refresh marks its kind for re-collection until the next
// executed refresh; kinds outside the table mark nothing.
TEST_F(RefreshLabelControllerTest, SourceRefreshMarksItsKindUntilTheNextRefresh) {
  EXPECT_EQ(0u, ctl_.GetMarkedSources());
  ctl_.refreshLabelSource(2);
  ctl_.refreshLabelSource(31);
  ctl_.refreshLabelSource(32);
  ctl_.refreshLabelSource(-1);
  EXPECT_TRUE(ctl_.isSourceMarked(2));
  EXPECT_TRUE(ctl_.isSourceMarked(31));
  EXPECT_FALSE(ctl_.isSourceMarked(3));
  EXPECT_FALSE(ctl_.isSourceMarked(32));
  EXPECT_EQ((1u << 2) | (1u << 31), ctl_.GetMarkedSources());
  // Marking asks for no refresh of its own.
  EXPECT_FALSE(ctl_.IsImmediatePending());
  ctl_.refreshLabelNextPeriod();
  EXPECT_EQ(0u, ctl_.GetMarkedSources());
}
