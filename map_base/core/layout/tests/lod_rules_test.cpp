#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/core/layout/tests/layout_test_support.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/lod_fade_state.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_record.h"
#include "render/base/value.h"

namespace {

using layout_test::FakeBatch;
using layout_test::FakeEffect;
using layout_test::LineRecord;

class RuleFixture : public layout_test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    parameter_.framework = &framework_;
    parameter_.batch = &batch_;
    parameter_.level = 15;
    parameter_.data_type = 2;
    layout_.SetQueues(&drawn_, &drawn_);
    layout_.current_batch = &batch_;
    layout_.state = &layout_state_;
  }
  void TearDown() override {
    maco::SetLodFeatureCodes({}, {});
    ViewFixture::TearDown();
  }

  FakeBatch batch_;
  maco::MapStyleParameter parameter_;
  vitrel::RendererQueue drawn_;
  maco::MapLayoutState layout_state_;
  maco::MapLayoutParameter layout_{&framework_};
};

// --- dual-style line rule -------------------------------------------------------------

TEST_F(RuleFixture, TheDualRuleTakesItsSecondStyleFromStyleModeFive) {
  auto rule = vitrel::MakeSmart<maco::DualStyleLineLayoutRule>();
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  // No record of mode 5: the plain style alone.
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  EXPECT_NE(nullptr, batch_.state->GetRenderStyle());
  EXPECT_EQ(nullptr, batch_.state->GetSecondRenderStyle());

  batch_.table->mode_records[15 * 100 + 5] = LineRecord(506, 4.0f, 0.0f);
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto* second = dynamic_cast<maco::LineRenderStyle*>(batch_.state->GetSecondRenderStyle());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(506, second->GetEffectType());
  EXPECT_FLOAT_EQ(4.0f, second->GetWidth());
  EXPECT_EQ(504, batch_.state->GetRenderStyle()->GetEffectType());

  // A mode-5 record that is no drawable line refuses the update.
  batch_.table->mode_records[15 * 100 + 5] = LineRecord(506, 0.0f, 0.0005f);
  EXPECT_FALSE(rule->UpdateStyleData(parameter_));
}

TEST_F(RuleFixture, TheDualRuleDrawsWithTheStyleOfTheModeAndSkipsGroupsByTheViewTest) {
  auto rule = vitrel::MakeSmart<maco::DualStyleLineLayoutRule>();
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  batch_.table->mode_records[15 * 100 + 5] = LineRecord(506, 4.0f, 0.0f);
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto plain = vitrel::MakeSmart<FakeEffect>();
  auto second = vitrel::MakeSmart<FakeEffect>();
  batch_.state->GetRenderStyle()->SetRenderEffect(plain.Get());
  batch_.state->GetSecondRenderStyle()->SetRenderEffect(second.Get());
  batch_.groups = 3;

  // Mode 1 skips the groups in the view; no group is in the view here.
  states()->SetInt(maco::kIntStateStyleMode, 1);
  layout_.current_queue_set = &batch_.state->GetQueueSet();
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(1, rule->GetMode());
  EXPECT_EQ(3, plain->groups_laid_out);
  EXPECT_EQ(0, second->groups_laid_out);

  // Mode 2 draws with the second style and skips the groups outside the
  // view: all of them here.
  states()->SetInt(maco::kIntStateStyleMode, 2);
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(2, rule->GetMode());
  EXPECT_EQ(3, plain->groups_laid_out);
  EXPECT_EQ(0, second->groups_laid_out);
  EXPECT_EQ(2, batch_.prepared);

  // Other modes skip nothing.
  states()->SetInt(maco::kIntStateStyleMode, 0);
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(6, plain->groups_laid_out);
}

// A layout parameter with a style mode of its own wins over engine
// parameter 7: two nodes drawing the same batches in different modes on
// different layout threads never see each other's mode.
TEST_F(RuleFixture, TheDualRuleTakesTheStyleModeOfItsLayoutParameter) {
  auto rule = vitrel::MakeSmart<maco::DualStyleLineLayoutRule>();
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  batch_.table->mode_records[15 * 100 + 5] = LineRecord(506, 4.0f, 0.0f);
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto plain = vitrel::MakeSmart<FakeEffect>();
  auto second = vitrel::MakeSmart<FakeEffect>();
  batch_.state->GetRenderStyle()->SetRenderEffect(plain.Get());
  batch_.state->GetSecondRenderStyle()->SetRenderEffect(second.Get());
  batch_.groups = 3;
  layout_.current_queue_set = &batch_.state->GetQueueSet();

  // Engine mode 2 would skip every group; the parameter's mode 0 skips none.
  states()->SetInt(maco::kIntStateStyleMode, 2);
  layout_.style_mode = 0;
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(0, rule->GetMode());
  EXPECT_EQ(3, plain->groups_laid_out);
  EXPECT_EQ(2, states()->GetInt(maco::kIntStateStyleMode));

  // The queue sets follow the parameter's mode too.
  layout_.current_batch = &batch_;
  layout_.style_mode = maco::kStyleModeHighlight;
  EXPECT_EQ(&batch_.state->GetHighlightQueueSet(), rule->GetQueueSet(&layout_));
  layout_.style_mode = 1;
  states()->SetInt(maco::kIntStateStyleMode, maco::kStyleModeHighlight);
  EXPECT_EQ(&batch_.state->GetQueueSet(), rule->GetQueueSet(&layout_));
  layout_.style_mode = maco::kStyleModeFromEngine;
  EXPECT_EQ(&batch_.state->GetHighlightQueueSet(), rule->GetQueueSet(&layout_));
}

// --- level-of-detail filter rule of 3D line batches ---------------------------------------

TEST_F(RuleFixture, TheFilterRuleInstallsALodLineStyleAndReplacesItWhenTheEffectTypeChanges) {
  auto rule = vitrel::MakeSmart<maco::LodFilterLineLayoutRule>();
  states()->SetFloat(maco::kFloatStateZoom, 15.0f);
  batch_.table->records[15] = LineRecord(511, 2.0f, 0.0f);
  batch_.attributes[0] = 0x12340000u;
  maco::SetLodFeatureCodes({0x1234FFFFu}, {});
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto* style = dynamic_cast<maco::LodLineRenderStyle*>(batch_.state->GetRenderStyle());
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(511, style->GetEffectType());
  EXPECT_EQ(maco::kRenderStyleSpecialFeature, style->GetFlagWord());
  EXPECT_EQ(nullptr, style->GetRenderEffect());

  // The same effect type keeps the style; another one makes a new style.
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  EXPECT_EQ(style, batch_.state->GetRenderStyle());
  batch_.table->records[15] = LineRecord(513, 2.0f, 0.0f);
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  EXPECT_NE(style, batch_.state->GetRenderStyle());
  EXPECT_EQ(513, batch_.state->GetRenderStyle()->GetEffectType());
}

TEST_F(RuleFixture, TheFilterRuleRefusesAZoomOutsideTheRangeAndLaneDrawn3DRoads) {
  auto rule = vitrel::MakeSmart<maco::LodFilterLineLayoutRule>();
  batch_.table->records[15] = LineRecord(511, 2.0f, 0.0f);
  states()->SetFloat(maco::kFloatStateZoom, 18.5f);
  EXPECT_FALSE(rule->UpdateStyleData(parameter_));
  states()->SetFloat(maco::kFloatStateZoom, 15.0f);
  batch_.road_3d = true;
  states()->SetInt(maco::kIntStateLaneRender, 0x10);
  EXPECT_FALSE(rule->UpdateStyleData(parameter_));
  // Either lane switch, or a lane render state with bit 4 set, lets it pass.
  states()->SetBool(maco::kBoolStateLaneFirst, true);
  EXPECT_TRUE(rule->UpdateStyleData(parameter_));
  states()->SetBool(maco::kBoolStateLaneFirst, false);
  states()->SetInt(maco::kIntStateLaneRender, 0x14);
  EXPECT_TRUE(rule->UpdateStyleData(parameter_));
  batch_.table->records[15] = LineRecord(511, 0.0005f, 0.0f);
  EXPECT_FALSE(rule->UpdateStyleData(parameter_));
}

TEST_F(RuleFixture, TheFilterRuleEmitsGroupsByTheirLevelEntriesAndTheDrawDirection) {
  auto rule = vitrel::MakeSmart<maco::LodFilterLineLayoutRule>();
  states()->SetFloat(maco::kFloatStateZoom, 15.0f);
  batch_.table->records[15] = LineRecord(511, 2.0f, 0.0f);
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto effect = vitrel::MakeSmart<FakeEffect>();
  batch_.state->GetRenderStyle()->SetRenderEffect(effect.Get());
  batch_.groups = 2;
  // Group 0 has entries only at levels 0 and 16; group 1 one at level 12.
  batch_.level_counts = {{{0, 5}, {16, 3}}, {{12, 4}}};

  struct Case {
    int32_t direction;
    int32_t pass;
    std::vector<size_t> groups;
  } cases[] = {{1, 2, {1}}, {0, 2, {0}}, {-1, 2, {0, 1}}, {3, 4, {0, 1}}, {1, 1, {}}, {0, 8, {}}};
  for (const Case& c : cases) {
    states()->SetInt(maco::kIntStateDrawDirection, c.direction);
    layout_.pass = c.pass;
    effect->groups.clear();
    layout_.current_queue_set = rule->GetQueueSet(&layout_);
    rule->BuildRenderItems(&layout_);
    EXPECT_EQ(c.groups, effect->groups) << c.direction << "/" << c.pass;
  }
}

TEST_F(RuleFixture, TheFilterRuleUsesTheFurtherQueueSetsExceptForDirectionsOneAndMinusOne) {
  auto rule = vitrel::MakeSmart<maco::LodFilterLineLayoutRule>();
  maco::BatchRenderState* state = batch_.state.Get();
  struct Case {
    int32_t direction;
    int32_t pass;
    vitrel::RefQueueSet* set;
  } cases[] = {{1, 2, &state->GetPass2QueueSet()},
               {-1, 1, &state->GetQueueSet()},
               {0, 2, &state->GetFurtherQueueSet(1)},
               {0, 1, &state->GetFurtherQueueSet(0)},
               {2, 4, &state->GetFurtherQueueSet(0)}};
  // Style mode 2 plays no part.
  states()->SetInt(maco::kIntStateStyleMode, 2);
  for (const Case& c : cases) {
    states()->SetInt(maco::kIntStateDrawDirection, c.direction);
    layout_.pass = c.pass;
    EXPECT_EQ(c.set, rule->GetQueueSet(&layout_)) << c.direction << "/" << c.pass;
  }
  state->GetFurtherQueueSet(0).Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  state->GetFurtherQueueSet(1).Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  state->GetHighlightQueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  rule->ClearQueue(&batch_);
  EXPECT_EQ(0u, state->GetFurtherQueueSet(0).Count());
  EXPECT_EQ(0u, state->GetFurtherQueueSet(1).Count());
  EXPECT_EQ(0u, state->GetHighlightQueueSet().Count());
}

// --- the line render style of 3D batches ---------------------------------------------------

TEST_F(RuleFixture, TheLodLineStyleScalesItsWidthsAndTakesTheEngineLightsUnderTheScaleCondition) {
  auto rule = vitrel::MakeSmart<maco::LodFilterLineLayoutRule>();
  states()->SetFloat(maco::kFloatStateZoom, 15.0f);
  maco::LayoutStyleRecord record = LineRecord(511, 2.0f, 3.0f);
  record.scale_factor = 1.5f;
  record.scale_flag = 1;
  record.light_colors[0] = 0xFF0000FFu;
  record.light_values[0] = 7;
  batch_.table->records[15] = record;
  batch_.attributes[0] = 0x55550000u;
  maco::SetLodFeatureCodes({}, {0x5555AAAAu});
  const float d1[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  vitrel::Value direction;
  direction.SetBytes(d1, sizeof(d1), 0);
  states()->SetValue(18, direction);
  states()->SetInt(maco::kIntStateStyleLightFirst, 11);
  states()->SetInt(maco::kIntStateStyleLightSecond, 12);

  // Without the scale condition: the record's widths and light colours.
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  auto* style = dynamic_cast<maco::LodLineRenderStyle*>(batch_.state->GetRenderStyle());
  ASSERT_NE(nullptr, style);
  EXPECT_FLOAT_EQ(2.0f, style->GetWidth());
  EXPECT_FLOAT_EQ(0.00392f * 255.0f, style->GetLightDirection(0)[2]);
  EXPECT_EQ(7, style->GetLightValue(0));

  // Content switches on and a level above 5: scaled widths, engine light.
  states()->SetBool(105, true);
  states()->SetBool(33, true);
  parameter_.keep_previous = 1;
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  EXPECT_FLOAT_EQ(3.0f, style->GetWidth());
  EXPECT_FLOAT_EQ(4.5f, style->GetSecondWidth());
  EXPECT_FLOAT_EQ(2.0f, style->GetPreviousWidth());
  EXPECT_FLOAT_EQ(1.0f, style->GetLightDirection(0)[2]);
  EXPECT_FLOAT_EQ(0.0f, style->GetLightDirection(1)[2]);
  EXPECT_EQ(11, style->GetLightValue(0));
  EXPECT_EQ(12, style->GetLightValue(1));

  // Without keep-previous the previous pair stays.
  parameter_.keep_previous = 0;
  batch_.table->records[15].width = 4.0f;
  ASSERT_TRUE(rule->UpdateStyleData(parameter_));
  EXPECT_FLOAT_EQ(6.0f, style->GetWidth());
  EXPECT_FLOAT_EQ(2.0f, style->GetPreviousWidth());
}

// --- light styles of the layout pass ---------------------------------------------------

TEST_F(RuleFixture, LightStylesAreSetOnlyAtPipelineLevelsWithTheLightBit) {
  class Light : public maco::StyleObject {
   public:
    maco::StyleObject* LookupSubStyle(int32_t) override { return this; }
  };
  auto light = vitrel::MakeSmart<Light>();
  lights_->SetById(44, light.Get());
  auto style = vitrel::MakeSmart<maco::LineRenderStyle>(1);
  maco::LineLayoutRule rule;
  layout_state_.light_style_id = 44;
  layout_state_.light_flag = 1;

  states()->SetInt(25, 1);
  style->SetLightStyle(light.Get());
  rule.SetLightStyle(&layout_, style.Get());
  EXPECT_EQ(nullptr, style->GetLightStyle());
  EXPECT_EQ(0u, style->GetFlagWord());

  states()->SetInt(25, 0x11);
  rule.SetLightStyle(&layout_, style.Get());
  EXPECT_EQ(light.Get(), style->GetLightStyle());
  EXPECT_EQ(maco::kRenderStyleLightFlag, style->GetFlagWord());
  rule.SetLightStyle(&layout_, nullptr);
}

// A layer's light-shadow style, registered as the configuration builder does
// (a record over the default level range under the layer's id), reaches the
// render style's flag word through the layout state's light-style id: the
// effect bits follow the style, other bits of the word stay, and a pipeline
// level without light styles takes the effect bits away again.
TEST_F(RuleFixture, ALayersLightShadowStyleGivesTheRenderStyleItsEffectBits) {
  constexpr int32_t kLayerId = 120;
  constexpr uint32_t kUnrelatedBit = 0x4;
  struct Case {
    const char* name;
    uint32_t style_bits;
    uint32_t expected_effect_bits;
  };
  const Case cases[] = {
      {"buildings: shadow and reflection produce",
       maco::kLightShadowShadowProduce | maco::kLightShadowReflectionProduce, 0x100 | 0x400},
      {"ground: shadow and reflection receive", maco::kLightShadowShadowReceive | maco::kLightShadowReflectionReceive,
       0x200 | 0x800},
      {"occlusion and environment",
       maco::kLightShadowAoProduce | maco::kLightShadowAoReceive | maco::kLightShadowEnvironment,
       0x10000 | 0x20000 | 0x1000},
      // The light-kind bits and the base bit are the style's own.
      {"lights only", maco::kLightShadowDirectional | maco::kLightShadowPoint | maco::kLightShadowSpot, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lights_->Clear();
    auto light = vitrel::MakeSmart<maco::LightShadowStyle>();
    light->SetFlag(c.style_bits, true);
    auto record = vitrel::MakeSmart<maco::UniformStyleRecord>();
    record->SetMinLevel(maco::kStyleDefaultMinLevel);
    record->SetMaxLevel(maco::kStyleDefaultMaxLevel);
    record->AddStyle(static_cast<uint16_t>(maco::kStyleDefaultMinLevel), light.Get());
    lights_->AddRecordForKind(kLayerId, record.Get());
    states()->SetFloat(maco::kFloatStateZoom, 16.5f);
    layout_state_.light_style_id = kLayerId;
    layout_state_.light_flag = 0;

    auto style = vitrel::MakeSmart<maco::LineRenderStyle>(1);
    // A stale effect bit of another light style does not survive.
    style->SetFlagWord(kUnrelatedBit | maco::kLightShadowShadowReceive);
    maco::LineLayoutRule rule;
    states()->SetInt(maco::kIntStateRenderEffect, 0x11);
    rule.SetLightStyle(&layout_, style.Get());
    EXPECT_EQ(light.Get(), style->GetLightStyle());
    EXPECT_EQ(kUnrelatedBit | c.expected_effect_bits, style->GetFlagWord());

    states()->SetInt(maco::kIntStateRenderEffect, 0x1);
    rule.SetLightStyle(&layout_, style.Get());
    EXPECT_EQ(nullptr, style->GetLightStyle());
    EXPECT_EQ(kUnrelatedBit, style->GetFlagWord());
  }
}

// Layer ids repeat across scenes: the id's slot holds the first scene's
// record, so a layout state that carries its layer's own record takes the
// style from that record.
TEST_F(RuleFixture, TheLayersOwnLightStyleRecordWinsOverTheSharedId) {
  constexpr int32_t kSharedLayerId = 2;
  auto make_record = [](uint32_t bits, vitrel::SmartPtr<maco::LightShadowStyle>* style) {
    *style = vitrel::MakeSmart<maco::LightShadowStyle>();
    (*style)->SetFlag(bits, true);
    auto record = vitrel::MakeSmart<maco::UniformStyleRecord>();
    record->SetMinLevel(maco::kStyleDefaultMinLevel);
    record->SetMaxLevel(maco::kStyleDefaultMaxLevel);
    record->AddStyle(static_cast<uint16_t>(maco::kStyleDefaultMinLevel), style->Get());
    return record;
  };
  vitrel::SmartPtr<maco::LightShadowStyle> first_style;
  vitrel::SmartPtr<maco::LightShadowStyle> own_style;
  auto first = make_record(maco::kLightShadowEnvironment, &first_style);
  auto own = make_record(maco::kLightShadowShadowReceive | maco::kLightShadowReflectionReceive, &own_style);
  lights_->AddRecordForKind(kSharedLayerId, first.Get());
  lights_->AddRecordForKind(kSharedLayerId, own.Get());
  states()->SetFloat(maco::kFloatStateZoom, 16.0f);
  states()->SetInt(maco::kIntStateRenderEffect, 0x11);
  layout_state_.light_style_id = kSharedLayerId;
  maco::LineLayoutRule rule;

  auto by_id = vitrel::MakeSmart<maco::LineRenderStyle>(1);
  rule.SetLightStyle(&layout_, by_id.Get());
  EXPECT_EQ(first_style.Get(), by_id->GetLightStyle());

  layout_state_.light_style_record = own.Get();
  auto by_record = vitrel::MakeSmart<maco::LineRenderStyle>(1);
  rule.SetLightStyle(&layout_, by_record.Get());
  EXPECT_EQ(own_style.Get(), by_record->GetLightStyle());
  EXPECT_EQ(0x200u | 0x800u, by_record->GetFlagWord());
  // Below the record's levels there is no style.
  states()->SetFloat(maco::kFloatStateZoom, 2.0f);
  auto below = vitrel::MakeSmart<maco::LineRenderStyle>(1);
  rule.SetLightStyle(&layout_, below.Get());
  EXPECT_EQ(nullptr, below->GetLightStyle());
  EXPECT_EQ(0u, below->GetFlagWord());
  layout_state_.light_style_record = nullptr;
}

// --- the view's style checker ----------------------------------------------------------

TEST_F(RuleFixture, AParameterTheStyleCheckerRefusesInstallsNoStyleInAnyLineRule) {
  vitrel::Framework other;
  struct Kind {
    const char* name;
    vitrel::SmartPtr<maco::LayoutRule> rule;
  } kinds[] = {
      {"line", vitrel::MakeSmart<maco::LineLayoutRule>()},
      {"dual", vitrel::MakeSmart<maco::DualStyleLineLayoutRule>()},
      {"lod filter", vitrel::MakeSmart<maco::LodFilterLineLayoutRule>()},
  };
  struct Refusal {
    const char* name;
    std::function<void(maco::MapStyleParameter*)> apply;
    std::function<void()> undo;
  } refusals[] = {
      {"another view's framework", [&](maco::MapStyleParameter* p) { p->framework = &other; }, [] {}},
      {"a level above the style levels", [](maco::MapStyleParameter* p) { p->level = maco::kStyleHighestLevel + 1; },
       [] {}},
      {"a negative level", [](maco::MapStyleParameter* p) { p->level = -1; }, [] {}},
      {"a data type the view hides",
       [this](maco::MapStyleParameter*) { states()->SetBool(maco::kBoolStateShowRoad, false); },
       [this] { states()->SetBool(maco::kBoolStateShowRoad, true); }},
  };
  states()->SetBool(maco::kBoolStateShowRoad, true);
  states()->SetFloat(maco::kFloatStateZoom, 15.0f);
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  // The level range takes the two out-of-range levels, so that only the
  // checker refuses them.
  batch_.min_level = -1.0f;
  batch_.max_level = 23.0f;
  for (const Kind& kind : kinds) {
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(std::string(kind.name) + ": " + refusal.name);
      batch_.state = vitrel::MakeSmart<maco::BatchRenderState>();
      batch_.state->SetLayoutRule(kind.rule.Get());
      maco::MapStyleParameter parameter = parameter_;
      refusal.apply(&parameter);
      auto stale = vitrel::MakeSmart<vitrel::Renderer>();
      batch_.state->GetQueueSet().Push(stale.Get());
      EXPECT_FALSE(kind.rule->UpdateStyleData(parameter));
      EXPECT_EQ(nullptr, batch_.state->GetRenderStyle());
      EXPECT_EQ(nullptr, batch_.state->GetStyleRecord());
      // Refused before anything else: the queues are as they were.
      EXPECT_EQ(1u, batch_.state->GetQueueSet().Count());
      refusal.undo();
      // The same batch with the accepted parameter gets its style.
      maco::MapStyleParameter accepted = parameter_;
      EXPECT_TRUE(kind.rule->UpdateStyleData(accepted));
      EXPECT_NE(nullptr, batch_.state->GetRenderStyle());
    }
  }
  // A framework without a view's user parameters has no checker to accept.
  params_->UninstallCullServices();
  auto rule = vitrel::MakeSmart<maco::LineLayoutRule>();
  batch_.state = vitrel::MakeSmart<maco::BatchRenderState>();
  EXPECT_FALSE(rule->UpdateStyleData(parameter_));
  ASSERT_TRUE(params_->InstallCullServices());
}

}  // namespace

namespace {

// --- level-of-detail tag rule ------------------------------------------------------------

class TagBatch : public FakeBatch {
 public:
  bool TakeFadeStartMark() override {
    const bool mark = fade_start;
    fade_start = false;
    return mark;
  }
  void SetFadeStartMark() override { fade_start = true; }
  int32_t GetItemKind(size_t group) const override { return group < kinds.size() ? kinds[group] : 0; }
  bool HasDirtyItem() const override { return dirty; }
  void PrepareItems() override { ++prepared_items; }
  bool UpdateItems(maco::MapStyleParameter&) override {
    ++updates;
    return items_change;
  }
  bool fade_start = false;
  std::vector<int32_t> kinds;
  bool dirty = false;
  bool items_change = true;
  int32_t prepared_items = 0;
  int32_t updates = 0;
};

class TagRuleTest : public RuleFixture {
 protected:
  void SetUp() override {
    RuleFixture::SetUp();
    maco::EffectHandlerTable handlers;
    for (int32_t type : {600, 601}) {
      handlers[type] = [](vitrel::Framework*, const maco::LayoutStyleRecord*, int32_t flag) {
        EXPECT_EQ(maco::kEffectArgumentTag, flag);
        return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<maco::LineRenderStyle>(9));
      };
    }
    dispatcher_ = vitrel::MakeSmart<maco::EffectDispatcher>(&framework_, components_.Get());
    ASSERT_TRUE(dispatcher_->Start(std::move(handlers)));
    tag_parameter_.framework = &framework_;
    tag_parameter_.batch = &tag_batch_;
    tag_parameter_.style_mode = 0;
    layout_.current_batch = &tag_batch_;
  }

  vitrel::SmartPtr<maco::EffectDispatcher> dispatcher_;
  TagBatch tag_batch_;
  maco::MapStyleParameter tag_parameter_;
};

TEST_F(TagRuleTest, TheStyleComesFromTheDispatcherForTheRecordOfTheLevel) {
  auto rule = vitrel::MakeSmart<maco::LodTagLayoutRule>();
  tag_batch_.table->mode_records[16 * 100 + 0] = LineRecord(600, 1.0f, 0.0f);
  tag_batch_.table->mode_records[17 * 100 + 0] = LineRecord(700, 1.0f, 0.0f);
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  maco::LayoutRenderStyle* style = tag_batch_.state->GetRenderStyle();
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(600, style->GetEffectType());
  EXPECT_EQ(16, tag_batch_.state->GetLevel());

  // A type without a handler leaves the batch without a style.
  tag_parameter_.level = 17;
  EXPECT_FALSE(rule->UpdateStyleData(tag_parameter_));
  EXPECT_EQ(nullptr, tag_batch_.state->GetRenderStyle());

  // No record at level 15: while a fade runs and the fade-start mark was set
  // on the way down, the record of level 16 serves.
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  tag_parameter_.level = 15;
  EXPECT_FALSE(rule->UpdateStyleData(tag_parameter_));
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  states()->SetBool(maco::kBoolStateCameraTilted, true);
  states()->SetBool(maco::kBoolStateFirstFade, true);
  tag_batch_.fade_start = true;
  tag_parameter_.level = 15;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  EXPECT_EQ(600, tag_batch_.state->GetRenderStyle()->GetEffectType());
  // The changed style marks the fade start again.
  EXPECT_TRUE(tag_batch_.fade_start);
}

TEST_F(TagRuleTest, AStyleSwitchFadesTheNewStyleInBetweenTheViewsTargets) {
  auto rule = vitrel::MakeSmart<maco::LodTagLayoutRule>();
  states()->SetBool(maco::kBoolStateCameraTilted, true);
  states()->SetBool(maco::kBoolStateFirstFade, true);
  states()->SetFloat(maco::kFloatStateFadeStep, 0.25f);
  tag_batch_.table->mode_records[15 * 100 + 0] = LineRecord(600, 1.0f, 0.0f);
  tag_batch_.table->mode_records[16 * 100 + 0] = LineRecord(601, 1.0f, 0.0f);
  LodFadeState& fades = params_->GetFrameRequests().GetLodFades();
  int64_t frame = 0;
  auto step = [&] {
    framework_.GetFrameRecord().logic_frame_count = ++frame;
    rule->StepFade(&tag_batch_, &layout_);
    return tag_batch_.state->GetRenderStyle()->GetFade(0);
  };

  // The batch's first style shows at once.
  tag_parameter_.level = 15;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  EXPECT_FLOAT_EQ(1.0f, tag_batch_.state->GetRenderStyle()->GetFade(0));
  EXPECT_FALSE(fades.IsRunning(0));
  EXPECT_FLOAT_EQ(1.0f, step());

  // A switch up to level 16 starts the view's first fade there: the new
  // style comes in from 0 and follows the target over the fade step.
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  EXPECT_EQ(601, tag_batch_.state->GetRenderStyle()->GetEffectType());
  EXPECT_FLOAT_EQ(0.0f, tag_batch_.state->GetRenderStyle()->GetFade(0));  // start
  ASSERT_TRUE(fades.IsRunning(0));
  EXPECT_EQ(16, fades.GetLevel(0));
  EXPECT_FALSE(fades.IsRunning(1)) << "the second fade is off";
  EXPECT_FLOAT_EQ(0.25f, step());
  EXPECT_FLOAT_EQ(0.5f, step());  // middle
  EXPECT_TRUE(rule->NeedsRebuild(&layout_)) << "a moving fade rebuilds";
  // The same frame again moves nothing.
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FLOAT_EQ(0.5f, tag_batch_.state->GetRenderStyle()->GetFade(0));
  EXPECT_FLOAT_EQ(0.75f, step());
  EXPECT_FLOAT_EQ(1.0f, step());  // end
  EXPECT_FALSE(fades.IsRunning(0));
  EXPECT_FALSE(tag_batch_.fade_start) << "the finished fade frees the mark";
  EXPECT_FLOAT_EQ(1.0f, step());

  // A style pass whose items did not change is no change: no fade, and the
  // batch is not rebuilt for it.
  tag_batch_.items_change = false;
  tag_parameter_.level = 17;
  tag_batch_.table->mode_records[17 * 100 + 0] = LineRecord(600, 1.0f, 0.0f);
  EXPECT_FALSE(rule->UpdateStyleData(tag_parameter_));
  EXPECT_FALSE(fades.IsRunning(0));
  EXPECT_FALSE(tag_batch_.fade_start);
}

TEST_F(TagRuleTest, RoofBordersAreDrawnOnlyWithTheirStateAndDirtyItemsRebuild) {
  auto rule = vitrel::MakeSmart<maco::LodTagLayoutRule>();
  tag_batch_.table->mode_records[16 * 100 + 0] = LineRecord(600, 1.0f, 0.0f);
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  auto effect = vitrel::MakeSmart<FakeEffect>();
  tag_batch_.state->GetRenderStyle()->SetRenderEffect(effect.Get());
  tag_batch_.groups = 3;
  tag_batch_.kinds = {0, maco::kTagItemKindRoofBorder, 0};
  vitrel::RefQueueSet set;
  layout_.current_queue_set = &set;
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(effect->groups, (std::vector<size_t>{0})) << "the walk stops at the first roof border";
  EXPECT_EQ(1, tag_batch_.prepared_items);
  states()->SetBool(maco::kBoolStateRoofBorder, true);
  rule->BuildRenderItems(&layout_);
  EXPECT_EQ(effect->groups, (std::vector<size_t>{0, 0, 1, 2}));

  // Built and settled: only a dirty item asks for a rebuild.
  framework_.GetFrameRecord().logic_frame_count = 50;
  rule->StepFade(&tag_batch_, &layout_);
  framework_.GetFrameRecord().logic_frame_count = 51;
  rule->StepFade(&tag_batch_, &layout_);
  ASSERT_NE(0u, set.Count());
  EXPECT_FALSE(rule->NeedsRebuild(&layout_));
  tag_batch_.dirty = true;
  EXPECT_TRUE(rule->NeedsRebuild(&layout_));
}

TEST_F(TagRuleTest, TheFadeStepsOncePerFrameAndSettlesWhileTheCameraIsFlat) {
  auto rule = vitrel::MakeSmart<maco::LodTagLayoutRule>();
  auto style = vitrel::MakeSmart<maco::LineRenderStyle>(9);
  tag_batch_.state->SetRenderStyle(style.Get());
  style->SetFade(0, 0.5f);
  style->SetFade(1, 0.5f);
  style->SetFading(true);
  framework_.GetFrameRecord().logic_frame_count = 10;
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FLOAT_EQ(0.0f, style->GetFade(0));
  EXPECT_FLOAT_EQ(1.0f, style->GetFade(1));
  EXPECT_FALSE(style->IsFading());
  layout_.current_queue_set = &tag_batch_.state->GetQueueSet();
  tag_batch_.state->GetQueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  EXPECT_TRUE(rule->NeedsRebuild(&layout_));

  // The same frame again: nothing moves.
  style->SetFade(0, 0.5f);
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FLOAT_EQ(0.5f, style->GetFade(0));
  framework_.GetFrameRecord().logic_frame_count = 11;
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FLOAT_EQ(0.0f, style->GetFade(0));
  // Settled: no change, no rebuild.
  framework_.GetFrameRecord().logic_frame_count = 12;
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FALSE(rule->NeedsRebuild(&layout_));

  // A tilted camera with a running first fade steps it down by f4.
  states()->SetBool(maco::kBoolStateCameraTilted, true);
  states()->SetBool(maco::kBoolStateFirstFade, true);
  states()->SetBool(maco::kBoolStateStyleChangeTest, true);
  states()->SetFloat(maco::kFloatStateFadeStep, 0.25f);
  style->SetFade(0, 1.0f);
  style->SetChanged(true);
  framework_.GetFrameRecord().logic_frame_count = 13;
  rule->StepFade(&tag_batch_, &layout_);
  EXPECT_FLOAT_EQ(0.75f, style->GetFade(0));
  EXPECT_TRUE(rule->NeedsRebuild(&layout_));
}

TEST_F(TagRuleTest, ApplyBuildsTagsAndDrawsTheItemsAndMarksTheDrawnFlag) {
  auto rule = vitrel::MakeSmart<maco::LodTagLayoutRule>();
  tag_batch_.table->mode_records[16 * 100 + 0] = LineRecord(600, 1.0f, 0.0f);
  tag_parameter_.level = 16;
  ASSERT_TRUE(rule->UpdateStyleData(tag_parameter_));
  auto effect = vitrel::MakeSmart<FakeEffect>();
  tag_batch_.state->GetRenderStyle()->SetRenderEffect(effect.Get());
  tag_batch_.groups = 2;
  uint8_t drawn = 0;
  layout_state_.drawn_flag = &drawn;
  vitrel::RefQueueSet set;
  auto stale = vitrel::MakeSmart<vitrel::Renderer>();
  set.Push(stale.Get());
  layout_.current_queue_set = &set;

  // A new rule rebuilds: the stale item goes, the groups' items come, each
  // tagged at level 0 (no level-of-detail controller) and drawn.
  rule->Apply(&layout_);
  EXPECT_EQ(2, effect->groups_laid_out);
  ASSERT_EQ(2u, drawn_.Size());
  EXPECT_EQ(0x25u, drawn_.GetAt(0)->GetFlagWord());
  EXPECT_EQ(1, drawn);
  EXPECT_EQ(1u, stale->GetFlagWord());
  // The queued items' effect follows every frame, with or without a rebuild.
  EXPECT_EQ(1, effect->frames_updated);
  rule->Apply(&layout_);
  EXPECT_EQ(2, effect->groups_laid_out);
  EXPECT_EQ(2, effect->frames_updated);
  EXPECT_EQ(&tag_batch_, effect->updated_batch);
}

}  // namespace
