// The model effects on one headless OpenGL ES 3 context: a frame recorded
// through the half-resolution pass draws into a half-size target cleared to
// 0.5 grey and composites it back over the camera's viewport only; the pass
// unregistered from another thread is left to its own thread; the skinned
// fixture drawn by the default batch effect's low layout, and by its full
// and PBR layouts with the material's values, and by the toon layout in
// its light.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/model_fixture/model_packs.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/ibl_pack.h"
#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_image_based_light.h"
#include "model/model_parser.h"
#include "model/tests/model_test_blocks.h"
#include "model/uv_animation.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kScreen = 512;
constexpr int16_t kViewX = 16;
constexpr int16_t kViewY = 8;
constexpr int16_t kViewSize = 32;
constexpr int32_t kGrey = 128;  // 0.5 as an 8-bit channel
constexpr int32_t kTolerance = 2;
// The reference images: at most 1 % of the pixels off by more than 8.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// Pixels the bend must change at least.
constexpr size_t kMinMovedPixels = 2000;
// The camera on the fixture: 3 units in front, a field of view of 1 radian.
constexpr float kEyeDistance = 3.0f;
constexpr float kFieldOfView = 1.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 10.0f;
// A track that plays its items once.
constexpr int32_t kPlayOnce = 2;

// One headless context for the suite.
class ModelGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    egl_ = std::make_unique<devkit::HeadlessEgl>();
    if (!vitrel::gl_test::OpenGles3RenderSystem(egl_.get(), kScreen, &rs_)) {
      rs_.Reset();
      return;
    }
    // The composite draws with a built-in technique, the models with the
    // renderer library's.
    rs_->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
    rs_->GetRenderManager()->AddTechniqueLibrary(
        vitrel::SmartPtr<vitrel::TechniqueLibrary>::Adopt(vitrel::CreateRendererTechniqueLibrary()).Get());
  }
  static void TearDownTestSuite() {
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
    egl_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(rs_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.x = kViewX;
    viewport.y = kViewY;
    viewport.width = kViewSize;
    viewport.height = kViewSize;
    camera_->SetViewport(viewport);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // The screen cleared to blue.
  void ClearScreen() {
    vitrel::Viewport all;
    all.width = kScreen;
    all.height = kScreen;
    rs_->SetViewport(all);
    rs_->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
  }

  // The render half's start: the framework's queue creates what the layout
  // committed (the effects' white texture).
  void CreateCommitted() {
    ASSERT_NE(nullptr, framework_.GetResourceQueue());
    framework_.GetResourceQueue()->Process(0);
  }

  // The skinned fixture parsed and created, ready to draw. The bytes stay
  // with the fixture for the test's length.
  void LoadSkinnedFixture(SmartPtr<md::GLTFResource>* out) {
    skinned_bytes_ = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
    auto model = vitrel::MakeSmart<md::GLTFResource>();
    auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
    vitrel::ParserParameter param;
    param.resource = model.Get();
    param.bytes = reinterpret_cast<const uint8_t*>(skinned_bytes_.data());
    param.byte_count = static_cast<int32_t>(skinned_bytes_.size());
    ASSERT_EQ(model.Get(), parser->Parse(&param));
    vitrel::MemoryUsageParameter usage;
    usage.framework = &framework_;
    ASSERT_TRUE(model->Create(&usage));
    model->SetState(renderer::kModelResourceReady);
    *out = model;
  }

  // The camera over the whole screen, kEyeDistance in front of the fixture.
  static void AimAtFixture(vitrel::Camera* camera) {
    vitrel::CameraViewport viewport;
    viewport.width = kScreen;
    viewport.height = kScreen;
    camera->SetViewport(viewport);
    camera->SetPerspective(kFieldOfView, 1.0f, kNearPlane, kFarPlane);
    camera->LookAt(vitrel::Vector3f{0.0f, 0.0f, kEyeDistance}, vitrel::Vector3f{0.0f, 0.0f, 0.0f},
                   vitrel::Vector3f{0.0f, 1.0f, 0.0f});
    camera->UpdateMatrices();
  }

  static bool Near(const uint8_t* pixel, int32_t r, int32_t g, int32_t b) {
    return abs(pixel[0] - r) <= kTolerance && abs(pixel[1] - g) <= kTolerance && abs(pixel[2] - b) <= kTolerance;
  }

  static std::unique_ptr<devkit::HeadlessEgl> egl_;
  static SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<vitrel::Camera> camera_;
  std::string skinned_bytes_;
};

TEST_F(ModelGlTest, DrawsIntoAHalfSizeGreyTargetAndCompositesOverTheView) {
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  model->SetState(renderer::kModelResourceReady);
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  auto owner = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  auto pass = vitrel::MakeSmart<renderer::ModelHalfResolutionPass>(2001, nullptr);
  pass->SetOwner(owner.Get());
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  ASSERT_EQ(camera_.Get(), lp.GetCamera());

  pass->Record(&lp, entity.Get());
  pass->Composite(&lp);
  ASSERT_NE(nullptr, pass->GetColorTarget());
  EXPECT_EQ(kViewSize / 2, pass->GetColorTarget()->GetWidth());
  EXPECT_EQ(kViewSize / 2, pass->GetColorTarget()->GetHeight());
  ASSERT_NE(nullptr, pass->GetLastFrame());

  ClearScreen();
  vitrel::RenderDrawParameter draw;
  draw.render_system = rs_.Get();
  pass->GetLastFrame()->Render(&draw);
  const std::vector<uint8_t> pixels = egl_->ReadPixels();
  ASSERT_EQ(static_cast<size_t>(kScreen * kScreen * 4), pixels.size());
  int32_t grey = 0;
  int32_t blue = 0;
  int32_t wrong = 0;
  for (int32_t y = 0; y < kScreen; ++y) {
    for (int32_t x = 0; x < kScreen; ++x) {
      const uint8_t* p = &pixels[static_cast<size_t>((y * kScreen + x) * 4)];
      const bool inside = x >= kViewX && x < kViewX + kViewSize && y >= kViewY && y < kViewY + kViewSize;
      if (inside && Near(p, kGrey, kGrey, kGrey)) {
        ++grey;
      } else if (!inside && Near(p, 0, 0, 255)) {
        ++blue;
      } else {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(kViewSize * kViewSize, grey);
  EXPECT_EQ(kScreen * kScreen - kViewSize * kViewSize, blue);
  const uint8_t* centre = &pixels[static_cast<size_t>(((kViewY + 4) * kScreen + kViewX + 4) * 4)];
  EXPECT_EQ(0, wrong) << "inside " << static_cast<int>(centre[0]) << "," << static_cast<int>(centre[1]) << ","
                      << static_cast<int>(centre[2]) << " texture " << pass->GetColorTarget()->GetTexture()
                      << " first pixel " << static_cast<int>(pixels[0]) << "," << static_cast<int>(pixels[1]) << ","
                      << static_cast<int>(pixels[2]);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

std::unique_ptr<devkit::HeadlessEgl> ModelGlTest::egl_;
SmartPtr<vitrel::OGLRenderSystem> ModelGlTest::rs_;

// A pipeline that counts what reaches it.
class CountingPipeline : public vitrel::RenderPipelineBase {
 public:
  CountingPipeline() : vitrel::RenderPipelineBase(nullptr) {}
  void SetRenderSystem(vitrel::RenderSystem*) override {}
  void Setup() override {}
  void Layout(vitrel::Camera*) override {}
  void Prepare() override {}
  void Render() override {}
  void AddRenderer(vitrel::Renderer*) override {}
  void AddRenderObject(vitrel::RenderObj* object) override { objects.emplace_back(object); }
  std::vector<SmartPtr<vitrel::RenderObj>> objects;
};

TEST_F(ModelGlTest, FramesGoToTheRegistryUntilUnregisteredOnTheOwnersThread) {
  auto pipeline = vitrel::MakeSmart<CountingPipeline>();
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  model->SetState(renderer::kModelResourceReady);
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  auto owner = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  auto pass = vitrel::MakeSmart<renderer::ModelHalfResolutionPass>(2001, pipeline.Get());
  pass->SetOwner(owner.Get());
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  pass->Record(&lp, entity.Get());
  pass->Composite(&lp);
  ASSERT_EQ(1u, pipeline->objects.size());
  EXPECT_EQ(pass->GetLastFrame(), pipeline->objects[0].Get());
  EXPECT_EQ(renderer::kHalfResolutionCompositeOrder, pipeline->objects[0]->GetCommandToken().order);

  // From another thread: logged and left to the owner (no stop).
  std::thread other([&pass] { pass->Unregister(); });
  other.join();
  EXPECT_TRUE(pass->IsRegistered());
  EXPECT_TRUE(pass->IsUnregisterDeferred());
  // The owner's next recording finishes it: that frame stays with the pass.
  pass->Record(&lp, entity.Get());
  pass->Composite(&lp);
  EXPECT_FALSE(pass->IsRegistered());
  EXPECT_FALSE(pass->IsUnregisterDeferred());
  EXPECT_EQ(1u, pipeline->objects.size());

  // On the owner's thread it is immediate.
  auto second = vitrel::MakeSmart<renderer::ModelHalfResolutionPass>(2001, pipeline.Get());
  second->Unregister();
  EXPECT_FALSE(second->IsRegistered());
}

// A derived effect that draws through the half-resolution pass.
class HalfResolutionDrawEffect : public renderer::ModelGLTFRenderEffect {
 public:
  bool UsesHalfResolutionPass() const override { return true; }
};

// In a view: the half-resolution frame the layout records goes to the view's
// main pipeline, whose main scene pass draws the pass's batches (through its
// own dispatch) into the half-size grey target and composites it over the
// scene. Only the frame is drawn here, not the main pass's renderers: the
// bar shows on the grey composite, with the silhouette the full-resolution
// layout gives it.
TEST_F(ModelGlTest, HalfResolutionPassDrawsTheModelsBatchesInAView) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  entity->Update(nullptr);
  AimAtFixture(camera_.Get());
  auto pipeline = SmartPtr<vitrel::RenderPipeline>::Adopt(new vitrel::RenderPipeline(&framework_, false));
  pipeline->SetRenderSystem(rs_.Get());
  pipeline->Build();
  framework_.GetRenderView()->SetMainPipeline(pipeline.Get());
  auto effect = vitrel::MakeSmart<HalfResolutionDrawEffect>();
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  lp.SetQueues(&plain, &blended);
  effect->Layout(&lp, entity.Get());
  ASSERT_EQ(1u, plain.Size());
  ASSERT_NE(nullptr, effect->GetHalfResolutionPass());
  ASSERT_NE(nullptr, effect->GetHalfResolutionPass()->GetLastFrame());

  // The full-resolution bar, drawn alone by the low layout (which needs no
  // pipeline blocks), for its silhouette.
  rs_->SetContextVersion(vitrel::kRenderSystemGLES2, 0);
  auto low = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  vitrel::RefQueue<vitrel::Renderer> low_plain;
  vitrel::RefQueue<vitrel::Renderer> low_blended;
  lp.SetQueues(&low_plain, &low_blended);
  low->Layout(&lp, entity.Get());
  rs_->SetContextVersion(vitrel::kRenderSystemGLES3, 0);
  ASSERT_EQ(1u, low_plain.Size());
  CreateCommitted();
  ClearScreen();
  vitrel::RenderDrawParameter draw;
  draw.render_system = rs_.Get();
  low_plain.GetAt(0)->Render(&draw);
  const std::vector<uint8_t> full = egl_->ReadPixels();

  pipeline->Layout(camera_.Get());
  framework_.GetResourceQueue()->Flush();
  while (framework_.GetResourceQueue()->Process(1000)) {
  }
  ClearScreen();
  pipeline->Prepare();
  pipeline->Render();
  const std::vector<uint8_t> half = egl_->ReadPixels();
  framework_.GetRenderView()->SetMainPipeline(nullptr);
  ASSERT_EQ(full.size(), half.size());
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

  // Bar pixels: away from the blue clear (full) or the grey target (half).
  size_t bar_full = 0;
  size_t bar_half = 0;
  size_t grey = 0;
  size_t both = 0;
  for (size_t at = 0; at + 3 < full.size(); at += 4) {
    const bool in_full = !Near(&full[at], 0, 0, 255);
    const bool is_grey = Near(&half[at], kGrey, kGrey, kGrey);
    bar_full += in_full ? 1 : 0;
    bar_half += is_grey ? 0 : 1;
    grey += is_grey ? 1 : 0;
    both += in_full && !is_grey ? 1 : 0;
  }
  ASSERT_GT(bar_full, kMinMovedPixels);
  EXPECT_GT(grey, full.size() / 4 / 2) << "the grey target covers the view";
  // The half-size silhouette, scaled back, covers nearly the same pixels.
  EXPECT_GT(bar_half, bar_full * 8 / 10);
  EXPECT_LT(bar_half, bar_full * 12 / 10);
  EXPECT_GT(both, bar_full * 8 / 10);
}

// The skinned fixture's bend drawn by the default batch effect's low layout
// (a low-class device): the rest pose at the track's start and the bend at
// its middle, each against its reference image. The camera is the engine's
// default left-handed one, so the bend (counter-clockwise about +z) leans
// to the right of the image.
TEST_F(ModelGlTest, SkinnedFixtureBendsThroughTheLowLayout) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  int64_t now = 0;
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([&now] { return now; });
  entity->SetResource(model.Get());
  renderer::AnimationTrackInfo track;
  track.items = {{model_fixture::kSkinnedAnimationName, renderer::kAnimationItemGltf, 0, 1}};
  track.playMode = kPlayOnce;
  const int32_t id = entity->GetTracks().AddTrack(track);
  ASSERT_EQ(renderer::kAnimationOk, entity->GetTracks().PlayTrack(id));

  AimAtFixture(camera_.Get());
  auto effect = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  struct Frame {
    int64_t ms;
    const char* reference;
  };
  const Frame frames[] = {{0, "skinned_bar_rest.png"}, {500, "skinned_bar_bent.png"}};
  std::vector<std::vector<uint8_t>> images;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.reference);
    now = frame.ms;
    entity->Update(nullptr);
    rs_->SetContextVersion(vitrel::kRenderSystemGLES2, 0);
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    effect->Layout(&lp, entity.Get());
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, 0);
    ASSERT_EQ(1u, plain.Size());
    CreateCommitted();
    ClearScreen();
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    plain.GetAt(0)->Render(&draw);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // Top row first, as the references are.
    const std::vector<uint8_t> bottom_up = egl_->ReadPixels();
    ASSERT_EQ(static_cast<size_t>(kScreen) * kScreen * 4, bottom_up.size());
    std::vector<uint8_t> image(bottom_up.size());
    const size_t row = static_cast<size_t>(kScreen) * 4;
    for (size_t y = 0; y < static_cast<size_t>(kScreen); ++y) {
      memcpy(&image[y * row], &bottom_up[(static_cast<size_t>(kScreen) - 1 - y) * row], row);
    }
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        image, kScreen, kScreen, std::string(MODEL_TEST_DATA_DIR) + "/" + frame.reference, kChannelTolerance,
        kMaxDifferingShare, std::string(MODEL_TEST_OUTPUT_DIR) + "/diff_" + frame.reference, &matches);
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff in "
                         << result.diff_path;
    images.push_back(std::move(image));
  }
  // The bend moved the bar's upper half.
  size_t moved = 0;
  for (size_t i = 0; i + 3 < images[0].size(); i += 4) {
    if (abs(images[0][i] - images[1][i]) > kChannelTolerance) ++moved;
  }
  EXPECT_GT(moved, kMinMovedPixels);
}

// What the render pipeline's light pass binds for a model drawn through its
// variant `pass_id` of the family (the camera block, neutral scene light:
// ambient 1 with energy 1, no direct light, no fog, shadow, SSAO darkening
// or reflection), bound in its place; then the draw. The material values
// and the joint palette block are the effect's own.
void DrawThroughLightPass(vitrel::OGLRenderSystem* rs, const vitrel::Camera& camera,
                          renderer::PooledModelRenderEffect* drawn, uint64_t pass_id) {
  drawn->GetStateDescr().SetTechniqueId(pass_id);
  vitrel::Technique* technique = rs->GetRenderManager()->FindTechnique(pass_id);
  ASSERT_NE(nullptr, technique);
  vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
  ASSERT_NE(nullptr, program);
  vitrel::ShaderParameter* vs = program->GetVertexShader()->GetParameter(vitrel::kShaderSetPipeline);
  vitrel::ShaderParameter* ps = program->GetPixelShader()->GetParameter(vitrel::kShaderSetPipeline);
  ASSERT_NE(nullptr, vs);
  ASSERT_NE(nullptr, ps);
  // Every scene block the stages read: zeros but for the camera, the
  // ambient light and the switched-off direct light.
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  std::vector<SmartPtr<vitrel::UniformBuffer>> blocks;
  for (vitrel::ShaderParameter* table : {vs, ps}) {
    for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
      const vitrel::ShaderMember& member = table->GetMember(i);
      if (member.type != vitrel::kShaderParamTexture) continue;
      const vitrel::PipelineUniformBlock block = vitrel::FindPipelineUniformBlock(member.binding);
      vitrel::UniformBlockDesc layout;
      ASSERT_TRUE(vitrel::MakePipelineUniformBlockLayout(block, &layout)) << member.name;
      std::vector<float> values(layout.size / sizeof(float), 0.0f);
      if (block == vitrel::kUniformBlockPipelineVPMatrix) {
        memcpy(&values[0], camera.GetProjectionMatrix().m, sizeof identity.m);
        memcpy(&values[16], identity.m, sizeof identity.m);
        memcpy(&values[32], camera.GetViewMatrix().m, sizeof identity.m);
        memcpy(&values[48], identity.m, sizeof identity.m);
      } else if (block == vitrel::kUniformBlockPipelineEnvParam) {
        values[0] = values[1] = values[2] = 1.0f;   // ambient light colour
        values[8] = values[9] = values[10] = 1.0f;  // ambient energy
      } else if (block == vitrel::kUniformBlockPipelineDirectLight) {
        values[15] = -1.0f;  // off
      }
      auto buffer = SmartPtr<vitrel::UniformBuffer>::Adopt(rs->CreateUniformBuffer());
      ASSERT_TRUE(buffer);
      ASSERT_EQ(0, buffer->Create(layout, reinterpret_cast<const uint8_t*>(values.data()), 0));
      table->SetBlockReference(i, buffer.Get());
      blocks.push_back(buffer);
    }
  }
  const float* world = drawn->GetParams()->world_matrix;
  const float middle_config[4] = {0.5f, 0.0f, 0.0f, 0.0f};  // neither making nor using a reflection
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const int32_t no_lights = 0;
  for (vitrel::ShaderParameter* table : {vs, ps}) {
    const struct {
      const char* name;
      const void* value;
      uint32_t bytes;
    } members[] = {{"world_transform", world, 16 * sizeof(float)},
                   {"plane_reflection_config", middle_config, sizeof middle_config},
                   {"plane_reflection_base_z", zero, sizeof(float)},
                   {"reflection_general_param", zero, 2 * sizeof(float)},
                   {"useEmissiveForBloom", zero, sizeof(float)},
                   {"radiance_ambient_contribution", zero, sizeof(float)},
                   {"shadow_color", zero, sizeof zero},
                   {"omni_light_count", &no_lights, sizeof no_lights}};
    for (const auto& m : members) {
      const int32_t index = table->FindMember(m.name);
      if (index >= 0) table->SetMember(static_cast<uint32_t>(index), m.value, m.bytes);
    }
  }
  // The scene textures: no fog (black, opaque), the others white.
  const uint32_t white_pixel = 0xFFFFFFFFu;
  const uint32_t fog_pixel = 0xFF000000u;
  const vitrel::TextureDesc one(1, 1, vitrel::TextureDesc::kDefaultFormat);
  auto white = SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, &white_pixel, one));
  auto no_fog = SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, &fog_pixel, one));
  ASSERT_TRUE(white);
  ASSERT_TRUE(no_fog);
  vitrel::ShaderParameterSet* set = drawn->GetRenderCommand()->GetShaderParameterSet();
  const std::vector<vitrel::ShaderTextureSlot>& slots = ps->GetTextureSlots();
  ASSERT_LE(slots.size(), static_cast<size_t>(vitrel::ShaderParameterSet::kMaxTextures));
  for (size_t i = 0; i < slots.size(); ++i) {
    const bool fog = slots[i].texture_name == "pre_fog" || slots[i].sampler_name == "pre_fog";
    set->pixel_textures[i] = fog ? no_fog : white;
  }
  set->pixel_texture_count = static_cast<uint16_t>(slots.size());
  vitrel::RenderDrawParameter draw;
  draw.render_system = rs;
  drawn->Render(&draw);
}

// The full layout and the PBR layout (an ES 3 device) draw the skinned
// fixture with its material: with neutral light both show the base colour
// factor (0.8, 0.4, 0.2) of the fixture's "paint" over a white texture (a
// PBR material of metallic 0 lit by ambient light 1 only is its albedo).
TEST_F(ModelGlTest, FullAndPbrLayoutsDrawTheMaterialsBaseColourFactor) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([] { return int64_t{0}; });
  entity->SetResource(model.Get());
  entity->Update(nullptr);

  AimAtFixture(camera_.Get());
  struct Case {
    const char* what;
    SmartPtr<renderer::ModelGLTFRenderEffect> effect;
    uint32_t type;
    uint64_t family;
    uint64_t pass;
  };
  const Case cases[] = {
      {"full", vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>(), renderer::kRenderEffectUnlit,
       vitrel::renderer_tech::TECH_SKELETON_UBO_UNLIT, vitrel::renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT},
      {"pbr", vitrel::MakeSmart<renderer::ModelGLTFPbrRenderEffect>(renderer::kPbrVariantPlain),
       renderer::kRenderEffectPbr, vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR,
       vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    c.effect->Layout(&lp, entity.Get());
    ASSERT_EQ(1u, plain.Size());
    auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(plain.GetAt(0));
    ASSERT_NE(nullptr, drawn);
    ASSERT_EQ(c.type, drawn->GetEffectType());
    ASSERT_EQ(c.family, drawn->GetTechniqueKey());

    CreateCommitted();
    ClearScreen();
    ASSERT_NO_FATAL_FAILURE(DrawThroughLightPass(rs_.Get(), *camera_, drawn, c.pass));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const std::vector<uint8_t> pixels = egl_->ReadPixels();
    ASSERT_EQ(static_cast<size_t>(kScreen) * kScreen * 4, pixels.size());
    // The factor as 8-bit channels.
    size_t painted = 0;
    size_t other = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (Near(&pixels[i], 0, 0, 255)) continue;
      if (Near(&pixels[i], 204, 102, 51)) {
        ++painted;
      } else {
        ++other;
      }
    }
    EXPECT_GT(painted, kMinMovedPixels);
    // Edges may blend with the background; nothing else is drawn.
    EXPECT_LT(other, painted / 10);
    const uint8_t* centre = &pixels[(static_cast<size_t>(kScreen / 2) * kScreen + kScreen / 2) * 4];
    EXPECT_TRUE(Near(centre, 204, 102, 51))
        << static_cast<int>(centre[0]) << "," << static_cast<int>(centre[1]) << "," << static_cast<int>(centre[2]);
  }
}

// A layout's stencil record masks the plain PBR kind: with the left half of
// the stencil buffer at 1 and a test "equal to 1", the fixture's paint shows
// left of the middle only; the same draw without a record covers both
// halves.
TEST_F(ModelGlTest, ALayoutsStencilRecordMasksThePlainPbrKind) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([] { return int64_t{0}; });
  entity->SetResource(model.Get());
  entity->Update(nullptr);
  AimAtFixture(camera_.Get());
  auto effect = vitrel::MakeSmart<renderer::ModelGLTFPbrRenderEffect>(renderer::kPbrVariantPlain);

  vitrel::LayoutStencilRecord record;
  record.enabled = true;
  record.reference = 1;
  record.function = vitrel::kCompareEqual;
  const int32_t half = kScreen / 2;
  for (const vitrel::LayoutStencilRecord* used : {static_cast<const vitrel::LayoutStencilRecord*>(&record),
                                                  static_cast<const vitrel::LayoutStencilRecord*>(nullptr)}) {
    SCOPED_TRACE(used != nullptr ? "with the record" : "without a record");
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    lp.SetStencilRecord(used);
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    effect->Layout(&lp, entity.Get());
    ASSERT_EQ(1u, plain.Size());
    auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(plain.GetAt(0));
    ASSERT_NE(nullptr, drawn);

    CreateCommitted();
    ClearScreen();
    // Stencil 0 everywhere, 1 in the left half.
    rs_->Clear(vitrel::kClearStencil, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, half, kScreen);
    glStencilMask(0xFF);
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_NO_FATAL_FAILURE(DrawThroughLightPass(rs_.Get(), *camera_, drawn,
                                                 vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const std::vector<uint8_t> pixels = egl_->ReadPixels();
    ASSERT_EQ(static_cast<size_t>(kScreen) * kScreen * 4, pixels.size());
    size_t painted[2] = {0, 0};  // left, right of the middle
    for (int32_t y = 0; y < kScreen; ++y) {
      for (int32_t x = 0; x < kScreen; ++x) {
        const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * kScreen + x) * 4];
        if (Near(pixel, 204, 102, 51)) ++painted[x < half ? 0 : 1];
      }
    }
    EXPECT_GT(painted[0], kMinMovedPixels / 2);
    if (used != nullptr) {
      EXPECT_EQ(0u, painted[1]);
    } else {
      EXPECT_GT(painted[1], kMinMovedPixels / 2);
    }
  }
}

}  // namespace

namespace {

// An entity whose meshes all take one custom light texture from a texture
// handle (as the UV-animated entity does), with the coordinates as stored.
class CustomLightEntity : public renderer::GLTFEntity {
 public:
  explicit CustomLightEntity(const float factor[4]) : renderer::GLTFEntity([] { return int64_t{0}; }) {
    SetUvAnimation(true);
    memcpy(factor_, factor, sizeof factor_);
  }
  bool GetMeshUvParams(vitrel::LayoutParameter* parameter, const std::string& mesh,
                       renderer::MeshUvParams* params) override {
    vitrel::Framework* framework = parameter->GetFramework();
    handle.GetMeshCustomTextures(parameter->GetRenderSystem(), framework->GetResourceQueue(), mesh, true, &list);
    *params = renderer::MeshUvParams();
    renderer::FillUvVectors(renderer::UvTransformState(), renderer::UvMappingState(), params->vectors);
    if (!list.textures.empty()) {
      params->texture = list.textures[0];
      memcpy(params->texture_factor, factor_, sizeof factor_);
    }
    return true;
  }
  renderer::UvCustomTextureHandle handle;
  renderer::UvCustomTextureList list;

 private:
  float factor_[4];
};

}  // namespace

// The full layout draws a UV-animated mesh's custom light: the handle turns
// the pack image into a texture at the first query (uploaded by the queue),
// and its colour times the factor adds to the base colour (0.8, 0.4, 0.2).
TEST_F(ModelGlTest, TheFullLayoutAddsAMeshsCustomLightTexture) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  AimAtFixture(camera_.Get());
  const uint8_t blue[4] = {0, 0, 255, 255};
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(blue, 1, 1, 4, devkit::PngRowOrder::kTopDown, &png));
  const float half_blue[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  auto entity = vitrel::MakeSmart<CustomLightEntity>(half_blue);
  renderer::UvCustomTextureInfo info;
  info.m_meshName = model_fixture::kSkinnedMeshName;
  info.m_type = renderer::kUvCustomLightTexture;
  info.m_texUri = "uv/glow.png";
  entity->handle.AddCustomTextureInfo(info);
  // Records that make no texture: bytes that do not decode, a channel the
  // stages do not have, another mesh.
  renderer::UvCustomTextureInfo broken = info;
  broken.m_texUri = "uv/broken.png";
  entity->handle.AddCustomTextureInfo(broken);
  renderer::UvCustomTextureInfo third_channel = info;
  third_channel.m_uvChannel = 2;
  entity->handle.AddCustomTextureInfo(third_channel);
  renderer::UvCustomTextureInfo other_mesh = info;
  other_mesh.m_meshName = "other";
  entity->handle.AddCustomTextureInfo(other_mesh);
  EXPECT_EQ(3u, entity->handle.Size()) << "the third channel's record is dropped";
  entity->handle.AttachTextureData({{"uv/glow.png", std::vector<uint8_t>(png.begin(), png.end())},
                                    {"uv/broken.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'}}});
  entity->SetResource(model.Get());
  entity->Update(nullptr);

  auto effect = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  lp.SetQueues(&plain, &blended);
  effect->Layout(&lp, entity.Get());
  ASSERT_EQ(1u, plain.Size());
  ASSERT_EQ(1u, entity->list.textures.size()) << "the image became a texture";
  for (size_t i = 0; i < entity->handle.Size(); ++i) EXPECT_FALSE(entity->handle.HasPendingImage(i)) << i;
  auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(plain.GetAt(0));
  ASSERT_NE(nullptr, drawn);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(half_blue[i], drawn->GetParams()->uv_transform[i]);

  CreateCommitted();
  ClearScreen();
  ASSERT_NO_FATAL_FAILURE(
      DrawThroughLightPass(rs_.Get(), *camera_, drawn, vitrel::renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT));
  const std::vector<uint8_t> pixels = egl_->ReadPixels();
  ASSERT_EQ(static_cast<size_t>(kScreen) * kScreen * 4, pixels.size());
  const uint8_t* centre = &pixels[(static_cast<size_t>(kScreen / 2) * kScreen + kScreen / 2) * 4];
  EXPECT_TRUE(Near(centre, 204, 102, 51 + 128))
      << static_cast<int>(centre[0]) << "," << static_cast<int>(centre[1]) << "," << static_cast<int>(centre[2]);
}

// A glTF image's sampler goes with its texture: a slot with a mipmapped
// filter gets mip levels, and every slot keeps its filter and wraps, so the
// drawing technique's sampler (trilinear) never samples a texture without
// levels, which reads black.
TEST_F(ModelGlTest, GltfImageTexturesCarryTheirSamplerAndTheLevelsItReads) {
  const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(red, 2, 2, 8, devkit::PngRowOrder::kTopDown, &png));
  const std::string image = model_test::Base64(std::vector<uint8_t>(png.begin(), png.end()));
  const std::string buffer = model_test::Base64(model_test::TriangleBuffer());
  // One image through two samplers (two slots): nearest and clamped;
  // trilinear and mirrored.
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)";
  json += R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":0},)";
  json += R"({"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":1}]}],)";
  json += R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},)";
  json += R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":1}}}],)";
  json += R"("textures":[{"source":0,"sampler":0},{"source":0,"sampler":1}],)";
  json += R"("samplers":[{"magFilter":9728,"minFilter":9728,"wrapS":33071,"wrapT":33071},)";
  json += R"({"magFilter":9729,"minFilter":9987,"wrapS":33648,"wrapT":33648}],)";
  json += R"("images":[{"uri":"data:image/png;base64,)" + image + R"("}],)";
  json += R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,3,1]},)";
  json += R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},)";
  json += R"({"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}],)";
  json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36},)";
  json += R"({"buffer":0,"byteOffset":72,"byteLength":6}],)";
  json += R"("buffers":[{"byteLength":80,"uri":"data:application/octet-stream;base64,)" + buffer + R"("}]})";

  auto model = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = model.Get();
  param.bytes = reinterpret_cast<const uint8_t*>(json.data());
  param.byte_count = static_cast<int32_t>(json.size());
  ASSERT_EQ(model.Get(), parser->Parse(&param));
  vitrel::MemoryUsageParameter usage;
  usage.framework = &framework_;
  ASSERT_TRUE(model->Create(&usage));

  struct Expected {
    uint32_t filter;
    uint32_t wrap;
    bool mipmaps;
  };
  const Expected expected[] = {{8, 3, false}, {7, 2, true}};
  const std::vector<md::GLTFTexture>& textures = model->GetTextures();
  ASSERT_EQ(2u, textures.size());
  for (size_t i = 0; i < textures.size(); ++i) {
    SCOPED_TRACE(i);
    vitrel::Texture* texture = textures[i].texture.Get();
    EXPECT_EQ(texture, model->GetBatches()[i].textures[md::kGltfSlotBaseColor].texture.Get());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(expected[i].mipmaps, (texture->GetDesc().usage & vitrel::TextureDesc::kUsageMipmaps) != 0);
    ASSERT_NE(nullptr, texture->GetSamplerState());
    const vitrel::SamplerDesc& sampler = texture->GetSamplerState()->GetDesc();
    EXPECT_EQ(expected[i].filter, sampler.filter);
    EXPECT_EQ(expected[i].wrap, sampler.wrap_s);
    EXPECT_EQ(expected[i].wrap, sampler.wrap_t);
  }
}

namespace {

// A PVR (version 3) container of one ETC2 RGBA level of 4 x 4 pixels.
std::string Etc2Pvr() {
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 40 + i);
  vitrel::PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t length = 0;
  vitrel::Vector2i size;
  size.x = 4;
  size.y = 4;
  uint8_t* blocks =
      vitrel::EtcHelper::Encode2ETC2(rgba.data(), static_cast<uint32_t>(rgba.size()), format, false, size, length);
  std::vector<uint8_t> out;
  constexpr uint32_t kPvrMagic = 0x03525650u;
  constexpr uint32_t kPvrEtc2Rgba = 23;
  for (uint32_t word : {kPvrMagic, 0u, kPvrEtc2Rgba, 0u, 0u, 0u, 4u, 4u, 1u, 1u, 1u, 1u, 0u}) {
    model_test::PutU32(&out, word);
  }
  if (blocks != nullptr) out.insert(out.end(), blocks, blocks + length);
  free(blocks);
  return std::string(out.begin(), out.end());
}

// A two-triangle asset whose three materials use image 0 (PNG, or the
// ETC2 container) with `samplers` (one per texture, JSON).
std::string ThreeMaterialAsset(const std::string& image_uri, const std::string& textures, const std::string& samplers) {
  const std::string buffer = model_test::Base64(model_test::TriangleBuffer());
  std::string json =
      R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[)";
  for (int i = 0; i < 3; ++i) {
    json += std::string(i == 0 ? "" : ",") + R"({"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":)" +
            std::to_string(i) + "}";
  }
  json += R"(]}],"materials":[)";
  for (int i = 0; i < 3; ++i) {
    json += std::string(i == 0 ? "" : ",") + R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" +
            std::to_string(i) + "}}}";
  }
  json +=
      R"(],"textures":)" + textures + R"(,"samplers":)" + samplers + R"(,"images":[{"uri":")" + image_uri + R"("}],)";
  json += R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,3,1]},)";
  json += R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},)";
  json += R"({"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}],)";
  json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36},)";
  json += R"({"buffer":0,"byteOffset":72,"byteLength":6}],)";
  json += R"("buffers":[{"byteLength":80,"uri":"data:application/octet-stream;base64,)" + buffer + R"("}]})";
  return json;
}

}  // namespace

// Textures are made once per (image, sampler) pair: two materials with
// equal samplers share one, a third with another wrap gets a second, and
// the texture bytes count each pair. A mipmapped sampler on a PNG image
// generates levels and keeps its filter; on a compressed image of one level
// it is downgraded to the same filter without levels (7 -> 11). With
// keep_compressed_textures off the ETC2 image is expanded to RGBA.
TEST_F(ModelGlTest, TexturesArePerImageAndSamplerAndCompressedImagesSampleTheLevelsTheyHave) {
  const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(red, 2, 2, 8, devkit::PngRowOrder::kTopDown, &png));
  const std::string etc2 = Etc2Pvr();
  const std::string textures = R"([{"source":0,"sampler":0},{"source":0,"sampler":0},{"source":0,"sampler":1}])";
  const std::string samplers = R"([{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":10497},)"
                               R"({"magFilter":9729,"minFilter":9987,"wrapS":33071,"wrapT":10497}])";
  struct Case {
    const char* what;
    std::string image;
    bool keep_compressed;
    bool compressed;
    uint32_t filter;
    bool mipmaps;
    uint32_t level_bytes;
  };
  const Case cases[] = {
      {"PNG", "data:image/png;base64," + model_test::Base64(std::vector<uint8_t>(png.begin(), png.end())), true, false,
       7, true, 2 * 2 * 4},
      {"ETC2 kept",
       "data:application/octet-stream;base64," + model_test::Base64(std::vector<uint8_t>(etc2.begin(), etc2.end())),
       true, true, 11, false, 16},
      {"ETC2 expanded",
       "data:application/octet-stream;base64," + model_test::Base64(std::vector<uint8_t>(etc2.begin(), etc2.end())),
       false, false, 7, true, 4 * 4 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string json = ThreeMaterialAsset(c.image, textures, samplers);
    md::ModelParserParam options;
    options.keep_compressed_textures = c.keep_compressed;
    auto model = vitrel::MakeSmart<md::GLTFResource>();
    auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
    vitrel::ParserParameter param;
    param.resource = model.Get();
    param.auxiliary = &options;
    param.bytes = reinterpret_cast<const uint8_t*>(json.data());
    param.byte_count = static_cast<int32_t>(json.size());
    ASSERT_EQ(model.Get(), parser->Parse(&param));
    ASSERT_EQ(1u, model->GetImages().size());
    EXPECT_EQ(c.compressed, vitrel::IsBlockCompressed(model->GetImages()[0].format));
    EXPECT_EQ(2 * c.level_bytes, model->GetTextureBytes()) << "two (image, sampler) pairs";
    vitrel::MemoryUsageParameter usage;
    usage.framework = &framework_;
    ASSERT_TRUE(model->Create(&usage));
    ASSERT_EQ(2u, model->GetTextures().size());
    const std::vector<md::GLTFRenderBatch>& batches = model->GetBatches();
    vitrel::Texture* shared = batches[0].textures[md::kGltfSlotBaseColor].texture.Get();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, batches[1].textures[md::kGltfSlotBaseColor].texture.Get());
    EXPECT_NE(shared, batches[2].textures[md::kGltfSlotBaseColor].texture.Get());
    for (const md::GLTFTexture& made : model->GetTextures()) {
      ASSERT_NE(nullptr, made.texture.Get());
      EXPECT_EQ(c.mipmaps, (made.texture->GetDesc().usage & vitrel::TextureDesc::kUsageMipmaps) != 0);
      ASSERT_NE(nullptr, made.texture->GetSamplerState());
      EXPECT_EQ(c.filter, made.texture->GetSamplerState()->GetDesc().filter);
    }
    EXPECT_EQ(3u, model->GetTextures()[1].texture->GetSamplerState()->GetDesc().wrap_s);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
}

// An IBL pack becomes a model light: its look-up table and its two cube
// maps (the specular one with its levels) are made by the render
// thread, and the image-based-light effect hands the light to its renderer.
// A pack without its specular map makes no light.
TEST_F(ModelGlTest, AnIblPackBecomesTheLightOfTheImageBasedLightEffect) {
  const std::vector<uint8_t> pack = model_fixture::MakeIblPack();
  md::IBLTextureResult decoded;
  md::IblParseHelper::ParseIbl(pack.data(), pack.size(), &decoded);
  ASSERT_TRUE(decoded.IsValid());
  auto light = vitrel::MakeSmart<renderer::ModelImageBasedLight>();
  ASSERT_TRUE(light->SetPack(decoded, rs_.Get(), framework_.GetResourceQueue()));
  EXPECT_EQ(model_fixture::kIblPackSpecularLevels, light->GetValues().mip_count);
  EXPECT_EQ(light->GetSpecular(), light->GetRadianceCube());
  EXPECT_EQ(light->GetDiffuse(), light->GetIrradianceCube());
  CreateCommitted();
  for (vitrel::Texture* texture : {light->GetDiffuse(), light->GetSpecular()}) {
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(vitrel::TextureDesc::kTypeTextureCube, texture->GetDesc().resource_type);
  }
  EXPECT_EQ(2u, light->GetSpecular()->GetDesc().level_count);
  EXPECT_EQ(vitrel::TextureDesc::kTypeTexture2D, light->GetLut()->GetDesc().resource_type);

  md::IBLTextureResult no_specular = decoded;
  no_specular.specular.Reset();
  auto refused = vitrel::MakeSmart<renderer::ModelImageBasedLight>();
  EXPECT_FALSE(refused->SetPack(no_specular, rs_.Get(), framework_.GetResourceQueue()));
  EXPECT_FALSE(refused->HasTextures());

  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([] { return int64_t{0}; });
  entity->SetResource(model.Get());
  entity->SetImageBasedLight(light.Get());
  entity->Update(nullptr);
  auto effect = vitrel::MakeSmart<renderer::ModelGLTFPbrIblRenderEffect>();
  vitrel::LayoutParameter lp(&framework_);
  lp.BeginFrame();
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  lp.SetQueues(&plain, &blended);
  effect->Layout(&lp, entity.Get());
  ASSERT_EQ(1u, plain.Size());
  EXPECT_EQ(light.Get(), plain.GetAt(0)->GetIblObject());
  EXPECT_FALSE(light->IsRegistered()) << "the view has no pipeline to list it with";
}

namespace {

// One channel of the toon stage's output for a fully lit (`shade` 1) or a
// fully shaded surface: (shade x factor^2.2)^0.45 as an 8-bit value.
int32_t ToonChannel(float shade, float factor) {
  return static_cast<int32_t>(lroundf(255.0f * powf(shade * powf(factor, 2.2f), 0.45f)));
}

}  // namespace

// The toon layout lights the fixture's front face (normal +z at the middle
// of the screen) with the default light or the entity's first light of type
// 0: towards the camera the face shows the lit colour, away from it the
// second shade colour; a light of another type is passed over. The camera
// is right-handed, as glTF is: the front face (counter-clockwise) faces it.
// (The suite's left-handed camera mirrors the picture, so its culling keeps
// the far face's inside.)
TEST_F(ModelGlTest, ToonLayoutShadesWithTheEntitysFirstDirectionalLight) {
  SmartPtr<md::GLTFResource> model;
  ASSERT_NO_FATAL_FAILURE(LoadSkinnedFixture(&model));

  constexpr int32_t kRightHanded = 1;
  auto camera = vitrel::MakeSmart<vitrel::Camera>(kRightHanded);
  AimAtFixture(camera.Get());
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);

  // The fixture's base colour factor, lit and in the second shade.
  const float factor[3] = {0.8f, 0.4f, 0.2f};
  int32_t lit[3];
  int32_t shaded[3];
  for (int i = 0; i < 3; ++i) {
    lit[i] = ToonChannel(renderer::kToonBaseColor[i], factor[i]);
    shaded[i] = ToonChannel(renderer::kToonSecondShadeColor[i], factor[i]);
  }
  renderer::UniLight towards;
  const float to_camera[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  memcpy(towards.direction, to_camera, sizeof to_camera);
  renderer::UniLight away = towards;
  away.direction[2] = -1.0f;
  renderer::UniLight other_type = away;
  other_type.direction[3] = -1.0f;
  struct Case {
    const char* what;
    std::vector<renderer::UniLight> lights;
    const int32_t* expected;
  };
  const Case cases[] = {
      {"default light", {}, lit},
      {"type 0 towards the camera", {towards}, lit},
      {"type 0 away", {away}, shaded},
      {"another type away, then type 0 towards", {other_type, towards}, lit},
      {"the default record (another type), then type 0 away", {renderer::UniLight(), away}, shaded},
  };
  auto effect = vitrel::MakeSmart<renderer::ModelGLTFToonRenderEffect>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([] { return int64_t{0}; });
    entity->SetResource(model.Get());
    if (!c.lights.empty()) {
      ASSERT_TRUE(entity->SetUniLight(c.lights.data(), static_cast<uint32_t>(c.lights.size())));
    }
    entity->Update(nullptr);
    vitrel::LayoutParameter lp(&framework_);
    lp.BeginFrame();
    vitrel::RefQueue<vitrel::Renderer> plain;
    vitrel::RefQueue<vitrel::Renderer> blended;
    lp.SetQueues(&plain, &blended);
    effect->Layout(&lp, entity.Get());
    ASSERT_EQ(1u, plain.Size());
    auto* drawn = dynamic_cast<renderer::PooledModelRenderEffect*>(plain.GetAt(0));
    ASSERT_NE(nullptr, drawn);
    ASSERT_EQ(renderer::kRenderEffectToon, drawn->GetEffectType());
    // The camera reaches the stage.
    EXPECT_FLOAT_EQ(kEyeDistance, drawn->GetParams()->camera_position[2]);

    CreateCommitted();
    ClearScreen();
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    drawn->Render(&draw);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const std::vector<uint8_t> pixels = egl_->ReadPixels();
    ASSERT_EQ(static_cast<size_t>(kScreen) * kScreen * 4, pixels.size());
    const uint8_t* centre = &pixels[(static_cast<size_t>(kScreen / 2) * kScreen + kScreen / 2) * 4];
    EXPECT_TRUE(Near(centre, c.expected[0], c.expected[1], c.expected[2]))
        << static_cast<int>(centre[0]) << "," << static_cast<int>(centre[1]) << "," << static_cast<int>(centre[2])
        << " against " << c.expected[0] << "," << c.expected[1] << "," << c.expected[2];
  }
}
