// The light-parameter block of the building and vector-component items.
#include "map_base/areas/effect/light_param_block.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "render/framework/render_view.h"

namespace {

using vitrel::Matrix4x4f;

// Row and column swap into a separate matrix, so entry 1 lands in entry 4. The argument is a copy,
// which lets a caller assign the result back to the matrix it passed in.
Matrix4x4f LightTestTransposed(Matrix4x4f m) {
  Matrix4x4f t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t.m[c * 4 + r] = m.m[r * 4 + c];
  }
  return t;
}

class LightParamBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    camera_->SetTargetPoint(vitrel::Vector3d(1000, 2000, 0));
    camera_->SetOrbit(30.0f, 40.0f, 0.0f, 500.0f);
    camera_->SetZoomLevel(16.8f);
    // The view gets the raw pointer while camera_ is destroyed before fx_ (members go in reverse
    // order), so TearDown clears it from the view first.
    fx_.framework.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    param_.framework = &fx_.framework;
    param_.origin_x = 1100.0;
    param_.origin_y = 2300.0;
  }
  void TearDown() override {
    maco::SetCullServices(&fx_.framework, nullptr);
    fx_.framework.GetRenderView()->SetCamera(nullptr, nullptr);
  }

  // translation (origin - target, -target z) x diag(1, 1, s, 1) x view.
  Matrix4x4f ModelView(float s) {
    // A reference built apart from the block's own update. It reads the target back from the
    // camera, so it follows the numbers in SetUp.
    const vitrel::Vector3d& target = camera_->GetTargetPoint();
    Matrix4x4f scale = Matrix4x4f::Identity();
    scale.m[10] = s;
    Matrix4x4f model;
    // The subtraction runs in double, so large world coordinates cancel before anything is
    // narrowed to float.
    Matrix4x4f::Multiply(model, Matrix4x4f::Translation(1100.0 - target.x, 2300.0 - target.y, -target.z), scale);
    // Brings the camera's matrices up to date before the view matrix is read below.
    camera_->UpdateMatrices();
    Matrix4x4f out;
    Matrix4x4f::Multiply(out, model, camera_->GetViewMatrix());
    return out;
  }

  area_test::FrameworkFixture fx_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  maco::EffectUpdaterParam param_;
};

TEST_F(LightParamBlockTest, MatricesFollowTheCameraAndTheZScale) {
  fx_.framework.GetFrameRecord().logic_frame_count = 77;
  // Scales above, at and below 1. Each pass makes a new block, so no value left from an earlier
  // pass can satisfy a check.
  for (float z_scale : {2.0f, 1.0f, 0.5f}) {
    param_.height_scale = z_scale;
    maco::LightParamBlock block;
    block.Update(&param_);
    EXPECT_FLOAT_EQ(z_scale, block.model.m[10]) << z_scale;
    const vitrel::Vector3d& target = camera_->GetTargetPoint();
    EXPECT_FLOAT_EQ(static_cast<float>(1100.0 - target.x), block.model.m[12]);
    Matrix4x4f mvp;
    Matrix4x4f::Multiply(mvp, block.model, camera_->GetViewProjMatrix());
    // The mvp is checked against the block's own model matrix, the model-view against the
    // fixture's separate reference, which is why only the latter needs the looser 1e-3 tolerance.
    const Matrix4x4f model_view = ModelView(z_scale);
    for (int i = 0; i < 16; ++i) {
      EXPECT_FLOAT_EQ(mvp.m[i], block.mvp.m[i]) << i;
      EXPECT_NEAR(model_view.m[i], block.model_view.m[i], 1e-3f) << i;
    }
    // The normal matrix is the inverse transpose: normal^T x model-view = I
    // on the rotation-scale part.
    Matrix4x4f product;
    // Transposing the normal matrix gives back the plain inverse, so the product must be the
    // identity. With z scale 2 the inverse carries 1/2 on that axis and 2 x 1/2 = 1; a normal
    // matrix that ignored the scale would give 2 or 4 there.
    Matrix4x4f::Multiply(product, block.model_view, LightTestTransposed(block.normal_matrix));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(r == c ? 1.0f : 0.0f, product.m[c * 4 + r], 1e-3f) << r << c;
    }
    EXPECT_EQ(16, block.state_number);
    EXPECT_EQ(77u, block.counter);
    // The offset is the eye relative to the camera target, not a world position.
    const vitrel::Vector3d& eye = camera_->GetEyeWorld();
    EXPECT_FLOAT_EQ(static_cast<float>(eye.x - target.x), block.camera_offset[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(eye.z - target.z), block.camera_offset[2]);
  }
}

// With z scale 0 the model-view has no inverse. The block keeps the flat model for positions and
// swaps in a small scale for the normals alone.
TEST_F(LightParamBlockTest, ZScaleZeroStillGivesFiniteNormals) {
  param_.height_scale = 0.0f;
  maco::LightParamBlock block;
  block.Update(&param_);
  EXPECT_EQ(0.0f, block.model.m[10]) << "the model is flattened";
  // The normals come from the model-view with z scale 0.01.
  Matrix4x4f expected;
  ASSERT_TRUE(Matrix4x4f::Invert(expected, ModelView(0.01f)));
  expected = LightTestTransposed(expected);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(isfinite(block.normal_matrix.m[i])) << i;
    // The tolerance grows with the entry: inverting 0.01 gives values near 100, which may differ
    // by 0.1, while entries up to 1 keep 1e-3.
    EXPECT_NEAR(expected.m[i], block.normal_matrix.m[i], 1e-3f * fmaxf(1.0f, fabsf(expected.m[i]))) << i;
  }
}

// On failure the function returns false without writing an inverse, yet it still transposes
// whatever the output held. A caller that ignores the result therefore works with the old contents
// turned over.
TEST(LightNormalMatrixTest, SingularMatrixTransposesThePreviousContents) {
  Matrix4x4f singular = Matrix4x4f::Identity();
  singular.m[10] = 0.0f;
  Matrix4x4f normal;
  // Each entry holds its own index, so after the transpose a value tells where it came from: entry
  // 11 (row 2, column 3) receives 14 (row 3, column 2).
  for (int i = 0; i < 16; ++i) normal.m[i] = static_cast<float>(i);
  EXPECT_FALSE(maco::LightNormalMatrix(singular, &normal));
  EXPECT_EQ(4.0f, normal.m[1]);
  EXPECT_EQ(1.0f, normal.m[4]);
  EXPECT_EQ(14.0f, normal.m[11]);
  // A determinant of 1e-9 counts as singular too.
  Matrix4x4f tiny = Matrix4x4f::Identity();
  // The determinant is 1e-3 cubed. Such a matrix does have an inverse, so this pins a threshold
  // rather than a test for exact zero.
  tiny.m[0] = tiny.m[5] = tiny.m[10] = 1e-3f;
  EXPECT_FALSE(maco::LightNormalMatrix(tiny, &normal));
}

TEST_F(LightParamBlockTest, StyleValuesSetHeightsAndTheirAbsenceKeepsThem) {
  // Each pair is a height and its scale. The block splits them into two arrays: {20, 0.8} becomes
  // reduce_heights[1] and reduce_scales[1].
  const float pairs[4][2] = {{10.0f, 0.9f}, {20.0f, 0.8f}, {30.0f, 0.7f}, {40.0f, 0.6f}};
  maco::LightStyleValues values;
  values.build_scale = 0.5f;
  values.height_2d = 25.0f;
  values.reduce_pairs = pairs;
  param_.light_style_values = &values;
  maco::LightParamBlock block;
  block.Update(&param_);
  EXPECT_EQ(0.5f, block.build_scale);
  EXPECT_EQ(25.0f, block.height_2d);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pairs[i][0], block.reduce_heights[i]);
    EXPECT_EQ(pairs[i][1], block.reduce_scales[i]);
  }
  // Without style values: (1, 60), the pairs and the far fade stay.
  block.far_fade_anchor[0] = 5.0f;
  param_.light_style_values = nullptr;
  block.Update(&param_);
  EXPECT_EQ(1.0f, block.build_scale);
  EXPECT_EQ(60.0f, block.height_2d);
  EXPECT_EQ(40.0f, block.reduce_heights[3]);
  EXPECT_EQ(0.6f, block.reduce_scales[3]);
  EXPECT_EQ(5.0f, block.far_fade_anchor[0]);
}

TEST_F(LightParamBlockTest, FarFadeComesFromRecord0WithTheShadersColourSwitch) {
  auto parameters = vitrel::MakeSmart<CoreUserParameter>(&fx_.framework);
  RegionFade fade;
  fade.enabled = 1;
  fade.reserved1 = 1;
  fade.projected = 1;
  fade.alternativeCentre[0] = 10.0f;
  fade.alternativeCentre[1] = 20.0f;
  fade.direction[0] = 0.5f;
  fade.direction[1] = 0.25f;
  fade.first = {100.0f, 200.0f, 1.0f, 0.0f};
  fade.second = {300.0f, 400.0f, 0.5f, 0.25f};
  parameters->GetRegionFades().SetRegionFade(maco::kLightFarFadeRecordId, fade);
  // A second record under another id, so the lookup has to select by id.
  parameters->GetRegionFades().SetRegionFade(2, RegionFade());
  ASSERT_TRUE(maco::SetCullServices(&fx_.framework, parameters.Get()));

  maco::LightStyleValues values;
  // The switch stays on for both updates below, so only the presence of the record differs between
  // them.
  values.far_fade = true;
  param_.light_style_values = &values;
  maco::LightParamBlock block;
  block.Update(&param_);
  // Anchor z 1.0 (not 2.0): the batch shaders mix the fade colour only
  // below 1.5.
  const float anchor[4] = {10.0f, 20.0f, 1.0f, 1.0f};
  const float vec[4] = {0.5f, 0.25f, 0.0f, 1.0f};
  const float param[4] = {100.0f, 200.0f, 1.0f, 0.0f};
  const float color[4] = {300.0f, 400.0f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(anchor[i], block.far_fade_anchor[i]) << i;
    EXPECT_EQ(vec[i], block.far_fade_vec[i]) << i;
    EXPECT_EQ(param[i], block.far_fade_param[i]) << i;
    EXPECT_EQ(color[i], block.far_fade_color_param[i]) << i;
  }

  // Without record 0 the block gets zeros.
  auto empty = vitrel::MakeSmart<CoreUserParameter>(&fx_.framework);
  // The first services are taken down before the others are installed. The install is asserted, as
  // a refused one would leave the zero checks without meaning.
  maco::SetCullServices(&fx_.framework, nullptr);
  ASSERT_TRUE(maco::SetCullServices(&fx_.framework, empty.Get()));
  // The same block still holds the fade of the first update, so zeros here prove that a missing
  // record overwrites the values instead of keeping them.
  block.Update(&param_);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0.0f, block.far_fade_anchor[i]) << i;
    EXPECT_EQ(0.0f, block.far_fade_param[i]) << i;
    EXPECT_EQ(0.0f, block.far_fade_color_param[i]) << i;
  }
}

// The four combinations amount to a logical or: the switch is 0 only when both states are off.
TEST_F(LightParamBlockTest, TheForcedSwitchWinsOverThe3dViewState) {
  struct Case {
    bool forced;
    bool view;
    uint8_t expected;
  } cases[] = {{true, false, 1}, {false, true, 1}, {false, false, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    // Both states are written in every round, so none carries over from the previous case.
    fx_.states()->SetBool(maco::kBoolState3dForced, c.forced);
    fx_.states()->SetBool(maco::kBoolState3dView, c.view);
    maco::LightParamBlock block;
    block.Update(&param_);
    EXPECT_EQ(c.expected, block.switch_3d) << c.forced << c.view;
  }
}

TEST(LightParamBlockNoFrameworkTest, NothingChangesWithoutAFramework) {
  maco::LightParamBlock block;
  maco::EffectUpdaterParam param;
  block.Update(&param);
  // A parameter without a framework and a null parameter both return early enough to leave the
  // constructor's values in place.
  block.Update(nullptr);
  EXPECT_EQ(1.0f, block.model.m[10]);
  EXPECT_EQ(60.0f, block.height_2d);
}

}  // namespace
