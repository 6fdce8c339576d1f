/*
 * Checks how the parts of a line's description are chosen and then stored for drawing. Free
 * functions turn a line class, border mode, type and pass flags into a texture index, a texture
 * window, a mesh piece and a render object, and tables of cases fix their results. The last test
 * follows a description into a LineRenderSet, where a new width moves the current one into the
 * previous one, so a transition has both of its ends.
 */
#include "scene/line_component/line_render_description.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(LineRenderDescription, BuiltinTexturesByClass) {
  struct Case {
    int32_t line_class, texture;
  };
  // The mapping is no simple range: 8, 9, 11 and 12 share texture 6, but 13 gives 0, as does a
  // negative class.
  const Case cases[] = {{2, 3},   {3, 5},  {4, 5},  {5, 7}, {8, 6},  {9, 6},  {11, 6}, {12, 6}, {17, 16},
                        {18, 15}, {22, 3}, {23, 0}, {1, 0}, {-4, 0}, {13, 0}, {6, 0},  {19, 0}};
  for (const Case& c : cases) EXPECT_EQ(BuiltinLineTexture(c.line_class), c.texture) << c.line_class;
}

TEST(LineRenderDescription, UvPresetsByClassAndBorderMode) {
  struct Case {
    int32_t line_class, border_mode;
    float u0, v0, u1, v1, repeat;
  };
  const float r = 40.0f;
  // With r = 40 the repeat becomes 10 for classes 4, 17 and 18 and 20 for class 9, while classes 2
  // and 20 ignore r and use 1. Classes 3 and 17 run v from 1 down to 0, against the direction of 4
  // and 18.
  const Case cases[] = {
      {3, kLineBorderModeCentre, 0.5f, 0.0f, 0.5f, 1.0f, r},  // the border mode wins over the class
      {2, 0, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f},
      {3, 0, 0.0f, 1.0f, 0.5f, 0.0f, r},
      {4, 0, 0.0f, 0.0f, 0.5f, 1.0f, r * 0.25f},
      {5, 0, 0.0f, 0.0f, 0.5f, 1.0f, r},
      {9, 0, 0.0f, 0.0f, 0.5f, 1.0f, r * 0.5f},
      {17, 0, 0.75f, 1.0f, 0.25f, 0.0f, r * 0.25f},
      {18, 0, 0.25f, 0.0f, 0.75f, 1.0f, r * 0.25f},
      {20, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    UvWindowItem item;
    ApplyUvPreset(&item, c.line_class, c.border_mode, false, r);
    EXPECT_FLOAT_EQ(item.uStart, c.u0) << c.line_class;
    EXPECT_FLOAT_EQ(item.vStart, c.v0) << c.line_class;
    EXPECT_FLOAT_EQ(item.uEnd, c.u1) << c.line_class;
    EXPECT_FLOAT_EQ(item.vEnd, c.v1) << c.line_class;
    EXPECT_FLOAT_EQ(item.repeat, c.repeat) << c.line_class;
  }
  // Class 13 keeps the base window.
  UvWindowItem base;
  ApplyUvBaseWindow(&base, 0.5f, 10.0f);
  UvWindowItem kept = base;
  ApplyUvPreset(&kept, 13, 0, true, r);
  EXPECT_TRUE(kept.equals(base));
  // Both quotients divide by the sum 0.5 + 10 = 10.5, which gives a uStart of about -0.0238 and a
  // uEnd of about 0.9762, a window one unit wide.
  EXPECT_FLOAT_EQ(base.uStart, (1.0f - 0.5f / 10.5f) * 0.5f - 0.5f);
  EXPECT_FLOAT_EQ(base.uEnd, (10.0f / 10.5f) * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(base.vStart, 0.5f);
  // Zero widths: the quotients count as 0.
  UvWindowItem zero;
  // The sum is 0 here, and 0 / 0 would put NaN into the window. With quotients of 0 the formulas
  // leave (1 - 0) x 0.5 - 0.5 = 0 and 0 x 0.5 + 0.5 = 0.5.
  ApplyUvBaseWindow(&zero, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(zero.uStart, 0.0f);
  EXPECT_FLOAT_EQ(zero.uEnd, 0.5f);
}

TEST(LineRenderDescription, RoadWindowFollowsTheWidthRatio) {
  struct Case {
    float ratio, lo, hi;
  };
  // t = (1 - r) x 0.5 x (0.5 / r), clamped to -0.5 .. 1.
  const Case cases[] = {
      {1.0f, 0.0f, 0.5f}, {0.5f, -0.25f, 0.75f}, {0.2f, -0.5f, 1.0f}, {0.0f, -0.5f, 1.0f}, {3.0f, 0.0f, 0.5f}};
  // The window runs from -t to 0.5 + t. Ratio 0.5 gives t = 0.5 x 0.5 x 1 = 0.25, so -0.25 to
  // 0.75; ratio 0.2 gives t = 1, and both ends hit the clamp. Ratio 3 would make t negative and
  // narrow the window, but the result stays at 0 to 0.5.
  for (const Case& c : cases) {
    UvWindowItem item;
    item.widthRatio = c.ratio;
    ApplyUvPreset(&item, 4, 0, true, 8.0f);
    EXPECT_FLOAT_EQ(item.uStart, c.lo) << c.ratio;
    EXPECT_FLOAT_EQ(item.uEnd, c.hi) << c.ratio;
    EXPECT_FLOAT_EQ(item.repeat, 2.0f);
  }
}

TEST(LineRenderDescription, ItemsCompareAndCloneByKind) {
  UvWindowItem a, b;
  a.repeat = b.repeat = 3.0f;
  // Floats compare within a tolerance, so a difference this small does not count, whereas the
  // enabled flag has to match.
  b.uEnd = 5e-9f;
  EXPECT_TRUE(a.equals(b));
  b.enabled = 1;
  EXPECT_FALSE(a.equals(b));
  // A window item answers clone with null, so code that copies items has to expect a null result.
  EXPECT_EQ(a.clone(), nullptr);
  BuiltinTextureItem t(5);
  EXPECT_FALSE(a.equals(t));
  const std::unique_ptr<LineParamItem> copy = t.clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind(), kLineItemKindBuiltinTexture);
  EXPECT_EQ(copy->key(), kLineItemKeyTexture);
  EXPECT_TRUE(copy->equals(t));
  EXPECT_EQ(static_cast<BuiltinTextureItem*>(copy.get())->index(), 5);
}

TEST(LineRenderDescription, PieceAndRenderObjectChoices) {
  struct Case {
    int32_t type;
    bool second, textured, dm;
    LinePieceKind piece;
    LineRenderObjectKind object;
  };
  // A thin line ignores the three flags. For a plain line with a second pass, texture wins over
  // distance mode, which matters only without a texture. Without a second pass the piece stays
  // kPlain even when textured, and only the render object changes.
  const Case cases[] = {
      {kLineTypeThin, true, true, true, LinePieceKind::kThin, LineRenderObjectKind::kThin},
      {kLineTypePlain, true, true, true, LinePieceKind::kColoredDistance, LineRenderObjectKind::kTexturedTwoPass},
      {kLineTypePlain, true, false, true, LinePieceKind::kDistance, LineRenderObjectKind::kDistanceTwoPass},
      {kLineTypePlain, true, false, false, LinePieceKind::kSecondPass, LineRenderObjectKind::kTwoPass},
      {kLineTypePlain, false, true, true, LinePieceKind::kPlain, LineRenderObjectKind::kTextured},
      {kLineTypeTextured, true, false, true, LinePieceKind::kTextured, LineRenderObjectKind::kTexturedRoadTwoPass},
      {kLineTypeTexturedClass5, true, true, false, LinePieceKind::kClass5, LineRenderObjectKind::kClass5TwoPass},
  };
  for (const Case& c : cases) {
    LinePieceKind piece;
    LineRenderObjectKind object;
    ASSERT_TRUE(ChooseLinePiece(c.type, c.second, c.textured, c.dm, &piece));
    ASSERT_TRUE(ChooseLineRenderObject(c.type, c.second, c.textured, c.dm, &object));
    EXPECT_EQ(piece, c.piece) << c.type << c.second << c.textured << c.dm;
    EXPECT_EQ(object, c.object) << c.type << c.second << c.textured << c.dm;
  }
  LinePieceKind piece;
  // An unknown type and a null output are refused with false, not answered with a default piece.
  EXPECT_FALSE(ChooseLinePiece(0, false, false, false, &piece));
  EXPECT_FALSE(ChooseLinePiece(kLineTypeThin, false, false, false, nullptr));
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(LineRenderSet, InstallsKeepThePreviousValuesAndGradientsNeedTwoColours) {
  LineRenderSet set;
  auto line = std::make_unique<LineDescription>();
  line->colour[0] = 1.0f;
  line->colour[3] = 1.0f;
  line->widthBlock.width = 8.0f;
  line->hasGradient = 1;
  line->gradientColours = {maco::RgbaColor{0, 1, 0, 1}};
  set.installLine(std::move(line));
  EXPECT_FLOAT_EQ(set.lineWidth, 8.0f);
  EXPECT_FLOAT_EQ(set.previousLineWidth, 0.0f);
  EXPECT_FLOAT_EQ(set.lineColour.current.r, 1.0f);
  // One gradient colour: the list is installed, the transitions stay.
  ASSERT_EQ(set.line->gradientColours.size(), 1u);
  EXPECT_TRUE(set.gradientStart.current.IsZero());
  // The first colour becomes the start of the gradient and the second its end, here green and then
  // blue.
  set.installGradient({maco::RgbaColor{0, 1, 0, 1}, maco::RgbaColor{0, 0, 1, 1}});
  EXPECT_FLOAT_EQ(set.gradientStart.current.g, 1.0f);
  EXPECT_FLOAT_EQ(set.gradientEnd.current.b, 1.0f);
  set.setLineWidth(4.0f);
  EXPECT_FLOAT_EQ(set.previousLineWidth, 8.0f);

  // Render parameters are copied with clones of the items that clone.
  LineRenderParams params;
  params.stencilEnabled = 1;
  params.stencilRef = 5;
  params.area[2] = 99.0;
  params.table.put(std::make_unique<BuiltinTextureItem>(3));
  // The caller's table goes on owning its item, so the set needs an item of its own that can
  // outlive params.
  set.installParams(params);
  ASSERT_NE(set.params, nullptr);
  EXPECT_EQ(set.params->stencilRef, 5);
  EXPECT_DOUBLE_EQ(set.params->area[2], 99.0);
  const LineParamItem* texture = set.params->table.find(kLineItemKeyTexture);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture, params.table.find(kLineItemKeyTexture)) << "a clone, not the caller's item";
  // With a single item in the table the mask equals that item's key, so a copy has to carry the
  // mask over as well as the items.
  EXPECT_EQ(set.params->table.itemMask, kLineItemKeyTexture);
}

}  // namespace
}  // namespace veld
