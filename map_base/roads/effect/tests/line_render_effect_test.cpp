/*
 * Checks the line render effect in two stages. The first tests call the width rule and PlanLayout
 * without a render system and compare the planned widths, passes, draw ranges, textures, tokens
 * and transitions. The later ones run LayoutFields on a GL render system and inspect the finished
 * renderers and what was committed. Most tests start from the same Fixture style and line data and
 * change the few values they are about; the last test lays out a traffic mesh on the same GL
 * fixture.
 */
#include "map_base/roads/effect/line_render_effect.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "map_base/core/layout/line_render_style.h"
#include "map_base/roads/effect/line_effect_constants.h"

namespace maco {
namespace {

// A transition keeps its colours as plain float arrays; this makes them comparable with RgbaColor.
RgbaColor ColorOf(const float c[4]) { return RgbaColor{c[0], c[1], c[2], c[3]}; }

// A counted object that can fill a texture slot of the style but is no render texture. That is
// enough for planning, and it also serves as the held object that binds nothing to a draw part.
class FakeTexture : public vitrel::RefCounted {
 public:
  explicit FakeTexture(int32_t id) : id(id) {}
  int32_t id;
};

// An effect with style and line data that plans a casing of 10 x 0.1 = 1.0 and a fill of 1.0 /
// 1.2. Previous and current values are equal, so the transition t has no influence unless a test
// separates them.
struct Fixture {
  explicit Fixture(int32_t type) : effect(vitrel::MakeSmart<LineRenderEffect>(type, false)) {
    style = vitrel::MakeSmart<LineRenderStyle>();
    style->inner_width = style->previous_inner_width = 8;
    style->outer_width = style->previous_outer_width = 10;
    style->width_factor = 1;
    style->inner_color.current = style->inner_color.previous = RgbaColor{1, 0, 0, 1};
    style->outer_color.current = style->outer_color.previous = RgbaColor{0, 0, 1, 1};
    // The sort key shows up in the planned items: 3 is shifted above the low 24 bits of the order,
    // and 9 becomes the level.
    style->SetSortKey(3, 9);
    effect->SetStyle(style.Get());
    // The callback records each id it is asked for. It captures `this`, so a Fixture has to stay
    // where it was built and must not be copied or moved.
    effect->SetTextureSource([this](int32_t id) {
      fetched.push_back(id);
      if (id == 99) return vitrel::SmartPtr<vitrel::RefCounted>();
      return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<FakeTexture>(id));
    });
    data.vertex_stride = 24;
    // A byte range: with 2-byte indexes, 120 and 600 bytes become first index 60 and count 300 in
    // a planned item.
    data.indexes = {120, 600};
    data.index_size = 2;
    effect->SetLineData(data);
  }
  vitrel::SmartPtr<LineRenderEffect> effect;
  vitrel::SmartPtr<LineRenderStyle> style;
  LineRenderData data;
  std::vector<int32_t> fetched;
};

TEST(LineRenderEffectTest, WidthRule) {
  // The casing is the wider of both widths x 0.1 x s, or 0 without an outer width; the fill is the
  // same value over its divisor. For 8 and 10 the gap is 2 / 20 = 0.1 and the divisor 1.2. For 2
  // and 10 the gap of 0.4 is cut to 0.2, so at scale 2 the fill is 2 / 1.4.
  struct Case {
    float inner, outer, factor, s, casing, fill;
  } cases[] = {
      {8, 10, 1, 1, 1.0f, 10 * 0.1f / 1.2f},      // gap 0.1 doubles to 0.2 in the divisor
      {12, 10, 1, 1, 1.2f, 1.2f},                 // inner wider: no reduction
      {8, 0, 1, 1, 0.0f, 0.8f},                   // no casing
      {0, 10, 1, 1, 1.0f, 0.0f},                  // no fill
      {8, 10, 0, 1, 1.0f, 1.0f},                  // no width factor: no reduction
      {2, 10, 1, 2, 2.0f, 10 * 0.1f / 1.4f * 2},  // gap capped at 0.2
  };
  for (const Case& c : cases) {
    Fixture f(500);
    f.style->inner_width = f.style->previous_inner_width = c.inner;
    f.style->outer_width = f.style->previous_outer_width = c.outer;
    f.style->width_factor = c.factor;
    LineLayoutInput input;
    input.engine_float2 = c.s;
    EXPECT_FLOAT_EQ(f.effect->ComputeWidth(input, true), c.casing) << c.inner << "/" << c.outer;
    EXPECT_FLOAT_EQ(f.effect->ComputeWidth(input, false), c.fill) << c.inner << "/" << c.outer;
  }
}

// The style widths for a fill and a casing drawn by the width rule: the
// rule's full widths (twice the planned half widths) give them back, but a
// casing wider than 1.4 times its fill, which the rule does not draw: the
// fill keeps its width and the casing is narrowed to that.
TEST(LineRenderEffectTest, StyleWidthsForDrawnWidthsGiveThemBackThroughTheWidthRule) {
  // For a fill of 3 and a casing of 4 at scale 1, the planned half widths are 1.5 and 2. A half
  // casing of 2 needs an outer width of 20; the divisor must be 2 / 1.5 = 4/3, so the gap is 1/6
  // and the inner width 20 - 2 x 20 / 6 = 13.33.
  struct Case {
    float fill, casing, s;
    float drawn_fill, drawn_casing;
  } cases[] = {
      {6, 8, 1.0f / 2.8f, 6, 8},      // a main road: a casing of 1 on either side
      {18, 24, 1.0f / 2.8f, 18, 24},  // the same at three times the size
      {3, 4, 1, 3, 4},                // a casing of a sixth on either side
      {3, 5, 1, 3, 4.2f},             // too wide a casing: narrowed to 1.4 x the fill
      {6, 6, 1, 6, 6},                // a casing as wide as its fill: covered
      {6, 4, 1, 6, 6},                // a narrower casing is covered too
      {6, 0, 1, 6, 0},                // no casing
      {0, 4, 1, 0, 4},                // no fill: the casing is the line
      {6, 8, 2, 6, 8},                // any scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fill << " / " << c.casing << " at " << c.s);
    const LineStyleWidths widths = LineStyleWidthsFor(c.fill, c.casing, c.s);
    Fixture f(500);
    f.style->inner_width = f.style->previous_inner_width = widths.inner;
    // The width factor stays at the fixture's 1. With a factor of 0 the rule would not narrow the
    // fill, and these widths would not give the drawn ones back.
    f.style->outer_width = f.style->previous_outer_width = widths.outer;
    LineLayoutInput input;
    input.engine_float2 = c.s;
    EXPECT_NEAR(2 * f.effect->ComputeWidth(input, false), c.drawn_fill, 1e-4f);
    EXPECT_NEAR(2 * f.effect->ComputeWidth(input, true), c.drawn_casing, 1e-4f);
  }
  // No style width can draw anything at scale 0, so the answer is two zeros rather than a division
  // by the scale.
  const LineStyleWidths none = LineStyleWidthsFor(6, 8, 0);
  EXPECT_EQ(none.inner, 0);
  EXPECT_EQ(none.outer, 0);
}

// With the frame's parameter buffer a planned width times the second scale
// is half the drawn width in pixels: thin lines are drawn at least 1 pixel
// across, with a casing the style shows at least 1 pixel on either side of
// the fill. Widths the rule makes wide enough, a casing the fill covers and
// frames without a parameter buffer (widths in the caller's units) keep
// the rule's widths.
TEST(LineRenderEffectTest, DrawnWidthsKeepAPixelFloorForFillAndCasing) {
  // The hairline road: the rule gives a half fill of 0.4 / 1.25 = 0.32, drawn 0.64 pixels wide and
  // raised to 1; its casing of 0.8 is raised to 1 + 2 x 1 = 3. For 24 and 25 the fill of 4.81 is
  // wide enough, but the casing of 5 shows less than a pixel on either side and becomes 4.81 + 2.
  // With factor 0 fill and casing are equally wide by the rule, so the casing keeps its 0.8 under
  // a fill raised to 1.
  struct Case {
    const char* what;
    float inner, outer, factor, second_scale;
    bool parameter_buffer;
    float fill_pixels, casing_pixels;  // drawn: 2 x width x second scale
  } cases[] = {
      {"hairline road", 3, 4, 1, 1, true, 1, 3},
      {"casing thinner than a pixel", 24, 25, 1, 1, true, 4.807692f, 6.807692f},
      {"wide road", 50, 70, 1, 1, true, 10.888889f, 14},
      {"second scale 2", 1, 2, 1, 2, true, 1, 3},
      {"casing under an as wide fill", 3, 4, 0, 1, true, 1, 0.8f},
      {"no fill", 0, 2, 1, 1, true, 0, 1},
      {"no parameter buffer", 3, 4, 1, 1, false, 0.64f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(500);
    // This kind plans casing and fill in one casing pass layout, so a single call yields both
    // widths.
    f.data.line_kind = kLineKindCased2;
    f.effect->SetLineData(f.data);
    f.style->inner_width = f.style->previous_inner_width = c.inner;
    f.style->outer_width = f.style->previous_outer_width = c.outer;
    f.style->width_factor = c.factor;
    LineLayoutInput input;
    input.pass_kind = kLinePassCasing;
    input.has_parameter_buffer = c.parameter_buffer;
    input.second_scale = c.second_scale;
    // Zero stands for a pass that gave no item as well as for one of no width, which is what the
    // row without a fill expects.
    float fill = 0;
    float casing = 0;
    for (const LinePassItem& item : f.effect->PlanLayout(input)) {
      (item.casing ? casing : fill) = 2 * item.width * c.second_scale;
    }
    EXPECT_NEAR(fill, c.fill_pixels, 1e-3f);
    EXPECT_NEAR(casing, c.casing_pixels, 1e-3f);
  }
}

// Halfway from 0 to 20 the outer width is 10, and 10 x 0.1 = 1.0. The inner width is 0 throughout,
// so the outer one alone decides the result.
TEST(LineRenderEffectTest, WidthsInterpolateDuringAStyleChange) {
  Fixture f(500);
  f.style->previous_outer_width = 0;
  f.style->outer_width = 20;
  f.style->previous_inner_width = f.style->inner_width = 0;
  LineLayoutInput input;
  input.engine_float5 = 0.5f;
  EXPECT_FLOAT_EQ(f.effect->ComputeWidth(input, true), 1.0f);
}

TEST(LineRenderEffectTest, PassesByLineKindAndLayoutPass) {
  // The same line kind acts differently by type. Kind 1 in pass 2 plans a casing alone for type
  // 500 but casing and fill for type 508, and kind 2 plans both in pass 2 for type 500 but in pass
  // 4 for type 508. Where both are planned, the casing comes first so that the fill is drawn over
  // it.
  struct Case {
    int32_t type, kind, pass;
    std::vector<int32_t> passes;
  } cases[] = {
      {500, 0, 4, {4}},    {500, 1, 2, {2}}, {500, 2, 2, {2, 4}}, {500, 4, 4, {2, 4}},
      {500, 2, 1, {}},     {500, 3, 4, {}},  {508, 1, 4, {}},     {508, 1, 2, {2, 4}},
      {508, 2, 4, {2, 4}}, {508, 2, 2, {}},  {508, 4, 2, {2}},    {508, 0, 4, {4}},
  };
  for (const Case& c : cases) {
    Fixture f(c.type);
    f.data.line_kind = c.kind;
    f.effect->SetLineData(f.data);
    LineLayoutInput input;
    input.pass_kind = c.pass;
    std::vector<int32_t> passes;
    for (const LinePassItem& item : f.effect->PlanLayout(input)) passes.push_back(item.pass_kind);
    EXPECT_EQ(passes, c.passes) << c.type << " kind " << c.kind << " pass " << c.pass;
  }
}

TEST(LineRenderEffectTest, CasingThenFillItemsDrawTheBatchIndexes) {
  Fixture f(500);
  f.data.line_kind = 2;
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 2;
  // All low 11 bits are set on purpose: the expected token shows that they are cleared before the
  // layer, state and layout bits are put in.
  input.token_word = 0xFFFFF800u | 0x7FF;
  input.layer_word = 0x3;
  input.engine_state7 = 2;
  input.layout_flags = 1;
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].casing);
  EXPECT_FALSE(items[1].casing);
  EXPECT_EQ(items[0].color, (RgbaColor{0, 0, 1, 1}));  // outer colour under the fill
  EXPECT_EQ(items[1].color, (RgbaColor{1, 0, 0, 1}));
  for (const LinePassItem& item : items) {
    EXPECT_EQ(item.first, 60);
    EXPECT_EQ(item.count, 300);  // every index of the batch
    // 3 x 2^24 + 106006 = 50,437,654. The first sort number outweighs the constant added to it, so
    // it decides the order between styles.
    EXPECT_EQ(item.order, (int64_t{3} << 24) + 106006);
    EXPECT_EQ(item.level, 9);
    EXPECT_EQ(item.texture_id, 3);
  }
  // Low 11 bits cleared, layer << 5, state 7 << 3, layout flags << 1, fill bit.
  EXPECT_EQ(items[0].token_flags, static_cast<int64_t>(static_cast<int32_t>(0xFFFFF800u | 3 << 5 | 2 << 3 | 1 << 1)));
  // The bits below the upper word are 96 + 16 + 2 = 114, so the casing's token reads as -1934 in
  // signed form and the fill's, one higher, as -1933.
  EXPECT_EQ(items[1].token_flags, items[0].token_flags | 1);
  EXPECT_LT(items[0].token_flags, 0);  // sign-extended
  // The default texture is fetched once and kept by the style.
  f.effect->PlanLayout(input);
  EXPECT_EQ(f.fetched, (std::vector<int32_t>{3}));
}

TEST(LineRenderEffectTest, NoItemWithoutTextureOrWithAnUndrawnStride) {
  Fixture f(500);
  f.effect->SetTextureSource([](int32_t) { return vitrel::SmartPtr<vitrel::RefCounted>(); });
  LineLayoutInput input;
  // Line kind 0 in pass 4 normally gives one fill item, so an empty plan here is due to the
  // missing texture, and in the second case to the stride of 36.
  input.pass_kind = 4;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  Fixture g(500);
  g.data.vertex_stride = 36;
  g.effect->SetLineData(g.data);
  EXPECT_TRUE(g.effect->PlanLayout(input).empty());
}

TEST(LineRenderEffectTest, TexturedPartsTakeTheirTexturesByCode) {
  Fixture f(504);
  f.data.width_scale_base = 2;
  f.data.casing_part = {0, 60};
  f.data.fill_part = {60, 30};
  f.data.texture_code[0] = 9;  // outer
  f.data.texture_code[1] = 2;  // inner
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 4;
  input.engine_float2 = 1;
  input.engine_float10 = 5;
  std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  // The kept scale is base 2 x 0.1 x s, and a part's width is its style width times this scale:
  // the outer 10 gives 2.0.
  EXPECT_FLOAT_EQ(f.effect->GetWidthScale(), 0.2f);
  // The first item is the casing part: outer code 9 maps to texture 6, and its 60 bytes are 30
  // indexes. Its v scale is 1000 / 100 = 10, with engine float 10 in the divisor.
  EXPECT_EQ(items[0].texture_id, 6);
  EXPECT_FLOAT_EQ(items[0].v_scale, 1000.0f / (1 * 20 * 5));
  // For this type the low token bit is set on the casing part and clear on the fill part, the
  // reverse of type 500.
  EXPECT_EQ(items[0].token_flags & 1, 1);
  EXPECT_FLOAT_EQ(items[0].width, 10 * 0.2f);
  EXPECT_EQ(items[0].count, 30);
  EXPECT_EQ(items[1].texture_id, 3);
  EXPECT_FLOAT_EQ(items[1].v_scale, 0);
  EXPECT_FLOAT_EQ(items[1].v_offset, 0.5f);
  EXPECT_EQ(items[1].token_flags & 1, 0);
  // The fill part starts at byte 60, which is index 30, right after the casing part's range. Its
  // order constant is also 2 lower than that of a type 500 item.
  EXPECT_EQ(items[1].first, 30);
  EXPECT_EQ(items[1].order, (int64_t{3} << 24) + 106004);
  // Each part keeps its texture in a slot of its own, so both slots are filled after one layout.
  EXPECT_TRUE(f.style->second_texture.Get());
  EXPECT_TRUE(f.style->default_texture.Get());

  // Only in pass 4, and an unset engine float 10 gives no infinite v scale.
  input.pass_kind = 2;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  input.pass_kind = 4;
  // Engine float 10 divides the v scale. At 0 the scale has to become 0 instead of infinity, and
  // the items are still planned.
  input.engine_float10 = 0;
  items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[0].v_scale, 0);
}

TEST(LineRenderEffectTest, TexturedPartWithoutTableCodeNeedsAKeptTexture) {
  Fixture f(504);
  f.data.width_scale_base = 10;
  // Code 6 is not in the texture table, so there is no id to fetch, and a part can be drawn only
  // with a texture the style already holds.
  f.data.texture_code[0] = 6;
  f.data.texture_code[1] = 6;
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 4;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  f.style->default_texture = vitrel::MakeSmart<FakeTexture>(42);
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  // The fill part uses the default texture set above. The casing part looks in the second texture
  // slot, which is still empty, so it is dropped on its own without stopping the fill.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].casing);
  EXPECT_TRUE(f.fetched.empty());
}

TEST(LineRenderEffectTest, TextureCodeTable) {
  const std::map<int32_t, int32_t> expected = {{2, 3}, {3, 5},  {4, 4},  {5, 7},   {8, 6},
                                               {9, 6}, {11, 6}, {12, 6}, {17, 16}, {18, 15}};
  // The loop also visits the gaps and both sides of the table, so a code that should have no
  // texture is checked for -1 as well. Codes 8, 9, 11 and 12 share texture 6.
  for (int32_t code = -1; code < 22; ++code) {
    auto it = expected.find(code);
    EXPECT_EQ(TexturedLineTextureId(code), it == expected.end() ? -1 : it->second) << code;
  }
}

TEST(LineRenderEffectTest, ThinLinesDrawPairsOutsideTheCasingPass) {
  Fixture f(506);
  f.data.indexes = {8, 40};
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  // Thin lines have no casing, so the casing pass gives nothing, while pass 1 already draws them.
  input.pass_kind = 2;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  input.pass_kind = 1;
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].primitive, 2);
  // 8 and 40 bytes at 2 bytes per index give first index 4 and 20 indexes, or 10 separate
  // segments. The stride is the 8 bytes of an x, y point and not the 24 of the line data.
  EXPECT_EQ(items[0].first, 4);
  EXPECT_EQ(items[0].count, 20);
  EXPECT_EQ(items[0].vertex_stride, 8);
  EXPECT_EQ(items[0].token_flags & 1, 1);
}

TEST(LineRenderEffectTest, FixedLinesPickTheirLevelOfDetailRange) {
  Fixture f(508);
  f.data.lod_counts[0] = 12;
  f.data.lod_counts[1] = 6;
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 4;
  input.engine_state136 = true;
  // Engine state 63 selects the detail level: 0 and 1 draw 12 and 6 indexes, the two level counts.
  // With 2 there is no such count, and the batch's whole range of 300 is drawn.
  struct Case {
    int32_t state63, first, count;
  } cases[] = {{0, 60, 12}, {1, 84, 6}, {2, 60, 300}};
  for (const Case& c : cases) {
    input.engine_state63 = c.state63;
    const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, c.first) << c.state63;
    EXPECT_EQ(items[0].count, c.count) << c.state63;
    EXPECT_EQ(items[0].order, (int64_t{3} << 24) + 102001);
  }
}

TEST(LineRenderEffectTest, TransitionByColourMode) {
  Fixture f(500);
  LineLayoutInput input;
  input.pass_kind = 4;
  // The table's entries are all zero, so a target colour equal to RgbaColor{} comes from the table
  // and not from the style's red fill. The input only points at the table, which has to live as
  // long as the input is used.
  const RgbaColor table[23] = {};
  input.color_table = table;
  input.color_table_size = 23;
  f.style->SetSecondOpacity(0.25f);
  f.style->second_width_ratio = 2;
  // Mode 0 with the pattern byte outside 3..20: nothing.
  f.style->color_mode = 0;
  f.style->SetPatternByte(2);
  EXPECT_FALSE(f.effect->PlanLayout(input)[0].transition_filled);
  f.style->SetPatternByte(7);
  LinePassItem item = f.effect->PlanLayout(input)[0];
  LineTransition t = item.transition;
  EXPECT_TRUE(item.transition_filled);
  // In mode 0 the pattern byte itself is passed on as the state number, the source width is the
  // target times the second width ratio, and the source alpha is the second opacity.
  EXPECT_EQ(t.state_number, 7);
  EXPECT_FLOAT_EQ(t.width_source, t.width_target * 2);
  EXPECT_FLOAT_EQ(t.alpha_source, 0.25f);
  EXPECT_EQ(ColorOf(t.to_color), RgbaColor{});
  // Mode 1: second colours and the fill rule on the second widths.
  f.style->color_mode = 1;
  f.style->second_inner_width = 12;
  f.style->second_outer_width = 10;
  f.style->second_inner_color = RgbaColor{0, 1, 0, 1};
  t = f.effect->PlanLayout(input)[0].transition;
  // The second inner width of 12 is wider than the outer 10, so the rule applies no reduction: 12
  // x 0.1 = 1.2. The colours run from the current inner colour to the second one.
  EXPECT_FLOAT_EQ(t.width_target, 1.2f);
  EXPECT_EQ(ColorOf(t.to_color), (RgbaColor{0, 1, 0, 1}));
  EXPECT_EQ(ColorOf(t.from_color), (RgbaColor{1, 0, 0, 1}));
  // Other modes: nothing.
  f.style->color_mode = 5;
  EXPECT_FALSE(f.effect->PlanLayout(input)[0].transition_filled);
}

// The widths a transition draws between keep the pixel floor of the pass
// with the frame's parameter buffer; a transition that fades the line out
// to no width keeps its 0.
TEST(LineRenderEffectTest, TransitionWidthsKeepThePixelFloor) {
  Fixture f(500);
  f.style->inner_width = f.style->previous_inner_width = 3;
  f.style->outer_width = f.style->previous_outer_width = 4;
  f.style->color_mode = 1;
  f.style->second_outer_width = 4;
  LineLayoutInput input;
  input.pass_kind = kLinePassFill;
  input.has_parameter_buffer = true;
  struct Case {
    // With a second scale of 1 the floor is a half width of 0.5. A second width of 2 gives 0.4 /
    // 1.4 = 0.29 and is raised to it, 40 gives 4 and is left alone, and 0 stays 0 so that a line
    // can vanish.
    float second_inner;
    float target;
  } cases[] = {{2, 0.5f}, {0, 0}, {40, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_inner);
    f.style->second_inner_width = c.second_inner;
    const LinePassItem item = f.effect->PlanLayout(input)[0];
    ASSERT_TRUE(item.transition_filled);
    EXPECT_FLOAT_EQ(item.width, 0.5f);  // a pixel across
    EXPECT_FLOAT_EQ(item.transition.width_source, 0.5f);
    EXPECT_FLOAT_EQ(item.transition.width_target, c.target);
  }
}

}  // namespace
}  // namespace maco

// --- render items on a GL render system ---------------------------------------------------

#include "map_base/core/item/batch_layout.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace maco {
namespace {

// Stands in for the engine's commit step: it keeps each renderer, in order, instead of passing it
// on, so that a test can look at the items after the layout. A null renderer is refused.
class RecordingCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit RecordingCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    committed.push_back(vitrel::SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> committed;
};

// A framework, a GL ES 3 render system and one tile's shared buffers, tied together by the layout
// fields. The fields and the record hold plain pointers to other members, so those have to stay
// alive through each layout. The GL context is declared first and is therefore destroyed last.
class LineItemsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    // Scale s = 1 and a finished style change (t = 1).
    framework_.GetStateMachine()->SetupFloat(kFloatParamLineScale, 1.0f);
    framework_.GetStateMachine()->SetupFloat(kFloatParamLineStyleProgress, 1.0f);
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    set_.reset(new RenderBatchSet(rs_.Get(), 0));
    vitrel::VertexBufferDesc vertices;
    // Room for 8 vertices of 24 bytes, and below it for 24 indexes of 16 bits.
    vertices.size = 24 * 8;
    vitrel::IndexBufferDesc indexes;
    indexes.size = 2 * 24;
    ASSERT_TRUE(set_->BuildVertexBuffers(vertices, true));
    ASSERT_TRUE(set_->BuildIndexBuffers(indexes, true));
    record_.grid_key = uint64_t{16} << 48;
    record_.buffer_set = set_.get();
    record_.token_word = 0x800;
    fields_.committer = &committer_;
    fields_.record = &record_;
    fields_.framework = &framework_;
    fields_.render_system = rs_.Get();
    auto batch = vitrel::MakeSmart<RenderBatch>();
    // The batch starts 48 bytes into the vertex buffer, at the third vertex, and its one range is
    // 12 indexes from index 6.
    batch->vertex_offset = 48;
    batch->vertex_stride = 24;
    batch->ranges = {{0, 6, 12}};
    data_.batches = {batch};
  }
  void TearDown() override {
    // The buffers go first because they were made by the render system, which is destroyed after
    // them; the framework is shut down last.
    set_.reset();
    rs_->Destroy();
    rs_.Reset();
    framework_.Uninit();
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  std::unique_ptr<RenderBatchSet> set_;
  RecordingCommitter committer_{&framework_};
  TileBatchRecord record_;
  EffectLayoutFields fields_;
  EffectRenderData data_;
};

TEST_F(LineItemsGlTest, CasingThenFillItemsBoundToTheTileBuffers) {
  Fixture f(500);
  f.data.line_kind = 2;
  f.effect->SetLineData(f.data);
  // The batch given here decides the draw range: the items below start at index 6, not at the 60
  // that the fixture's line data would give.
  f.effect->SetRenderData(&data_);
  fields_.pass_kind = 2;
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  // The same renderers go to the committer and to `items`, in the same order.
  f.effect->LayoutFields(&fields_, &items);
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(committer_.committed.size(), 2u);
  EXPECT_EQ(committer_.committed[0].Get(), items[0].Get());
  for (size_t i = 0; i < 2; ++i) {
    auto* line = dynamic_cast<PipelineLineRenderer*>(items[i].Get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetSecondFlags() & kSecondFlagUnlitFade, kSecondFlagUnlitFade);
    vitrel::RenderGeometry* g = line->GetRenderCommand()->GetRenderGeometry();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Part(0).first_index, 6u);
    // Every three indexes form a triangle: 12 / 3 = 4.
    EXPECT_EQ(g->Part(0).primitive_count, 4u);  // the batch's 12 indexes
    EXPECT_EQ(g->Streams().Get(0).buffer, set_->GetVertexBuffer());
    // Both streams read the one vertex buffer: stream 0 starts at the batch's offset of 48, and
    // stream 1 lies 16 bytes further inside the same vertex.
    EXPECT_EQ(g->Streams().Get(0).offset, 48u);
    EXPECT_EQ(g->Streams().Get(1).offset, 64u);
    EXPECT_EQ(g->Indices().GetBuffer(), set_->GetIndexBuffer());
    // The level 9 sits in the upper 32 bits and the planned order in the lower ones, so the level
    // is compared before the order.
    EXPECT_EQ(static_cast<uint64_t>(line->GetCommandToken().order), (uint64_t{9} << 32) | ((3u << 24) + 106006u));
    EXPECT_EQ(line->GetCommandToken().flags & 1, static_cast<int64_t>(i));  // fill bit
  }
  // Casing first: width 1.0 in the outer colour; the fill 10 x 0.1 / 1.2 inner.
  auto* casing = static_cast<LineEffectRenderer*>(items[0].Get());
  auto* fill = static_cast<LineEffectRenderer*>(items[1].Get());
  EXPECT_FLOAT_EQ(casing->GetLineState()->width_param[0], 1.0f);
  EXPECT_FLOAT_EQ(casing->GetLineState()->color[2], 1.0f);
  EXPECT_FLOAT_EQ(fill->GetLineState()->width_param[0], 10 * 0.1f / 1.2f);
  EXPECT_FLOAT_EQ(fill->GetLineState()->color[0], 1.0f);
}

// The style's texture, held as the texture component hands it out (a render
// texture over the GPU texture), is the one texture of both items' part;
// a held object that is no render texture gives the items none.
TEST_F(LineItemsGlTest, StyleTextureReachesTheItems) {
  Fixture f(500);
  f.data.line_kind = 2;
  f.effect->SetLineData(f.data);
  f.effect->SetRenderData(&data_);
  fields_.pass_kind = 2;
  vitrel::Texture* texture = rs_->CreateTexture();
  ASSERT_NE(texture, nullptr);
  const uint8_t texel[4] = {255, 255, 255, 255};
  ASSERT_EQ(texture->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel), 0);
  // The slot is filled before the layout, so the effect keeps this texture and has no need to ask
  // the fixture's source for one.
  f.style->default_texture = vitrel::MakeSmart<vitrel::RenderTexture>(
      false, vitrel::kFormatCodeRGBA8, 1, 1, vitrel::SamplerDesc(), false, vitrel::kRenderTextureUsageColor, texture);
  std::vector<vitrel::SmartPtr<EffectRenderer>> items;
  f.effect->LayoutFields(&fields_, &items);
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    const vitrel::DrawPart& part = item->GetRenderCommand()->GetRenderGeometry()->Part(0);
    ASSERT_EQ(part.textures.size(), 1u);
    EXPECT_EQ(part.textures[0].Get(), texture);
  }
  // Gives back the reference the test got from CreateTexture, after the last comparison that needs
  // the pointer.
  texture->Release();

  // The slot is not empty, so both items are still planned, but the object has no GPU texture to
  // offer and the draw parts stay without one.
  f.style->default_texture = vitrel::MakeSmart<FakeTexture>(1);
  std::vector<vitrel::SmartPtr<EffectRenderer>> bare;
  f.effect->LayoutFields(&fields_, &bare);
  ASSERT_EQ(bare.size(), 2u);
  for (const auto& item : bare) EXPECT_TRUE(item->GetRenderCommand()->GetRenderGeometry()->Part(0).textures.empty());
}

TEST_F(LineItemsGlTest, ThinLinesShareOneMaterialAndDrawLinePairs) {
  Fixture f(506);
  f.effect->SetRenderData(&data_);
  fields_.pass_kind = 4;
  std::vector<vitrel::SmartPtr<EffectRenderer>> first, second;
  // Two layouts of one effect: they make separate renderers but must share the material, which the
  // effect creates once and keeps.
  f.effect->LayoutFields(&fields_, &first);
  f.effect->LayoutFields(&fields_, &second);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_NE(dynamic_cast<LowColorRenderer*>(first[0].Get()), nullptr);
  MaterialData* material = first[0]->GetMaterialData();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->id, kMaterialLowColor);
  EXPECT_EQ(second[0]->GetMaterialData(), material);
  vitrel::RenderGeometry* g = first[0]->GetRenderCommand()->GetRenderGeometry();
  EXPECT_EQ(g->Part(0).first_index, 6u);
  // The same 12 indexes that make 4 triangles for a wide line are read as pairs here.
  EXPECT_EQ(g->Part(0).primitive_count, 6u);  // 12 indexes as 6 pairs
  // Nothing in the casing pass, and nothing without a tile record.
  fields_.pass_kind = 2;
  std::vector<vitrel::SmartPtr<EffectRenderer>> none;
  f.effect->LayoutFields(&fields_, &none);
  EXPECT_TRUE(none.empty());
  // The record names the tile's shared buffers; without it there is nothing to bind an item to.
  fields_.record = nullptr;
  f.effect->LayoutFields(&fields_, &none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace maco

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/roads/effect/traffic_batch_mesh.h"
#include "render/system/texture.h"

namespace maco {
namespace {

// Makes a part with zeroed vertices of 36 bytes. With no indexes the index buffer stays null. The
// local result gives its buffers up to the part.
std::unique_ptr<TrafficPart> TrafficPartOf(uint32_t vertices, uint32_t indexes) {
  TrafficBuildResult result;
  result.vertex_count = vertices;
  result.vertices.reset(new uint8_t[vertices * 36]());
  result.index_count = indexes;
  result.indexes.reset(indexes ? new uint16_t[indexes]() : nullptr);
  return TakeTrafficPart(&result);
}

TEST_F(LineItemsGlTest, TrafficItemsAreBuiltOnceAndRequeuedUntilTheStyleChanges) {
  TrafficBatchMesh mesh;
  mesh.AddPart(TrafficPartOf(4, 6));
  mesh.AddPart(TrafficPartOf(3, 0));  // no indexes: no item
  mesh.AddPart(TrafficPartOf(4, 6));
  mesh.SetOrder(555);
  vitrel::SmartPtr<EffectParamBufferBase> buffer =
      vitrel::SmartPtr<EffectParamBufferBase>::Adopt(CreateTrafficParamBuffer());
  vitrel::TextureDesc desc(4, 4, vitrel::TextureDesc::kDefaultFormat);
  vitrel::SmartPtr<vitrel::Texture> texture =
      vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs_.Get(), nullptr, desc));
  ASSERT_TRUE(texture);
  TrafficBuildInput input;
  input.engine_float2 = 2.0f;
  input.scheme = 3;
  input.grid_key = 77;
  input.pass_kind = 4;
  // Only the addresses matter: the mesh tells styles apart by pointer, so two ints can serve as
  // two styles.
  int style_a = 0, style_b = 0;

  // Without texture 9 nothing is built, and the next layout tries again.
  EXPECT_EQ(mesh.Layout(fields_, input, &style_a, false, set_.get(), buffer.Get(), nullptr), 0u);
  EXPECT_EQ(mesh.Layout(fields_, input, &style_a, false, set_.get(), buffer.Get(), texture.Get()), 2u);
  ASSERT_EQ(mesh.CachedItems().size(), 2u);
  // Holding a reference keeps the old item alive through the rebuild. Its address then cannot be
  // reused, which makes the later comparison by pointer reliable.
  vitrel::SmartPtr<TrafficLineRenderer> first = mesh.CachedItems()[0];
  EXPECT_EQ(first->GetMaterialData()->id, kMaterialTrafficLine);
  EXPECT_EQ(first->GetParamBuffer(), buffer.Get());
  EXPECT_EQ(first->scheme, 3);
  EXPECT_FLOAT_EQ(first->GetLineState()->width_param[0], 2.0f);
  EXPECT_EQ(mesh.CachedItems()[1]->GetCommandToken().flags, 2 * 64 + 4);
  EXPECT_EQ(mesh.CachedItems()[1]->GetCommandToken().order, 555);
  // 6 indexes make 2 triangles.
  EXPECT_EQ(first->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_count, 2u);

  // The same style: the cached items are queued again, not rebuilt.
  EXPECT_EQ(mesh.Layout(fields_, input, &style_a, false, set_.get(), buffer.Get(), texture.Get()), 2u);
  EXPECT_EQ(mesh.CachedItems()[0].Get(), first.Get());
  // Two items from the layout that built them and two from the repeat; the layout without a
  // texture committed none.
  EXPECT_EQ(committer_.committed.size(), 4u);
  // A style change rebuilds them.
  mesh.Layout(fields_, input, &style_b, false, set_.get(), buffer.Get(), texture.Get());
  EXPECT_NE(mesh.CachedItems()[0].Get(), first.Get());

  // Refresh: the progress only for the block's scheme.
  auto* block = static_cast<TMCDynamicEffect*>(buffer->ReadBlock());
  ASSERT_NE(block, nullptr);
  block->progress = 0.5f;
  block->state_number = 3;
  block->width_scale = 1.5f;
  block->last = 0.25f;
  // IsReady copies the block's values into the renderer. The block's state number 3 equals the
  // item's scheme, so the progress is taken over, and the two scales go to width parameters 1 and
  // 3.
  EXPECT_TRUE(first->IsReady(nullptr));
  EXPECT_FLOAT_EQ(first->progress, 0.5f);
  EXPECT_FLOAT_EQ(first->GetLineState()->width_param[1], 1.5f);
  EXPECT_FLOAT_EQ(first->GetLineState()->width_param[3], 0.25f);
  block->state_number = 4;
  EXPECT_TRUE(first->IsReady(nullptr));
  // With another scheme in the block the progress returns to 0; the earlier 0.5 is not kept.
  EXPECT_FLOAT_EQ(first->progress, 0.0f);
}

}  // namespace
}  // namespace maco
