// Shared parts of the render batch set tests on a headless OpenGL ES
// context: quads of the left and right half of the view as meshes, a
// renderer that draws a render geometry with the clear technique in one
// colour, and a fixture with a render system, a framework (for its resource
// queue) and a render target that is read back.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/scene/renderer.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"

namespace maco {
namespace batch_test {

constexpr int32_t kSurface = 32;

// A quad from x0 to x1 over the whole height: four x, y, z vertices (48
// bytes) and two triangles (12 bytes of index values).
struct QuadMesh {
  float xyz[12];
  uint16_t indexes[6];
};

inline QuadMesh Quad(float x0, float x1) {
  return QuadMesh{{x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0}, {0, 1, 2, 0, 2, 3}};
}

// The description of a quad whose bytes the caller keeps.
inline BatchDescription Describe(QuadMesh& quad) {
  BatchDescription description;
  BatchStream stream;
  stream.data = quad.xyz;
  stream.size = sizeof quad.xyz;
  stream.stride = 3 * sizeof(float);
  description.streams.push_back(stream);
  description.index_data = quad.indexes;
  description.index_count = 6;
  description.index_size = 2;
  return description;
}

// Draws its command's geometry with the clear technique in one colour.
class GeometryRenderer : public vitrel::Renderer {
 public:
  explicit GeometryRenderer(const vitrel::Vector4f& color) : color_(color) {}

  bool Initialize(vitrel::RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    state_.SetTechniqueId(vitrel::TECH_CLEAR_EFFECT);
    SetInitialized(true);
    return true;
  }

  bool BindParameters(vitrel::RenderDrawParameter* p) override {
    vitrel::TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(1) : nullptr;
    if (table == nullptr) return false;
    const int32_t index = table->FindMember("g_color");
    if (index >= 0) SetPassVec4(pass, 1, static_cast<uint32_t>(index), &color_.x);
    return true;
  }

  vitrel::RenderGeometry* Geometry() { return GetRenderCommand()->GetOrCreateRenderGeometry(); }

 private:
  vitrel::Vector4f color_;
};

class BatchDrawTest : public ::testing::Test {
 protected:
  // Red and green, as they read back.
  static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
  static constexpr uint8_t kGreen[4] = {0, 255, 0, 255};
  static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};

  void OpenContext(bool es2) {
    devkit::HeadlessEglOptions options;
    options.width = surface_;
    options.height = surface_;
    ASSERT_TRUE(egl_.Init(options));
    if (es2) {
      ASSERT_EQ(egl_.es_major_version(), 2);
    }
    const vitrel::RenderSystemVersion version =
        egl_.es_major_version() >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    rs_ = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    rs_->SetContextVersion(version, egl_.es_major_version() >= 3 ? egl_.es_minor_version() : 0);
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    parameter_.render_system = rs_.Get();
    target_ = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs_->CreateRenderTarget());
    ASSERT_NE(target_, nullptr);
    vitrel::RenderTargetAttach attach;
    attach.width = surface_;
    attach.height = surface_;
    ASSERT_EQ(target_->Create(&attach, 1, 10), 0);
  }

  void TearDown() override {
    target_.Reset();
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  vitrel::SmartPtr<GeometryRenderer> MakeRenderer(const vitrel::Vector4f& color) {
    auto renderer = vitrel::MakeSmart<GeometryRenderer>(color);
    renderer->Initialize(rs_.Get());
    return renderer;
  }

  // Clears the target to black, draws the renderers and reads it back.
  vitrel::ReadPixelResult Draw(std::vector<GeometryRenderer*> renderers) {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = surface_;
    vp.height = surface_;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    for (GeometryRenderer* r : renderers) r->Render(&parameter_);
    rs_->PopRenderTarget(target_.Get());
    vitrel::ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, surface_, surface_, 0, vitrel::kPixelFormatRGBA8));
    return result;
  }

  // True when the pixel at (x, y) is within 1 of `rgba`.
  static bool PixelIs(const vitrel::ReadPixelResult& r, int32_t x, int32_t y, const uint8_t (&rgba)[4]) {
    if (!r.ok) return false;
    const uint8_t* p = r.pixels.data() + static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 4; ++c) {
      if (p[c] + 1 < rgba[c] || p[c] > rgba[c] + 1) return false;
    }
    return true;
  }

  // Left half red and right half green.
  static void ExpectRedLeftGreenRight(const vitrel::ReadPixelResult& r) {
    EXPECT_TRUE(PixelIs(r, kSurface / 4, kSurface / 2, kRed));
    EXPECT_TRUE(PixelIs(r, 3 * kSurface / 4, kSurface / 2, kGreen));
    EXPECT_TRUE(PixelIs(r, 1, 1, kRed));
    EXPECT_TRUE(PixelIs(r, kSurface - 2, kSurface - 2, kGreen));
  }

  // Width and height of the surface and the target; set before OpenContext.
  int32_t surface_ = kSurface;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::RenderDrawParameter parameter_;
};

}  // namespace batch_test
}  // namespace maco
