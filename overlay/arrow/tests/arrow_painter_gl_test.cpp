// The arrow painter's renderers drawn on headless Mesa (OpenGL ES 3) and read
// back, one operation at a time: premultiplied blending, back-face culling,
// the stencil-textured part drawing each pixel once, preset 12 hiding the
// pixels whose stencil holds 15, the gradient ramps of the colour-gradient
// and arrow-band techniques, and the vertex-coloured part.
#include <gtest/gtest.h>

#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/tests/arrow_draw_fixture.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace {

using arrowdraw::GradientStrip;
using arrowdraw::QuadPart;
using arrowdraw::Rgba;

const float kClearNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const uint8_t kWhiteTexel[4] = {255, 255, 255, 255};

class ArrowPainterGlTest : public arrowdraw::ArrowDrawFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        Start([](devkit::HeadlessEgl* egl, int32_t size, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
          return vitrel::gl_test::OpenGles3RenderSystem(egl, size, rs);
        }));
  }

  // An overlay texture of white texels, premultiplied or not.
  std::unique_ptr<CMapOverlayTexture> WhiteOverlay(bool premultiplied) {
    auto texture = std::make_unique<CMapOverlayTexture>(rs_.Get());
    const std::vector<uint8_t> pixels(16, 255);
    OverlayTextureParam param = overlaytest::RgbaParam(1, pixels, 2, 2);
    param.isPreMulAlpha = premultiplied;
    EXPECT_TRUE(texture->setTextureParam(param, false));
    vitrel::SmartPtr<vitrel::Texture> render = texture->GetTexture();
    EXPECT_TRUE(render);
    if (render) Fill(render.Get(), kWhiteTexel);
    return texture;
  }
};

TEST_F(ArrowPainterGlTest, PremultipliedOverlayTexturesBlendWithSourceFactorOne) {
  // colour (1, 0.5, 0, 0.5): premultiplied (0.5, 0.25, 0, 0.5) added over
  // nothing; straight, the source alpha scales every channel.
  struct Case {
    bool premultiplied;
    Rgba expected;
  } cases[] = {{true, {128, 64, 0, 128}}, {false, {128, 64, 0, 64}}};
  for (const Case& c : cases) {
    std::unique_ptr<CMapOverlayTexture> texture = WhiteOverlay(c.premultiplied);
    QuadPart part({{8, 8, 24, 24, 0, false, {1, 1, 1, 1}}}, 4);
    part.style.overlayTexture = texture.get();
    const float color[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    memcpy(part.style.color, color, sizeof color);
    ArrowPainter::LayoutNormalPart(nullptr, layout_.get(), part.mesh, part.style);
    ASSERT_EQ(queue_.Size(), 1u);
    const vitrel::ReadPixelResult image = Frame(kClearNone);
    ExpectNear(c.expected, At(image, 16, 16));
    ExpectNear({0, 0, 0, 0}, At(image, 4, 4));
  }
}

TEST_F(ArrowPainterGlTest, SolidPartsCullBackFaces) {
  // Left quad counter-clockwise (front), right one clockwise (back).
  QuadPart part({{2, 8, 14, 24, 0, false, {1, 1, 1, 1}}, {18, 8, 30, 24, 0, true, {1, 1, 1, 1}}});
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  memcpy(part.style.color, red, sizeof red);
  ArrowPainter::LayoutColorPart(nullptr, layout_.get(), part.mesh, part.style);
  // The vertex-coloured part culls nothing: both faces drawn.
  QuadPart both({{2, 26, 14, 30, 0, false, {0, 1, 0, 1}}, {18, 26, 30, 30, 0, true, {0, 1, 0, 1}}});
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  memcpy(both.style.color, white, sizeof white);
  ArrowPainter::LayoutVertexColorPart(nullptr, layout_.get(), both.mesh, both.style);
  ASSERT_EQ(queue_.Size(), 2u);
  const vitrel::ReadPixelResult image = Frame(kClearNone);
  ExpectNear({255, 0, 0, 255}, At(image, 8, 16));
  ExpectNear({0, 0, 0, 0}, At(image, 24, 16));
  // Vertex colour x colour x exponent: green on both sides.
  ExpectNear({0, 255, 0, 255}, At(image, 8, 28));
  ExpectNear({0, 255, 0, 255}, At(image, 24, 28));
}

TEST_F(ArrowPainterGlTest, StencilTexturedPartDrawsEachPixelOnce) {
  std::unique_ptr<CMapOverlayTexture> texture = WhiteOverlay(false);
  // Two overlapping quads of one part, the second nearer so that the depth
  // test alone would let it draw over the first.
  QuadPart part({{4, 8, 20, 24, 0.0f, false, {1, 1, 1, 1}}, {12, 8, 28, 24, -1.0f, false, {1, 1, 1, 1}}});
  part.style.overlayTexture = texture.get();
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  memcpy(part.style.color, red, sizeof red);
  const float gradient[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  memcpy(part.style.gradient, gradient, sizeof gradient);
  for (int32_t stencil : {0, 8}) {
    ArrowPainter::LayoutStencilTexturePart(nullptr, layout_.get(), part.mesh, part.style);
    ASSERT_EQ(queue_.Size(), 1u);
    const vitrel::ReadPixelResult image = Frame(kClearNone, stencil);
    if (stencil == 0) {
      // Half red once, in the overlap as outside it (twice would be 191).
      ExpectNear({128, 0, 0, 64}, At(image, 8, 16));
      ExpectNear({128, 0, 0, 64}, At(image, 16, 16));
      ExpectNear({128, 0, 0, 64}, At(image, 24, 16));
    } else {
      // Pixels already marked with 8 are not drawn.
      ExpectNear({0, 0, 0, 0}, At(image, 16, 16));
    }
  }
}

TEST_F(ArrowPainterGlTest, StencilMaskedPartsHideWhereTheStencilHoldsFifteen) {
  struct Case {
    const char* name;
    float seeThrough;  // 0: preset 12, 128: preset 17
    int32_t stencil;
    bool drawn;
  } cases[] = {{"preset 12, stencil 15", 0.0f, 15, false},
               {"preset 12, stencil 0", 0.0f, 0, true},
               {"preset 17, stencil 15", 128.0f, 15, false},
               {"preset 17, stencil 14", 128.0f, 14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadPart part({{8, 8, 24, 24, 0, false, {1, 1, 1, 1}}});
    part.style.depthTested = true;
    part.style.stencilMasked = true;
    part.style.seeThroughAlpha = c.seeThrough;
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    memcpy(part.style.color, blue, sizeof blue);
    ArrowPainter::LayoutColorPart(nullptr, layout_.get(), part.mesh, part.style);
    ASSERT_EQ(queue_.Size(), 1u);
    const int32_t preset = queue_.GetAt(0)->GetStateDescr().GetDepthStencilPreset();
    EXPECT_EQ(preset, c.seeThrough > 0 ? kArrowStencilOnly : kArrowDepthTestStencil);
    const vitrel::ReadPixelResult image = Frame(kClearNone, c.stencil);
    const int alpha = c.seeThrough > 0 ? 128 : 255;
    ExpectNear(c.drawn ? Rgba{0, 0, alpha, alpha * alpha / 255} : Rgba{0, 0, 0, 0}, At(image, 16, 16), 3);
  }
}

TEST_F(ArrowPainterGlTest, GradientPartsFadeAlongTheirDistance) {
  // Gradient distance = x; the colour-gradient technique ramps the alpha
  // from 1 - strength at the start (x 8) to full at the end (x 24) and
  // leaves it alone outside; colour only from g_color (white vertices).
  QuadPart part({{0, 8, 32, 24, 0, false, {1, 1, 1, 1}}});
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  memcpy(part.style.color, green, sizeof green);
  const float gradient[4] = {8.0f, 24.0f, 1.0f, 0.0f};
  memcpy(part.style.gradient, gradient, sizeof gradient);
  ArrowPainter::LayoutGradientPart(nullptr, layout_.get(), part.mesh, part.style);
  ASSERT_EQ(queue_.Size(), 1u);
  const vitrel::ReadPixelResult image = Frame(kClearNone);
  // Pixel centres at x + 0.5: alpha (x + 0.5 - 8) / 16 inside the range.
  struct Probe {
    int x;
    float alpha;
  } probes[] = {{4, 1.0f}, {12, 4.5f / 16}, {16, 8.5f / 16}, {20, 12.5f / 16}, {28, 1.0f}};
  for (const Probe& p : probes) {
    const int a = static_cast<int>(p.alpha * 255 + 0.5f);
    ExpectNear({0, a, 0, a * a / 255}, At(image, p.x, 16), 3);
  }

  // The arrow band: 1 - strength before the start, the same ramp inside,
  // full after the end.
  const vitrel::SmartPtr<vitrel::Texture> white = SolidTexture(kWhiteTexel);
  GradientStrip strip(0, 8, 32, 24);
  const float band[4] = {8.0f, 24.0f, 0.5f, 0.0f};
  memcpy(strip.attr.gradient, band, sizeof band);
  ArrowPainter::LayoutGradientArrowPart(nullptr, layout_.get(), &strip.attr, white.Get(), vitrel::kCullModeBack,
                                        vitrel::CommandToken(1), 0.0f);
  ASSERT_EQ(queue_.Size(), 1u);
  const vitrel::ReadPixelResult bandImage = Frame(kClearNone);
  struct BandProbe {
    int x;
    float alpha;
  } bandProbes[] = {{4, 0.5f}, {16, (8.5f / 16 - 1) * 0.5f + 1}, {28, 1.0f}};
  for (const BandProbe& p : bandProbes) {
    const int a = static_cast<int>(p.alpha * 255 + 0.5f);
    ExpectNear({a, a, a, a * a / 255}, At(bandImage, p.x, 16), 3);
  }
}

TEST_F(ArrowPainterGlTest, PartsPlaceTheirVerticesByTheirOffsetsTimesTheWidth) {
  // A fine part: a strip on the centre line x = 16 from y 4 to 28, widened
  // by offset1 (x 1) and offset2 (x 1) times width 4: x 8 to 24; texture x
  // vertex colour.
  std::vector<float> fine;
  const float ys[2] = {4.0f, 28.0f};
  for (float y : ys) {
    for (float side : {-1.0f, 1.0f}) {
      fine.insert(fine.end(), {16.0f, y, 0.0f, side, 0.0f, 0.0f, side, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    }
  }
  FineArrowRenderAttr attr;
  attr.vertexData = fine.data();
  attr.vertexBytes = static_cast<uint32_t>(fine.size() * sizeof(float));
  attr.primitiveCount = 2;
  attr.width = 4.0f;
  memcpy(attr.matrix, arrowdraw::kArrowDrawOrtho, sizeof attr.matrix);
  const uint8_t texel[4] = {255, 255, 255, 255};
  const vitrel::SmartPtr<vitrel::Texture> white = SolidTexture(texel);
  ArrowPainter::LayoutFineArrowPart(nullptr, layout_.get(), &attr, white.Get(), vitrel::kCullModeNone,
                                    vitrel::CommandToken(1));
  ASSERT_EQ(queue_.Size(), 1u);
  vitrel::ReadPixelResult image = Frame(kClearNone);
  ExpectNear({0, 255, 255, 255}, At(image, 9, 16));
  ExpectNear({0, 255, 255, 255}, At(image, 22, 16));
  ExpectNear({0, 0, 0, 0}, At(image, 6, 16));
  ExpectNear({0, 0, 0, 0}, At(image, 26, 16));

  // A normal 3D part: the normals (+-1, 0, 0) times width 6 around x 16.
  std::unique_ptr<CMapOverlayTexture> overlay = WhiteOverlay(false);
  QuadPart part({{16, 4, 16, 28, 0, false, {1, 1, 1, 1}}});
  for (uint32_t v = 0; v < part.mesh.vertexCount; ++v) part.normals[v * 3] = (v % 2) != 0 ? 1.0f : -1.0f;
  part.style.overlayTexture = overlay.get();
  part.style.width = 6.0f;
  const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  memcpy(part.style.color, yellow, sizeof yellow);
  ArrowPainter::LayoutNormalPart3D(nullptr, layout_.get(), part.mesh, part.style);
  ASSERT_EQ(queue_.Size(), 1u);
  image = Frame(kClearNone);
  ExpectNear({255, 255, 0, 255}, At(image, 11, 16));
  ExpectNear({255, 255, 0, 255}, At(image, 20, 16));
  ExpectNear({0, 0, 0, 0}, At(image, 8, 16));
  ExpectNear({0, 0, 0, 0}, At(image, 23, 16));
}

}  // namespace
}  // namespace veld
