// The frame context that the framework makes of its camera each logic
// frame: the render framework's frame visitor parameter carries it to the
// culls, its visible area holds the camera's view of the ground, its camera
// is a snapshot of the render camera, and a cull that reads the area from
// its parameter covers exactly the keys of the camera's view.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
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
    // The map core publishes its view only once it started.
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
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

// The camera's own view of the ground (its view bounds, variant 0): the
// quadrilateral, its world rectangle and the rectangle in degrees {west,
// south, east, north}.
struct CameraGroundView {
  maco::ViewQuad quad{};
  maco::RectD world{};
  maco::RectD degrees{};
};
CameraGroundView GroundViewOf(CZvMapCameraControl& camera) {
  CameraGroundView view;
  const CamCorners& corners = camera.viewBounds().getViewCorners(0);
  for (int32_t i = 0; i < 4; ++i) view.quad.p[i] = maco::ViewPoint{corners.x[i], corners.y[i]};
  const CamWorldRect& bound = camera.viewBounds().getViewBound(0);
  view.world = maco::RectD{bound.left, bound.top, bound.right, bound.bottom};
  const CamWorldRect& lonLat = camera.viewBounds().getBoundVariantLonLat(0);
  view.degrees = maco::RectD{lonLat.left, lonLat.bottom, lonLat.right, lonLat.top};
  return view;
}

TEST_F(FrameworkVisibleAreaTest, TheFrameParameterCarriesTheCamerasViewAndASnapshotOfTheCamera) {
  const AreaPose poses[] = {
      {116.397, 39.909, 15.0f, 0.0f, 0.0f},   {116.397, 39.909, 15.6f, 45.0f, 30.0f},
      {-70.65, -33.45, 11.2f, 20.0f, 200.0f}, {179.95, 10.0, 9.5f, 0.0f, 0.0f},
      {2.35, 48.85, 18.9f, 60.0f, 300.0f},
  };
  const maco::FrameContext* published = nullptr;
  const vitrel::Camera* lastSnapshot = nullptr;
  int32_t mapState = 3;
  for (const AreaPose& pose : poses) {
    SCOPED_TRACE(testing::Message() << pose.lon << "," << pose.lat << " zoom " << pose.zoom << " pitch " << pose.pitch);
    Look(pose);
    states()->SetInt(vitrel::kIntStateMapState, ++mapState);
    framework_->PublishCullView();
    const maco::FrameContext& frame = maco::GetFrameContext(frameParam());
    const maco::VisibleArea& area = maco::GetVisibleArea(frameParam());
    // One context, kept by the view's user parameters, for every frame.
    ASSERT_EQ(&framework_->GetUserParameter()->GetFrameContext(), &frame);
    ASSERT_EQ(&frame.area, &area);
    EXPECT_EQ(maco::GetFrameContext(render_.get()), &frame);
    if (published != nullptr) {
      EXPECT_EQ(published, &frame);
    }
    published = &frame;
    EXPECT_EQ(mapState, frame.mapState.mapState);

    // The camera is a snapshot of the render camera of this frame, a new one
    // each frame: later camera moves do not reach it.
    const maco::MapCoreCamera* live = camera()->getRenderCamera();
    ASSERT_NE(frame.camera.Get(), nullptr);
    EXPECT_NE(frame.camera.Get(), static_cast<const vitrel::Camera*>(live));
    EXPECT_NE(frame.camera.Get(), lastSnapshot);
    lastSnapshot = frame.camera.Get();
    EXPECT_EQ(0, memcmp(&frame.camera->GetViewProjMatrix(), &live->GetViewProjMatrix(), sizeof(vitrel::Matrix4x4f)));
    EXPECT_EQ(frame.camera->GetOrigin().x, live->GetOrigin().x);
    EXPECT_EQ(frame.camera->GetOrigin().y, live->GetOrigin().y);

    const float zoom = camera()->param().zoomLevel;
    EXPECT_EQ(zoom, area.styleZoom);
    EXPECT_EQ(static_cast<int32_t>(floorf(zoom)), area.integerZoom);
    EXPECT_EQ(states()->GetFloat(maco::kFloatStateStyleZoom), area.styleZoom);
    EXPECT_EQ(states()->GetInt(maco::kIntStateCurrentZoom), area.integerZoom);

    const CameraGroundView ground = GroundViewOf(*camera());
    const maco::ViewQuad& quad = ground.quad;
    const maco::RectD& world = ground.world;
    const maco::RectD& degrees = ground.degrees;
    for (int32_t family = 0; family < maco::kViewFamilyCount; ++family) {
      SCOPED_TRACE(family);
      const maco::FamilyView& view = area.families[family];
      ASSERT_TRUE(view.known);
      EXPECT_TRUE(SameAreaBytes(quad, view.quad));
      EXPECT_TRUE(SameAreaBytes(world, view.worldRect));
      EXPECT_TRUE(SameAreaBytes(degrees, view.lonLatRect));
      EXPECT_EQ(&view, &area.ForDataType(kAreaFamilyTypes[family]));
    }
    // The view values that the culls and the runtime state read are the
    // context's now: the state table holds none of them.
    for (int32_t family = 0; family < maco::kViewFamilyCount; ++family) {
      maco::ViewQuad unused{};
      maco::RectD unusedRect{};
      EXPECT_FALSE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuad + family, unused)) << family;
      EXPECT_FALSE(maco::ReadViewQuad(states(), vitrel::kValueStateViewQuadAlt + family, unused)) << family;
      EXPECT_FALSE(maco::ReadViewRect(states(), vitrel::kValueStateViewWorldRect + family, unusedRect)) << family;
      EXPECT_FALSE(maco::ReadViewRect(states(), vitrel::kValueStateViewLonLatRect + family, unusedRect)) << family;
    }
  }
}

// For every family, the coverings of a cull that takes the view from its
// parameter are those of the camera's own view: the same cached result, so
// the same keys.
TEST_F(FrameworkVisibleAreaTest, ACullOfTheFrameParameterCoversTheKeysOfTheCamerasView) {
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
    const CameraGroundView ground = GroundViewOf(*camera());
    const maco::ViewQuad& quad = ground.quad;
    const maco::RectD& world = ground.world;
    const maco::RectD& degrees = ground.degrees;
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
