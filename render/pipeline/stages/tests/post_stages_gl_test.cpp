// The post chain on a headless OpenGL ES 3 context (Mesa): what each draw
// object sends to its technique (read from the technique's pixel-stage
// block after the draw) and a painted scene through the pipeline with
// bloom, colour grading, FXAA and FSR1, checked on the read-back pixels.
// The grading-table node and the framework's table cache are exercised
// against real textures here as well.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/lut_cache.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/dof_stage.h"
#include "render/pipeline/stages/grading_table_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"
#include "render/pipeline/stages/post_stages.h"
#include "render/pipeline/stages/shock_wave.h"
#include "render/pipeline/tests/stage_run_test_support.h"
#include "render/scene/renderer.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Runs the post effects at three depths: single draw objects, single stages, and whole pipeline
// frames. The fixture owns the context, the render system and a pipeline whose only renderer
// paints plain rectangles, so the input picture is known to the pixel. Direct draws go through the
// shared render parameter, and what they sent is read back from the technique's block; stage runs
// and frames end in a read-back of the surface. Settings are edited in place and count from the
// next frame, so frame tests usually take a plain frame, switch an effect on and compare the two.
// Clocks are replaced by globals the tests set by hand.
constexpr int kPgSize = 64;

// Paints the bound target: a background, then rectangles given as
// fractions of the current viewport (so the same picture comes out at any
// render scale).
class PgPainter : public Renderer {
 public:
  struct Rect {
    float x0, y0, x1, y1;
    Vector4f color;
  };
  Vector4f background{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<Rect> rects;

  // Reads the viewport from GL each time, so the picture follows the size the pipeline draws at:
  // an edge at 0.25 falls on pixel 16 of a 64-wide viewport and on pixel 10 of a 40-wide one.
  // Later rectangles cover earlier ones.
  void Render(RenderDrawParameter* p) override {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    Paint(p, vp[0], vp[1], vp[0] + vp[2], vp[1] + vp[3], background);
    for (const Rect& r : rects) {
      // Both edges are rounded on their own, rather than a start and a width, so rectangles that
      // share an edge fraction meet without a gap or an overlap.
      Paint(p, vp[0] + static_cast<int>(lroundf(r.x0 * vp[2])), vp[1] + static_cast<int>(lroundf(r.y0 * vp[3])),
            vp[0] + static_cast<int>(lroundf(r.x1 * vp[2])), vp[1] + static_cast<int>(lroundf(r.y1 * vp[3])), r.color);
    }
    // The last rectangle must not stay behind as the scissor, or it would clip whatever is drawn
    // after the painter.
    ScissorRenderObj none(nullptr);
    none.Render(p);
  }

 private:
  // Fills the pixels from (x0, y0) up to but not including (x1, y1) by clearing inside a scissor,
  // so no shader or geometry takes part in the input picture. The coordinates are cut to 16 bits,
  // far above the sizes used here.
  static void Paint(RenderDrawParameter* p, int x0, int y0, int x1, int y1, const Vector4f& color) {
    ScissorRect rect;
    rect.x = static_cast<int16_t>(x0);
    rect.y = static_cast<int16_t>(y0);
    rect.width = static_cast<int16_t>(x1 - x0);
    rect.height = static_cast<int16_t>(y1 - y0);
    ScissorRenderObj scissor(&rect);
    scissor.Render(p);
    ClearRenderObj clear(1, color, 0, 0, 1.0f);
    clear.Render(p);
  }
};

// Shared set-up for the GL tests. A test either calls Frame for a full pipeline frame, or renders
// objects itself with parameter_ and looks at the blocks, the textures or the surface.
class PostGlTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: context and render system, then the framework that points to it,
  // then the pipeline made from the framework. If the first assertion fails, the test body is
  // skipped but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kPgSize, &rs_));
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = MakeSmart<RenderPipeline>(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    // A constant seed, so that frames compared pixel by pixel do not depend on a varying one.
    pipeline_->SetDitherSeed(3);
    camera_ = MakeSmart<Camera>(0);
    CameraViewport viewport;
    viewport.width = kPgSize;
    viewport.height = kPgSize;
    camera_->SetViewport(viewport);
    // These flags alone switch no effect on: a frame taken with the default post settings is still
    // not post-processed, and the tests turn effects on through Post().
    pipeline_->GetSettings().frame_flags = kPipelineFlagBloom | kPipelineFlagFxaa;
    painter_ = MakeSmart<PgPainter>();
    parameter_.render_system = rs_.Get();
  }
  // Drops the users of the render system before destroying it. The framework is a plain member
  // that outlives this call, so its pointer is cleared instead. The check on rs_ covers a SetUp
  // that stopped at its first assertion.
  void TearDown() override {
    painter_.Reset();
    pipeline_.Reset();
    camera_.Reset();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // The live settings by reference; an edit shows in the next Frame(), not in pixels already read.
  PostEffectSettings& Post() { return pipeline_->GetSettings().post_effects; }

  // One depth-of-field pass over `color` with `depth` (packed b, g bytes),
  // drawn on the surface: its pixels and the stage, whose focus mask the
  // run reads.
  struct DofRun {
    std::vector<uint8_t> pixels;
    // The stage's context and settings, kept as long as the stage.
    SmartPtr<PipelineContext> context;
    // Kept on the heap because the stage holds a pointer into it; moving a DofRun then leaves that
    // address unchanged.
    std::unique_ptr<PipelineStageSettings> settings;
    // Declared last and so destroyed first, before the settings and the context it points to.
    SmartPtr<DofStage> stage;
    // The focus mask's red value at (x, y).
    float MaskAt(int x, int y) const {
      // Attaches the stage's mask texture to a temporary framebuffer and reads one pixel as
      // floats. Bytes would be too coarse for the callers: 0.5 would come back as 128 / 255 =
      // 0.502, outside their tolerance of 0.001. The default framebuffer is bound again
      // afterwards.
      RenderTexture* mask = stage->GetWork(DofStage::kMask);
      GLuint fb = 0;
      glGenFramebuffers(1, &fb);
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             static_cast<OGLTexture*>(mask->GetTexture())->GetInner()->GetName(), 0);
      float m[4] = {0, 0, 0, 0};
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, m);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fb);
      return m[0];
    }
  };
  // Wires up a lone stage with its own context, runs it once and draws its queue in order. The
  // slots, viewport and frame buffer passed by address are locals or parameters of this call, so
  // the returned stage serves for reading its work textures and must not be run again. A caller
  // sets parameter_.camera beforehand, as the draws take it from there.
  DofRun RunDof(TextureSlot color_slot, TextureSlot depth_slot, Camera* camera) {
    TextureSlot output_slot;
    DofRun run;
    run.context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    PipelineContext* context = run.context.Get();
    run.settings = std::make_unique<PipelineStageSettings>();
    run.settings->post.depth_of_field.enabled = 1;
    run.stage = MakeSmart<DofStage>();
    run.stage->SetSettings(&run.settings->post.depth_of_field);
    run.stage->SetInputs(&color_slot, &depth_slot, &output_slot);
    run.stage->SetContext(context);
    run.stage->SetRegistry(context->GetStageRegistry());
    Viewport screen;
    screen.width = kPgSize;
    screen.height = kPgSize;
    FrameBufferSlot frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 10);
    run.stage->SetSharedInputs(nullptr, &screen, nullptr, &frame_buffer, nullptr);
    for (RenderObj* object : RunStageOnce(run.stage.Get(), context, camera)) object->Render(&parameter_);
    run.pixels = egl_.ReadPixels();
    return run;
  }

  // One whole frame. The painter is added anew for each frame and must be in place before Layout;
  // Prepare and Render follow in that order, and the surface is read only after the drawing.
  std::vector<uint8_t> Frame() {
    pipeline_->AddRenderer(painter_.Get());
    pipeline_->Layout(camera_.Get());
    pipeline_->Prepare();
    pipeline_->Render();
    return egl_.ReadPixels();
  }

  template <class T>
  T* Stage(int32_t id) const {
    // Gives null when the stage under this id is not a T, so a wrong pairing of type and id shows
    // up as a null pointer rather than a bad cast.
    return dynamic_cast<T*>(pipeline_->GetGraph()->FindStage(id));
  }

  // Floats of member `index` of the pixel-stage block of `technique`.
  std::vector<float> Member(uint64_t technique, uint32_t index, uint32_t count) {
    // The block keeps the values of the latest draw, so this must be called before the technique
    // is drawn again. Pass 0 and stage index 1 select the pixel-stage table. An unknown technique
    // or index yields an empty vector, which fails the caller's comparison; `count` must not
    // exceed the floats the member holds.
    Technique* t = rs_->GetRenderManager()->FindTechnique(technique);
    ShaderParameter* table = t != nullptr ? t->GetPass(0)->GetStageParameter(1) : nullptr;
    if (table == nullptr || index >= table->GetMemberCount()) return {};
    const float* data = reinterpret_cast<const float*>(table->GetMemberData(index));
    return std::vector<float>(data, data + count);
  }

  // Largest difference of a colour byte, in levels of 0..255. Alpha is skipped, and only the
  // length common to both images is compared.
  static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (i % 4 == 3) continue;
      worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    }
    return worst;
  }
  // Points into the given vector, so the image must outlive the result. The coordinates are not
  // checked.
  static const uint8_t* Px(const std::vector<uint8_t>& p, int x, int y) { return &p[(y * kPgSize + x) * 4]; }
  // A plain sum of the three colour bytes, 0..765, without the usual luminance weights.
  static int Luma(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* q = Px(p, x, y);
    return q[0] + q[1] + q[2];
  }

  // Creates the GL texture at once, because callers take GetTexture() or draw with it right away.
  // EXPECT is used since ASSERT cannot stand in a function that returns a value.
  SmartPtr<RenderTexture> MakeTex(int32_t w, int32_t h) {
    SmartPtr<RenderTexture> t = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, static_cast<uint16_t>(w),
                                                         static_cast<uint16_t>(h), SamplerDesc(), false, 4);
    EXPECT_TRUE(t->EnsureCreated(rs_.Get()));
    return t;
  }

  // The context is declared first and so destroyed last, after the members that may still hold GL
  // objects.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Framework framework_;
  SmartPtr<RenderPipeline> pipeline_;
  SmartPtr<Camera> camera_;
  SmartPtr<PgPainter> painter_;
  // For objects drawn outside the pipeline. Its camera is null except while a depth-of-field test
  // has set one; such a test must clear it again, because its camera is a local.
  RenderParameter parameter_;
};

// --- draw objects -------------------------------------------------------------------

TEST_F(PostGlTest, BlurObjectsSendDirectionAndTheirOwnTexelSizes) {
  SmartPtr<RenderObjAllocator> factory = MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity);
  SmartPtr<RenderTexture> source = MakeTex(256, 128);
  SmartPtr<BloomHighBlurRenderObj> high = factory->Create<BloomHighBlurRenderObj>();
  // Direction 0 has to arrive as -1 and direction 1 as 1, so the shader can use the value as a
  // sign; a plain 0 would cancel a product. The second member is the source size in texels, not
  // its inverse.
  high->Set(source.Get(), 0, 1.5f, 0.75f);
  high->Render(&parameter_);
  EXPECT_EQ(Member(builtin::TECH_POST_BlOOM_HIGH_EFFECT, 0, 1), std::vector<float>{-1.0f}) << "not 0";
  EXPECT_EQ(Member(builtin::TECH_POST_BlOOM_HIGH_EFFECT, 1, 2), (std::vector<float>{256.0f, 128.0f}));
  EXPECT_EQ(Member(builtin::TECH_POST_BlOOM_HIGH_EFFECT, 2, 1), std::vector<float>{1.5f});
  EXPECT_EQ(high->GetRecord().blend_preset, 2);
  // Without this call the object blends with preset 2, as checked above; clearing the flag gives
  // preset 0.
  high->SetBlendFlag(0);
  high->Set(source.Get(), 1, 1.0f, 1.0f);
  high->Render(&parameter_);
  EXPECT_EQ(Member(builtin::TECH_POST_BlOOM_HIGH_EFFECT, 0, 1), std::vector<float>{1.0f});
  EXPECT_EQ(high->GetRecord().blend_preset, 0);

  // One settings vector handed to two dual-blur objects of different sizes.
  SmartPtr<RenderTexture> small = MakeTex(128, 64);
  const float threshold[4] = {0.5f, 0.25f, 0.5f, 0.5f};
  // The first two entries are filled in by each object with one over the size of its first
  // texture: 1 / 256 and 1 / 128, then 1 / 128 and 1 / 64. The last two pass through. Both objects
  // read this one array, so neither may write its own texel size into it.
  const float settings[4] = {0.0f, 0.0f, 1.25f, 1.0f};
  struct Case {
    RenderTexture* first;
    float texel[2];
  };
  for (const Case& c : {Case{source.Get(), {0.00390625f, 0.0078125f}}, Case{small.Get(), {0.0078125f, 0.015625f}}}) {
    SmartPtr<DualBlurRenderObj> blur = factory->Create<DualBlurRenderObj>();
    blur->Set(c.first, 1, source.Get(), 0, threshold, settings, 0, 3.0f);
    blur->Render(&parameter_);
    EXPECT_EQ(blur->GetRecord().technique, builtin::TECH_POST_DUAL_BLUR_LOW);
    EXPECT_EQ(Member(builtin::TECH_POST_DUAL_BLUR_LOW, 3, 4),
              (std::vector<float>{c.texel[0], c.texel[1], 1.25f, 1.0f}));
    EXPECT_EQ(Member(builtin::TECH_POST_DUAL_BLUR_LOW, 2, 4), std::vector<float>(threshold, threshold + 4));
    EXPECT_EQ(Member(builtin::TECH_POST_DUAL_BLUR_LOW, 4, 1), std::vector<float>{3.0f});
    EXPECT_EQ(Member(builtin::TECH_POST_DUAL_BLUR_LOW, 0, 2), (std::vector<float>{1.0f, 0.0f}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostGlTest, TheCompositeChoosesItsTechniqueFromWhatIsSetAndNeverSendsTheSpareFactor) {
  SmartPtr<RenderObjAllocator> factory = MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity);
  SmartPtr<RenderTexture> source = MakeTex(32, 32);
  SmartPtr<RenderTexture> table_source = MakeTex(32, 32);
  // Serves as custom table or as noise, depending on the case. Its contents do not matter, as only
  // the bindings and the block are checked.
  SmartPtr<Texture> table(table_source->GetTexture());
  Texture* const src = source->GetTexture();
  struct Case {
    const char* name;
    bool custom;
    bool noise;
    uint64_t technique;
    int32_t texture_count;
    std::vector<float> uber;
  };
  // Columns: name, custom table set, noise set, expected technique, number of bound textures,
  // first block member. An input that is not set still takes up its position and gets the source
  // texture there, so no binding is empty.
  const Case cases[] = {
      {"source only", false, false, builtin::TECH_UBER_BLOOM_EFFECT, 2, {0, 0, 0, 0}},
      {"custom table only", true, false, builtin::TECH_UBER_BLOOM_LUTBAKER_EFFECT, 4, {0, 1, 1, 0}},
      {"noise without tables", false, true, builtin::TECH_UBER_EFFECT, 5, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    std::vector<float> sent[2];
    // The same draw twice, with only the spare factor changed. Any trace of it in the block would
    // make the two copies differ.
    for (float spare : {1.0f, 123.0f}) {
      CompositeParams params;
      params.source_color = source;
      params.spare_factor = spare;
      if (c.custom) params.custom_table = table;
      if (c.noise) params.noise_texture = table;
      SmartPtr<UberRenderObj> uber = factory->Create<UberRenderObj>();
      uber->SetParameters(params);
      uber->Render(&parameter_);
      const PostDrawRecord& r = uber->GetRecord();
      EXPECT_EQ(r.technique, c.technique) << c.name;
      // Asserted, not just expected, because the checks below index the texture list by this
      // count.
      ASSERT_EQ(r.texture_count, c.texture_count) << c.name;
      EXPECT_EQ(r.textures[0], src) << c.name;
      EXPECT_EQ(r.textures[1], src) << c.name << ": no bloom: the source again";
      if (c.texture_count >= 4) {
        EXPECT_EQ(r.textures[3], src) << c.name << ": no colour table";
      }
      if (c.noise) {
        EXPECT_EQ(r.textures[2], src) << c.name << ": no custom table";
      }
      EXPECT_EQ(Member(c.technique, 0, 4), c.uber) << c.name;
      Technique* t = rs_->GetRenderManager()->FindTechnique(c.technique);
      ShaderParameter* block = t->GetPass(0)->GetStageParameter(1);
      // Copies the whole block, not one member, and does so before the next round overwrites it.
      // The size is in bytes, hence the division.
      sent[spare == 1.0f ? 0 : 1] =
          std::vector<float>(reinterpret_cast<const float*>(block->GetData()),
                             reinterpret_cast<const float*>(block->GetData()) + block->GetDataSize() / sizeof(float));
    }
    EXPECT_EQ(sent[0], sent[1]) << c.name << ": the spare factor reached the block";
  }
}

// --- pipeline frames ----------------------------------------------------------------

TEST_F(PostGlTest, GradingBakesAnIdentityTableAndRebakesOnlyOnARealChange) {
  painter_->background = Vector4f{0.2f, 0.5f, 0.8f, 1.0f};
  painter_->rects = {{0.25f, 0.25f, 0.75f, 0.5f, Vector4f{0.9f, 0.3f, 0.1f, 1.0f}},
                     {0.5f, 0.6f, 0.9f, 0.9f, Vector4f{0.05f, 0.95f, 0.4f, 1.0f}}};
  const std::vector<uint8_t> plain = Frame();
  EXPECT_FALSE(pipeline_->IsPostProcessing());

  // The table goes through 8-bit storage and a lookup, so an identity may still move a channel by
  // one level; the check below allows that much.
  Post().SetColorAdjustment(1);
  std::vector<uint8_t> graded = Frame();
  EXPECT_TRUE(pipeline_->IsPostProcessing());
  EXPECT_LE(MaxDiff(graded, plain), 1) << "the default settings bake the identity";
  auto* grading = Stage<ColorGradingStage>(kStageColorGrading);
  ASSERT_NE(grading, nullptr);
  EXPECT_EQ(grading->GetBakeCount(), 1);
  Frame();
  EXPECT_EQ(grading->GetBakeCount(), 1) << "nothing changed: no bake";
  // Equal to the value already in place. The setter is still called, which shows that a bake
  // follows from changed content and not from the call.
  const float same[3] = {0.0f, 0.0f, 0.0f};
  Post().Grading().SetHueSatCon(same);
  Frame();
  EXPECT_EQ(grading->GetBakeCount(), 1) << "the same value is no change";

  const float grey[3] = {0.0f, -100.0f, 0.0f};
  Post().Grading().SetHueSatCon(grey);
  graded = Frame();
  EXPECT_EQ(grading->GetBakeCount(), 2);
  int worst = 0;
  // Finds the widest gap between two channels of any pixel. A grey picture has none, apart from
  // rounding in the table.
  for (int i = 0; i < kPgSize * kPgSize; ++i) {
    const uint8_t* q = &graded[i * 4];
    worst = std::max({worst, std::abs(q[0] - q[1]), std::abs(q[1] - q[2]), std::abs(q[0] - q[2])});
  }
  EXPECT_LE(worst, 2) << "saturation -100 leaves grey";

  // An HDR switch re-bakes into a float table even with nothing else changed.
  Post().SetHighDynamicRange(true);
  Frame();
  EXPECT_EQ(grading->GetBakeCount(), 3);
  ASSERT_NE(grading->GetTableSlot()->Get(), nullptr);
  EXPECT_EQ(grading->GetTableSlot()->Get()->GetFormat(), kGraphicsFormatRGBA16F);
  Post().SetHighDynamicRange(false);
  Frame();
  // The slot is read again rather than kept from above, since the switch changes the table's
  // format and so its texture.
  EXPECT_EQ(grading->GetTableSlot()->Get()->GetFormat(), kGraphicsFormatRGBA8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostGlTest, BloomBrightensPixelsNearABrightSpotAndLeavesFarOnes) {
  painter_->background = Vector4f{0.1f, 0.1f, 0.1f, 1.0f};
  // On 64 pixels the edges 0.45 and 0.55 round to 29 and 35, so the spot covers pixels 29 to 34.
  // The spot's 1.0 lies above the threshold of 0.6 and the background's 0.1 below it, so only the
  // spot feeds the bloom.
  painter_->rects = {{0.45f, 0.45f, 0.55f, 0.55f, Vector4f{1.0f, 1.0f, 1.0f, 1.0f}}};
  const std::vector<uint8_t> plain = Frame();
  Post().SetSceneBloom(1);
  Post().SetBloomThreshold(0.6f);
  Post().SetBloomIntensity(6.0f);
  const std::vector<uint8_t> bloomed = Frame();
  auto* bloom = Stage<BloomStage>(kStageBloom);
  ASSERT_NE(bloom, nullptr);
  ASSERT_TRUE(bloom->IsEnabled());
  EXPECT_EQ(bloom->GetLevelCount(), 3);
  // Just outside the spot: brighter.
  for (int dx : {5, -6}) {
    EXPECT_GT(Luma(bloomed, 32 + dx, 32), Luma(plain, 32 + dx, 32) + 6) << dx;
  }
  // Far corners: unchanged within 2 levels.
  for (int x : {1, 62}) {
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(Px(bloomed, x, 1)[c] - Px(plain, x, 1)[c]), 2) << x;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostGlTest, FxaaKeepsAFlatImageAndSoftensAStaircase) {
  painter_->background = Vector4f{0.3f, 0.6f, 0.2f, 1.0f};
  const std::vector<uint8_t> flat_plain = Frame();
  Post().SetFxaa(1);
  const std::vector<uint8_t> flat_fxaa = Frame();
  ASSERT_TRUE(Stage<FxaaStage>(kStageFxaa)->IsEnabled());
  EXPECT_EQ(MaxDiff(flat_fxaa, flat_plain), 0) << "a flat image passes exactly";

  // A staircase of black on white, one texel per step.
  painter_->background = Vector4f{1.0f, 1.0f, 1.0f, 1.0f};
  painter_->rects.clear();
  for (int i = 0; i < 32; ++i) {
    // Multiples of 1 / 64 are exact in a float, so every step lands on its own pixel row: row 16 +
    // i is black from x = 0 up to column 16 + i.
    const float y0 = static_cast<float>(16 + i) / kPgSize;
    painter_->rects.push_back(
        {0.0f, y0, static_cast<float>(16 + i) / kPgSize, y0 + 1.0f / kPgSize, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}});
  }
  // FXAA is still on from the flat part, so the filtered frame is taken first and the plain one
  // after switching it off.
  const std::vector<uint8_t> stairs_fxaa = Frame();
  Post().SetFxaa(0);
  const std::vector<uint8_t> stairs_plain = Frame();
  // Counts horizontal neighbours that jump by more than 600 of the 765 between black and white.
  // The plain staircase has one such jump in each of its 32 rows; a softened edge splits the jump
  // into smaller ones that no longer count.
  auto hard_steps = [](const std::vector<uint8_t>& p) {
    int steps = 0;
    for (int y = 0; y < kPgSize; ++y) {
      for (int x = 1; x < kPgSize; ++x) steps += std::abs(Luma(p, x, y) - Luma(p, x - 1, y)) > 600 ? 1 : 0;
    }
    return steps;
  };
  EXPECT_LT(hard_steps(stairs_fxaa), hard_steps(stairs_plain));
  // Away from the edge nothing changes.
  EXPECT_EQ(Luma(stairs_fxaa, 60, 4), Luma(stairs_plain, 60, 4));
}

TEST_F(PostGlTest, Fsr1DrawsTheSceneAtTheRenderScaleAndUpscalesToTheFullView) {
  painter_->background = Vector4f{0.8f, 0.8f, 0.8f, 1.0f};
  // Two blocks in opposite corners that meet at the centre, leaving wide flat areas and few edge
  // pixels.
  painter_->rects = {{0.0f, 0.0f, 0.5f, 0.5f, Vector4f{0.1f, 0.2f, 0.7f, 1.0f}},
                     {0.5f, 0.5f, 1.0f, 1.0f, Vector4f{0.7f, 0.1f, 0.1f, 1.0f}}};
  const std::vector<uint8_t> native = Frame();
  Post().SetFsr1(1);
  const std::vector<uint8_t> upscaled = Frame();
  // Upscaling and sharpening are two stages of one class, told apart only by their ids, so both
  // must be looked up and checked.
  auto* easu = Stage<Fsr1Stage>(kStageUpscale);
  ASSERT_TRUE(easu->IsEnabled());
  EXPECT_TRUE(Stage<Fsr1Stage>(kStageSharpen)->IsEnabled());
  EXPECT_EQ(Member(builtin::FSR1_EASU, 0, 2), (std::vector<float>{0.65f, 0.65f}));
  // Block interiors match the native frame; only a band around the block
  // edges may differ (the picture was drawn at 0.65 of the size). Tolerance:
  // at least 85 % of the pixels within 8 levels.
  int close = 0;
  for (int i = 0; i < kPgSize * kPgSize; ++i) {
    bool ok = true;
    // A pixel counts only if all three channels are close. Of 4096 pixels at least 3481 must pass,
    // which leaves 615 for the bands along the block edges.
    for (int c = 0; c < 3; ++c) ok = ok && std::abs(upscaled[i * 4 + c] - native[i * 4 + c]) <= 8;
    close += ok ? 1 : 0;
  }
  EXPECT_GE(close, kPgSize * kPgSize * 85 / 100);
  // A stricter limit well inside the first block, 24 pixels from its nearest inner edge, where
  // resampling has only one colour to work with.
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(Px(upscaled, 8, 8)[c] - Px(native, 8, 8)[c]), 3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- grading tables of map content --------------------------------------------------

TEST_F(PostGlTest, ADroppedTableBakeIsQueuedAgainAndBakedLater) {
  SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
  SmartPtr<GradingTableStage> stage = MakeSmart<GradingTableStage>();
  stage->SetContext(context.Get());
  stage->SetRegistry(context->GetStageRegistry());
  Camera camera;
  ColorAdjustment adjustment;
  adjustment.temperature = -60.0f;
  SmartPtr<Texture> target = SmartPtr<Texture>::Adopt(rs_->CreateTexture());
  // The temporary request pointer is gone after this statement, so the stage has to hold its own
  // reference for the request to stay pending.
  stage->AddRequest(MakeSmart<GradingTableRequest>(target.Get(), adjustment, 4, false, false).Get());
  EXPECT_EQ(stage->PendingCount(), 1);
  std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), context.Get(), &camera);
  ASSERT_EQ(queue.size(), 1u);
  // Running the stage moves the request out of the waiting list and into the queued object.
  EXPECT_EQ(stage->PendingCount(), 0);
  // The frame is dropped: its queue goes without drawing.
  for (int32_t i = 0; i < StageNode::kQueueCount; ++i) stage->GetStageNode()->BeginFrame(i);
  // These raw pointers belong to the released queue and must not be used any more.
  queue.clear();
  ASSERT_EQ(stage->PendingCount(), 1) << "the dropped bake waits in the retry list";
  queue = RunStageOnce(stage.Get(), context.Get(), &camera);
  ASSERT_EQ(queue.size(), 1u);
  auto* bake = dynamic_cast<GradingTableRenderObj*>(queue[0]);
  ASSERT_NE(bake, nullptr);
  // Only this draw performs the bake; queuing it again was not enough. The rendered flag is what
  // separates it from the dropped one.
  bake->Render(&parameter_);
  EXPECT_TRUE(bake->IsRendered());
  EXPECT_TRUE(target->IsValid());
  // A 16 x 4 strip: a temperature of -60 cools, so blue exceeds red.
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         static_cast<OGLTexture*>(target.Get())->GetInner()->GetName(), 0);
  uint8_t texel[4] = {0, 0, 0, 0};
  glReadPixels(15, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);  // the white corner
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  EXPECT_GT(texel[2], texel[0] + 20);
}

// The cache takes its clock as a plain function, so the time lives in a global. A test sets it
// before use, as the value stays from one test to the next.
int64_t g_pg_seconds = 100;
int64_t PgSeconds() { return g_pg_seconds; }

TEST_F(PostGlTest, TheTableCacheKeysByContentKeepsHeldTablesAndPurgesUnusedOnes) {
  // Declared before the cache, so the list the sink writes to outlives it.
  std::vector<SmartPtr<GradingTableRequest>> requests;
  LutCache cache(&framework_);
  cache.SetClock(&PgSeconds);
  // The lambda captures nothing and receives the list as its untyped argument. Returning true
  // reports the request as taken; the list then holds a reference to it.
  cache.SetRequestSink(
      [](void* list, GradingTableRequest* r) {
        static_cast<std::vector<SmartPtr<GradingTableRequest>>*>(list)->emplace_back(r);
        return true;
      },
      &requests);
  g_pg_seconds = 100;
  ColorAdjustment a;
  ColorAdjustment b;
  b.lift[2] = 1.001f;  // differs only in the blue of lift
  // The field is written directly, so the test raises this flag itself before the key is asked
  // for.
  b.dirty = true;
  Texture* ta = cache.GetLut(&a);
  Texture* tb = cache.GetLut(&b);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_NE(a.GetKey(), b.GetKey());
  EXPECT_NE(ta, tb);
  EXPECT_EQ(cache.GetLut(&a), ta) << "a hit";
  // Two requests for three lookups: the hit queued nothing.
  EXPECT_EQ(requests.size(), 2u);
  requests.clear();  // baked and released

  // b is held by a renderer: it survives any number of purges.
  SmartPtr<Texture> held(tb);
  g_pg_seconds = 105;
  for (int i = 0; i < 3; ++i) cache.Purge();
  EXPECT_EQ(cache.GetEntryCount(), 1u) << "a went (unused for 5 s), b is held";
  // Requested every second, an unheld table stays.
  held.Reset();
  for (int s = 0; s < 4; ++s) {
    g_pg_seconds = 106 + s;
    // Asked for before the purge, and in that order: this table was last requested at 100, as long
    // ago as the one dropped above, and is no longer held. Each lookup renews its use, so the
    // purge in the same second leaves it.
    EXPECT_EQ(cache.GetLut(&b), tb);
    cache.Purge();
  }
  EXPECT_EQ(cache.GetEntryCount(), 1u);
  // The last lookup was at 109, so the table is now 2 s old.
  g_pg_seconds = 111;
  cache.Purge();
  EXPECT_EQ(cache.GetEntryCount(), 0u) << "unused for 2 s";

  // One neutral table, however often asked for.
  Texture* neutral = cache.GetLut(nullptr);
  ASSERT_NE(neutral, nullptr);
  EXPECT_EQ(cache.GetLut(nullptr), neutral);
  // The list was emptied earlier, so this one request is the neutral table's. It also shows that
  // the four lookups in the loop were hits.
  EXPECT_EQ(requests.size(), 1u);
  // A format flag change drops everything; the next request bakes again.
  cache.GetLut(&a);
  cache.SetHdr(true);
  EXPECT_EQ(cache.GetEntryCount(), 0u);
  cache.GetLut(&a);
  EXPECT_EQ(requests.back()->GetFormat(), kLutFormatHdr);
  cache.SetHdr(false);
  EXPECT_EQ(cache.GetEntryCount(), 0u);
}

// --- depth of field -----------------------------------------------------------------

// A wrapped RGBA8 texture of `texels` (w x h), nearest filtered.
SmartPtr<RenderTexture> PgWrapped(OGLRenderSystem* rs, int w, int h, const std::vector<uint8_t>& texels) {
  // `texels` must hold w * h * 4 bytes. Nearest filtering matters for packed depths, whose bytes
  // cannot be blended. If the wrapper cannot be made the result is null, which callers can assert
  // on.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  TextureDesc desc;
  desc.format = kGraphicsFormatRGBA8;
  desc.width = static_cast<uint16_t>(w);
  desc.height = static_cast<uint16_t>(h);
  SmartPtr<OGLTexture> wrapped = MakeSmart<OGLTexture>(rs);
  if (wrapped->Create(name, kOGLTextureWrapped, desc) != 0) return SmartPtr<RenderTexture>();
  return MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                  SamplerDesc(), false, 4, wrapped.Get());
}

TEST_F(PostGlTest, DepthOfFieldKeepsTheFocusBandAndBlursBeyondIt) {
  // A checkerboard of 2-texel cells; the camera sees from 1 to 10000.
  std::vector<uint8_t> checker(kPgSize * kPgSize * 4);
  for (int y = 0; y < kPgSize; ++y) {
    for (int x = 0; x < kPgSize; ++x) {
      // Columns 0 and 1 of the first row are 30, columns 2 and 3 are 230, and so on, so neighbours
      // across a cell edge differ by 200.
      const uint8_t v = ((x / 2 + y / 2) % 2) != 0 ? 230 : 30;
      uint8_t* t = &checker[(y * kPgSize + x) * 4];
      t[0] = t[1] = t[2] = v;
      t[3] = 255;
    }
  }
  SmartPtr<RenderTexture> color = PgWrapped(rs_.Get(), kPgSize, kPgSize, checker);
  ASSERT_NE(color, nullptr);
  Camera camera;
  camera.SetPerspective(45.0f, 1.0f, 1.0f, 10000.0f);
  camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
  camera.UpdateMatrices();
  parameter_.camera = &camera;
  // Packed depths (b, g bytes): one nearer than the band (mask 0, blurred
  // by the near chain) and one inside it (mask 0.5, unchanged).
  struct Case {
    uint8_t b, g;
    bool sharp;
  };
  // By the packing b / 255 + g / 65025 the two depths are about 0.99943 and 0.99995. They lie so
  // close together because a perspective depth range from 1 to 10000 crowds distant surfaces near
  // 1.
  for (const Case& c : {Case{254, 218, false}, Case{254, 252, true}}) {
    std::vector<uint8_t> packed(kPgSize * kPgSize * 4, 0);
    for (int i = 0; i < kPgSize * kPgSize; ++i) {
      packed[i * 4 + 1] = c.g;
      packed[i * 4 + 2] = c.b;
      packed[i * 4 + 3] = 255;
    }
    const DofRun run = RunDof(color, PgWrapped(rs_.Get(), kPgSize, kPgSize, packed), &camera);
    const std::vector<uint8_t>& out = run.pixels;
    EXPECT_NEAR(run.MaskAt(5, 5), c.sharp ? 0.5f : 0.0f, 1e-3) << "the focus mask";
    // Local contrast: neighbours across cell edges.
    int contrast = 0;
    for (int y = 4; y < kPgSize - 4; ++y) {
      for (int x = 4; x < kPgSize - 4; ++x)
        contrast = std::max(contrast, std::abs(Px(out, x, y)[0] - Px(out, x + 1, y)[0]));
    }
    // In focus the picture must come back almost exactly; out of focus it is enough that the
    // contrast falls from 200 to below 150.
    if (c.sharp) {
      EXPECT_LE(MaxDiff(out, checker), 1) << "the focus band passes unchanged";
    } else {
      EXPECT_LT(contrast, 150) << "outside the band the checkerboard blurs";
    }
  }
  // The camera is a local of this test, while parameter_ lives on into TearDown.
  parameter_.camera = nullptr;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An upscaled frame: the scene drew into the lower left part of its colour
// texture only (the depth is that part's size), the rest holds the clear
// colour. The part outside the depth is in focus in the mask, so that no
// blurred layer carries the clear colour into the drawn part's edges.
TEST_F(PostGlTest, DepthOfFieldKeepsTheUndrawnPartOutOfTheDrawnPart) {
  // The drawn part is 40 x 40 of the 64 x 64 texture. The two greys are 155 levels apart, so a
  // share of 1 % from the undrawn part already shifts a drawn pixel by about 1.5 levels.
  constexpr int kDrawn = 40;
  constexpr uint8_t kDrawnGrey = 100;
  constexpr uint8_t kClearGrey = 255;
  std::vector<uint8_t> scene(kPgSize * kPgSize * 4);
  for (int y = 0; y < kPgSize; ++y) {
    for (int x = 0; x < kPgSize; ++x) {
      uint8_t* t = &scene[(y * kPgSize + x) * 4];
      t[0] = t[1] = t[2] = (x < kDrawn && y < kDrawn) ? kDrawnGrey : kClearGrey;
      t[3] = 255;
    }
  }
  SmartPtr<RenderTexture> color = PgWrapped(rs_.Get(), kPgSize, kPgSize, scene);
  ASSERT_NE(color, nullptr);
  // Every drawn pixel lies inside the focus band (packed b, g bytes as in
  // the test above).
  std::vector<uint8_t> packed(kDrawn * kDrawn * 4, 0);
  // The same bytes as the sharp case above, so no drawn pixel has a reason to change.
  for (int i = 0; i < kDrawn * kDrawn; ++i) {
    packed[i * 4 + 1] = 252;
    packed[i * 4 + 2] = 254;
    packed[i * 4 + 3] = 255;
  }
  Camera camera;
  camera.SetPerspective(45.0f, 1.0f, 1.0f, 10000.0f);
  camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
  camera.UpdateMatrices();
  parameter_.camera = &camera;
  const DofRun run = RunDof(color, PgWrapped(rs_.Get(), kDrawn, kDrawn, packed), &camera);
  const std::vector<uint8_t>& out = run.pixels;
  // Pixel (60, 60) lies outside the 40 x 40 depth but inside the mask, which therefore covers the
  // whole colour texture. In focus means 0.5 here; 0 is what a depth nearer than the band gives.
  EXPECT_NEAR(run.MaskAt(kPgSize - 4, kPgSize - 4), 0.5f, 1e-3) << "the mask beyond the drawn part is in focus";
  int most = 0;
  int at_x = -1, at_y = -1;
  for (int y = 0; y < kDrawn; ++y) {
    for (int x = 0; x < kDrawn; ++x) {
      // Keeps the worst pixel and its place, so a failure tells whether the colour came in at the
      // border of the drawn part.
      const int d = std::abs(Px(out, x, y)[0] - kDrawnGrey);
      if (d > most) {
        most = d;
        at_x = x;
        at_y = y;
      }
    }
  }
  EXPECT_LE(most, 1) << "a drawn pixel took the undrawn part's colour at (" << at_x << ", " << at_y << ")";
  parameter_.camera = nullptr;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- shock wave ---------------------------------------------------------------------

TEST(ShockWaveValuesTest, TimeScalesAndTheFadeStartsAtDurationMinusFade) {
  ShockWaveParams p;
  p.fade_ms = 300.0f;
  p.time_scale = 2.0f;
  ShockWaveFrameValues v = ShockWaveValuesAt(p, 900);
  // 900 ms times the scale of 2 is 1.8 s. The fade of 300 ms has not begun to count at this point,
  // so colour and darkness still have their starting values.
  EXPECT_FLOAT_EQ(v.time, 1.8f);
  EXPECT_FLOAT_EQ(v.color[2], 2.0f) << "no fade before 900 ms";
  EXPECT_FLOAT_EQ(v.dark, 0.9f);
  v = ShockWaveValuesAt(p, 1050);
  EXPECT_FLOAT_EQ(v.color[1], 0.6f * 0.25f) << "the square of 1 - 150 / 300";
  // The darkness moves in a straight line, halfway from 0.9 to 1 at this time, while the colour
  // above follows the square: 0.6 * 0.25 = 0.15.
  EXPECT_FLOAT_EQ(v.dark, 0.95f);
  EXPECT_FLOAT_EQ(v.offset, 0.05f);
  p.fade_ms = 0.0f;
  v = ShockWaveValuesAt(p, 1150);
  EXPECT_FLOAT_EQ(v.color[1], 0.6f) << "no fade time: no fade";
  // 100500 ms wraps to 500 ms, which the time scale doubles to 1 s.
  EXPECT_FLOAT_EQ(ShockWaveValuesAt(p, 100000 + 500).time, 1.0f) << "wraps at 100 s";
}

// Set by hand, as with the table cache's clock, so that elapsed times are exact and no test has to
// wait.
int64_t g_pg_now_ms = 0;
int64_t PgNowMs() { return g_pg_now_ms; }

TEST_F(PostGlTest, TheShockWaveChangesFramesForItsDurationAndThenGoesOff) {
  // The painter also draws into the depth pre-pass, so the node has depth.
  pipeline_->GetSettings().frame_flags = kPipelineFlagDepthNormal | 0x10u;
  // The painter's flag word gets the same bit that the frame flags carry.
  painter_->SetFlagWord(painter_->GetFlagWord() | 0x10u);
  painter_->background = Vector4f{0.5f, 0.5f, 0.5f, 1.0f};
  painter_->rects = {{0.1f, 0.1f, 0.4f, 0.9f, Vector4f{0.9f, 0.8f, 0.2f, 1.0f}}};
  Frame();
  const std::vector<uint8_t> baseline = Frame();

  g_pg_now_ms = 10000;
  SmartPtr<ShockWaveController> controller = MakeSmart<ShockWaveController>(&framework_);
  ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), CreateRendererTechniqueLibrary()));
  controller->SetPipeline(pipeline_.Get());
  controller->SetClock(&PgNowMs);
  controller->Enable(kShockWaveNoiseId, kShockWaveNoiseCategory);
  ShockWaveNode* node = controller->GetNode();
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->IsEnabled()) << "made off";
  SmartPtr<RenderTexture> noise = MakeTex(4, 4);
  // The noise texture and the parameters are in place before Update, which is what switches the
  // node on. The local `noise` keeps the texture alive to the end of the test.
  node->SetNoiseTexture(noise->GetTexture());
  ShockWaveParams params;
  params.dark_intensity = 0.0f;  // the dark ring blackens
  params.attenuation[1] = 0.0f;  // everywhere
  controller->SetParameters(params);
  controller->Update();
  ASSERT_TRUE(node->IsEnabled());

  // The last value is the duration itself, which still draws; one millisecond more ends the wave.
  for (int64_t t : {0, 600, 1200}) {
    g_pg_now_ms = 10000 + t;
    const std::vector<uint8_t> frame = Frame();
    EXPECT_TRUE(node->DrewWave()) << t;
    EXPECT_EQ(node->GetLastElapsed(), t);
    EXPECT_GT(MaxDiff(frame, baseline), 40) << "the wave shows at " << t << " ms";
  }
  // The first frame past the duration: off, and the picture passes on.
  g_pg_now_ms = 10000 + 1201;
  // The frame that finds the time over already shows the plain picture and turns the node off. The
  // second comparison covers a frame with the node off from the start.
  EXPECT_LE(MaxDiff(Frame(), baseline), 1);
  EXPECT_FALSE(node->IsEnabled());
  EXPECT_LE(MaxDiff(Frame(), baseline), 1);

  // Disabling keeps the node; enabling again restarts at 0.
  controller->Disable();
  EXPECT_EQ(controller->GetNode(), node);
  g_pg_now_ms = 50000;
  controller->Update();
  Frame();
  // The start is taken anew from the clock. Had the first start been kept, the elapsed time would
  // be 40000.
  EXPECT_EQ(node->GetLastElapsed(), 0);
  EXPECT_EQ(node->GetStartTime(), 50000);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
