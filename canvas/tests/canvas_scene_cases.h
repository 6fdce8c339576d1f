// One canvas scene drawn through the drawing state machine into a 512 x 512
// offscreen target and read back, held to a reference image (at most 1 % of
// the pixels off by more than 8; a diff image on failure): a concave fill
// with a hole, strokes with each cap and join, linear, radial and box
// gradients, a clip, an image, and an offscreen target resized and drawn
// back. Shared by the OpenGL ES 3 and the forced ES 2.0 programs, which
// define OpenCanvasSceneSystem.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace scene_test {

constexpr int32_t kSceneSize = 512;
constexpr int32_t kSceneTarget = 1;
constexpr int32_t kSceneOffscreen = 2;
constexpr int kSceneChannelTolerance = 8;
constexpr double kSceneMaxDifferingShare = 0.01;
constexpr float kScenePi = 3.14159265f;

void OpenCanvasSceneSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs);

inline std::unique_ptr<CanvasGradient> SceneGradient(GradientKind kind, std::vector<float> params,
                                                     const CanvasColor& from, const CanvasColor& to) {
  auto g = std::make_unique<CanvasGradient>(kind, params.data(), params.size());
  AddStop(*g, 0.0f, from);
  AddStop(*g, 1.0f, to);
  SortStops(*g);
  return g;
}

// Draws the scene into the current target of `c` (already cleared).
inline void DrawCanvasScene(CanvasContextInner* c, int32_t image_id) {
  const CanvasColor white{1, 1, 1, 1};
  c->Style().SetFillColor(white);
  c->FillRect(0, 0, kSceneSize, kSceneSize);

  // A concave star with a square hole cut by the opposite orientation.
  c->BeginPath();
  for (int i = 0; i < 10; ++i) {
    const float r = (i % 2) == 0 ? 90.0f : 40.0f;
    const float a = -kScenePi / 2 + i * kScenePi / 5;
    if (i == 0) {
      c->MoveTo(110 + r * cosf(a), 110 + r * sinf(a));
    } else {
      c->LineTo(110 + r * cosf(a), 110 + r * sinf(a));
    }
  }
  c->ClosePath();
  c->MoveTo(95, 95);
  c->LineTo(95, 125);
  c->LineTo(125, 125);
  c->LineTo(125, 95);
  c->ClosePath();
  c->Style().SetFillColor(CanvasColor{0.85f, 0.2f, 0.1f, 1});
  c->Fill();

  // Strokes: each cap on a straight line, each join on a zigzag.
  const int32_t caps[3] = {vitrel::kLineCapButt, vitrel::kLineCapRound, vitrel::kLineCapSquare};
  const int32_t joins[3] = {vitrel::kLineJoinMiter, vitrel::kLineJoinRound, vitrel::kLineJoinBevel};
  c->Style().SetStrokeColor(CanvasColor{0.1f, 0.3f, 0.8f, 1});
  c->Style().SetStrokeWidth(12);
  for (int i = 0; i < 3; ++i) {
    c->Style().SetLineCap(caps[i]);
    c->BeginPath();
    c->MoveTo(250, 40 + i * 30);
    c->LineTo(380, 40 + i * 30);
    c->Stroke();
    c->Style().SetLineCap(vitrel::kLineCapButt);
    c->Style().SetLineJoin(joins[i]);
    c->BeginPath();
    c->MoveTo(400 + i * 35, 160);
    c->LineTo(415 + i * 35, 40);
    c->LineTo(430 + i * 35, 160);
    c->Stroke();
  }
  c->Style().SetLineJoin(vitrel::kLineJoinMiter);

  // Linear, radial and box gradients.
  c->Style().SetFillGradient(
      SceneGradient(kGradientLinear, {20, 0, 160, 0}, CanvasColor{1, 0, 0, 1}, CanvasColor{0, 0, 1, 1}));
  c->FillRect(20, 230, 140, 100);
  c->Style().SetFillGradient(
      SceneGradient(kGradientRadial, {250, 280, 5, 250, 280, 60}, CanvasColor{1, 1, 0, 1}, CanvasColor{0, 0.5f, 0, 1}));
  c->FillRect(185, 220, 130, 120);
  c->Style().SetFillGradient(
      SceneGradient(kGradientBox, {350, 240, 120, 80, 15, 20}, CanvasColor{0.2f, 0.2f, 0.2f, 1}, white));
  c->FillRect(330, 220, 160, 120);

  // A circle clip over a striped fill, undone by restore.
  c->Save();
  c->BeginPath();
  c->Circle(90, 430, 60);
  c->Clip();
  for (int i = 0; i < 8; ++i) {
    c->Style().SetFillColor((i % 2) == 0 ? CanvasColor{0.1f, 0.6f, 0.3f, 1} : CanvasColor{0.9f, 0.8f, 0.2f, 1});
    c->FillRect(20 + i * 18, 360, 18, 140);
  }
  c->Restore();

  // An image, tinted half transparent on its right copy.
  c->DrawImage(image_id, 0, 0, 1, 1, 180, 370, 120, 120);
  c->Style().SetGlobalAlpha(0.5f);
  c->DrawImage(image_id, 0, 0, 1, 1, 240, 400, 60, 60);
  c->Style().SetGlobalAlpha(1.0f);
}

// The offscreen part: a target made 64 x 64, re-made 128 x 64 (cleared),
// drawn into and copied back into the scene's target.
inline void DrawOffscreenCopy(CanvasContextInner* c) {
  ASSERT_TRUE(c->CreateRenderTarget(kSceneOffscreen, 64, 64, 1.0f));
  ASSERT_TRUE(c->CreateRenderTarget(kSceneOffscreen, 128, 64, 1.0f));
  c->Save();
  c->Style().BindRenderTarget(kSceneOffscreen);
  c->Style().SetFillColor(CanvasColor{0.5f, 0.1f, 0.6f, 1});
  c->BeginPath();
  c->RoundedRect(4, 4, 120, 56, 16);
  c->Fill();
  c->Restore();
  c->DrawRenderTarget(kSceneOffscreen, 0, 0, 128, 64, 340, 400, 128, 64);
}

class CanvasSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCanvasSceneSystem(&egl_, &rs_));
    ASSERT_TRUE(rs_);
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), CreateCanvasTechniqueLibrary()));
    inner_ = CanvasContextInner::Create(rs_.Get(), "scene");
    ASSERT_NE(inner_, nullptr);
  }
  void TearDown() override {
    inner_.reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // Renders the scene and compares it with `reference` in the source tree.
  void ExpectScene(const std::string& reference, const std::string& out_dir, const std::string& data_dir) {
    // An 8 x 8 checker of two colours as the image.
    std::vector<uint8_t> texels(8 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool dark = ((x + y) % 2) == 0;
        uint8_t* t = &texels[static_cast<size_t>(y * 8 + x) * 4];
        t[0] = dark ? 40 : 250;
        t[1] = dark ? 40 : 160;
        t[2] = dark ? 90 : 30;
        t[3] = 255;
      }
    }
    const int32_t image = inner_->Renderer().CreateTexture(kTextureKindRgba, 8, 8, kImageFlagNearest, texels.data());
    ASSERT_GT(image, 0);
    ASSERT_TRUE(inner_->CreateRenderTarget(kSceneTarget, kSceneSize, kSceneSize, 1.0f));
    inner_->BeginFrame(0, 0, 0, kSceneSize, kSceneSize, 1.0f);
    inner_->Style().BindRenderTarget(kSceneTarget);
    DrawCanvasScene(inner_.get(), image);
    ASSERT_NO_FATAL_FAILURE(DrawOffscreenCopy(inner_.get()));
    inner_->EndFrame();

    struct Read {
      std::vector<uint8_t> rgba;
      int32_t w = 0, h = 0;
    } read;
    ASSERT_TRUE(inner_->ReadCurrentTarget(
        [](const uint8_t* p, int32_t w, int32_t h, void* user) {
          Read* r = static_cast<Read*>(user);
          r->rgba.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
          r->w = w;
          r->h = h;
        },
        &read, 0, 0, kSceneSize, kSceneSize));
    ASSERT_EQ(read.w, kSceneSize);
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        read.rgba, kSceneSize, kSceneSize, data_dir + "/" + reference, kSceneChannelTolerance, kSceneMaxDifferingShare,
        out_dir + "/diff_" + reference, &matches);
    EXPECT_TRUE(result.reference_read) << reference;
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff in "
                         << result.diff_path;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  std::unique_ptr<CanvasContextInner> inner_;
};

TEST_F(CanvasSceneTest, SceneHoldsToItsReference) {
  ExpectScene("canvas_scene.png", CANVAS_TEST_OUTPUT_DIR, CANVAS_TEST_DATA_DIR);
}

}  // namespace scene_test
}  // namespace canvas_2d
