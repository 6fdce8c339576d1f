// Effect members of fake-lit families drawn by a real pipeline frame on a
// headless OpenGL ES 3 context. Their family's base id names no technique,
// so they draw only through a light pass, which puts the pass in; these
// tests hold the members to that: they start lit, and the pipeline line
// member draws a short wide line of its planned width and colour where the
// frame camera sees it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/render_pipeline.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace maco {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int kSize = 32;
constexpr float kPi = 3.14159265f;
constexpr int32_t kTraceId = 100304;
// The pipeline's clear colour.
const std::vector<uint8_t> kClear = {242, 242, 242, 255};

// Every member of a family with a light field starts with the lit flag, or
// the pipeline would queue it under its family's base id, which draws
// nothing.
TEST(FakeLitMemberTest, MembersOfLitFamiliesStartLit) {
  std::vector<SmartPtr<EffectRenderer>> members = {
      MakeSmart<PipelineLineRenderer>(nullptr),  MakeSmart<IndoorPipelineLineRenderer>(nullptr),
      MakeSmart<LowColorRenderer>(nullptr),      MakeSmart<WaterRippleRenderer>(),
      MakeSmart<PolygonBatchRenderer>(),         MakeSmart<LowTextureRenderer>(nullptr),
      MakeSmart<DoubleTextureRenderer>(nullptr), MakeSmart<IndoorWallColorRenderer>(nullptr),
      MakeSmart<IndoorColorRenderer>(nullptr),   MakeSmart<IndoorIndexColorRenderer>(nullptr),
      MakeSmart<LitLineRenderer>(nullptr),       MakeSmart<LitColorRenderer>(nullptr)};
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(i);
    const uint64_t family = *members[i]->GetMaterialKind().technique_id;
    ASSERT_NE(vitrel::TechniqueLightOf(family), 0u);
    EXPECT_NE(members[i]->GetFlagWord() & vitrel::kRendererLit, 0u);
  }
  // Members of unlit families draw under their base id as they are.
  SmartPtr<Line3DRenderer> plain = MakeSmart<Line3DRenderer>(nullptr);
  EXPECT_EQ(plain->GetFlagWord() & vitrel::kRendererLit, 0u);
}

class LineRendererPipelineGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = new vitrel::RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    // Five units in front of the z = 0 plane: the view shows
    // 2 x 5 x tan(pi / 8) = 4.14 units across its 32 pixels.
    camera_ = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    camera_->SetViewport(viewport);
    camera_->SetPerspective(kPi / 4.0f, 1.0f, 1.0f, 100.0f);
    camera_->LookAt(vitrel::Vector3f{0, 0, -5}, vitrel::Vector3f{0, 0, 0}, vitrel::Vector3f{0, 1, 0});

    white_ = rs_->CreateTexture();
    ASSERT_NE(white_, nullptr);
    const uint8_t texel[4] = {255, 255, 255, 255};
    ASSERT_EQ(white_->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel), 0);
    vitrel::SamplerDesc sampler;
    white_->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
  }
  void TearDown() override {
    lines_.clear();
    if (white_ != nullptr) white_->Release();
    if (pipeline_ != nullptr) pipeline_->Release();
    if (camera_ != nullptr) camera_->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A line from (-1, 0) to (1, 0) in the z = 0 plane: centre points with a
  // unit offset to either side, and texture coordinates, as the wide-line
  // builder lays them out (one 24-byte vertex: position and offset, then
  // the texture coordinate), drawn as a strip.
  PipelineLineRenderer* AddLine(float width, const float (&color)[4], float hdr) {
    SmartPtr<PipelineLineRenderer> line = MakeSmart<PipelineLineRenderer>(nullptr);
    EXPECT_TRUE(line->Initialize(rs_.Get()));
    const float vertices[4 * 6] = {-1, 0, 0, 1, 0, 0, -1, 0, 0, -1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, -1, 1, 1};
    vitrel::VertexBuffer* vb = vitrel::CreateVertexBufferResource(rs_.Get(), vertices, sizeof(vertices),
                                                                  vitrel::kBufferUsageGpuStatic, kTraceId);
    vitrel::VertexBuffer* buffers[2] = {vb, vb};
    const uint32_t strides[2] = {6 * sizeof(float), 6 * sizeof(float)};
    const uint32_t offsets[2] = {0, 4 * sizeof(float)};
    vitrel::RenderGeometry* g = line->GetRenderCommand()->GetOrCreateRenderGeometry();
    g->SetVertexStreamsSimple(buffers, strides, offsets, 2);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
    line->SetTextures(&white_, 1);
    LineEffectMaterial* state = line->GetLineState();
    state->width_param[0] = width;
    state->width_param[1] = 1.0f;
    for (int c = 0; c < 4; ++c) state->color[c] = color[c];
    state->hdr_exponent = hdr;
    lines_.push_back(line);
    return line.Get();
  }

  std::vector<uint8_t> Frame() {
    for (auto& line : lines_) pipeline_->AddRenderer(line.Get());
    pipeline_->Layout(camera_);
    pipeline_->Prepare();
    pipeline_->Render();
    return egl_.ReadPixels();
  }

  static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 4);
  }
  static bool Near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t c = 0; c < 4; ++c) {
      if (abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) > 1) return false;
    }
    return true;
  }
  // Rows of column `x` that are not the clear colour.
  static int CoveredRows(const std::vector<uint8_t>& pixels, int x) {
    int n = 0;
    for (int y = 0; y < kSize; ++y) n += Near(Pixel(pixels, x, y), kClear) ? 0 : 1;
    return n;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::RenderPipeline* pipeline_ = nullptr;
  vitrel::Camera* camera_ = nullptr;
  vitrel::Texture* white_ = nullptr;
  std::vector<SmartPtr<PipelineLineRenderer>> lines_;
};

// The strip is twice the width across (1 unit = 7.7 pixels at width 0.5,
// twice that at width 1), 2 units = 15.5 pixels along, in the colour times
// the exponent; the columns beyond its ends keep the clear colour.
TEST_F(LineRendererPipelineGlTest, WideLineOfThePlannedWidthAndColour) {
  const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  struct Case {
    float width;
    int min_rows, max_rows;
  };
  for (const Case& c : {Case{0.5f, 7, 9}, Case{1.0f, 15, 16}}) {
    SCOPED_TRACE(c.width);
    lines_.clear();
    AddLine(c.width, color, 0.8f);
    const std::vector<uint8_t> pixels = Frame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
    const int rows = CoveredRows(pixels, kSize / 2);
    EXPECT_GE(rows, c.min_rows);
    EXPECT_LE(rows, c.max_rows);
    EXPECT_EQ(CoveredRows(pixels, 4), 0);
    EXPECT_EQ(CoveredRows(pixels, kSize - 5), 0);
    const std::vector<uint8_t> centre = Pixel(pixels, kSize / 2, kSize / 2);
    EXPECT_TRUE(Near(centre, {204, 102, 51, 204}))
        << int{centre[0]} << " " << int{centre[1]} << " " << int{centre[2]} << " " << int{centre[3]};
  }
}

}  // namespace
}  // namespace maco
