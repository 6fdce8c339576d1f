// The model effects on one headless OpenGL ES 3 context: a frame recorded
// through the half-resolution pass draws into a half-size target cleared to
// 0.5 grey and composites it back over the camera's viewport only; the pass
// unregistered from another thread is left to its own thread; the skinned
// fixture drawn by the default batch effect's low layout.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_parser.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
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

  static bool Near(const uint8_t* pixel, int32_t r, int32_t g, int32_t b) {
    return abs(pixel[0] - r) <= kTolerance && abs(pixel[1] - g) <= kTolerance && abs(pixel[2] - b) <= kTolerance;
  }

  static std::unique_ptr<devkit::HeadlessEgl> egl_;
  static SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<vitrel::Camera> camera_;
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

// The skinned fixture's bend drawn by the default batch effect's low layout
// (a low-class device): the rest pose at the track's start and the bend at
// its middle, each against its reference image. The camera is the engine's
// default left-handed one, so the bend (counter-clockwise about +z) leans
// to the right of the image.
TEST_F(ModelGlTest, SkinnedFixtureBendsThroughTheLowLayout) {
  const std::string bytes = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = model.Get();
  param.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
  param.byte_count = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(model.Get(), parser->Parse(&param));
  vitrel::MemoryUsageParameter usage;
  usage.framework = &framework_;
  ASSERT_TRUE(model->Create(&usage));
  model->SetState(renderer::kModelResourceReady);
  int64_t now = 0;
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>([&now] { return now; });
  entity->SetResource(model.Get());
  renderer::AnimationTrackInfo track;
  track.items = {{model_fixture::kSkinnedAnimationName, renderer::kAnimationItemGltf, 0, 1}};
  track.playMode = kPlayOnce;
  const int32_t id = entity->GetTracks().AddTrack(track);
  ASSERT_EQ(renderer::kAnimationOk, entity->GetTracks().PlayTrack(id));

  vitrel::CameraViewport viewport;
  viewport.width = kScreen;
  viewport.height = kScreen;
  camera_->SetViewport(viewport);
  camera_->SetPerspective(kFieldOfView, 1.0f, kNearPlane, kFarPlane);
  camera_->LookAt(vitrel::Vector3f{0.0f, 0.0f, kEyeDistance}, vitrel::Vector3f{0.0f, 0.0f, 0.0f},
                  vitrel::Vector3f{0.0f, 1.0f, 0.0f});
  camera_->UpdateMatrices();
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

}  // namespace
