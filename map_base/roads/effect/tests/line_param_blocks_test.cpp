/*
 * Checks what the line parameter blocks read from an EffectUpdaterParam, the engine's state
 * machine and the current camera. The fixture starts a framework, seeds three float states and
 * points the parameter at that framework. Each test then updates blocks on the stack and compares
 * their fields.
 */
#include "map_base/roads/effect/line_param_blocks.h"

#include <gtest/gtest.h>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace maco {
namespace {

class LineParamBlockTest : public ::testing::Test {
 protected:
  // The seeded values 0.25, 0.5 and 2.0 and the opacity 0.75 are all different, so a block field
  // filled from the wrong source fails its check.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    vitrel::StateMachine* states = framework_.GetStateMachine();
    states->SetupFloat(kFloatParamLineStyleProgress, 0.25f);
    states->SetupFloat(kFloatParamLineSecondScale, 0.5f);
    states->SetupFloat(kFloatParamLineHeightScale, 2.0f);
    param_.framework = &framework_;
    param_.origin_x = 1.0e6 + 10.0;
    param_.origin_y = 2.0e6 + 20.0;
    param_.opacity = 0.75f;
  }
  void TearDown() override { framework_.Uninit(); }

  vitrel::Framework framework_;
  EffectUpdaterParam param_;
};

TEST_F(LineParamBlockTest, ValuesFromTheParameterAndTheEngine) {
  LineParamBlock block;
  block.Update(&param_);
  EXPECT_FLOAT_EQ(block.opacity, 0.75f);
  EXPECT_FLOAT_EQ(block.progress, 0.25f);
  EXPECT_FLOAT_EQ(block.second_scale, 0.5f);
  // The null update must return before it touches a field: the opacity below is still the 0.75 of
  // the update before it.
  block.Update(nullptr);  // nothing happens
  EXPECT_FLOAT_EQ(block.opacity, 0.75f);
}

TEST_F(LineParamBlockTest, ModelMatrixIsTheTileOffsetFromTheCameraOriginAndTheBVariantScalesHeight) {
  auto camera = vitrel::MakeSmart<MapCoreCamera>();
  // The target lies 10 and 20 units short of the parameter's origin, so the translation expected
  // below is (10, 20).
  camera->SetTargetPoint(vitrel::Vector3d(1.0e6, 2.0e6, 0.0));
  camera->SetOrbit(0.0f, 0.0f, 0.0f, 1000.0f);
  camera->ApplyPoseToView();
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  // The camera's view is relative to its target.
  const double eye_x = camera->GetTargetPoint().x;
  const double eye_y = camera->GetTargetPoint().y;
  LineParamBlock plain;
  plain.Update(&param_);
  // Differences in double precision: the large origins cancel.
  EXPECT_FLOAT_EQ(plain.model.m[12], static_cast<float>(param_.origin_x - eye_x));
  EXPECT_FLOAT_EQ(plain.model.m[13], static_cast<float>(param_.origin_y - eye_y));
  EXPECT_FLOAT_EQ(plain.model.m[10], 1.0f);
  LineParamBlockB raised;
  raised.Update(&param_);
  // Element 10 is the z scale: the B variant takes the height scale 2.0 of the state machine, the
  // plain block keeps 1, and the x translation is the same in both.
  EXPECT_FLOAT_EQ(raised.model.m[10], 2.0f);
  EXPECT_FLOAT_EQ(raised.model.m[12], plain.model.m[12]);
  // The zoom level is cut to a whole number before it is narrowed to a byte, so 16.7 would give
  // 16.
  EXPECT_EQ(plain.state_number, static_cast<uint8_t>(static_cast<int32_t>(camera->GetZoomLevel())));
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
}

}  // namespace
}  // namespace maco
