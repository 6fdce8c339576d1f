// The model half-resolution pass on a headless OpenGL ES 3 context: a frame
// recorded through the pass draws into a half-size target cleared to 0.5
// grey and composites it back over the camera's viewport only; and the pass
// unregistered from another thread is left to its own thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "model/gltf_resource.h"
#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_half_resolution_pass.h"
#include "model/model_parser.h"
#include "render/framework/frame_pipeline.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace {

using vitrel::SmartPtr;

// The view covers x 16 to 47 and y 8 to 39 of the 64 by 64 screen. Its margins differ (8 rows on
// one side, 24 on the other, and x offset unequal to y), so a composite that is flipped vertically
// or has its axes swapped misses the expected rectangle and fails the pixel counts.
constexpr int32_t kScreen = 64;
constexpr int16_t kViewX = 16;
constexpr int16_t kViewY = 8;
constexpr int16_t kViewSize = 32;
constexpr int32_t kGrey = 128;  // 0.5 as an 8-bit channel
// Half grey is 127.5 of 255 and may be stored as 127 or 128; the accepted range of 126 to 130
// takes both.
constexpr int32_t kTolerance = 2;

// One headless context for the suite.
class ModelHalfResolutionGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    egl_ = std::make_unique<devkit::HeadlessEgl>();
    // On failure the pointer is cleared, so SetUp's first assertion fails and the test bodies are
    // skipped instead of running without a usable render system.
    if (!vitrel::gl_test::OpenGles3RenderSystem(egl_.get(), kScreen, &rs_)) {
      rs_.Reset();
      return;
    }
    // The composite draws with a built-in technique.
    rs_->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<vitrel::BuiltinTechniqueLibrary>().Get());
  }
  static void TearDownTestSuite() {
    if (rs_) {
      // Destroyed before the context goes, because releasing GL objects needs the context they
      // were made in.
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
    // The render system is shared by the suite and outlives this framework, so it is detached
    // before the framework shuts down.
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // The screen cleared to blue.
  void ClearScreen() {
    vitrel::Viewport all;
    all.width = kScreen;
    all.height = kScreen;
    rs_->SetViewport(all);
    // Blue (0, 0, 255) is far from grey in all three channels, so Near cannot take one for the
    // other.
    rs_->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
  }

  // Alpha is not compared. The bytes are promoted to int before the subtraction, so 127 against
  // 128 gives -1 and passes rather than wrapping round.
  static bool Near(const uint8_t* pixel, int32_t r, int32_t g, int32_t b) {
    return abs(pixel[0] - r) <= kTolerance && abs(pixel[1] - g) <= kTolerance && abs(pixel[2] - b) <= kTolerance;
  }

  // Shared by the tests of the suite, while the framework and camera below are made anew for each
  // test.
  static std::unique_ptr<devkit::HeadlessEgl> egl_;
  static SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  SmartPtr<vitrel::Camera> camera_;
};

TEST_F(ModelHalfResolutionGlTest, DrawsIntoAHalfSizeGreyTargetAndCompositesOverTheView) {
  auto model = vitrel::MakeSmart<md::GLTFResource>();
  // Marked ready by hand with nothing parsed into it, so the half-size target is expected to show
  // only its clear colour.
  model->SetState(renderer::kModelResourceReady);
  auto entity = vitrel::MakeSmart<renderer::GLTFEntity>();
  entity->SetResource(model.Get());
  auto owner = vitrel::MakeSmart<renderer::ModelGLTFRenderEffect>();
  // With no pipeline to hand the frame to, the test fetches it with GetLastFrame and renders it
  // itself.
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

  // Cleared after recording but before the frame is rendered: blue that survives outside the view
  // shows the composite stayed within it.
  ClearScreen();
  vitrel::RenderDrawParameter draw;
  draw.render_system = rs_.Get();
  pass->GetLastFrame()->Render(&draw);
  const std::vector<uint8_t> pixels = egl_->ReadPixels();
  // 64 * 64 * 4 = 16384 bytes; fatal on mismatch because the loop below indexes the buffer without
  // further checks.
  ASSERT_EQ(static_cast<size_t>(kScreen * kScreen * 4), pixels.size());
  int32_t grey = 0;
  int32_t blue = 0;
  int32_t wrong = 0;
  for (int32_t y = 0; y < kScreen; ++y) {
    for (int32_t x = 0; x < kScreen; ++x) {
      // Four bytes per pixel, row by row: pixel (16, 8) starts at byte (8 * 64 + 16) * 4 = 2112.
      const uint8_t* p = &pixels[static_cast<size_t>((y * kScreen + x) * 4)];
      const bool inside = x >= kViewX && x < kViewX + kViewSize && y >= kViewY && y < kViewY + kViewSize;
      if (inside && Near(p, kGrey, kGrey, kGrey)) {
        ++grey;
      } else if (!inside && Near(p, 0, 0, 255)) {
        ++blue;
      } else {
        // Also counts grey outside the view and blue inside it, so the three counts add up to
        // 4096.
        ++wrong;
      }
    }
  }
  // 32 * 32 = 1024 grey pixels, which leaves 4096 - 1024 = 3072 blue.
  EXPECT_EQ(kViewSize * kViewSize, grey);
  EXPECT_EQ(kScreen * kScreen - kViewSize * kViewSize, blue);
  // Pixel (20, 12), four in from the view's corner on each axis; used only in the failure message.
  const uint8_t* centre = &pixels[static_cast<size_t>(((kViewY + 4) * kScreen + kViewX + 4) * 4)];
  EXPECT_EQ(0, wrong) << "inside " << static_cast<int>(centre[0]) << "," << static_cast<int>(centre[1]) << ","
                      << static_cast<int>(centre[2]) << " texture " << pass->GetColorTarget()->GetTexture()
                      << " first pixel " << static_cast<int>(pixels[0]) << "," << static_cast<int>(pixels[1]) << ","
                      << static_cast<int>(pixels[2]);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

std::unique_ptr<devkit::HeadlessEgl> ModelHalfResolutionGlTest::egl_;
SmartPtr<vitrel::OGLRenderSystem> ModelHalfResolutionGlTest::rs_;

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
  // Holds a reference to each object, so the test can still inspect it after the pass has moved on
  // to another frame.
  void AddRenderObject(vitrel::RenderObj* object) override { objects.emplace_back(object); }
  std::vector<SmartPtr<vitrel::RenderObj>> objects;
};

TEST_F(ModelHalfResolutionGlTest, FramesGoToTheRegistryUntilUnregisteredOnTheOwnersThread) {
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
  // Joined before the checks, so the other thread's call has finished and its effects are visible
  // here.
  other.join();
  EXPECT_TRUE(pass->IsRegistered());
  EXPECT_TRUE(pass->IsUnregisterDeferred());
  // The owner's next recording finishes it: that frame stays with the pass.
  pass->Record(&lp, entity.Get());
  pass->Composite(&lp);
  EXPECT_FALSE(pass->IsRegistered());
  EXPECT_FALSE(pass->IsUnregisterDeferred());
  // Still the one object from the first Composite, so the second frame was not added.
  EXPECT_EQ(1u, pipeline->objects.size());

  // On the owner's thread it is immediate.
  auto second = vitrel::MakeSmart<renderer::ModelHalfResolutionPass>(2001, pipeline.Get());
  // Nothing was recorded on this pass, so unregistering here does not depend on a later frame.
  second->Unregister();
  EXPECT_FALSE(second->IsRegistered());
}

}  // namespace
