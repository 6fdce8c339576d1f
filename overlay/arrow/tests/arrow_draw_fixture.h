// What the arrow painter's read-back tests share: a render system on a
// headless context (ES 3 or ES 2.0) with the renderer technique library, a
// square target with colour, depth and stencil, a layout parameter that
// records what the painter queues, and the frame that draws the recorded
// renderers in queue order into the target and reads it back. Model units
// are pixels: kArrowDrawOrtho maps [0, size]^2 onto the target (y up, GL's
// row order) and z onto depth (smaller z nearer).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/arrow/arrow_painter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace arrowdraw {

inline constexpr int32_t kDrawSize = 32;

// Column-major: x, y from [0, 32] to clip space, z x 0.1 to clip depth.
inline constexpr float kArrowDrawOrtho[16] = {
    2.0f / kDrawSize, 0, 0, 0, 0, 2.0f / kDrawSize, 0, 0, 0, 0, 0.1f, 0, -1, -1, 0, 1};

// RGBA of one read-back pixel (x, y in GL's order: row 0 at the bottom).
struct Rgba {
  int r, g, b, a;
};

class ArrowDrawFixture : public ::testing::Test {
 protected:
  // Opens the context with `open` (one of gl_test::OpenGles3RenderSystem or
  // OpenGles2RenderSystem's forms) and builds everything else.
  template <class Open>
  void Start(Open open) {
    ASSERT_TRUE(open(&egl_, kDrawSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    framework_.GetStateMachine()->SetupEntries();
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, 1.0f);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&queue_, &queue_);
    target_ = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs_->CreateRenderTarget());
    ASSERT_NE(target_, nullptr);
    vitrel::RenderTargetAttach attach[3];
    for (uint32_t i = 0; i < 3; ++i) {
      attach[i].width = kDrawSize;
      attach[i].height = kDrawSize;
    }
    attach[1].index = vitrel::kAttachDepth;
    attach[2].index = vitrel::kAttachStencil;
    ASSERT_EQ(target_->Create(attach, 3, 10), 0);
    parameter_.render_system = rs_.Get();
  }
  void TearDown() override {
    queue_.Clear();
    layout_.reset();
    textures_.clear();
    target_.Reset();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A w x h texture of one RGBA colour, nearest and clamped.
  vitrel::SmartPtr<vitrel::Texture> SolidTexture(const uint8_t rgba[4], uint16_t w = 2, uint16_t h = 2) {
    vitrel::SmartPtr<vitrel::Texture> t = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    if (!t) return t;
    Fill(t.Get(), rgba, w, h);
    return t;
  }
  void Fill(vitrel::Texture* t, const uint8_t rgba[4], uint16_t w = 2, uint16_t h = 2) {
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = rgba[i % 4];
    EXPECT_EQ(t->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), texels.data()), 0);
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    t->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    textures_.push_back(vitrel::SmartPtr<vitrel::Texture>(t));
  }

  // Draws the recorded renderers into the target cleared to `clear` with
  // stencil `stencil` and depth 1, empties the recording and reads back.
  vitrel::ReadPixelResult Frame(const float (&clear)[4], int32_t stencil = 0) {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = kDrawSize;
    vp.height = kDrawSize;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor | vitrel::kClearDepth | vitrel::kClearStencil,
               vitrel::Vector4f{clear[0], clear[1], clear[2], clear[3]}, stencil, 1.0f);
    for (size_t i = 0; i < queue_.Size(); ++i) queue_.GetAt(i)->Render(&parameter_);
    rs_->PopRenderTarget(target_.Get());
    queue_.Clear();
    vitrel::ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, kDrawSize, kDrawSize, 0, vitrel::kPixelFormatRGBA8));
    return result;
  }
  static Rgba At(const vitrel::ReadPixelResult& r, int x, int y) {
    if (!r.ok || r.pixels.empty()) return {-1, -1, -1, -1};
    const uint8_t* p = &r.pixels[static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  static void ExpectNear(const Rgba& expected, const Rgba& actual, int tolerance = 2) {
    EXPECT_NEAR(expected.r, actual.r, tolerance) << actual.r << " " << actual.g << " " << actual.b << " " << actual.a;
    EXPECT_NEAR(expected.g, actual.g, tolerance) << actual.r << " " << actual.g << " " << actual.b << " " << actual.a;
    EXPECT_NEAR(expected.b, actual.b, tolerance) << actual.r << " " << actual.g << " " << actual.b << " " << actual.a;
    EXPECT_NEAR(expected.a, actual.a, tolerance) << actual.r << " " << actual.g << " " << actual.b << " " << actual.a;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::RenderDrawParameter parameter_;
  std::vector<vitrel::SmartPtr<vitrel::Texture>> textures_;
};

// A part of separate streams: quads (two triangles each, counter-clockwise
// seen from +z unless `clockwise`) over the rectangles given, each at its z;
// normals 0, texture coordinates (0, 0)..(1, 1) or (0.25, v) when `leftHalf`,
// vertex colours, gradient distance = x.
struct QuadPart {
  struct Quad {
    float x0, y0, x1, y1, z;
    bool clockwise;
    float color[4];
  };
  explicit QuadPart(const std::vector<Quad>& quads, uint32_t positionFloats = 3) {
    for (const Quad& q : quads) {
      const uint16_t base = static_cast<uint16_t>(normals.size() / 3);
      const float corners[4][2] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x0, q.y1}, {q.x1, q.y1}};
      for (const auto& c : corners) {
        positions.insert(positions.end(), {c[0], c[1]});
        if (positionFloats == 3) {
          positions.push_back(q.z);
        } else {
          positions.insert(positions.end(), {0.0f, 0.0f});
        }
        normals.insert(normals.end(), {0.0f, 0.0f, 0.0f});
        texcoords.insert(texcoords.end(), {c[0] == q.x0 ? 0.0f : 0.25f, c[1] == q.y0 ? 0.0f : 1.0f});
        colors.insert(colors.end(), q.color, q.color + 4);
        distances.push_back(c[0]);
      }
      const uint16_t ccw[6] = {0, 1, 2, 2, 1, 3};
      const uint16_t cw[6] = {0, 2, 1, 2, 3, 1};
      for (uint16_t i : q.clockwise ? cw : ccw) indexes.push_back(static_cast<uint16_t>(base + i));
    }
    Set(kArrowStreamPosition, positions, positionFloats);
    Set(kArrowStreamNormal, normals, 3);
    Set(kArrowStreamTexCoord, texcoords, 2);
    Set(kArrowStreamColor, colors, 4);
    Set(kArrowStreamGradient, distances, 1);
    mesh.data[kArrowStreamIndexes] = indexes.data();
    mesh.sizes[kArrowStreamIndexes] = static_cast<uint32_t>(indexes.size() * 2);
    mesh.vertexCount = static_cast<uint32_t>(normals.size() / 3);
    mesh.indexCount = static_cast<uint32_t>(indexes.size());
    style.indexed = true;
    style.width = 1.0f;
    memcpy(style.matrix, kArrowDrawOrtho, sizeof kArrowDrawOrtho);
  }
  void Set(int32_t stream, const std::vector<float>& values, uint32_t floats) {
    mesh.data[stream] = values.data();
    mesh.strides[stream] = static_cast<int32_t>(floats * sizeof(float));
    mesh.sizes[stream] = static_cast<uint32_t>(values.size() * sizeof(float));
  }
  std::vector<float> positions, normals, texcoords, colors, distances;
  std::vector<uint16_t> indexes;
  ArrowPartMesh mesh;
  ArrowPartStyle style;
};

// A gradient-arrow record of one quad over [x0, x1] x [y0, y1] as a strip:
// 36-byte vertices (position, offset 0, texcoord (0.25, v), distance x).
struct GradientStrip {
  GradientStrip(float x0, float y0, float x1, float y1) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (const auto& c : corners) {
      vertices.insert(vertices.end(), {c[0], c[1], 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, c[0]});
    }
    attr.vertexData = vertices.data();
    attr.vertexBytes = static_cast<uint32_t>(vertices.size() * sizeof(float));
    attr.primitiveCount = 2;
    attr.width = 1.0f;
    memcpy(attr.matrix, kArrowDrawOrtho, sizeof kArrowDrawOrtho);
  }
  std::vector<float> vertices;
  GradientArrowRenderAttr attr;
};

}  // namespace arrowdraw
}  // namespace veld
