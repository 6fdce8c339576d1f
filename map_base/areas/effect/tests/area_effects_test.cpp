// The area render effects' choices: batch layout, textures, colours, blend
// and stencil overrides, ripple and blur, and what they skip. The batch
// layouts themselves are the render items' business; a recording effect
// keeps what Layout hands them.
#include <gtest/gtest.h>

#include <vector>

#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/core/style/light_shadow_style.h"

namespace {

using maco::AreaLayoutKind;

// One recorded layout. The two flags note whether an override pointer was set at the time of the
// call, so later checks need not follow pointers that may have lived only during the layout.
struct Call {
  AreaLayoutKind kind;
  maco::AreaLayoutParams params;
  maco::AreaLayoutTextures textures;
  bool blend;
  bool stencil;
};

// Replaces only the last step, RunLayout, so LayoutFields still runs the real choices of
// PolygonRenderEffect and their result lands in calls. The inherited constructor takes the table
// flag: true for table B, false for table A.
class RecordingPolygonEffect : public maco::PolygonRenderEffect {
 public:
  using PolygonRenderEffect::PolygonRenderEffect;
  std::vector<Call> calls;

 protected:
  void RunLayout(AreaLayoutKind kind, const maco::AreaLayoutParams& params, const maco::AreaLayoutTextures& textures,
                 const maco::EffectLayoutFields&) override {
    calls.push_back(
        {kind, params, textures, params.overrides.blend != nullptr, params.overrides.depth_stencil != nullptr});
  }
};

// Common scene: an opaque fill, an untextured batch, a pass that is laid out and a finished style
// transition (progress 1.0). Each test changes just the inputs it is about. The fields point at
// members of the fixture, and style_ holds a reference to the style for the whole test.
class AreaEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_ = vitrel::MakeSmart<maco::AreaRenderStyle>();
    style_->MutableFillColor().current = {0.2f, 0.4f, 0.6f, 1.0f};
    record_.render_style = style_.Get();
    record_.origin_x = -100.0;
    // The origin is chosen for the ripple test: with a period of 64 it gives one negative
    // fractional offset and one that is exactly zero.
    record_.origin_y = 128.0;
    fields_.record = &record_;
    fields_.framework = &fx_.framework;
    fields_.pass_kind = 1;
    fx_.states()->SetFloat(maco::kFloatParamStyleProgress, 1.0f);
  }

  // Runs one layout and returns its record. The effect must be fresh, since exactly one call is
  // expected. The reference points into effect->calls, so another layout on the same effect may
  // invalidate it.
  const Call& LayOut(RecordingPolygonEffect* effect) {
    effect->SetRenderData(&data_);
    effect->LayoutFields(&fields_);
    EXPECT_EQ(1u, effect->calls.size());
    // Static, so the returned reference stays valid when nothing was recorded and the test fails
    // on its expectations instead of reading an empty vector.
    static const Call kNone{AreaLayoutKind::kNone, {}, {}, false, false};
    return effect->calls.empty() ? kNone : effect->calls.back();
  }

  area_test::FrameworkFixture fx_;
  vitrel::SmartPtr<maco::AreaRenderStyle> style_;
  maco::EffectRenderData data_;
  maco::TileBatchRecord record_;
  maco::EffectLayoutFields fields_;
};

// While the transition runs, the current texture comes first and the previous second; at progress
// 1.0 the current one fills both slots. With no current texture the previous one fills both, so
// the count is 2 in every row.
TEST_F(AreaEffectTest, TexturePairChoosesTheLayout) {
  auto current = vitrel::MakeSmart<vitrel::RefCounted>();
  auto previous = vitrel::MakeSmart<vitrel::RefCounted>();
  struct Case {
    const char* name;
    bool has_current;
    float t;
    AreaLayoutKind kind;
    vitrel::RefCounted* first;
    vitrel::RefCounted* second;
  } cases[] = {
      {"fading", true, 0.5f, AreaLayoutKind::kFadeTextured, current.Get(), previous.Get()},
      {"finished", true, 1.0f, AreaLayoutKind::kTextured, current.Get(), current.Get()},
      {"previous only, fading: used twice", false, 0.5f, AreaLayoutKind::kFadeTextured, previous.Get(), previous.Get()},
  };
  data_.textured = 1;
  for (const Case& c : cases) {
    style_->SetTextures(c.has_current ? current.Get() : nullptr, previous.Get());
    fx_.states()->SetFloat(maco::kFloatParamStyleProgress, c.t);
    RecordingPolygonEffect effect(false);
    // Reset so that the check for 1 below proves this row's layout set the mark, not an earlier
    // one.
    record_.laid_out = 0;
    const Call& call = LayOut(&effect);
    EXPECT_EQ(c.kind, call.kind) << c.name;
    EXPECT_EQ(2, call.textures.count) << c.name;
    EXPECT_EQ(c.first, call.textures.textures[0]) << c.name;
    EXPECT_EQ(c.second, call.textures.textures[1]) << c.name;
    EXPECT_TRUE(call.blend) << c.name;
    EXPECT_EQ(1, record_.laid_out) << c.name;
    // The fade value is checked only for the fading layout, where it must equal the style
    // progress, 0.5 in these rows.
    if (c.kind == AreaLayoutKind::kFadeTextured) {
      EXPECT_FLOAT_EQ(c.t, call.params.fade) << c.name;
    }
  }
  EXPECT_TRUE(fx_.logger.lines.empty());
}

// Progress stays at 1.0 from SetUp, so the previous texture no longer counts and there is no
// current one. The batch asks for a texture and gets none: the layout falls back to plain with the
// fill colour, and a single error line is logged.
TEST_F(AreaEffectTest, NoTextureLeftLogsAndDrawsUntextured) {
  auto previous = vitrel::MakeSmart<vitrel::RefCounted>();
  style_->SetTextures(nullptr, previous.Get());
  data_.textured = 1;
  RecordingPolygonEffect effect(false);
  const Call& call = LayOut(&effect);
  EXPECT_EQ(AreaLayoutKind::kPlain, call.kind);
  EXPECT_EQ(0, call.textures.count);
  EXPECT_FLOAT_EQ(0.6f, call.params.fill_color[2]);
  ASSERT_EQ(1u, fx_.logger.lines.size());
  const area_test::LogLine& line = fx_.logger.lines[0];
  EXPECT_EQ(256u, line.level);
  EXPECT_EQ("mapcore", line.module);
  EXPECT_EQ("style", line.tag);
  EXPECT_NE(std::string::npos, line.text.find("]Error! Polygon Render texture not found! texCount:0")) << line.text;
}

// In mode 0 both the second opacity and the fill alpha must be 1.0 for a blend override, and the
// record can still refuse it. With no mode only the fill alpha counts: the last row has second
// opacity 0.0 and still gets the override.
TEST_F(AreaEffectTest, OpacityDecidesTheBlendOverride) {
  struct Case {
    const char* name;
    int32_t mode;
    float second_opacity;
    float fill_alpha;
    uint8_t no_blend_override;
    bool blend;
  } cases[] = {
      {"mode 0, second opacity 0.5", maco::kAreaColorModeOpacity, 0.5f, 1.0f, 0, false},
      {"mode 0, both opaque", maco::kAreaColorModeOpacity, 1.0f, 1.0f, 0, true},
      {"mode 0, both opaque, record refuses", maco::kAreaColorModeOpacity, 1.0f, 1.0f, 1, false},
      {"no mode, translucent fill", maco::kAreaColorModeNone, 1.0f, 0.5f, 0, false},
      {"no mode, opaque fill", maco::kAreaColorModeNone, 0.0f, 1.0f, 0, true},
  };
  for (const Case& c : cases) {
    // Style and record are shared by the rows, so each row sets all four inputs; one left out
    // would carry over from the row before.
    style_->SetColorMode(c.mode);
    style_->SetSecondOpacity(c.second_opacity);
    style_->MutableFillColor().current.a = c.fill_alpha;
    record_.no_blend_override = c.no_blend_override;
    RecordingPolygonEffect effect(false);
    const Call& call = LayOut(&effect);
    EXPECT_EQ(AreaLayoutKind::kPlain, call.kind) << c.name;
    EXPECT_EQ(c.blend, call.blend) << c.name;
    if (c.mode == maco::kAreaColorModeOpacity) {
      EXPECT_FLOAT_EQ(c.second_opacity, call.params.color_a[3]) << c.name;
      EXPECT_FLOAT_EQ(c.fill_alpha, call.params.color_b[3]) << c.name;
    }
  }
}

// Calls LayoutFields directly because LayOut expects a recorded call. Pass kind 2 records nothing
// and leaves laid_out at 0, kind 3 lays out, and null fields return without adding a call.
TEST_F(AreaEffectTest, SkippedPassesAndUnreadyDataLayNothingOut) {
  RecordingPolygonEffect effect(false);
  effect.SetRenderData(&data_);
  fields_.pass_kind = 2;
  effect.LayoutFields(&fields_);
  EXPECT_TRUE(effect.calls.empty());
  EXPECT_EQ(0, record_.laid_out);
  fields_.pass_kind = 3;
  effect.LayoutFields(&fields_);
  EXPECT_EQ(1u, effect.calls.size());
  effect.LayoutFields(nullptr);
  EXPECT_EQ(1u, effect.calls.size());
}

TEST_F(AreaEffectTest, StencilSwitchGivesADepthStencilOverride) {
  style_->SetStencil(true, 2);
  RecordingPolygonEffect effect(false);
  EXPECT_TRUE(LayOut(&effect).stencil);
}

// GetBackgroundBlur needs the texture, an index within the material list and an entry whose flag
// has a non-zero low byte; all are set up here. Both effects then see the same style and record,
// so the table flag alone decides between blur and plain.
TEST_F(AreaEffectTest, BlurNeedsTheLitTableElseThePlainLayout) {
  fx_.textures->Add(std::to_string(maco::kBlurTextureId));
  auto light = vitrel::MakeSmart<maco::LightShadowStyle>();
  maco::LightShadowMaterial entry;
  entry.flag = 1;
  light->GetMaterialList().push_back(entry);
  style_->SetLightStyle(light.Get());
  RecordingPolygonEffect lit(true);
  EXPECT_EQ(AreaLayoutKind::kBlur, LayOut(&lit).kind);
  RecordingPolygonEffect unlit(false);
  EXPECT_EQ(AreaLayoutKind::kPlain, LayOut(&unlit).kind) << "table A has no blur layout";
}

TEST_F(AreaEffectTest, WaterTilesRippleWhileTheStateAllows) {
  maco::FeatureCode water;
  water.code = maco::kWaterAreaClasses[0];
  style_->SetFeatureClass(water);
  vitrel::RefCounted* ripple = fx_.textures->Add(std::to_string(maco::kRippleTextureId));
  fx_.states()->SetFloat(maco::kFloatParamRipplePeriod, 64.0f);
  fx_.states()->SetBool(maco::kBoolStateRipple, true);
  RecordingPolygonEffect effect(false);
  const Call& call = LayOut(&effect);
  EXPECT_EQ(1, call.params.ripple);
  // origin_x / period = -100 / 64 = -1.5625; taking off the truncated -1 leaves -0.5625. For y,
  // 128 / 64 = 2 leaves 0.
  EXPECT_FLOAT_EQ(-0.5625f, call.params.ripple_offset[0]);
  EXPECT_FLOAT_EQ(0.0f, call.params.ripple_offset[1]);
  EXPECT_FLOAT_EQ(64.0f, call.params.ripple_values[2]);
  EXPECT_EQ(ripple, effect.GetRippleSource().Get());

  fx_.states()->SetBool(maco::kBoolStateRipple, false);
  // The second layout may reallocate calls, so the checks below index the vector and no longer use
  // the reference taken above.
  effect.LayoutFields(&fields_);
  ASSERT_EQ(2u, effect.calls.size());
  EXPECT_EQ(0, effect.calls[1].params.ripple);
  EXPECT_EQ(nullptr, effect.GetRippleSource().Get()) << "the ripple texture is released";
}

TEST(AreaEffectFactoryTest, TheTableAndTheArgumentPickTheEffect) {
  struct Case {
    bool table_b;
    int32_t argument;
    bool feature;
  } cases[] = {
      {false, 0, false},
      {false, maco::kFeatureColorEffectArgument, true},
      {true, 0, false},
      {true, maco::kFeatureColorEffectArgument, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "table " << (c.table_b ? "B" : "A") << " argument " << c.argument);
    // AdoptRef takes over the reference the factory hands out; adding another would leave the
    // effect alive after the loop.
    vitrel::SmartPtr<maco::RenderEffectBase> effect(maco::CreateAreaRenderEffect(c.table_b, c.argument),
                                                    vitrel::AdoptRef());
    auto* polygon = dynamic_cast<maco::PolygonRenderEffect*>(effect.Get());
    auto* feature = dynamic_cast<maco::FeatureColorAreaEffect*>(effect.Get());
    // These are ASSERTs because the last check dereferences whichever pointer the row expects to
    // be non-null.
    ASSERT_EQ(c.feature, feature != nullptr);
    ASSERT_EQ(!c.feature, polygon != nullptr);
    EXPECT_EQ(c.table_b, c.feature ? feature->IsTableB() : polygon->IsTableB());
  }
}

class RecordingFeatureEffect : public maco::FeatureColorAreaEffect {
 public:
  using FeatureColorAreaEffect::FeatureColorAreaEffect;
  std::vector<maco::FeatureColorParams> calls;

 protected:
  void RunLayout(const maco::FeatureColorParams& params, const maco::EffectLayoutFields&) override {
    calls.push_back(params);
  }
};

// Two features with different colours go into one multi-area style, and the table must receive
// each colour at the index its key maps to.
TEST(FeatureColorEffectTest, TableTakesEachFeatureColourAtItsIndex) {
  area_test::FrameworkFixture fx;
  fx.states()->SetFloat(maco::kFloatParamStyleProgress, 1.0f);
  auto multi = vitrel::MakeSmart<maco::MultiAreaRenderStyle>();
  maco::RenderStyleRecord red;
  red.kind = maco::kStyleRecordKindArea;
  red.colors[0] = {0xFFFF0000u, 0.0f};
  maco::RenderStyleRecord half = red;
  half.colors[0] = {0x8000FF00u, 0.0f};
  maco::RenderStyleUpdateContext context;
  context.framework = &fx.framework;
  context.sort_key_a = -1;
  context.sort_key_b = 1;
  context.area_entry = &red;
  multi->Update(context);
  // The changed key makes the second Update insert a new style instead of overwriting the red one.
  context.sort_key_b = 2;
  context.area_entry = &half;
  multi->Update(context);

  maco::FeatureColorTable table;
  // The indices run against the order of insertion, so filling by order would fail.
  // MultiAreaKey(-1, 2) is 0x00000002FFFFFFFF: were -1 sign-extended, its high bits would swamp b
  // and both features would share one key.
  table.feature_map = {{maco::MultiAreaKey(-1, 2), 0}, {maco::MultiAreaKey(-1, 1), 1}};
  maco::EffectRenderData data;
  maco::TileBatchRecord record;
  record.render_style = multi.Get();
  maco::EffectLayoutFields fields;
  fields.record = &record;
  fields.framework = &fx.framework;
  fields.pass_kind = 1;
  fields.feature_colors = &table;
  RecordingFeatureEffect effect(false);
  effect.SetRenderData(&data);
  effect.LayoutFields(&fields);
  ASSERT_EQ(1u, effect.calls.size());
  ASSERT_EQ(2u, table.colors.size());
  EXPECT_FLOAT_EQ(1.0f, table.colors[1].r);
  EXPECT_FLOAT_EQ(1.0f, table.colors[0].g);
  // The alpha byte of 0x8000FF00 is 0x80, that is 128 of 255, about 0.502. This one feature is
  // enough to make the whole batch not opaque, so no blend override is set.
  EXPECT_NEAR(128.0f / 255.0f, table.colors[0].a, 1e-6f);
  EXPECT_FALSE(effect.calls[0].opaque) << "one translucent feature";
  EXPECT_EQ(nullptr, effect.calls[0].overrides.blend);

  // A non-zero layer word keeps the table as it is.
  table.colors[0] = maco::RgbaColor();
  record.layer_word = 1;
  effect.LayoutFields(&fields);
  // The entry was cleared by hand above; a refill would bring its green back to 1.0.
  EXPECT_EQ(0.0f, table.colors[0].g);
}

}  // namespace
