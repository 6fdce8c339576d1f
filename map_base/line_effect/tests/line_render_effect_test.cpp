/*
 * Checks the pass items that PlanLayout returns for the line types, and tests ComputeWidth and
 * TexturedLineTextureId directly. Each test builds a Fixture, changes its style or batch data, and
 * plans with a LineLayoutInput of its own. Types and passes are written as plain numbers: 500 and
 * 508 take the wide path, 504 the textured one and 506 the thin one, while pass 2 is the casing
 * and pass 4 the fill. Style edits act through the shared pointer, but edits to data need another
 * SetLineData call.
 */
#include "map_base/line_effect/line_render_effect.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "map_base/layout/line_render_style.h"

namespace maco {
namespace {

// Holds just an id, enough for a texture slot to become non-null.
class FakeTexture : public vitrel::RefCounted {
 public:
  explicit FakeTexture(int32_t id) : id(id) {}
  int32_t id;
};

struct Fixture {
  explicit Fixture(int32_t type) : effect(vitrel::MakeSmart<LineRenderEffect>(type, false)) {
    style = vitrel::MakeSmart<LineRenderStyle>();
    // Previous and current widths are equal, so engine_float5 has no effect unless a test sets
    // them apart.
    style->inner_width = style->previous_inner_width = 8;
    style->outer_width = style->previous_outer_width = 10;
    style->width_factor = 1;
    style->inner_color.current = style->inner_color.previous = LineColor{1, 0, 0, 1};
    style->outer_color.current = style->outer_color.previous = LineColor{0, 0, 1, 1};
    style->sort_key_a = 3;
    style->sort_key_b = 9;
    effect->SetStyle(style.Get());
    // The lambda keeps the fixture's address, so a Fixture must stay where it was built while its
    // effect can still fetch.
    effect->SetTextureSource([this](int32_t id) {
      fetched.push_back(id);
      if (id == 99) return vitrel::SmartPtr<vitrel::RefCounted>();
      return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<FakeTexture>(id));
    });
    data.vertex_stride = 24;
    // A byte range: with 2-byte indexes it is first 60 and count 300, the numbers that the tests
    // below expect.
    data.indexes = {120, 600};
    data.index_size = 2;
    effect->SetLineData(data);
  }
  vitrel::SmartPtr<LineRenderEffect> effect;
  vitrel::SmartPtr<LineRenderStyle> style;
  LineRenderData data;
  // Ids in the order requested, which lets tests see whether a texture was fetched again or not at
  // all.
  std::vector<int32_t> fetched;
};

TEST(LineRenderEffectTest, WidthRule) {
  struct Case {
    float inner, outer, factor, s, casing, fill;
  } cases[] = {
      {8, 10, 1, 1, 1.0f, 10 * 0.1f / 1.2f},  // gap 0.1 doubles to 0.2 in the divisor
      {12, 10, 1, 1, 1.2f, 1.2f},             // inner wider: no reduction
      {8, 0, 1, 1, 0.0f, 0.8f},               // no casing
      {0, 10, 1, 1, 1.0f, 0.0f},              // no fill
      {8, 10, 0, 1, 1.0f, 1.0f},              // no width factor: no reduction
      {2, 10, 1, 2, 2.0f, 10 * 0.1f / 1.4f * 2},  // gap capped at 0.2
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps widths and cached textures from leaking into the next.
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

TEST(LineRenderEffectTest, WidthsInterpolateDuringAStyleChange) {
  Fixture f(500);
  f.style->previous_outer_width = 0;
  f.style->outer_width = 20;
  f.style->previous_inner_width = f.style->inner_width = 0;
  LineLayoutInput input;
  input.engine_float5 = 0.5f;
  // Halfway from 0 to 20 the outer width is 10, times 0.1 is 1.0. The zero inner width shows that
  // a casing needs no fill.
  EXPECT_FLOAT_EQ(f.effect->ComputeWidth(input, true), 1.0f);
}

TEST(LineRenderEffectTest, PassesByLineKindAndLayoutPass) {
  struct Case {
    int32_t type, kind, pass;
    std::vector<int32_t> passes;
  } cases[] = {
      {500, 0, 4, {4}},     {500, 1, 2, {2}},    {500, 2, 2, {2, 4}}, {500, 4, 4, {2, 4}},
      {500, 2, 1, {}},      {500, 3, 4, {}},     {508, 1, 4, {}},     {508, 1, 2, {2, 4}},
      {508, 2, 4, {2, 4}},  {508, 2, 2, {}},     {508, 4, 2, {2}},    {508, 0, 4, {4}},
  };
  for (const Case& c : cases) {
    Fixture f(c.type);
    f.data.line_kind = c.kind;
    f.effect->SetLineData(f.data);
    LineLayoutInput input;
    input.pass_kind = c.pass;
    std::vector<int32_t> passes;
    // The passes are read back from the planned items, so this also relies on the fixture's
    // positive widths, accepted stride and working texture source; a pass refused for one of those
    // would be missing here.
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
  // All 32 bits are set, so the expected flags hold only if the low 11 are cleared before the
  // other fields go in.
  input.token_word = 0xFFFFF800u | 0x7FF;
  input.layer_word = 0x3;
  input.engine_state7 = 2;
  input.layout_flags = 1;
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].casing);
  EXPECT_FALSE(items[1].casing);
  EXPECT_EQ(items[0].color, (LineColor{0, 0, 1, 1}));  // outer colour under the fill
  EXPECT_EQ(items[1].color, (LineColor{1, 0, 0, 1}));
  for (const LinePassItem& item : items) {
    EXPECT_EQ(item.first, 60);
    EXPECT_EQ(item.count, 300);  // every index of the batch
    // Sort key 3 sits above bit 24, far over the base of 106006, so the key decides first.
    EXPECT_EQ(item.order, (int64_t{3} << 24) + 106006);
    EXPECT_EQ(item.level, 9);
    EXPECT_EQ(item.texture_id, 3);
  }
  // Low 11 bits cleared, layer << 5, state 7 << 3, layout flags << 1, fill bit.
  EXPECT_EQ(items[0].token_flags, static_cast<int64_t>(static_cast<int32_t>(0xFFFFF800u | 3 << 5 | 2 << 3 | 1 << 1)));
  // Casing and fill of one line differ in bit 0 alone.
  EXPECT_EQ(items[1].token_flags, items[0].token_flags | 1);
  EXPECT_LT(items[0].token_flags, 0);  // sign-extended
  // The default texture is fetched once and kept by the style.
  f.effect->PlanLayout(input);
  EXPECT_EQ(f.fetched, (std::vector<int32_t>{3}));
}

TEST(LineRenderEffectTest, NoItemWithoutTextureOrWithAnUndrawnStride) {
  Fixture f(500);
  // Replaces the fixture's source with one that finds nothing, so the width is fine and the
  // missing texture alone stops the item.
  f.effect->SetTextureSource([](int32_t) { return vitrel::SmartPtr<vitrel::RefCounted>(); });
  LineLayoutInput input;
  input.pass_kind = 4;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  Fixture g(500);
  // Here the texture is available and only the stride, which is neither of the two accepted ones,
  // stops the item.
  g.data.vertex_stride = 36;
  g.effect->SetLineData(g.data);
  EXPECT_TRUE(g.effect->PlanLayout(input).empty());
}

TEST(LineRenderEffectTest, TexturedPartsTakeTheirTexturesByCode) {
  Fixture f(504);
  // The width scale becomes 2 x 1 x 0.1 = 0.2, so the outer width of 10 is drawn as 2.
  f.data.width_scale_base = 2;
  f.data.casing_part = {0, 60};
  f.data.fill_part = {60, 30};
  f.data.texture_code[0] = 9;  // outer
  // Code 2 is the plain texture: its part gets no v scale, a fixed v offset of 0.5 and a clear bit
  // 0, unlike code 9.
  f.data.texture_code[1] = 2;  // inner
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 4;
  input.engine_float2 = 1;
  input.engine_float10 = 5;
  std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(f.effect->GetWidthScale(), 0.2f);
  EXPECT_EQ(items[0].texture_id, 6);
  EXPECT_FLOAT_EQ(items[0].v_scale, 1000.0f / (1 * 20 * 5));
  EXPECT_EQ(items[0].token_flags & 1, 1);
  EXPECT_FLOAT_EQ(items[0].width, 10 * 0.2f);
  EXPECT_EQ(items[0].count, 30);
  EXPECT_EQ(items[1].texture_id, 3);
  EXPECT_FLOAT_EQ(items[1].v_scale, 0);
  EXPECT_FLOAT_EQ(items[1].v_offset, 0.5f);
  EXPECT_EQ(items[1].token_flags & 1, 0);
  // The fill part starts at byte 60, which is index 30, right after the 30 indexes of the casing
  // part.
  EXPECT_EQ(items[1].first, 30);
  EXPECT_EQ(items[1].order, (int64_t{3} << 24) + 106004);
  EXPECT_TRUE(f.style->second_texture.Get());
  EXPECT_TRUE(f.style->default_texture.Get());

  // Only in pass 4, and an unset engine float 10 gives no infinite v scale.
  input.pass_kind = 2;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  input.pass_kind = 4;
  input.engine_float10 = 0;
  items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[0].v_scale, 0);
}

TEST(LineRenderEffectTest, TexturedPartWithoutTableCodeNeedsAKeptTexture) {
  Fixture f(504);
  f.data.width_scale_base = 10;
  // Code 6 is not in the table, so both parts resolve to id -1 and neither has a texture at first.
  f.data.texture_code[0] = 6;
  f.data.texture_code[1] = 6;
  f.effect->SetLineData(f.data);
  LineLayoutInput input;
  input.pass_kind = 4;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  // Filling the inner slot by hand is enough for the inner part, because a filled slot is taken
  // without looking at the id. The outer slot is still empty, so that part stays out.
  f.style->default_texture = vitrel::MakeSmart<FakeTexture>(42);
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].casing);
  // A negative id is turned down before the texture source is called.
  EXPECT_TRUE(f.fetched.empty());
}

TEST(LineRenderEffectTest, TextureCodeTable) {
  const std::map<int32_t, int32_t> expected = {{2, 3},  {3, 5},  {4, 4},  {5, 7},   {8, 6},
                                               {9, 6},  {11, 6}, {12, 6}, {17, 16}, {18, 15}};
  // The range runs past both ends of the table and through its gaps, so codes such as 6, 7 and 10
  // are checked to give -1.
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
  input.pass_kind = 2;
  EXPECT_TRUE(f.effect->PlanLayout(input).empty());
  // Pass 1 is neither casing nor fill; a thin line refuses only the casing pass and reports the
  // pass it was given.
  input.pass_kind = 1;
  const std::vector<LinePassItem> items = f.effect->PlanLayout(input);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].primitive, 2);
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
  // Default colours differ from the 0.95 grey fallback, so a default to_color proves that the
  // table was read.
  const LineColor table[23] = {};
  input.color_table = table;
  input.color_table_size = 23;
  f.style->second_opacity = 0.25f;
  f.style->second_width_ratio = 2;
  // Mode 0 with the pattern byte outside 3..20: nothing.
  f.style->color_mode = 0;
  // One below the first accepted pattern, to test the edge of the range.
  f.style->pattern_byte = 2;
  EXPECT_FALSE(f.effect->PlanLayout(input)[0].transition.filled);
  f.style->pattern_byte = 7;
  LineTransition t = f.effect->PlanLayout(input)[0].transition;
  EXPECT_TRUE(t.filled);
  EXPECT_EQ(t.state_number, 7);
  // With mode 0 the target is the current width and the ratio of 2 applies to the source.
  EXPECT_FLOAT_EQ(t.width_source, t.width_target * 2);
  EXPECT_FLOAT_EQ(t.alpha_source, 0.25f);
  EXPECT_EQ(t.to_color, LineColor{});
  // Mode 1: second colours and the fill rule on the second widths.
  f.style->color_mode = 1;
  f.style->second_inner_width = 12;
  f.style->second_outer_width = 10;
  f.style->second_inner_color = LineColor{0, 1, 0, 1};
  t = f.effect->PlanLayout(input)[0].transition;
  // The second inner width of 12 is wider than the outer 10, so no gap is taken off and the result
  // is 12 x 0.1.
  EXPECT_FLOAT_EQ(t.width_target, 1.2f);
  EXPECT_EQ(t.to_color, (LineColor{0, 1, 0, 1}));
  EXPECT_EQ(t.from_color, (LineColor{1, 0, 0, 1}));
  // Other modes: nothing.
  f.style->color_mode = 5;
  EXPECT_FALSE(f.effect->PlanLayout(input)[0].transition.filled);
}

}  // namespace
}  // namespace maco
