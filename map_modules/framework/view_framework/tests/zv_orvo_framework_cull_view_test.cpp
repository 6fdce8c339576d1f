// The logic frame of a view started with the built-in map configuration:
// the framework publishes its camera's view, the scenes cull it into grid
// keys, keep the grids of an unchanged view and drop those of a view left
// behind once their lifetime has passed. The view's user parameters serve
// the culls: a scene whose data type the view's show options hide culls
// nothing.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/framework/view_framework/zv_env_scene_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace {

constexpr int32_t kRoadSceneId = 2;
constexpr int32_t kStandardSceneId = 1;
// Cull limits of the test: keys of a covering at most, spiral entries walked.
constexpr int32_t kTestMaxGrid = 300;
constexpr int32_t kTestSortCount = 729;
constexpr int64_t kStartMs = 1000000;
constexpr int64_t kFrameMs = 33;
// Frames (with a short real pause each) that the road loads running on
// workers get to release the grids they hold.
constexpr int kSettleFrames = 1000;
constexpr int kSettlePauseMs = 10;

struct Pose {
  double lon;
  double lat;
  float zoom;
  float pitch;
};

constexpr Pose kBeijingFlat{116.397, 39.909, 15.0f, 0.0f};
constexpr Pose kBeijingTilted{116.397, 39.909, 15.0f, 45.0f};
constexpr Pose kFarAway{-70.65, -33.45, 15.0f, 0.0f};

class FrameworkCullViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fw_cullview_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 21;
    framework_.reset(new CZvOrvoFramework(start, dir_, render_.get(), nullptr));
    camera()->setViewport(0, 0, 1080, 1920, 1.0f);
    framework_->Create();
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    const int32_t grid[maco::kCullLimitCount] = {0, 0, kTestSortCount, kTestSortCount, kTestMaxGrid};
    vitrel::Value limits;
    ASSERT_TRUE(limits.SetBytes(grid, sizeof grid, vitrel::kValueBytes));
    states()->SetValue(vitrel::kValueStateGrid, limits);
    // The show options of the road and the standard base map, as the host's
    // show-option word turns them on; a new view shows neither.
    ShowRoad(true);
    states()->SetBool(maco::kBoolStateShowRegion, true);
    now_ms_ = kStartMs;
  }
  void TearDown() override {
    framework_.reset();
    render_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }

  CZvMapCameraControl* camera() { return framework_->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }
  // The road show option and the runtime state "Road" that follows it (the
  // road layers read the runtime state).
  void ShowRoad(bool on) {
    states()->SetBool(maco::kBoolStateShowRoad, on);
    states()->SetBool(maco::kBoolRuntimeRoad, on);
  }

  void Look(const Pose& pose) {
    camera()->setCenter(CamLonLatToWorld(vitrel::Vector3d(pose.lon, pose.lat, 0.0)), pose.zoom);
    camera()->setPitch(pose.pitch);
    camera()->recalculate();
  }
  // One logic frame `advanceMs` after the previous one, as the map view runs it.
  void Frame(int64_t advanceMs = kFrameMs) {
    now_ms_ += advanceMs;
    vitrel::FrameRecord& record = render_->GetFrameRecord();
    record.logic_begin_ms = now_ms_;
    ++record.logic_frame_count;
    framework_->PublishCullView();
    render_->UpdateLogic(0);
    // The commit runs the scenes' housekeeping (request time-outs, grid
    // expiry).
    render_->CommitFrame(0);
  }

  maco::TileSource* Source(int32_t sceneId) {
    auto* scene = dynamic_cast<maco::MapCoreScene*>(render_->GetSceneManager()->FindScene(sceneId).Get());
    return scene != nullptr ? scene->GetSource() : nullptr;
  }
  std::vector<vitrel::SmartPtr<maco::GridBase>> Grids(int32_t sceneId) {
    std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
    maco::TileSource* source = Source(sceneId);
    if (source == nullptr) return grids;
    source->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
    return grids;
  }
  static std::vector<maco::GridKey> BareKeys(const std::vector<vitrel::SmartPtr<maco::GridBase>>& grids) {
    std::vector<maco::GridKey> keys;
    for (const auto& grid : grids) keys.push_back(grid->GetGuid() & maco::kBareGridKeyMask);
    return keys;
  }

  // The longitude/latitude covering of the camera's view at the current
  // zoom, computed by the covering functions directly.
  maco::KeyGroup ExpectedCovering(uint32_t dataType) {
    const CamCorners& corners = camera()->viewBounds().getViewCorners(0);
    maco::ViewQuad quad{};
    for (int32_t i = 0; i < 4; ++i) quad.p[i] = maco::ViewPoint{corners.x[i], corners.y[i]};
    const CamWorldRect& d = camera()->viewBounds().getBoundVariantLonLat(0);
    const maco::RectD rect{d.left, d.bottom, d.right, d.top};
    const int32_t level = maco::GetDataLevel(dataType, static_cast<uint32_t>(camera()->param().zoomLevel));
    int32_t max_grid = 0;
    int32_t sort_count = 0;
    EXPECT_TRUE(maco::ReadCullLimits(states(), dataType, max_grid, sort_count));
    maco::ViewPoint polygon[maco::kMaxCoveringPolygon];
    const size_t count = maco::BuildCoveringPolygon(quad, 0.0f, polygon);
    const maco::TileRange range = maco::LonLatTileRange(rect, level);
    maco::CoveringWalk walk;
    walk.level = level;
    walk.centerX = static_cast<int32_t>((static_cast<int64_t>(range.minX) + range.maxX) >> 1);
    walk.centerY = static_cast<int32_t>((static_cast<int64_t>(range.minY) + range.maxY) >> 1);
    walk.range = range;
    walk.maxGrid = max_grid;
    walk.sortCount = sort_count;
    walk.lonLatGrid = true;
    walk.polygon = polygon;
    walk.polygonCount = count;
    walk.bound = maco::BoundingRect(quad.p, 4);
    maco::KeyGroup keys;
    maco::WalkCoveringSpiral(walk, keys);
    return keys;
  }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  int64_t now_ms_ = 0;
};

TEST_F(FrameworkCullViewTest, TheFrameworkInstallsItsCullServicesAndTakesThemOutWhenItGoes) {
  // The view's user parameters are its cull services.
  CZvMapUserParameter* services = framework_->GetUserParameter();
  ASSERT_EQ(static_cast<maco::CullServices*>(services), maco::GetCullServices(render_.get()));
  // A fractional zoom: the integer zoom is its floor.
  Look(Pose{kBeijingFlat.lon, kBeijingFlat.lat, 15.6f, 0.0f});
  Frame();
  ASSERT_FLOAT_EQ(15.6f, camera()->param().zoomLevel);
  EXPECT_FLOAT_EQ(15.6f, services->GetCameraZoom());
  EXPECT_EQ(15, states()->GetInt(maco::kIntStateCurrentZoom));
  EXPECT_FLOAT_EQ(15.6f, states()->GetFloat(maco::kFloatStateStyleZoom));
  // The same view in every family of the frame's visible area.
  const maco::VisibleArea& area = services->GetFrameContext().area;
  const maco::ViewQuad& first = area.families[maco::kViewFamilyDefault].quad;
  for (int32_t family = 0; family < maco::kViewFamilyCount; ++family) {
    ASSERT_TRUE(area.families[family].known) << family;
    EXPECT_EQ(0, memcmp(&first, &area.families[family].quad, sizeof first)) << family;
  }
  // A camera looking straight down sees a view around its centre; the
  // rectangle in degrees is {west, south, east, north}.
  const maco::RectD& world = area.families[maco::kViewFamilyDefault].worldRect;
  const maco::RectD& degrees = area.families[maco::kViewFamilyDefault].lonLatRect;
  const vitrel::Vector3d& centre = camera()->param().center;
  EXPECT_LT(world.x0, centre.x);
  EXPECT_GT(world.x1, centre.x);
  EXPECT_LT(world.y0, centre.y);
  EXPECT_GT(world.y1, centre.y);
  EXPECT_LT(degrees.x0, kBeijingFlat.lon);
  EXPECT_GT(degrees.x1, kBeijingFlat.lon);
  EXPECT_LT(degrees.y0, kBeijingFlat.lat);
  EXPECT_GT(degrees.y1, kBeijingFlat.lat);

  framework_.reset();
  EXPECT_EQ(nullptr, maco::GetCullServices(render_.get()));
}

TEST_F(FrameworkCullViewTest, RoadAndStandardScenesHoldTheGridsOfTheViewsCovering) {
  for (const Pose& pose : {kBeijingFlat, kBeijingTilted}) {
    SCOPED_TRACE(pose.pitch);
    Look(pose);
    Frame();
    for (int32_t sceneId : {kRoadSceneId, kStandardSceneId}) {
      SCOPED_TRACE(sceneId);
      maco::TileSource* source = Source(sceneId);
      ASSERT_NE(nullptr, source);
      const uint32_t dataType = static_cast<uint32_t>(source->GetDataType());
      const maco::KeyGroup expected = ExpectedCovering(dataType);
      ASSERT_FALSE(expected.empty());
      const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = Grids(sceneId);
      const std::vector<maco::GridKey> keys = BareKeys(grids);
      EXPECT_EQ(std::set<maco::GridKey>(expected.begin(), expected.end()),
                std::set<maco::GridKey>(keys.begin(), keys.end()));
      EXPECT_EQ(expected.size(), keys.size());
      for (const auto& grid : grids) {
        EXPECT_EQ(dataType, maco::GridKeyDataType(grid->GetGuid()));
        EXPECT_EQ(grid.Get(), source->GetGridTable(dataType)->Find(grid->GetGuid()).Get());
      }
      if (pose.pitch == 0.0f) {
        // Straight down, the covering starts at the tile under the centre.
        ASSERT_FALSE(keys.empty());
        maco::GridRect box{};
        ASSERT_TRUE(maco::GetGridKeyBounds(box, keys.front(), true));
        const vitrel::Vector3d& centre = camera()->param().center;
        EXPECT_LE(box.left, centre.x);
        EXPECT_GE(box.right, centre.x);
        EXPECT_LE(box.top, centre.y);
        EXPECT_GE(box.bottom, centre.y);
      }
    }
  }
}

TEST_F(FrameworkCullViewTest, AHiddenDataTypeCullsNothingUntilItsShowOptionIsOn) {
  ShowRoad(false);
  Look(kBeijingFlat);
  Frame();
  EXPECT_TRUE(Grids(kRoadSceneId).empty());
  EXPECT_EQ(0u, Source(kRoadSceneId)->GetGridTable(maco::kMapDataRoad)->Count());
  // The other scenes cull as before.
  EXPECT_FALSE(Grids(kStandardSceneId).empty());

  ShowRoad(true);
  Frame();
  const maco::KeyGroup expected = ExpectedCovering(maco::kMapDataRoad);
  ASSERT_FALSE(expected.empty());
  const std::vector<maco::GridKey> keys = BareKeys(Grids(kRoadSceneId));
  EXPECT_EQ(std::set<maco::GridKey>(expected.begin(), expected.end()),
            std::set<maco::GridKey>(keys.begin(), keys.end()));
}

TEST_F(FrameworkCullViewTest, RoadTilesSmallerThanTheScreenShareOfFloat74AreLeftOut) {
  Look(kBeijingFlat);
  // A share of the shorter viewport side that no tile of the view reaches:
  // the road scene keeps none, the standard scene is not concerned.
  states()->SetFloat(maco::kRoadFloatCullSize, 1.0f);
  Frame();
  EXPECT_TRUE(Grids(kRoadSceneId).empty());
  EXPECT_FALSE(Grids(kStandardSceneId).empty());
  // A share every tile reaches: the whole covering.
  states()->SetFloat(maco::kRoadFloatCullSize, 0.001f);
  Frame();
  const maco::KeyGroup expected = ExpectedCovering(maco::kMapDataRoad);
  const std::vector<maco::GridKey> keys = BareKeys(Grids(kRoadSceneId));
  EXPECT_EQ(std::set<maco::GridKey>(expected.begin(), expected.end()),
            std::set<maco::GridKey>(keys.begin(), keys.end()));
}

TEST_F(FrameworkCullViewTest, AnUnchangedViewKeepsItsGridsAndALeftViewsGridsExpire) {
  Look(kBeijingFlat);
  Frame();
  std::vector<vitrel::SmartPtr<maco::GridBase>> before = Grids(kRoadSceneId);
  ASSERT_FALSE(before.empty());
  maco::TileSource* road = Source(kRoadSceneId);
  maco::GridTable* table = road->GetGridTable(maco::kMapDataRoad);
  const size_t count = table->Count();

  Frame();
  {
    const std::vector<vitrel::SmartPtr<maco::GridBase>> again = Grids(kRoadSceneId);
    ASSERT_EQ(before.size(), again.size());
    std::set<maco::GridBase*> same;
    for (const auto& grid : before) same.insert(grid.Get());
    for (const auto& grid : again) EXPECT_EQ(1u, same.count(grid.Get()));
    EXPECT_EQ(count, table->Count());
  }

  // Only the table holds the old grids from here on.
  std::vector<maco::GridKey> old_keys;
  for (const auto& grid : before) old_keys.push_back(grid->GetGuid());
  before.clear();

  Look(kFarAway);
  // Within the lifetime the old grids stay.
  Frame(maco::kVisibleGridLifetimeMs / 2);
  for (maco::GridKey key : old_keys) EXPECT_TRUE(table->Find(key)) << key;
  const std::vector<maco::GridKey> far_keys = BareKeys(Grids(kRoadSceneId));
  ASSERT_FALSE(far_keys.empty());
  const maco::KeyGroup expected = ExpectedCovering(maco::kMapDataRoad);
  EXPECT_EQ(std::set<maco::GridKey>(expected.begin(), expected.end()),
            std::set<maco::GridKey>(far_keys.begin(), far_keys.end()));

  // Past it they are gone once no load holds them any more (a grid that a
  // load task still reads stays), the new view's grids are kept.
  Frame(maco::kVisibleGridLifetimeMs);
  auto anyOld = [&] {
    for (maco::GridKey key : old_keys) {
      if (table->Find(key)) return true;
    }
    return false;
  };
  for (int i = 0; i < kSettleFrames && anyOld(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettlePauseMs));
    Frame();
  }
  for (maco::GridKey key : old_keys) EXPECT_FALSE(table->Find(key)) << key;
  for (const auto& grid : Grids(kRoadSceneId)) EXPECT_TRUE(table->Find(grid->GetGuid()));
  EXPECT_EQ(far_keys.size(), table->Count());
}

TEST_F(FrameworkCullViewTest, ShuttingTheViewDownWithGridsAliveLeavesNothingBehind) {
  Look(kBeijingTilted);
  Frame();
  ASSERT_FALSE(Grids(kRoadSceneId).empty());
  ASSERT_FALSE(Grids(kStandardSceneId).empty());
  framework_->Destroy();
  EXPECT_EQ(nullptr, maco::GetCullServices(render_.get()));
  // A logic frame of the stopped framework culls nothing and reaches no
  // freed services; the sanitizer's leak check covers the rest.
  render_->UpdateLogic(0);
  framework_.reset();
  render_.reset();
}

// Each frame the runtime state turns the show options and the camera into
// the switches the plugins read: the road layers' "Road" switch and the
// camera's tilt.
TEST_F(FrameworkCullViewTest, TheRuntimeStateFollowsTheShowOptionsAndTheCamera) {
  states()->SetBool(vitrel::kBoolStateRoadShown, true);
  Look(kBeijingFlat);
  framework_->PublishCullView();
  framework_->UpdateRuntimeState();
  ASSERT_NE(framework_->GetRuntimeState(), nullptr);
  EXPECT_TRUE(states()->GetBool(maco::kBoolRuntimeRoad));
  EXPECT_FALSE(states()->GetBool(maco::kBoolCameraTilted));
  EXPECT_EQ(states()->GetInt(maco::kIntStateCurrentZoom), 15);

  Look(kBeijingTilted);
  ShowRoad(false);
  framework_->PublishCullView();
  framework_->UpdateRuntimeState();
  EXPECT_FALSE(states()->GetBool(maco::kBoolRuntimeRoad));
  EXPECT_TRUE(states()->GetBool(maco::kBoolCameraTilted));
}

// The runtime state drives the main pipeline's settings: with the shadow
// and reflection effects on in a tilted view, one frame writes the view
// quad with fit mode 1, the ground plane as the reflection plane (both
// records) and the requested feature bits.
TEST_F(FrameworkCullViewTest, TheRuntimeStateWritesTheMainPipelinesSettings) {
  auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(render_->GetRenderView()->GetMainPipeline());
  ASSERT_NE(pipeline, nullptr);
  vitrel::PipelineSettings& settings = pipeline->GetSettings();
  ASSERT_EQ(settings.shadow->fit_mode, vitrel::kShadowFitRange);
  // The view's effect follows its initial effect while the scene effect is
  // on.
  states()->SetInt(maco::kIntStateInitRenderEffect, maco::kRenderEffectShadow | maco::kRenderEffectReflection);
  states()->SetBool(maco::kBoolStateSceneEffect, true);
  states()->SetInt(maco::kIntStateRenderEffect, maco::kRenderEffectShadow | maco::kRenderEffectReflection);
  Look(kBeijingTilted);
  framework_->PublishCullView();
  // The first frame finds the camera tilted, the second lights the view.
  framework_->UpdateRuntimeState();
  framework_->UpdateRuntimeState();
  ASSERT_NE(framework_->GetRuntimeState()->GetPipeline(), nullptr);
  EXPECT_NE(settings.frame_flags & vitrel::kPipelineFlagShadow, 0u);
  EXPECT_NE(settings.frame_flags & vitrel::kPipelineFlagReflection, 0u);
  EXPECT_EQ(settings.shadow->fit_mode, vitrel::kShadowFitQuad);
  // The quad is the tilted view's ground: four distinct corners, P0-P3 of
  // the shadow settings the same.
  EXPECT_NE(settings.view_quad[0][0], settings.view_quad[1][0]);
  EXPECT_NE(settings.view_quad[0][1], settings.view_quad[2][1]);
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(settings.shadow->points[i][c], settings.view_quad[i][c]);
  }
  EXPECT_EQ(settings.reflection->plane[2], 1.0f);
  EXPECT_EQ(settings.light_stage.reflection_plane[3], settings.reflection->plane[3]);
  // The splits of the view's table for zoom 15 (one full cascade unless
  // the style gives more).
  EXPECT_GE(settings.shadow->cascade_count, 1);
  EXPECT_FLOAT_EQ(settings.shadow->cascade_ends[settings.shadow->cascade_count - 1], 1.0f);
  // The light block's first value: a camera at rest lets the screen-space
  // shadow fade from the far distance on, one flying high from half of it.
  ASSERT_NE(settings.screen_shadow, nullptr);
  EXPECT_FLOAT_EQ(settings.screen_shadow->distance_scale[1], 1.0f);
  states()->SetFloat(vitrel::kFloatStateCenterRate, 0.5f);
  framework_->UpdateRuntimeState();
  EXPECT_FLOAT_EQ(settings.screen_shadow->distance_scale[1], 0.5f);
  states()->SetFloat(vitrel::kFloatStateCenterRate, 0.0f);
  framework_->UpdateRuntimeState();
  EXPECT_FLOAT_EQ(settings.screen_shadow->distance_scale[1], 1.0f);

  // Effects off: the bits go, the settings stay as they were.
  states()->SetInt(maco::kIntStateInitRenderEffect, 0);
  states()->SetInt(maco::kIntStateRenderEffect, 0);
  framework_->UpdateRuntimeState();
  EXPECT_EQ(settings.frame_flags & vitrel::kPipelineFlagShadow, 0u);
  EXPECT_EQ(settings.frame_flags & vitrel::kPipelineFlagReflection, 0u);
}

// The runtime pipeline hands per-light values to the pipeline's lights it
// knows (directional and configured), refuses other ids, and passes the two
// queue flags to the scene passes' settings; the navigation answer follows
// the view's map state.
TEST_F(FrameworkCullViewTest, TheRuntimePipelineTakesLightValuesQueueFlagsAndTheNaviState) {
  auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(render_->GetRenderView()->GetMainPipeline());
  ASSERT_NE(pipeline, nullptr);
  framework_->PublishCullView();
  framework_->UpdateRuntimeState();
  maco::RuntimePipeline* runtime = framework_->GetRuntimeState()->GetPipeline();
  ASSERT_NE(runtime, nullptr);

  vitrel::SmartPtr<vitrel::DirectionalLightObj> sun = vitrel::MakeSmart<vitrel::DirectionalLightObj>(false);
  sun->SetId(9301);
  vitrel::SmartPtr<vitrel::LightObj> lamp = vitrel::MakeSmart<vitrel::LightObj>(vitrel::kLightPoint);
  lamp->SetId(9302);
  vitrel::PipelineContext* context = pipeline->GetContext();
  ASSERT_TRUE(context->GetDirectionalLights()->Add(sun.Get()));
  ASSERT_TRUE(context->GetConfiguredLights()->Add(lamp.Get()));
  // The last layout's lights take values, any other id is refused; the
  // next layout hands the values to the lights.
  context->Layout(nullptr);
  context->EndLayout();
  const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_TRUE(runtime->SetLightValues(9301, values));
  EXPECT_TRUE(runtime->SetLightValues(9302, values));
  EXPECT_FALSE(runtime->SetLightValues(9303, values));
  context->Layout(nullptr);
  context->EndLayout();
  for (vitrel::LightObj* light : {static_cast<vitrel::LightObj*>(sun.Get()), lamp.Get()}) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(light->GetValues()[i], values[i]) << light->GetId();
  }
  // A light gone from the lists takes no more values.
  context->GetDirectionalLights()->Remove(sun.Get());
  context->GetConfiguredLights()->Remove(lamp.Get());
  context->Layout(nullptr);
  context->EndLayout();
  EXPECT_FALSE(runtime->SetLightValues(9301, values));

  vitrel::PipelineSettings& settings = pipeline->GetSettings();
  runtime->SetQueueFlags(true, false);
  EXPECT_EQ(settings.quad_clear_flag, 1);
  EXPECT_EQ(settings.overlay_clear_flag, 0);
  runtime->SetQueueFlags(false, true);
  EXPECT_EQ(settings.quad_clear_flag, 0);
  EXPECT_EQ(settings.overlay_clear_flag, 1);

  for (const auto& c :
       {std::make_pair(0, false), std::make_pair(4, true), std::make_pair(15, true), std::make_pair(16, false)}) {
    states()->SetInt(vitrel::kIntStateMapState, c.first);
    EXPECT_EQ(framework_->GetRuntimeState()->IsNaviState(), c.second) << c.first;
  }
  states()->SetInt(vitrel::kIntStateMapState, 0);
}

// The runtime state takes its per-state tables from the cloud records the
// user parameters hold, again after each apply; the environment scene's
// view reads the sky settings from them.
TEST_F(FrameworkCullViewTest, TheRuntimeStateAndTheSkyFollowTheCloudRecords) {
  CZvMapUserParameter* user = framework_->GetUserParameter();
  CZvEnvSceneView sky(user);
  EXPECT_DOUBLE_EQ(1.0, sky.GetScrollSkyConfig().duskOffsetSunset);

  vitrel::SmartPtr<veld::MapCloudConfigParam> config = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  user->GetCloudRecords().SetCloudSections(std::make_shared<const veld::CloudViewSections>(config->sections));
  Look(kBeijingTilted);
  framework_->PublishCullView();
  framework_->UpdateRuntimeState();
  const maco::RuntimeStateTables& tables = framework_->GetRuntimeState()->GetTables();
  EXPECT_TRUE(tables.farFade.alphaFade);
  EXPECT_TRUE(tables.farFade.colorFade);
  EXPECT_EQ(400, states()->GetInt(vitrel::kIntStateHeightAnimationMs));
  // Map mode state 0 is one of the animation's states.
  EXPECT_TRUE(tables.heightAnimation);

  ASSERT_TRUE(config->parseFromText(R"({"FarFadeConfigAlpha": {"enable": 0},
    "smooth_display": {"build_animation": {"duration": 250, "map_state": [{"mode": 2}]}},
    "scroll_sky_config": {"dust_offset_sunset": 0.5}})"));
  user->GetCloudRecords().SetCloudSections(std::make_shared<const veld::CloudViewSections>(config->sections));
  framework_->UpdateRuntimeState();
  EXPECT_FALSE(tables.farFade.alphaFade);
  EXPECT_TRUE(tables.farFade.colorFade);
  EXPECT_EQ(250, states()->GetInt(vitrel::kIntStateHeightAnimationMs));
  EXPECT_FALSE(tables.heightAnimation);
  EXPECT_DOUBLE_EQ(0.5, sky.GetScrollSkyConfig().duskOffsetSunset);
}

// The camera publishes its scale each frame: the ground length of its
// viewport's height at its zoom (world units), in whose shares a tilted
// view's far fades give their distances. A level further in halves it.
TEST_F(FrameworkCullViewTest, TheCameraPublishesItsScaleForTheFarFades) {
  float previous = 0.0f;
  for (float zoom : {16.5f, 17.5f}) {
    SCOPED_TRACE(zoom);
    Look(Pose{kBeijingTilted.lon, kBeijingTilted.lat, zoom, kBeijingTilted.pitch});
    framework_->PublishCullView();
    const double scale =
        camera()->unitsPerPixelAt(camera()->getRenderCamera()->GetZoomLevel(), camera()->param().logicalZoomScale) *
        camera()->param().viewport.height;
    ASSERT_GT(scale, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(scale), states()->GetFloat(vitrel::kFloatStateFarFadeScale));
    if (previous > 0.0f) EXPECT_NEAR(previous / 2.0f, scale, previous * 0.01f);
    previous = static_cast<float>(scale);
  }
}

}  // namespace
