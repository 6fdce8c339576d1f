#include "labels/geometry/label_geometry.h"

#include <gtest/gtest.h>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_camera_angles.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace {

using veld::LabelGeometry;
using vitrel::Vector2f;
using vitrel::Vector3f;

void ExpectCorner(const Vector3f& expected, const Vector3f& actual, int index) {
  EXPECT_NEAR(expected.x, actual.x, 1e-4f) << "corner " << index;
  EXPECT_NEAR(expected.y, actual.y, 1e-4f) << "corner " << index;
  EXPECT_EQ(0.0f, actual.z) << "corner " << index;
}

TEST(LabelGeometryTest, RotatedBoxCorners) {
  struct Case {
    float angle;
    float offset;
    Vector3f corners[4];
  };
  // A 20 x 10 box around (100, 50).
  const Case cases[] = {
      {0.0f, 0.0f, {{90, 45, 0}, {110, 45, 0}, {90, 55, 0}, {110, 55, 0}}},
      // The offset moves along the turned vertical (here straight down).
      {0.0f, 3.0f, {{90, 48, 0}, {110, 48, 0}, {90, 58, 0}, {110, 58, 0}}},
      // 90 degrees: the turn is 270, sin -1, cos 0; the offset moves left.
      {90.0f, 3.0f, {{102, 40, 0}, {102, 60, 0}, {92, 40, 0}, {92, 60, 0}}},
      {180.0f, 0.0f, {{110, 55, 0}, {90, 55, 0}, {110, 45, 0}, {90, 45, 0}}},
  };
  for (const Case& c : cases) {
    Vector3f out[4];
    LabelGeometry::RotatedBox(out, Vector2f{100.0f, 50.0f}, 20.0f, 10.0f, c.angle, c.offset);
    for (int i = 0; i < 4; ++i) ExpectCorner(c.corners[i], out[i], i);
  }
}

TEST(LabelGeometryTest, PerspectiveScaleOfCards) {
  const veld::CardScaleBounds bounds{2.0f, 0.8f, 0.1f, 1.0f};
  const veld::CardScaleBounds plain{2.0f, 0.5f, 0.0f, 0.0f};
  struct Case {
    float elevation;
    float pitch;
    Vector2f offset;
    veld::CardScaleBounds bounds;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f, {0.0f, 500.0f}, plain, 1.0f},
      {-10.0f, 0.0f, {0.0f, 500.0f}, plain, 1.0f},
      {90.0f, 0.0f, {0.0f, 100.0f}, plain, 1000.0f / 940.0f},
      // Beyond the eye the distance stops at a hundredth; then the bound.
      {90.0f, 0.0f, {0.0f, 2000.0f}, plain, 2.0f},
      // Below the lower bound, then boosted up to its limit.
      {90.0f, 0.0f, {0.0f, -1000.0f}, bounds, 0.9f},
      {90.0f, 0.0f, {0.0f, -1000.0f}, plain, 0.625f},
      // A pitched view measures the offset along the turned axis.
      {90.0f, 90.0f, {100.0f, 0.0f}, plain, 1000.0f / 1060.0f},
      {30.0f, 0.0f, {0.0f, 100.0f}, plain, 1000.0f / 970.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.expected, LabelGeometry::PerspectiveScaleOf(c.elevation, c.pitch, -1000.0f, c.offset, c.bounds),
                1e-4f)
        << c.elevation << " " << c.pitch << " " << c.offset.y;
  }
  EXPECT_EQ(1.0f, LabelGeometry::PerspectiveScale(nullptr, Vector2f{0.0f, 100.0f}));
}

// The perspective scale of a view follows the view's camera from frame to
// frame: a map-core camera scales by its angles and distance, any other
// camera (or none) leaves cards at 1, and a camera put back scales again.
TEST(LabelGeometryTest, PerspectiveScaleFollowsTheViewsCamera) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetupEntries();
  const veld::CardScaleBounds bounds{2.0f, 0.5f, 0.0f, 0.0f};
  states->SetFloat(veld::kFloatParamCardScaleMax, bounds.maxScale);
  states->SetFloat(veld::kFloatParamCardScaleMin, bounds.minScale);
  auto core = vitrel::MakeSmart<maco::MapCoreCamera>();
  core->SetOrbit(0.0f, 90.0f, 0.0f, -1000.0f, 1000.0f);
  core->UpdateDerived(0.0);
  auto other = vitrel::MakeSmart<maco::MapCoreCamera>();
  other->SetOrbit(0.0f, 60.0f, 0.0f, -500.0f, 500.0f);
  other->UpdateDerived(0.0);
  auto plain = vitrel::MakeSmart<vitrel::Camera>();
  const Vector2f offset{0.0f, 100.0f};
  auto scaleOf = [&](const maco::MapCoreCamera& camera) {
    return LabelGeometry::PerspectiveScaleOf(maco::CameraElevationDegrees(camera), maco::CameraPitchDegrees(camera),
                                             camera.GetCameraDistance(), offset, bounds);
  };
  const float coreScale = scaleOf(*core);
  const float otherScale = scaleOf(*other);
  ASSERT_NE(1.0f, coreScale) << "the fixture camera must scale cards";
  ASSERT_NE(coreScale, otherScale) << "the two map-core cameras must scale differently";
  struct Step {
    vitrel::Camera* camera;
    float expected;
  };
  const Step steps[] = {{core.Get(), coreScale},   {core.Get(), coreScale},   {plain.Get(), 1.0f},
                        {core.Get(), coreScale},   {other.Get(), otherScale}, {nullptr, 1.0f},
                        {other.Get(), otherScale}, {core.Get(), coreScale}};
  int index = 0;
  for (const Step& step : steps) {
    framework.GetRenderView()->SetCamera(step.camera, nullptr);
    EXPECT_FLOAT_EQ(step.expected, LabelGeometry::PerspectiveScale(&framework, offset)) << "step " << index;
    ++index;
  }
  framework.GetRenderView()->SetCamera(nullptr, nullptr);
  framework.Uninit();
}

}  // namespace
