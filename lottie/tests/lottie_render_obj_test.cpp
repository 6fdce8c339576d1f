// The Lottie render object's meshes: a solid fill in the common layout with
// the fringe coordinates, a width-0 stroke with no stroke triangles, the
// gradient blocks and layout, an image quad's texture coordinates,
// premultiplied vertex colours and the tint, the viewport projection, and
// paths past 65,535 vertices (32-bit indexes only where the device draws
// them).
#include "lottie/lottie_render_obj.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/geometry/canvas_path.h"

namespace orvo {
namespace lottie {
namespace {

void Square(RenderObj* obj, float x, float y, float size) {
  obj->resetPath();
  obj->moveTo(x, y);
  obj->lineTo(x + size, y);
  obj->lineTo(x + size, y + size);
  obj->lineTo(x, y + size);
  obj->closePath();
}

float FloatAt(const vitrel::MeshData& mesh, size_t index) {
  float v = 0.0f;
  memcpy(&v, mesh.GetVertexData() + index * sizeof(float), sizeof v);
  return v;
}

TEST(LottieRenderObjTest, FillsStrokesAndGradientsBuildTheirMeshes) {
  LottieRenderParam param;
  vitrel::CanvasPath path;
  vitrel::SmartPtr<RenderObj> fill = vitrel::MakeSmart<RenderObj>(&path);
  Square(fill.Get(), 10, 10, 100);
  DrawStyle style;
  ASSERT_TRUE(fill->prepare(param, style));
  EXPECT_EQ(fill->mesh().vertex_format, kLottieCommonMeshFormat);
  ASSERT_GT(fill->vertexCount(), 4u);
  ASSERT_EQ(fill->mesh().sub_meshes.size(), 1u);
  EXPECT_EQ(fill->mesh().index_size, 2u);
  EXPECT_EQ(FloatAt(fill->mesh(), 4), 0.5f);  // u of the first fill vertex
  EXPECT_EQ(FloatAt(fill->mesh(), 5), 1.0f);
  EXPECT_EQ(fill->bounds()[0], 10.0f);
  EXPECT_EQ(fill->bounds()[3], 110.0f);
  EXPECT_LE(fill->vertexBounds()[0], 10.0f);

  // A stroke of width 0 gives no triangles.
  vitrel::SmartPtr<RenderObj> thin = vitrel::MakeSmart<RenderObj>(&path);
  Square(thin.Get(), 10, 10, 100);
  style.style = kStyleStroke;
  style.width = 0.0f;
  ASSERT_TRUE(thin->prepare(param, style));
  EXPECT_EQ(thin->mesh().GetIndexSize(), 0u);
  thin->draw(param, Matrix(), 1, 1.0f);  // nothing to draw

  // Gradients: their layout and blocks.
  style = DrawStyle();
  style.shaderKind = kShaderRadialGradient;
  style.alpha = 0.5f;
  style.gradient.startX = 50;
  style.gradient.startY = 50;
  style.gradient.endX = 50;
  style.gradient.endY = 100;
  vitrel::SmartPtr<RenderObj> radial = vitrel::MakeSmart<RenderObj>(&path);
  Square(radial.Get(), 0, 0, 100);
  ASSERT_TRUE(radial->prepare(param, style));
  EXPECT_EQ(radial->drawKind(), kLottieDrawRadialGradient);
  EXPECT_EQ(radial->mesh().vertex_format, kLottieGradientMeshFormat);
  ASSERT_EQ(radial->gradientBlock().size(), kRadialBlockFloats);
  const std::vector<float>& m = radial->gradientBlock();
  // M maps the end point to distance 1 from the centre.
  const float px = m[0] * 50 + m[4] * 100 + m[8];
  const float py = m[1] * 50 + m[5] * 100 + m[9];
  EXPECT_NEAR(hypotf(px, py), 1.0f, 1e-6f);
  EXPECT_EQ(m[kRadialAlphaFloat], 0.5f);
  style.shaderKind = kShaderLinearGradient;
  vitrel::SmartPtr<RenderObj> linear = vitrel::MakeSmart<RenderObj>(&path);
  Square(linear.Get(), 0, 0, 100);
  ASSERT_TRUE(linear->prepare(param, style));
  ASSERT_EQ(linear->gradientBlock().size(), kLinearBlockFloats);
  EXPECT_EQ(linear->gradientBlock()[3], 100.0f);
  EXPECT_EQ(linear->gradientBlock()[kLinearAlphaFloat], 0.5f);
}

TEST(LottieRenderObjTest, ImagesColoursAndTheProjection) {
  LottieRenderParam param;
  vitrel::CanvasPath path;
  vitrel::SmartPtr<RenderObj> image = vitrel::MakeSmart<RenderObj>(&path);
  image->setDrawKind(kLottieDrawImage);
  Square(image.Get(), 0, 0, 64);
  ASSERT_TRUE(image->prepareImage(param, 64, 32));
  ASSERT_EQ(image->vertexCount(), 4u);
  // The corner (64, 64): u 1, v 2.
  bool found = false;
  for (uint32_t v = 0; v < 4; ++v) {
    if (FloatAt(image->mesh(), v * 6) == 64.0f && FloatAt(image->mesh(), v * 6 + 1) == 64.0f) {
      EXPECT_EQ(FloatAt(image->mesh(), v * 6 + 4), 1.0f);
      EXPECT_EQ(FloatAt(image->mesh(), v * 6 + 5), 2.0f);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // Solid colours are premultiplied, image colours not; the tint wins.
  DrawStyle style;
  style.color = Color{255, 200, 100, 50};
  uint8_t rgba[4];
  RenderObj::VertexColor(style, kLottieDrawNormal, 0.5f, param, rgba);
  EXPECT_EQ(rgba[3], 127);
  EXPECT_EQ(rgba[0], 99);  // 200 * 127 / 255
  RenderObj::VertexColor(style, kLottieDrawImage, 0.5f, param, rgba);
  EXPECT_EQ(rgba[0], 200);
  param.tint = 1;
  param.tintColor = 0x332211FFu;  // a 255, r 0x11, g 0x22, b 0x33
  RenderObj::VertexColor(style, kLottieDrawNormal, 1.0f, param, rgba);
  EXPECT_EQ(rgba[0], 0x11);
  EXPECT_EQ(rgba[3], 255);
  // The projection: the viewport's top left to (-1, 1), bottom right to
  // (1, -1).
  param.viewportX = 10;
  param.viewportY = 20;
  param.viewportWidth = 200;
  param.viewportHeight = 100;
  float o[16];
  RenderObj::ViewportProjection(param, o);
  EXPECT_FLOAT_EQ(o[0] * 10 + o[12], -1.0f);
  EXPECT_FLOAT_EQ(o[0] * 210 + o[12], 1.0f);
  EXPECT_FLOAT_EQ(o[5] * 20 + o[13], 1.0f);
  EXPECT_FLOAT_EQ(o[5] * 120 + o[13], -1.0f);
}

TEST(LottieRenderObjTest, PathsPastShortIndexesNeedWideIndexes) {
  vitrel::CanvasPath path;
  vitrel::SmartPtr<RenderObj> big = vitrel::MakeSmart<RenderObj>(&path);
  big->resetPath();

  // A zigzag outline of 25,000 points: with its fringe past 65,535 vertices.
  const int points = 25000;
  big->moveTo(0, 0);
  for (int i = 1; i < points; ++i) big->lineTo(static_cast<float>(i), (i % 2) ? 10.0f : 0.0f);
  big->lineTo(static_cast<float>(points), 100.0f);
  big->lineTo(0, 100.0f);
  big->closePath();
  LottieRenderParam es2;
  DrawStyle style;
  EXPECT_FALSE(big->prepare(es2, style));
  EXPECT_EQ(big->mesh().GetVertexSize(), 0u);
  vitrel::SmartPtr<RenderObj> wide = vitrel::MakeSmart<RenderObj>(&path);
  LottieRenderParam es3;
  es3.wideIndexes = true;
  ASSERT_TRUE(wide->prepare(es3, style));
  EXPECT_EQ(wide->mesh().index_size, 4u);
  EXPECT_GT(wide->vertexCount(), kMaxShortIndexVertices);
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
