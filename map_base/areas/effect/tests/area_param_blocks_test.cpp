// Parameter blocks and buffers of the area and traffic items.
#include "map_base/areas/effect/area_param_blocks.h"

#include <gtest/gtest.h>

#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "render/framework/render_view.h"

namespace {

using vitrel::Matrix4x4f;

// Points the framework's render view at a camera whose target is (1000, 2000, 0) and gives the
// blocks a tile origin of (1100, 2300). A block that works relative to the target therefore has to
// translate by (100, 300, 0).
class ParamBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    camera_->SetTargetPoint(vitrel::Vector3d(1000, 2000, 0));
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, 500.0f);
    // The fraction separates truncation from rounding: 14.9 must give state number 14, where
    // rounding would give 15.
    camera_->SetZoomLevel(14.9f);
    fx_.framework.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    param_.framework = &fx_.framework;
    param_.origin_x = 1100.0;
    param_.origin_y = 2300.0;
  }
  void TearDown() override {
    // Takes out the parameters that the far-fade test registers. They belong to a smart pointer
    // local to that test, which is already gone when this runs.
    maco::SetCullServices(&fx_.framework, nullptr);
    // camera_ is declared after fx_ and so is released first; clearing the view here keeps it from
    // holding a camera that no longer exists.
    fx_.framework.GetRenderView()->SetCamera(nullptr, nullptr);
  }

  // Reads the translation from elements 12 to 14 and the height scale from element 10. The x and y
  // scales must stay 1 whatever the height scale is.
  void ExpectTranslation(const Matrix4x4f& m, float z_scale) {
    // Relative to the camera's local origin (its target), as its view is.
    const vitrel::Vector3d& target = camera_->GetTargetPoint();
    EXPECT_FLOAT_EQ(static_cast<float>(1100.0 - target.x), m.m[12]);
    EXPECT_FLOAT_EQ(static_cast<float>(2300.0 - target.y), m.m[13]);
    // The height scale applies to the model's own z, before the
    // translation.
    EXPECT_NEAR(static_cast<float>(-target.z), m.m[14], 1e-3f);
    EXPECT_FLOAT_EQ(z_scale, m.m[10]);
    EXPECT_FLOAT_EQ(1.0f, m.m[0]);
    EXPECT_FLOAT_EQ(1.0f, m.m[5]);
  }

  area_test::FrameworkFixture fx_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  maco::EffectUpdaterParam param_;
};

TEST_F(ParamBlockTest, AreaBlockTranslatesByTheCameraOriginAndTruncatesTheZoom) {
  fx_.states()->SetFloat(maco::kFloatParamProgress, 0.25f);
  // The area block must ignore this value: the model matrix is checked below with a z scale of 1,
  // while the traffic block does apply it.
  fx_.states()->SetFloat(maco::kFloatParamHeightScale, 3.0f);
  maco::AreaParamBlock block;
  // The result speaks only for the far fade. Matrices, zoom and progress are filled in even when
  // it is false, as the checks below show.
  EXPECT_FALSE(block.UpdateBlock(&param_)) << "no far-fade record";
  ExpectTranslation(block.model, 1.0f);
  Matrix4x4f expected;
  camera_->UpdateMatrices();
  // The model comes first and the view-projection second, which fits the row-vector layout with
  // the translation in elements 12 to 14.
  Matrix4x4f::Multiply(expected, block.model, camera_->GetViewProjMatrix());
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(expected.m[i], block.mvp.m[i]) << i;
  EXPECT_EQ(14, block.state_number);
  EXPECT_FLOAT_EQ(0.25f, block.progress);
  // Without a far-fade record the ramps keep their defaults: zero ramps
  // would clamp every alpha to 0 in the shaders.
  const veld::RenderEffectParamBlock defaults;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0.0f, block.far_fade_anchor[i]);
    EXPECT_EQ(defaults.far_fade_param[i], block.far_fade_param[i]);
    EXPECT_EQ(defaults.far_fade_color_param[i], block.far_fade_color_param[i]);
  }
}

// A tile point drawn with the block's matrix lands on the pixel where the
// camera's own world-to-screen conversion puts the world point, looking
// straight down and tilted (relative to the eye, tiles came out at twice
// the camera distance).
TEST_F(ParamBlockTest, TilePointsLandWhereTheCameraConversionPutsThem) {
  constexpr float kSide = 512.0f;
  vitrel::CameraViewport viewport;
  viewport.width = static_cast<int32_t>(kSide);
  viewport.height = static_cast<int32_t>(kSide);
  camera_->SetViewport(viewport);
  camera_->SetPerspective(0.7f, 1.0f, 10.0f, 5000.0f);
  struct Case {
    float rotation;
    float pitch;
    float local[3];
  } cases[] = {{0.0f, 0.0f, {37.0f, -52.0f, 0.0f}},
               {30.0f, 45.0f, {-80.0f, 120.0f, 0.0f}},
               {-60.0f, 55.0f, {150.0f, 40.0f, 25.0f}}};
  for (const Case& c : cases) {
    camera_->SetOrbit(c.rotation, c.pitch, 0.0f, 500.0f);
    // The orbit changes with each case, so the new pose is applied before the block takes its
    // matrix from the camera.
    camera_->ApplyPoseToView();
    maco::AreaParamBlock block;
    block.UpdateBlock(&param_);
    float clip[4];
    const float v[4] = {c.local[0], c.local[1], c.local[2], 1.0f};
    for (int i = 0; i < 4; ++i) {
      clip[i] = 0.0f;
      // The point is a row vector multiplied from the left, so v[3] = 1 adds elements 12 to 15,
      // which include the translation.
      for (int j = 0; j < 4; ++j) clip[i] += v[j] * block.mvp.m[j * 4 + i];
    }
    // The divisions below need a positive w: zero has no quotient, and a point behind the eye
    // would come out mirrored.
    ASSERT_GT(clip[3], 0.0f) << c.pitch;
    const float sx = (clip[0] / clip[3] * 0.5f + 0.5f) * kSide;
    // Clip y grows upwards and screen y downwards, hence the minus: y/w = 0.5 gives (0.5 - 0.25) *
    // 512 = 128, a quarter of the way down.
    const float sy = (0.5f - clip[1] / clip[3] * 0.5f) * kSide;
    vitrel::Vector3f screen;
    ASSERT_TRUE(camera_->WorldToScreenPoint(
        vitrel::Vector3d(param_.origin_x + c.local[0], param_.origin_y + c.local[1], c.local[2]), screen, false));
    EXPECT_NEAR(screen.x, sx, 0.5f) << c.rotation << " " << c.pitch;
    EXPECT_NEAR(screen.y, sy, 0.5f) << c.rotation << " " << c.pitch;
  }
}

TEST_F(ParamBlockTest, TrafficBlockReadsTheEngineParameters) {
  // `last` is expected to be one minus the narrow factor: 0.25 gives 0.75 and 0 gives 1.
  struct Case {
    float height;
    float narrow_factor;
    float last;
  } cases[] = {{1.0f, 0.25f, 0.75f}, {2.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    fx_.states()->SetFloat(maco::kFloatParamHeightScale, c.height);
    fx_.states()->SetFloat(maco::kFloatParamRoadNarrowFactor, c.narrow_factor);
    fx_.states()->SetFloat(maco::kFloatParamTrafficWidthScale, 1.5f);
    fx_.states()->SetFloat(maco::kFloatParamRoadNarrowScale, 0.8f);
    // The traffic block takes its zoom from the state table, so 16.7 becomes 16 although the
    // camera stands at 14.9.
    fx_.states()->SetFloat(maco::kFloatParamZoom, 16.7f);
    maco::TMCDynamicEffect block;
    block.Update(&param_);
    ExpectTranslation(block.model, c.height);
    EXPECT_FLOAT_EQ(c.last, block.last);
    EXPECT_FLOAT_EQ(1.5f, block.width_scale);
    EXPECT_FLOAT_EQ(0.8f, block.second_scale);
    EXPECT_EQ(16, block.state_number);
  }
  ASSERT_FALSE(fx_.logger.lines.empty());
  EXPECT_EQ("tmc", fx_.logger.lines.back().tag);
  // The logged zoom of 14 agrees with the camera's truncated 14.9, not with the 16 in the block;
  // 0.800000 is the narrow scale set above.
  EXPECT_NE(std::string::npos, fx_.logger.lines.back().text.find("tmc scale zoomer 14 scale 0.800000"));
}

TEST_F(ParamBlockTest, FarFadeComesFromRegionFadeRecord2) {
  auto parameters = vitrel::MakeSmart<CoreUserParameter>(&fx_.framework);
  RegionFade fade;
  fade.enabled = 1;
  fade.reserved1 = 1;
  fade.projected = 0;
  fade.alternativeCentre[0] = 10.0f;
  fade.alternativeCentre[1] = 20.0f;
  fade.direction[0] = 0.5f;
  fade.direction[1] = 0.25f;
  fade.first = {100.0f, 200.0f, 1.0f, 0.0f};
  fade.second = {300.0f, 400.0f, 0.5f, 0.25f};
  parameters->GetRegionFades().SetRegionFade(maco::kFarFadeRecordId, fade);
  // A default record under the next id: a block that picked the wrong record would show default
  // values instead of those above.
  parameters->GetRegionFades().SetRegionFade(maco::kFarFadeRecordId + 1, RegionFade());
  // The registration has to precede UpdateBlock, which looks the record up through it and returns
  // false when there is none.
  ASSERT_TRUE(maco::SetCullServices(&fx_.framework, parameters.Get()));

  maco::AreaParamBlock block;
  EXPECT_TRUE(block.UpdateBlock(&param_));
  // The colour-fade switch is 1.0: the shaders mix the fade colour in.
  const float anchor[4] = {10.0f, 20.0f, 1.0f, 1.0f};
  // The direction fills only the first two elements; the rest must be zero.
  const float vec[4] = {0.5f, 0.25f, 0.0f, 0.0f};
  const float param[4] = {100.0f, 200.0f, 1.0f, 0.0f};
  const float color[4] = {300.0f, 400.0f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(anchor[i], block.far_fade_anchor[i]) << i;
    EXPECT_EQ(vec[i], block.far_fade_vec[i]) << i;
    EXPECT_EQ(param[i], block.far_fade_param[i]) << i;
    EXPECT_EQ(color[i], block.far_fade_color_param[i]) << i;
  }
}

TEST_F(ParamBlockTest, BuffersPublishTheUpdatedBlock) {
  // AdoptRef takes over the reference that comes with the factory's raw pointer, so no second one
  // is left behind when the test ends.
  vitrel::SmartPtr<maco::EffectParamBufferBase> buffer(maco::CreateTrafficParamBuffer(), vitrel::AdoptRef());
  EXPECT_EQ(maco::kParamBufferLocked, buffer->GetMode());
  fx_.states()->SetFloat(maco::kFloatParamRoadNarrowFactor, 0.25f);
  // The block travels in three steps: the update fills the write side, Publish hands it over and
  // Acquire makes it the one ReadBlock returns.
  buffer->UpdateWriteBlock(&param_);
  buffer->Publish();
  buffer->Acquire();
  // The cast relies on the buffer coming from the traffic factory. The state number in the area
  // check below needs no cast.
  EXPECT_FLOAT_EQ(0.75f, static_cast<maco::TMCDynamicEffect*>(buffer->ReadBlock())->last);

  vitrel::SmartPtr<maco::EffectParamBufferBase> area(maco::CreateAreaParamBuffer(), vitrel::AdoptRef());
  area->UpdateWriteBlock(&param_);
  area->Publish();
  area->Acquire();
  EXPECT_EQ(14, area->ReadBlock()->state_number);
}

}  // namespace
