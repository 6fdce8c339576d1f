// The visible area that the framework makes of its camera each logic frame:
// the render framework's frame visitor parameter carries it to the culls,
// it holds the view that the state values read by id hold, and a cull that
// reads it from its parameter covers exactly the keys of the view in those
// values.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

constexpr int32_t kAreaTestMaxGrid = 300;
constexpr int32_t kAreaTestSortCount = 729;
// One data type of every family of data types.
constexpr uint32_t kAreaFamilyTypes[maco::kViewFamilyCount] = {maco::kMapDataRoad, maco::kMapDataPoi,
                                                               maco::kMapDataType6, 48};

struct AreaPose {
  double lon;
  double lat;
  float zoom;
  float pitch;
  float roll;
};

class FrameworkVisibleAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fw_visiblearea_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 23;
    framework_.reset(new CZvOrvoFramework(start, dir_, render_.get(), nullptr));
    camera()->setViewport(0, 0, 1080, 1920, 1.0f);
    framework_->Create();
    const int32_t grid[maco::kCullLimitCount] = {0, 0, kAreaTestSortCount, kAreaTestSortCount, kAreaTestMaxGrid};
    vitrel::Value limits;
    ASSERT_TRUE(limits.SetBytes(grid, sizeof grid, vitrel::kValueBytes));
    states()->SetValue(vitrel::kValueStateGrid, limits);
  }
  void TearDown() override {
    framework_.reset();
    render_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }

  CZvMapCameraControl* camera() { return framework_->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }
  vitrel::VisitorParameter* frameParam() { return render_->GetSceneManager()->GetVisitorParameter(); }

  void Look(const AreaPose& pose) {
    camera()->setCenter(CamLonLatToWorld(vitrel::Vector3d(pose.lon, pose.lat, 0.0)), pose.zoom);
    camera()->setPitch(pose.pitch);
    camera()->setRollAngle(pose.roll);
    camera()->recalculate();
  }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

bool SameAreaBytes(const maco::ViewQuad& a, const maco::ViewQuad& b) { return memcmp(&a, &b, sizeof a) == 0; }
bool SameAreaBytes(const maco::RectD& a, const maco::RectD& b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST_F(FrameworkVisibleAreaTest, TheFrameParameterCarriesTheCamerasViewAsTheStateValuesHoldIt) {
  const AreaPose poses[] = {
      {116.397, 39.909, 15.0f, 0.0f, 0.0f},   {116.397, 39.909, 15.6f, 45.0f, 30.0f},
      {-70.65, -33.45, 11.2f, 20.0f, 200.0f}, {179.95, 10.0, 9.5f, 0.0f, 0.0f},
      {2.35, 48.85, 18.9f, 60.0f, 300.0f},
  };
  const maco::VisibleArea* published = nullptr;
  for (const AreaPose& pose : poses) {
    SCOPED_TRACE(testing::Message() << pose.lon << "," << pose.lat << " zoom " << pose.zoom << " pitch " << pose.pitch);
    Look(pose);
    framework_->PublishCullView();
    const maco::VisibleArea& area = maco::GetVisibleArea(frameParam());
    // One area, kept by the view's user parameters, for every frame.
    ASSERT_EQ(&framework_->GetUserParameter()->GetVisibleArea(), &area);
    if (published != nullptr) {
      EXPECT_EQ(published, &area);
    }
    published = &area;

    const float zoom = camera()->param().zoomLevel;
    EXPECT_EQ(zoom, area.styleZoom);
    EXPECT_EQ(static_cast<int32_t>(floorf(zoom)), area.integerZoom);
    EXPECT_EQ(states()->GetFloat(maco::kFloatStateStyleZoom), area.styleZoom);
    EXPECT_EQ(states()->GetInt(maco::kIntStateCurrentZoom), area.integerZoom);

    maco::ViewQuad quad{};
    maco::ViewQuad model_quad{};
    maco::RectD world{};
    maco::RectD poi_world{};
    maco::RectD degrees{};
    ASSERT_TRUE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuad + maco::kViewFamilyDefault, quad));
    ASSERT_TRUE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuad + maco::kViewFamilyModel, model_quad));
    ASSERT_TRUE(maco::ReadViewRect(states(), vitrel::kValueStateViewWorldRect + maco::kViewFamilyDefault, world));
    ASSERT_TRUE(maco::ReadViewRect(states(), vitrel::kValueStateViewWorldRect + maco::kViewFamilyPoi, poi_world));
    ASSERT_TRUE(maco::ReadViewRect(states(), vitrel::kValueStateViewLonLatRect + maco::kViewFamilyDefault, degrees));
    EXPECT_TRUE(SameAreaBytes(quad, model_quad));
    EXPECT_TRUE(SameAreaBytes(world, poi_world));
    for (int32_t family = 0; family < maco::kViewFamilyCount; ++family) {
      SCOPED_TRACE(family);
      const maco::FamilyView& view = area.families[family];
      ASSERT_TRUE(view.known);
      EXPECT_TRUE(SameAreaBytes(quad, view.quad));
      EXPECT_TRUE(SameAreaBytes(world, view.worldRect));
      EXPECT_TRUE(SameAreaBytes(degrees, view.lonLatRect));
      EXPECT_EQ(&view, &area.ForDataType(kAreaFamilyTypes[family]));
    }
    // The families' values that only the culls read are left alone.
    for (int32_t family : {maco::kViewFamilyPoi, maco::kViewFamilyIndoor}) {
      maco::ViewQuad unused{};
      EXPECT_FALSE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuad + family, unused)) << family;
    }
    for (int32_t family : {maco::kViewFamilyModel, maco::kViewFamilyIndoor}) {
      maco::RectD unused{};
      EXPECT_FALSE(maco::ReadViewRect(states(), vitrel::kValueStateViewWorldRect + family, unused)) << family;
    }
    for (int32_t family = maco::kViewFamilyPoi; family < maco::kViewFamilyCount; ++family) {
      maco::RectD unused{};
      EXPECT_FALSE(maco::ReadViewRect(states(), vitrel::kValueStateViewLonLatRect + family, unused)) << family;
    }
  }
}

// For every family, the coverings of a cull that takes the view from its
// parameter are those of the view in the state values: the same cached
// result, so the same keys.
TEST_F(FrameworkVisibleAreaTest, ACullOfTheFrameParameterCoversTheKeysOfTheStateValuesView) {
  const AreaPose poses[] = {
      {116.397, 39.909, 15.0f, 0.0f, 0.0f},
      {116.397, 39.909, 14.4f, 50.0f, 45.0f},
      {-0.1, 51.5, 12.7f, 30.0f, 120.0f},
      {179.99, -20.0, 10.3f, 0.0f, 90.0f},
  };
  maco::CZvMapBaseCullVisitor cull;
  maco::CullSettings settings;
  for (const AreaPose& pose : poses) {
    Look(pose);
    framework_->PublishCullView();
    maco::ViewQuad quad{};
    maco::RectD world{};
    maco::RectD degrees{};
    ASSERT_TRUE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuad, quad));
    ASSERT_TRUE(maco::ReadViewRect(states(), vitrel::kValueStateViewWorldRect, world));
    ASSERT_TRUE(maco::ReadViewRect(states(), vitrel::kValueStateViewLonLatRect, degrees));
    vitrel::VisitorParameter* param = frameParam();
    size_t coverings = 0;
    for (uint32_t type : kAreaFamilyTypes) {
      SCOPED_TRACE(testing::Message() << pose.lon << "," << pose.lat << " zoom " << pose.zoom << " type " << type);
      maco::SetCullInputs(param, type, &settings);
      // Null for both when the type has no data level at the zoom.
      const maco::KeyGroup* world_from_area = cull.CullWorldView(param);
      const maco::KeyGroup* world_from_values = cull.CullWorldGridKeyGroup(param, quad, world);
      ASSERT_EQ(world_from_area == nullptr, world_from_values == nullptr);
      if (world_from_area != nullptr) {
        EXPECT_EQ(world_from_area, world_from_values);
        EXPECT_EQ(*world_from_area, *world_from_values);
        coverings += world_from_area->empty() ? 0 : 1;
      }
      const maco::KeyGroup* lonlat_from_area = cull.CullLonlatView(param);
      maco::ViewQuad copy = quad;
      const maco::KeyGroup* lonlat_from_values = cull.CullLonlatGridKeyGroup(param, copy, degrees);
      ASSERT_EQ(lonlat_from_area == nullptr, lonlat_from_values == nullptr);
      if (lonlat_from_area != nullptr) {
        EXPECT_EQ(lonlat_from_area, lonlat_from_values);
        EXPECT_EQ(*lonlat_from_area, *lonlat_from_values);
        coverings += lonlat_from_area->empty() ? 0 : 1;
      }
    }
    EXPECT_GE(coverings, 2u) << pose.lon << "," << pose.lat << " zoom " << pose.zoom;
  }
  maco::SetCullInputs(frameParam(), 0, nullptr);
}

}  // namespace
