// What the canvas renderer records, without a GL context: call types, the
// strip order of fans, the per-path ranges, blocks and dropped calls.
#include "canvas/canvas_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/canvas_technique_library.h"

namespace canvas_2d {
namespace render_record_test {

// The tests record calls on a CanvasRender and read them back through GetCall, GetCallPath and
// GetVertex, so they check indices and counts, not pixels; the last one checks the blend bit
// mapping alone. The two helpers build the input: a brush of one colour, and vertices whose x is
// their own index, so that a new order can be read from x. Calls refer to shared vertex and path
// lists by offset, so checks on later calls start from vertex_base or path_offset.
CanvasBrush ColourBrush(float r, float g, float b, float a) {
  CanvasBrush brush;
  brush.inner = CanvasColor{r, g, b, a};
  brush.outer = brush.inner;
  brush.feather = 1.0f;
  return brush;
}

std::vector<RenderVertex> Fan(int n) {
  std::vector<RenderVertex> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = RenderVertex{static_cast<float>(i), 0, 0, 0, 0};
  return v;
}

// The strip starts with 0 and 1, then takes vertices in turn from the back and the front until
// they meet. For n = 6 that is 0, 1, then 5, 2, 4, 3, which covers the same convex polygon as the
// fan with n - 2 triangles.
TEST(CanvasRenderTest, FansAreStoredAsStrips) {
  struct Case {
    int n;
    std::vector<int> order;
  };
  const Case cases[] = {
      {3, {0, 1, 2}}, {4, {0, 1, 3, 2}}, {5, {0, 1, 4, 2, 3}}, {6, {0, 1, 5, 2, 4, 3}}, {7, {0, 1, 6, 2, 5, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CanvasRender render;
    const std::vector<RenderVertex> fan = Fan(c.n);
    CanvasSubPath path;
    path.fill = fan.data();
    path.fill_count = c.n;
    path.convex = true;
    const float bounds[4] = {0, 0, 1, 1};
    render.RenderFill(0, ColourBrush(1, 0, 0, 1), RenderCompositeOperationState(), &path, 1, bounds, 1.0f);
    ASSERT_EQ(render.GetCallCount(), 1);
    for (int k = 0; k < c.n; ++k) EXPECT_EQ(render.GetVertex(k)->x, static_cast<float>(c.order[k]));
  }
}

// Both sub paths are marked convex, so the number of paths decides: a alone is a convex fill, a
// and b together go through the stencil, where fill and fringe stay separate strips.
TEST(CanvasRenderTest, FillsChooseConvexOrStencilAndKeepOrientation) {
  CanvasRender render;
  const std::vector<RenderVertex> fan = Fan(5);
  const std::vector<RenderVertex> fringe = Fan(6);
  CanvasSubPath a;
  a.fill = fan.data();
  a.fill_count = 5;
  a.stroke = fringe.data();
  a.stroke_count = 6;
  a.convex = true;
  a.area = 12.0f;
  CanvasSubPath b = a;
  // Only the sign matters to the checks: 12 gives counter_clockwise 1 and -3 gives 0. b shares a's
  // vertex arrays, so the orientation comes from area and not from the points.
  b.area = -3.0f;
  const CanvasSubPath two[2] = {a, b};
  const float bounds[4] = {1, 2, 30, 40};
  const CanvasBrush brush = ColourBrush(0, 0, 1, 1);

  render.RenderFill(7, brush, RenderCompositeOperationState(), &a, 1, bounds, 1.0f);
  render.RenderFill(7, brush, RenderCompositeOperationState(), two, 2, bounds, 1.0f);
  ASSERT_EQ(render.GetCallCount(), 2);

  const CanvasDrawCall* convex = render.GetCall(0);
  EXPECT_EQ(convex->type, kCallConvexFill);
  // Fill and fringe are one strip: the fill, two degenerate vertices (the
  // fill's last and the fringe's first again), then the fringe.
  EXPECT_EQ(convex->vertex_count, 13);
  // 5 fill + 2 degenerate + 6 fringe = 13, drawn as one triangle range over the whole call.
  // Without the repeated vertices the strip would put visible triangles between fill and fringe.
  EXPECT_EQ(convex->triangle_offset, convex->vertex_base);
  EXPECT_EQ(convex->triangle_count, 13);
  const CallPath* joined = render.GetCallPath(convex->path_offset);
  EXPECT_EQ(joined->fill_count, 5);
  EXPECT_EQ(joined->fringe_first, convex->vertex_base + 7);
  const RenderVertex* last_fill = render.GetVertex(convex->vertex_base + 4);
  const RenderVertex* first_gap = render.GetVertex(convex->vertex_base + 5);
  const RenderVertex* second_gap = render.GetVertex(convex->vertex_base + 6);
  const RenderVertex* first_fringe = render.GetVertex(convex->vertex_base + 7);
  EXPECT_EQ(first_gap->x, last_fill->x);
  EXPECT_EQ(first_gap->y, last_fill->y);
  EXPECT_EQ(second_gap->x, first_fringe->x);
  EXPECT_EQ(second_gap->y, first_fringe->y);
  EXPECT_EQ(convex->technique_a, CANVAS_TECH_FILLGRAD);
  EXPECT_GE(convex->uniform_offset_a, 0);
  EXPECT_EQ(convex->uniform_size_a, static_cast<int32_t>(kPaintBlockFillGradient));

  const CanvasDrawCall* stencil = render.GetCall(1);
  EXPECT_EQ(stencil->type, kCallFill);
  EXPECT_EQ(stencil->target_id, 7);
  // Each path keeps its 5 fill and 6 fringe vertices side by side without gaps, 11 together, and 4
  // cover vertices follow the two paths: 26.
  EXPECT_EQ(stencil->vertex_count, 2 * 11 + 4);
  EXPECT_EQ(stencil->technique_a, CANVAS_TECH_SIMPLE);
  EXPECT_EQ(stencil->uniform_offset_a, -1);
  EXPECT_EQ(stencil->technique_b, CANVAS_TECH_FILLGRAD);
  const CallPath* first = render.GetCallPath(stencil->path_offset);
  const CallPath* second = render.GetCallPath(stencil->path_offset + 1);
  EXPECT_EQ(first->counter_clockwise, 1);
  EXPECT_EQ(second->counter_clockwise, 0);
  EXPECT_EQ(first->fill_first, stencil->vertex_base);
  EXPECT_EQ(first->fringe_first, stencil->vertex_base + 5);
  EXPECT_EQ(second->fill_first, stencil->vertex_base + 11);
  // The cover quad closes the call's range.
  ASSERT_EQ(stencil->triangle_offset, stencil->vertex_base + 22);
  const RenderVertex* cover = render.GetVertex(stencil->triangle_offset);
  // Bounds are read as min x, min y, max x, max y, so {1, 2, 30, 40} gives this strip: the right
  // side first, then the left, and on both the larger y before the smaller.
  const float expect[4][2] = {{30, 40}, {30, 2}, {1, 40}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cover[i].x, expect[i][0]);
    EXPECT_EQ(cover[i].y, expect[i][1]);
    // u = 0.5 with v = 1 is the centre line of the stroke mask, where coverage is full, so the
    // cover quad takes the paint undimmed.
    EXPECT_EQ(cover[i].u, 0.5f);
    EXPECT_EQ(cover[i].v, 1.0f);
  }
}

TEST(CanvasRenderTest, StrokesClipsAndCallbacks) {
  CanvasRender render;
  const std::vector<RenderVertex> strip = Fan(4);
  CanvasSubPath p;
  p.fill = strip.data();
  p.fill_count = 4;
  p.stroke = strip.data();
  p.stroke_count = 4;
  // A non-zero area that strokes must ignore: their paths report counter_clockwise 0, where a fill
  // with this area would report 1.
  p.area = 5.0f;
  const float bounds[4] = {0, 0, 4, 4};
  CanvasBrush brush = ColourBrush(1, 1, 1, 1);
  brush.scissor_enabled = true;
  brush.scissor[2] = 9;

  render.RenderStroke(0, brush, RenderCompositeOperationState(), &p, 1, 1.0f, 3.0f);
  // The flags count when a stroke is recorded, so the first stroke keeps technique_b 0 and the
  // second one, otherwise the same, gets a second technique.
  render.SetFlags(kRenderFlagFringes | kRenderFlagStencilStrokes);
  render.RenderStroke(0, brush, RenderCompositeOperationState(), &p, 1, 1.0f, 3.0f);
  render.RenderClip(0, brush, bounds, &p, 1, 1.0f);
  render.RenderClipReset(0);
  render.RenderCallback(0, brush, nullptr, nullptr);
  ASSERT_EQ(render.GetCallCount(), 5);

  const CanvasDrawCall* plain = render.GetCall(0);
  EXPECT_EQ(plain->type, kCallStroke);
  EXPECT_EQ(plain->technique_b, 0u);
  EXPECT_EQ(render.GetCallPath(plain->path_offset)->fill_count, 0);
  EXPECT_EQ(render.GetCallPath(plain->path_offset)->fringe_count, 4);
  EXPECT_EQ(render.GetCallPath(plain->path_offset)->counter_clockwise, 0);
  EXPECT_EQ(plain->scissor_enabled, 1);
  EXPECT_EQ(plain->scissor[2], 9.0f);
  EXPECT_EQ(render.GetCall(1)->technique_b, CANVAS_TECH_FILLGRAD);

  const CanvasDrawCall* clip = render.GetCall(2);
  EXPECT_EQ(clip->type, kCallClip);
  // Zero for the source and one for the destination leave the colour already in the target as it
  // is, so a clip changes depth without painting.
  EXPECT_EQ(clip->composite.src_color, kBlendZero);
  EXPECT_EQ(clip->composite.dst_color, kBlendOne);
  // The shape at depth 1, then the quad that cuts what lies outside it at
  // depth -1 (window depth 0).
  ASSERT_EQ(clip->vertex_count, 4 + 4 + 4 + 4);
  // Four fill and four stroke vertices, then four more, share depth 1; a wrong order would give
  // the outer quad the shape's depth.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(render.GetVertex(clip->vertex_base + i)->z, 1.0f);
  for (int i = 12; i < 16; ++i) EXPECT_EQ(render.GetVertex(clip->vertex_base + i)->z, -1.0f);
  EXPECT_EQ(render.GetCall(3)->type, kCallClipReset);
  EXPECT_EQ(render.GetCall(3)->vertex_count, 0);
  EXPECT_EQ(render.GetCall(4)->type, kCallCallback);
}

TEST(CanvasRenderTest, CallsWithoutTheirImageAreDropped) {
  CanvasRender render;
  const std::vector<RenderVertex> quad = Fan(4);
  const float tint[4] = {1, 1, 1, 1};
  CanvasSubPath p;
  p.fill = quad.data();
  p.fill_count = 4;
  p.convex = true;
  const float bounds[4] = {0, 0, 1, 1};
  CanvasBrush pattern = ColourBrush(1, 1, 1, 1);
  pattern.image_id = 42;  // not in the table

  render.RenderImage(0, pattern, RenderCompositeOperationState(), tint, 0, quad.data(), 4);
  render.RenderImage(0, pattern, RenderCompositeOperationState(), tint, 42, quad.data(), 4);
  render.RenderFill(0, pattern, RenderCompositeOperationState(), &p, 1, bounds, 1.0f);
  render.DrawRenderTarget(0, 3, pattern, RenderCompositeOperationState(), quad.data(), 4);
  EXPECT_EQ(render.GetCallCount(), 0);

  // Without a render system Flush discards what was recorded.
  render.RenderClipReset(0);
  // The clip reset just recorded gives Flush something to discard; with only the dropped calls
  // above, the count would already be 0 and show nothing.
  render.Flush(0);
  EXPECT_EQ(render.GetCallCount(), 0);
  EXPECT_EQ(render.GetVertexCount(), 0);
  EXPECT_EQ(render.GetUploadCount(), 0);
}

// Glyph quads of one texture, target, composite, scissor and paint in a
// row become one strip (two degenerate vertices between quads); any
// difference, or a call in between, starts a call of its own.
TEST(CanvasRenderTest, GlyphQuadsOfOneTextureAndPaintDrawAsOneStrip) {
  // Texture 5 is never created, yet its glyph quads are recorded, unlike RenderImage with the same
  // id at the end of this test.
  CanvasRender render;
  std::vector<RenderVertex> quad = Fan(4);
  const CanvasBrush red = ColourBrush(1, 0, 0, 1);
  const RenderCompositeOperationState over;
  render.RenderGlyphQuad(0, red, over, 5, quad.data(), 4);
  for (RenderVertex& v : quad) v.x += 10.0f;
  render.RenderGlyphQuad(0, red, over, 5, quad.data(), 4);
  ASSERT_EQ(render.GetCallCount(), 1);
  const CanvasDrawCall* joined = render.GetCall(0);
  // 4 + 2 + 4 = 10: indices 4 and 5 are the degenerate pair, and the second quad starts at 6.
  EXPECT_EQ(joined->vertex_count, 10);
  EXPECT_EQ(joined->triangle_count, 10);
  EXPECT_EQ(render.GetVertexCount(), 10);
  // The first quad's last strip vertex, then the second's first, twice.
  EXPECT_EQ(render.GetVertex(4)->x, render.GetVertex(3)->x);
  EXPECT_EQ(render.GetVertex(5)->x, render.GetVertex(6)->x);
  EXPECT_EQ(render.GetVertex(6)->x, 10.0f);

  CanvasBrush clipped = red;
  clipped.scissor_enabled = true;
  clipped.scissor[2] = clipped.scissor[3] = 5.0f;
  RenderCompositeOperationState copy;
  copy.dst_color = copy.dst_alpha = kBlendZero;
  struct Case {
    const char* what;
    int32_t target, image;
    CanvasBrush brush;
    RenderCompositeOperationState composite;
  } const cases[] = {
      {"another texture", 0, 6, red, over},
      {"another target", 3, 5, red, over},
      {"another colour", 0, 5, ColourBrush(0, 0, 1, 1), over},
      {"a scissor", 0, 5, clipped, over},
      {"another composite", 0, 5, red, copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasRender r;
    r.RenderGlyphQuad(0, red, over, 5, quad.data(), 4);
    r.RenderGlyphQuad(c.target, c.brush, c.composite, c.image, quad.data(), 4);
    EXPECT_EQ(r.GetCallCount(), 2);
    // Four and not six: a strip that starts anew has no joining vertices in front.
    EXPECT_EQ(r.GetCall(1)->vertex_count, 4);
  }
  // A call in between ends the strip.
  const float tint[4] = {1, 1, 1, 1};
  CanvasRender between;
  between.RenderGlyphQuad(0, red, over, 5, quad.data(), 4);
  between.RenderClipReset(0);
  between.RenderGlyphQuad(0, red, over, 5, quad.data(), 4);
  between.RenderImage(0, red, over, tint, 5, quad.data(), 4);  // no such texture: dropped
  EXPECT_EQ(between.GetCallCount(), 3);
}

// A single known bit maps to its factor number; no bit (0), two bits (3) and a lone bit that
// stands for no factor (2048) give -1.
TEST(CanvasRenderTest, BlendBitsMapToFactors) {
  const struct {
    uint32_t bit;
    int32_t factor;
  } cases[] = {{kBlendZero, 0},
               {kBlendOne, 1},
               {kBlendSrcColor, 2},
               {kBlendOneMinusSrcColor, 3},
               {kBlendSrcAlpha, 4},
               {kBlendOneMinusSrcAlpha, 5},
               {kBlendDstAlpha, 6},
               {kBlendOneMinusDstAlpha, 7},
               {kBlendDstColor, 8},
               {kBlendOneMinusDstColor, 9},
               {kBlendSrcAlphaSaturate, 10},
               {0, -1},
               {3, -1},
               {2048, -1}};
  for (const auto& c : cases) EXPECT_EQ(BlendFactorOfBit(c.bit), c.factor) << c.bit;
}

}  // namespace render_record_test
}  // namespace canvas_2d
