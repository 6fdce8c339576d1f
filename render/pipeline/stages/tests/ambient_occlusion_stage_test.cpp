// The ambient occlusion stage and its blur: the technique table, the block
// values the draws pass, what the stages queue and which work textures the
// blur keeps; on Mesa the disk occlusion of a concave crease against an
// open plane, pixels without depth and an algorithm without techniques.
#include "render/pipeline/stages/ambient_occlusion_stage.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/tests/stage_texture_support.h"
#include "render/pipeline/tests/stage_run_test_support.h"
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
namespace {

TEST(AmbientOcclusionTest, TechniqueByAlgorithmAndLevel) {
  struct Case {
    int32_t algorithm;
    int32_t level;
    uint64_t technique;
  };
  // A level outside 0 to 2 falls back to the LOW technique of its algorithm, as with level 3 for
  // both algorithms and -1 for algorithm 0. An algorithm outside the table gives 0, whatever the
  // level; the stage and GL tests below use algorithm 2 for that case.
  const Case cases[] = {
      {0, 0, builtin::TECH_SSAO_LOW},
      {0, 1, builtin::TECH_SSAO_MEDIUM},
      {0, 2, builtin::TECH_SSAO_HIGH},
      {0, 3, builtin::TECH_SSAO_LOW},
      {0, -1, builtin::TECH_SSAO_LOW},
      {1, 0, builtin::TECH_SSAO_UNITY_LOW},
      {1, 1, builtin::TECH_SSAO_UNITY_MEDIUM},
      {1, 2, builtin::TECH_SSAO_UNITY_HIGH},
      {1, 3, builtin::TECH_SSAO_UNITY_LOW},
      {2, 0, 0},
      {-1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SsaoTechnique(c.algorithm, c.level), c.technique) << c.algorithm << " " << c.level;
  }
}

TEST(AmbientOcclusionTest, BlockValuesOfBothAlgorithms) {
  SsaoSettings s;
  SsaoCamera camera;
  camera.near_distance = 1.0f;
  camera.far_distance = 1000.0f;
  // The projection and its inverse get different diagonal values, 2 and 0.5, so the matrix checks
  // below can tell which of the two each algorithm passes on.
  camera.projection.m[0] = 2.0f;
  camera.inverse_projection.m[0] = 0.5f;

  s.algorithm = kSsaoAlgorithmHemisphere;
  SsaoBlockValues v = SsaoValues(s, camera, 640.0f, 360.0f);
  const float params[4] = {1.0f, 20.0f, 0.8f, 1.0f};
  // Follows from near 1 and far 1000: 999 is their difference, 0.999 is 999 / 1000 and 0.001 is 1
  // / 1000.
  const float buffer[4] = {999.0f, 1.0f, 0.999f, 0.001f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v.first[i], params[i]) << i;
    EXPECT_FLOAT_EQ(v.third[i], buffer[i]) << i;
  }
  EXPECT_EQ(v.matrix.m[0], 2.0f);  // the projection itself
  EXPECT_EQ(v.fourth[0], 640.0f);
  EXPECT_EQ(v.fourth[1], 360.0f);
  EXPECT_EQ(v.fourth[2], 0.5f);

  // The same settings and camera go in again, so the different block layout comes from the
  // algorithm alone. The disk variant sends the target size with its reciprocals first and needs
  // the inverse projection to turn depth back into view positions.
  s.algorithm = kSsaoAlgorithmDisk;
  v = SsaoValues(s, camera, 640.0f, 360.0f);
  const float screen[4] = {640.0f, 360.0f, 1.0f / 640.0f, 1.0f / 360.0f};
  const float radius[4] = {20.0f, 0.5f, 1.0f, 1.0f};
  const float fade[4] = {900.0f, 1000.0f, 1.0f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v.first[i], screen[i]) << i;
    EXPECT_FLOAT_EQ(v.third[i], radius[i]) << i;
    EXPECT_FLOAT_EQ(v.fourth[i], fade[i]) << i;
  }
  EXPECT_EQ(v.matrix.m[0], 0.5f);  // the inverse projection
}

// A pipeline context, an occlusion record and pre-pass textures for the
// stages' Run.
struct OcclusionRig {
  // The targets hold addresses of the rig's own slots and viewport, not copies. A test can
  // therefore change a slot or the viewport between two runs and the next run sees it, but the rig
  // must neither be copied nor moved and must outlive the runs of its stages.
  OcclusionRig() {
    context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    camera.SetPerspective(60.0f, 1.0f, 2.0f, 500.0f);
    camera.LookAt(Vector3f(0, 0, 10), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 0);
    occlusion = MakeSmart<RenderTexture>(false, kGraphicsFormatR8, 32, 16, SamplerDesc(), false, 4);
    // The inputs are 40 by 20 while the occlusion texture and viewport are 32 by 16, so a size
    // taken from the wrong texture shows up in the checks.
    depth = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 40, 20, SamplerDesc(), false, 4);
    normal = MakeSmart<RenderTexture>(false, kGraphicsFormatRGB8, 40, 20, SamplerDesc(), false, 4);
    viewport.width = 32;
    viewport.height = 16;
    targets.frame_buffer = &frame_buffer;
    targets.colors[0] = &occlusion;
    targets.viewport = &viewport;
  }
  // Works for a stage type that has the three setters used here. Settings and, where the stage
  // takes them, inputs are left to the test, which has to set them before the first run.
  template <class Stage>
  SmartPtr<Stage> Make() {
    SmartPtr<Stage> stage = MakeSmart<Stage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    stage->SetTargets(&targets);
    return stage;
  }

  // Members are destroyed in reverse order, so the context goes last, after the slots have
  // released their textures.
  SmartPtr<PipelineContext> context;
  Camera camera;
  FrameBufferSlot frame_buffer;
  TextureSlot occlusion;
  TextureSlot depth;
  TextureSlot normal;
  Viewport viewport;
  PassTargetDesc targets;
};

TEST(AmbientOcclusionTest, StageQueuesOneDrawOfTheConfiguredAlgorithm) {
  OcclusionRig rig;
  SmartPtr<AmbientOcclusionStage> stage = rig.Make<AmbientOcclusionStage>();
  SsaoSettings s;
  stage->SetSettings(&s);
  // An empty slot rather than a null slot pointer: the slot exists but holds no texture, which is
  // enough for the stage to queue nothing.
  TextureSlot none;
  stage->SetInputs(&rig.depth, &none);
  EXPECT_TRUE(RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera).empty()) << "no normal texture";

  stage->SetInputs(&rig.depth, &rig.normal);
  std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 1u);
  auto* draw = dynamic_cast<SsaoRenderObj*>(queue[0]);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(dynamic_cast<SsaoUnityRenderObj*>(queue[0]), nullptr);
  // Near 2 and far 500 are the rig camera's values, so the draw carries the camera of the frame
  // and not the defaults of SsaoCamera.
  EXPECT_EQ(draw->GetCamera().near_distance, 2.0f);
  EXPECT_EQ(draw->GetCamera().far_distance, 500.0f);

  // The settings were handed over once by address; changing them here without another SetSettings
  // call is enough for the next run to pick the other draw class.
  s.algorithm = kSsaoAlgorithmHemisphere;
  queue = RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_NE(dynamic_cast<SsaoUnityRenderObj*>(queue[0]), nullptr);

  // SsaoTechnique gives 0 for algorithm 2, and the stage then queues no draw at all, even though
  // both inputs are present.
  s.algorithm = 2;
  EXPECT_TRUE(RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera).empty());
}

TEST(AmbientOcclusionTest, BlurStepIsHalfATexelBelowFactorOne) {
  struct Case {
    SsaoBlurRenderObj::Kind kind;
    float factor;
    float expected[2];
  };
  // The factor selects the step and does not scale it: 0.8 gives half a texel, while 1.0 and 2.5
  // both give one whole texel, 1 / 720 for the vertical pass. The horizontal and vertical passes
  // move along one axis, the final pass along both.
  const Case cases[] = {
      {SsaoBlurRenderObj::kHorizontal, 0.8f, {0.5f / 1280.0f, 0.0f}},
      {SsaoBlurRenderObj::kVertical, 0.8f, {0.5f / 720.0f, 0.0f}},
      {SsaoBlurRenderObj::kFinal, 0.8f, {0.5f / 1280.0f, 0.5f / 720.0f}},
      {SsaoBlurRenderObj::kHorizontal, 1.0f, {1.0f / 1280.0f, 0.0f}},
      {SsaoBlurRenderObj::kVertical, 2.5f, {1.0f / 720.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    float step[4];
    SsaoBlurRenderObj::SampleStep(c.kind, c.factor, 1280.0f, 720.0f, step);
    EXPECT_FLOAT_EQ(step[0], c.expected[0]) << c.kind << " " << c.factor;
    EXPECT_FLOAT_EQ(step[1], c.expected[1]) << c.kind << " " << c.factor;
  }
}

TEST(AmbientOcclusionTest, BlurKeepsTheWorkTexturesItsAlgorithmNeeds) {
  OcclusionRig rig;
  SmartPtr<SsaoBlurStage> stage = rig.Make<SsaoBlurStage>();
  SsaoBlurSettings s;
  s.enabled = 1;
  s.algorithm = kSsaoAlgorithmHemisphere;
  stage->SetSettings(&s);

  std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 3u);
  const SsaoBlurRenderObj::Kind kinds[3] = {SsaoBlurRenderObj::kHorizontal, SsaoBlurRenderObj::kVertical,
                                            SsaoBlurRenderObj::kFinal};
  const uint64_t techniques[3] = {builtin::TECH_HORIZONTAL_BLUR_UNITY, builtin::TECH_VERTICAL_BLUR_UNITY,
                                  builtin::TECH_FINAL_BLUR};
  // Work textures 0, 1 and 2 are the A, B and C of the comments below. They are fetched after the
  // run because the stage makes them while it runs.
  RenderTexture* b = stage->GetWorkTexture(1);
  RenderTexture* c = stage->GetWorkTexture(2);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b->GetFormat(), kGraphicsFormatRGBA8);
  // The size is that of the rig's viewport, 32 by 16.
  EXPECT_EQ(b->GetWidth(), 32);
  EXPECT_EQ(b->GetHeight(), 16);
  // Draw i reads entry i and writes entry i + 1. The chain starts and ends at the occlusion
  // texture, so the result lands where later readers expect it, and no draw samples the texture it
  // writes.
  RenderTexture* chain[4] = {rig.occlusion.Get(), b, c, rig.occlusion.Get()};
  for (int i = 0; i < 3; ++i) {
    auto* blur = dynamic_cast<SsaoBlurRenderObj*>(queue[i]);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->GetKind(), kinds[i]);
    EXPECT_EQ(blur->GetTechnique(), techniques[i]);
    EXPECT_EQ(blur->GetSource(), chain[i]) << i;
    EXPECT_EQ(blur->GetDestination(), chain[i + 1]) << i;
  }

  // Algorithm 0 keeps A, drops B and C and blurs through A.
  RenderTexture* a = stage->GetWorkTexture(0);
  // A already exists after the hemisphere run, although none of its three draws used it. The
  // pointer is kept to show that the switch to the disk algorithm reuses the texture instead of
  // making a new one.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFormat(), kGraphicsFormatR8);
  s.algorithm = kSsaoAlgorithmDisk;
  queue = RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(stage->GetWorkTexture(0), a);
  EXPECT_EQ(stage->GetWorkTexture(1), nullptr);
  EXPECT_EQ(stage->GetWorkTexture(2), nullptr);
  EXPECT_EQ(static_cast<SsaoBlurRenderObj*>(queue[1])->GetDestination(), rig.occlusion.Get());

  // A resized viewport replaces A.
  rig.viewport.width = 16;
  // The pointer taken earlier holds no reference and may dangle once this run replaces the
  // texture, so the checks below fetch the work texture again.
  RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_NE(stage->GetWorkTexture(0), nullptr);
  EXPECT_EQ(stage->GetWorkTexture(0)->GetWidth(), 16);

  // Switched off (or without an occlusion texture): nothing kept or drawn.
  s.enabled = 0;
  EXPECT_TRUE(RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera).empty());
  EXPECT_EQ(stage->GetWorkTexture(0), nullptr);
  // Switched on again, so that the empty slot alone accounts for the empty queue and the dropped
  // texture.
  s.enabled = 1;
  rig.occlusion = nullptr;
  EXPECT_TRUE(RunStageOnce(stage.Get(), rig.context.Get(), &rig.camera).empty());
  EXPECT_EQ(stage->GetWorkTexture(0), nullptr);
}

// --- Mesa ---------------------------------------------------------------------------

// A GL texture of `format` filled with `texels`, wrapped.
SmartPtr<RenderTexture> WrapTexture(OGLRenderSystem* rs, GLenum internal, GLenum format, uint32_t graphics_format,
                                    int w, int h, const std::vector<uint8_t>& texels, SmartPtr<OGLTexture>* wrapped) {
  // The caller gets two handles to one texture: the returned one goes into the draws, and the one
  // stored in wrapped is used to read the pixels back.
  return stage_test::WrapGlTexture(rs, internal, format, GL_UNSIGNED_BYTE, graphics_format, w, h, texels.data(),
                                   wrapped, SamplerDesc());
}

TEST(AmbientOcclusionGlTest, CreaseIsDarkerThanOpenGroundAndNoDepthStaysWhite) {
  // With 64 texels a row takes 64, 192 or 256 bytes in the three formats used here, each a
  // multiple of 4, which is GL's default unpack alignment.
  constexpr int kW = 64;
  constexpr int kH = 16;
  constexpr int kCrease = 32;
  constexpr int kNoDepthRows = 4;
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kW, kH, &rs));
  {
    // The inner scope makes everything that depends on the render system go away before it is
    // destroyed at the end of the test.
    SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs.Get());  // the built-in techniques
    RenderParameter parameter;
    parameter.render_system = rs.Get();

    // With the identity inverse projection a pixel's view position is
    // (2u - 1, 2v - 1, depth). Right of the crease an open floor at depth
    // 0.5 facing the viewer; left of it a wall rising towards the viewer
    // (slope 1.5) up to a flat top. The lowest rows have no depth.
    std::vector<uint8_t> depth_texels(kW * kH * 4, 0);
    std::vector<uint8_t> normal_texels(kW * kH * 3, 0);
    const float slope = 1.5f;
    const float wall_length = sqrtf(slope * slope + 1.0f);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Taken at the pixel centre: column 31 gives -0.015625 and column 32 gives 0.015625, so
        // the view position crosses 0 exactly at the crease, where wall and floor meet at depth
        // 0.5.
        const float view_x = (x + 0.5f) / kW * 2.0f - 1.0f;
        float d = 0.5f;
        float n[3] = {0.0f, 0.0f, -1.0f};
        if (x < kCrease) {
          // Column 22 still lies on the slope with a depth of about 0.055. Column 21 would come to
          // about 0.008, so columns 0 to 21 form the flat top at 0.05; without this limit the
          // depth would turn negative further left and could not be packed into bytes.
          d = 0.5f + slope * view_x;
          // Perpendicular to the slope: a step along the wall is (1, 0, 1.5), and its dot product
          // with (1.5, 0, -1) is 0. Dividing by the length, about 1.803, makes it a unit vector.
          n[0] = slope / wall_length;
          n[2] = -1.0f / wall_length;
          if (d < 0.05f) {
            d = 0.05f;
            n[0] = 0.0f;
            n[2] = -1.0f;
          }
        }
        // Blue takes the whole 255ths of the depth and green the remainder in 255ths of a step.
        // For 0.5 the product is 127.5, so blue is 127 and green 128, which decodes to 127 / 255 +
        // 128 / 65025, about 0.50001. Red, the finest channel, stays 0.
        const float scaled = d * 255.0f;
        const float b = floorf(scaled);
        const int i = y * kW + x;
        depth_texels[i * 4 + 2] = static_cast<uint8_t>(b);
        depth_texels[i * 4 + 1] =
            static_cast<uint8_t>(lroundf((scaled - b) * 255.0f) > 255 ? 255 : lroundf((scaled - b) * 255.0f));
        // Only alpha tells the two regions apart; the lowest rows carry a packed depth as well,
        // but an alpha of 0 marks it as absent.
        depth_texels[i * 4 + 3] = y < kNoDepthRows ? 0 : 0x40;
        // Maps -1 to 1 onto 0 to 255: a component of -1 becomes 0 and 0 becomes 128, so the wall
        // normal is stored as 234, 128, 57.
        for (int c = 0; c < 3; ++c)
          normal_texels[i * 3 + c] = static_cast<uint8_t>(lroundf((n[c] * 0.5f + 0.5f) * 255.0f));
      }
    }
    SmartPtr<OGLTexture> depth_gl;
    SmartPtr<OGLTexture> normal_gl;
    SmartPtr<OGLTexture> output_gl;
    SmartPtr<RenderTexture> depth =
        WrapTexture(rs.Get(), GL_RGBA8, GL_RGBA, kGraphicsFormatRGBA8, kW, kH, depth_texels, &depth_gl);
    SmartPtr<RenderTexture> normal =
        WrapTexture(rs.Get(), GL_RGB8, GL_RGB, kGraphicsFormatRGB8, kW, kH, normal_texels, &normal_gl);
    // A start value that differs from the 255 expected without depth, so both a skipped draw and a
    // completed one can be recognised in the result.
    const std::vector<uint8_t> grey(kW * kH, 77);
    SmartPtr<RenderTexture> output = WrapTexture(rs.Get(), GL_R8, GL_RED, kGraphicsFormatR8, kW, kH, grey, &output_gl);
    SmartPtr<RenderFrameBuffer> frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 0);

    SsaoSettings s;
    s.s2 = 1.0f;  // full strength
    SsaoCamera camera;
    camera.far_distance = 1000.0f;  // fades start at 900: none here

    // An algorithm without techniques leaves the texture alone.
    s.algorithm = 2;
    // The render object is a temporary that lives to the end of the statement, so Render has to
    // finish its work with the object within this call.
    MakeSmart<SsaoRenderObj>(output.Get(), normal.Get(), depth.Get(), frame_buffer.Get(), s, camera)
        ->Render(&parameter);
    for (uint8_t v : stage_test::ReadRedBytes(output_gl.Get(), kW, kH)) ASSERT_EQ(v, 77);

    s.algorithm = kSsaoAlgorithmDisk;
    MakeSmart<SsaoRenderObj>(output.Get(), normal.Get(), depth.Get(), frame_buffer.Get(), s, camera)
        ->Render(&parameter);
    const std::vector<uint8_t> ao = stage_test::ReadRedBytes(output_gl.Get(), kW, kH);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int y = 0; y < kNoDepthRows; ++y) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(ao[y * kW + x], 255) << "no depth at " << x << "," << y;
    }
    double crease = 0.0;
    double open = 0.0;
    int rows = 0;
    // Starts two rows above the strip without depth, which leaves rows 6 to 15: ten rows of three
    // columns, 30 texels for each average. The crease is sampled on its floor side, columns 32 to
    // 34, and the open ground at the right edge, columns 61 to 63.
    for (int y = kNoDepthRows + 2; y < kH; ++y, ++rows) {
      for (int x = kCrease; x < kCrease + 3; ++x) crease += ao[y * kW + x];
      for (int x = kW - 3; x < kW; ++x) open += ao[y * kW + x];
    }
    crease /= rows * 3;
    open /= rows * 3;
    // Open ground may lose one grey level on average. The crease has to be more than 8 levels
    // darker, so below 247 when the open ground reads 255.
    EXPECT_GE(open, 254.0) << "open ground is not occluded";
    EXPECT_LT(crease, open - 8.0) << "the crease is darker";

    // The render textures and the frame buffer are released before the GL textures they refer to.
    output.Reset();
    depth.Reset();
    normal.Reset();
    frame_buffer.Reset();
    output_gl.Reset();
    depth_gl.Reset();
    normal_gl.Reset();
  }
  // Runs while the EGL context still exists, since egl is declared before rs and is destroyed
  // after it.
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
