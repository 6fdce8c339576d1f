/*
 * Checks how a line rule turns a batch's style record into a render style and then fills and draws
 * the batch's queue sets. UpdateStyleData has to succeed first, since it creates the render style
 * on which the tests install a fake effect. Apply then picks a queue set by style mode and pass,
 * has the effect lay out the groups when something changed, and passes the items to the drawn
 * queue. The remaining tests cover the choice of effect type, the level-of-detail filter, the
 * error log and the sorted style entries of a render state.
 */
#include "map_base/core/layout/layout_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/layout/tests/layout_test_support.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/scene/renderer.h"

namespace {

using layout_test::FakeBatch;
using layout_test::FakeEffect;
using layout_test::LineRecord;

// Keeps each message in formatted form so that a test can compare the final text. Module and tag
// are copied into strings, so they must not be null.
class CaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[1024];
    // vsnprintf never writes past the buffer and always ends it with a zero, so a message of 1024
    // or more characters is kept only up to its first 1023.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lines.push_back({level, module, tag, text});
  }
  struct Line {
    uint32_t level;
    std::string module;
    std::string tag;
    std::string text;
  };
  std::vector<Line> lines;
};

TEST(LayoutRuleTest, TheEffectTypeOfDataType18FollowsTheLineCategory) {
  maco::LineLayoutRule rule;
  // Category 67 / class 2, and the other three classes; 67 / class 3 and
  // category 66 / class 2 are ordinary roads.
  const uint32_t elevated = 607145504u;
  const uint32_t ordinary_class = 607155504u;
  const uint32_t other_category = (2u << 28) | (66u << 20) | 20000u;
  // The feature word matters only for data type 18 with category 3: there it decides between 513
  // and 511, while category 5 gives 0 even for an elevated feature. The record's type 777 is a
  // marker that shows when the record's own value is passed through.
  struct Case {
    int32_t data_type;
    int32_t category;
    uint32_t feature;
    int32_t expected;
  } cases[] = {
      {1, 3, 0, 777},  // other data types keep the record's type
      {18, 1, 0, 512},
      {18, 2, 0, 0},
      {18, 3, elevated, 513},
      {18, 3, 607165504u, 513},
      {18, 3, 607175504u, 513},
      {18, 3, 607185504u, 513},
      {18, 3, ordinary_class, 511},
      {18, 3, other_category, 511},
      {18, 3, 0, 511},
      {18, 4, 0, 515},
      {18, 5, elevated, 0},
      {18, 0, 0, 0},
  };
  for (const Case& c : cases) {
    maco::LayoutStyleRecord record = LineRecord(777, 1.0f, 0.0f);
    record.line_category = c.category;
    const uint32_t attributes[3] = {c.feature, 0, 0};
    EXPECT_EQ(c.expected, rule.GetEffectType(attributes, &record, c.data_type))
        << c.data_type << "/" << c.category << "/" << c.feature;
  }
}

// Links a fake batch, its render state and one line rule, and presets level 15, which lies within
// the batch's range of 10 to 18. A test still has to add a record for the level it uses.
class LineLayoutRuleTest : public layout_test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    rule_ = vitrel::MakeSmart<maco::LineLayoutRule>();
    batch_.state->SetLayoutRule(rule_.Get());
    parameter_.framework = &framework_;
    parameter_.batch = &batch_;
    parameter_.level = 15;
    parameter_.data_type = 2;
  }
  void TearDown() override {
    // A test's logger is a local variable of the test body and is already destroyed here, so the
    // pointer has to be dropped before the framework shuts down and might log.
    vitrel::SetLogger(nullptr);
    ViewFixture::TearDown();
  }

  vitrel::SmartPtr<maco::LineLayoutRule> rule_;
  FakeBatch batch_;
  maco::MapStyleParameter parameter_;
};

TEST_F(LineLayoutRuleTest, AStyleRecordInstallsALineRenderStyleOfItsEffectType) {
  batch_.table->records[15] = LineRecord(504, 2.0f, 3.0f);
  batch_.attributes[0] = 0xABC;
  ASSERT_TRUE(rule_->UpdateStyleData(parameter_));
  // The fake batch notes which fallback the rule asked for; for data type 2 it is 20026.
  EXPECT_EQ(20026, batch_.fallback_seen);
  auto* style = dynamic_cast<maco::LineRenderStyle*>(batch_.state->GetRenderStyle());
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(batch_.style_key, style->GetStyleKey());
  EXPECT_EQ(504, style->GetEffectType());
  EXPECT_FLOAT_EQ(2.0f, style->GetWidth());
  EXPECT_FLOAT_EQ(3.0f, style->GetSecondWidth());
  // The state and the parameter point at the record inside the table instead of holding a copy, so
  // the table has to outlive them.
  EXPECT_EQ(&batch_.table->records[15], batch_.state->GetStyleRecord());
  EXPECT_EQ(&batch_.table->records[15], parameter_.record);
  EXPECT_EQ(0xABCu, parameter_.attributes[0]);
}

TEST_F(LineLayoutRuleTest, NearlyZeroWidthsAndLevelsOutsideTheRangeAreRefusedAfterTheQueuesWereCleared) {
  batch_.table->records[15] = LineRecord(504, 0.0005f, 0.0f);
  // Level 9 gets a usable record, so its refusal further down can only come from the batch's
  // minimum level of 10 and not from a lack of style data.
  batch_.table->records[9] = LineRecord(504, 2.0f, 0.0f);
  batch_.state->GetQueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  batch_.state->GetHighlightQueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
  EXPECT_EQ(nullptr, batch_.state->GetRenderStyle());
  EXPECT_EQ(0u, batch_.state->GetQueueSet().Count());
  EXPECT_EQ(0u, batch_.state->GetHighlightQueueSet().Count());

  // The pass 2 set is filled after the first call, so it is the refusal for level 9 that has to
  // empty it. Even a refused update must leave no items of the old style behind.
  batch_.state->GetPass2QueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  parameter_.level = 9;
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
  EXPECT_EQ(0u, batch_.state->GetPass2QueueSet().Count());
  parameter_.level = 19;
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
  // A record of another kind is no line style either.
  batch_.table->records[16] = LineRecord(504, 2.0f, 0.0f);
  // Width and level would be accepted here; only the kind of the record differs.
  batch_.table->records[16].style_kind = 2;
  parameter_.level = 16;
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
}

TEST_F(LineLayoutRuleTest, EffectType508LogsAStyleErrorAndKeepsThePreviousEffectType) {
  CaptureLogger logger;
  vitrel::SetLogger(&logger);
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  batch_.table->records[16] = LineRecord(508, 2.0f, 0.0f);
  ASSERT_TRUE(rule_->UpdateStyleData(parameter_));
  EXPECT_TRUE(logger.lines.empty());

  parameter_.level = 16;
  parameter_.center_x = 1.5;
  parameter_.center_y = 2.5;
  parameter_.zoom = 16.25f;
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
  // The refused record of level 16 must not touch the style installed for level 15, so the batch
  // still has 504.
  EXPECT_EQ(504, batch_.state->GetRenderStyle()->GetEffectType());
  // A second failing call logs again: two calls give two lines, so a repeated error is not
  // suppressed.
  EXPECT_FALSE(rule_->UpdateStyleData(parameter_));
  ASSERT_EQ(2u, logger.lines.size());
  const CaptureLogger::Line& line = logger.lines[0];
  EXPECT_EQ(8u, line.level);
  EXPECT_EQ("mapcore", line.module);
  EXPECT_EQ("style", line.tag);
  // The search starts at the closing bracket, so whatever prefix stands before it is not compared.
  // The msk values are the two halves of the batch's style key: 0x0000000500000007 prints as 5,7.
  EXPECT_NE(std::string::npos,
            line.text.find("]styleerror, center=1.500000,2.500000, zoom=16.250000, dataType=2, subResourceType=0, "
                           "effecttype=508, msk=5,7"))
      << line.text;
}

TEST_F(LineLayoutRuleTest, LightStylesComeFromTheRegistryByTheBatchKey) {
  class Light : public maco::StyleObject {
   public:
    // Answers only to 15, the level set by the fixture; a lookup with any other sub index would
    // leave the render style without a light style.
    maco::StyleObject* LookupSubStyle(int32_t sub_index) override { return sub_index == 15 ? this : nullptr; }
  };
  auto light = vitrel::MakeSmart<Light>();
  lights_->SetByKeys({batch_.style_key}, light.Get());
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  ASSERT_TRUE(rule_->UpdateStyleData(parameter_));
  EXPECT_EQ(light.Get(), batch_.state->GetRenderStyle()->GetLightStyle());
  // SetStyle clears it again.
  batch_.state->SetStyle(batch_.table.Get(), &batch_.table->records[15]);
  EXPECT_EQ(nullptr, batch_.state->GetRenderStyle()->GetLightStyle());
}

TEST_F(LineLayoutRuleTest, InStyleModeTwoAndPassTwoApplyFillsOnlyThatQueueSet) {
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  ASSERT_TRUE(rule_->UpdateStyleData(parameter_));
  auto effect = vitrel::MakeSmart<FakeEffect>();
  batch_.groups = 2;
  // The effect goes onto the render style that UpdateStyleData has just created; before that call
  // there is no style to hold it.
  batch_.state->GetRenderStyle()->SetRenderEffect(effect.Get());

  states()->SetInt(maco::kIntStateStyleMode, 2);
  vitrel::RendererQueue drawn;
  maco::MapLayoutState layout_state;
  maco::MapLayoutParameter layout(&framework_);
  // The same queue is passed for both targets, so the size of drawn counts every item wherever the
  // rule sends it.
  layout.SetQueues(&drawn, &drawn);
  layout.current_batch = &batch_;
  layout.state = &layout_state;
  layout.pass = 2;
  EXPECT_EQ(&batch_.state->GetHighlightPass2QueueSet(), rule_->GetQueueSet(&layout));

  rule_->Apply(&layout);
  EXPECT_EQ(2, effect->groups_laid_out);
  EXPECT_EQ(1, batch_.prepared);
  EXPECT_EQ(2u, batch_.state->GetHighlightPass2QueueSet().Count());
  EXPECT_EQ(0u, batch_.state->GetQueueSet().Count());
  EXPECT_EQ(0u, batch_.state->GetPass2QueueSet().Count());
  EXPECT_EQ(0u, batch_.state->GetHighlightQueueSet().Count());
  EXPECT_EQ(2u, drawn.Size());
  EXPECT_EQ(1, layout_state.drawn);

  // Nothing changed: the next frame draws the same items without a rebuild,
  // and the effect brings their per-frame values up to date in both frames.
  EXPECT_EQ(1, effect->frames_updated);
  // The drawn queue is not emptied between frames, so two items per call make four, while the
  // number of laid out groups stays at two.
  rule_->Apply(&layout);
  EXPECT_EQ(2, effect->groups_laid_out);
  EXPECT_EQ(4u, drawn.Size());
  EXPECT_EQ(2, effect->frames_updated);
  EXPECT_EQ(&batch_, effect->updated_batch);
  // A change of the tile data rebuilds them.
  batch_.changed = true;
  // The set still holds two items after the rebuild although four groups were laid out in total,
  // so old items are replaced and not added to.
  rule_->Apply(&layout);
  EXPECT_EQ(4, effect->groups_laid_out);
  EXPECT_EQ(2u, batch_.state->GetHighlightPass2QueueSet().Count());

  // The other three sets by mode and pass.
  struct Case {
    int32_t mode;
    int32_t pass;
    vitrel::RefQueueSet* set;
  } cases[] = {{2, 1, &batch_.state->GetHighlightQueueSet()},
               {0, 2, &batch_.state->GetPass2QueueSet()},
               {0, 1, &batch_.state->GetQueueSet()}};
  for (const Case& c : cases) {
    states()->SetInt(maco::kIntStateStyleMode, c.mode);
    layout.pass = c.pass;
    EXPECT_EQ(c.set, rule_->GetQueueSet(&layout)) << c.mode << "/" << c.pass;
  }
}

// Line items plan their widths between the previous and the current
// style's widths by the style-change progress of the moment they are laid
// out. A batch laid out while a switched style blends in is laid out again
// once the progress moved on, in every pass, and kept while it stands
// still; otherwise it would keep the widths of that moment for good.
TEST_F(LineLayoutRuleTest, ItemsPlannedWhileAStyleBlendsInArePlannedAgainWhenTheProgressMovesOn) {
  batch_.table->records[15] = LineRecord(504, 2.0f, 0.0f);
  ASSERT_TRUE(rule_->UpdateStyleData(parameter_));
  auto effect = vitrel::MakeSmart<FakeEffect>();
  batch_.groups = 2;
  batch_.state->GetRenderStyle()->SetRenderEffect(effect.Get());
  // The float state has to be set up before the steps below can change it.
  ASSERT_TRUE(states()->SetupFloat(vitrel::kFloatStateTransition, 1.0f));

  vitrel::RendererQueue drawn;
  maco::MapLayoutState layout_state;
  maco::MapLayoutParameter layout(&framework_);
  layout.SetQueues(&drawn, &drawn);
  layout.current_batch = &batch_;
  layout.state = &layout_state;
  // One frame: both passes of the batch; the number of groups laid out in
  // it.
  auto frame = [&]() {
    const int32_t before = effect->groups_laid_out;
    // Each pass fills its own queue set, so each has to notice the new progress by itself. If pass
    // 1 used up the change for the whole batch, pass 2 would keep its old items and a frame would
    // report 2 groups instead of 4.
    for (int32_t pass : {1, 2}) {
      layout.pass = pass;
      rule_->Apply(&layout);
    }
    return effect->groups_laid_out - before;
  };

  struct Step {
    float progress;
    int32_t laid_out;  // groups laid out in the frame, both passes
    const char* what;
  } steps[] = {
      {0.25f, 4, "first layout, while the new style blends in"},
      {0.25f, 0, "the same moment: kept"},
      {0.75f, 4, "the blend went on: planned again"},
      {1.0f, 4, "the blend is over: planned with the new widths"},
      {1.0f, 0, "settled: kept"},
      {0.0f, 4, "the next switch starts"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(states()->SetFloat(vitrel::kFloatStateTransition, step.progress));
    EXPECT_EQ(step.laid_out, frame()) << step.what;
    EXPECT_EQ(2u, batch_.state->GetQueueSet().Count()) << step.what;
    EXPECT_EQ(2u, batch_.state->GetPass2QueueSet().Count()) << step.what;
  }
}

TEST_F(LineLayoutRuleTest, TheLevelOfDetailFilterKeepsItemsBelowTheirLimit) {
  // Without limit bits an item passes at levels 0 and 2. With 0x40 it passes at level 0 but not at
  // 1, with 0x80 at level 1 but not at 2, and with 0x20 it fails already at level 0.
  struct Case {
    uint32_t level;
    uint32_t bits;
    bool passes;
  } cases[] = {{0, 0x00, true},  {2, 0x00, true}, {0, 0x20, false}, {0, 0x40, true},
               {1, 0x40, false}, {1, 0x80, true}, {2, 0x80, false}, {2, 0xE0, true}};
  for (const Case& c : cases) {
    // 0x100 and 0x3 are mixed in to show that bits outside 0xE0 do not change the answer.
    EXPECT_EQ(c.passes, maco::PassesLodFilter(0x100u | c.bits | 0x3u, static_cast<int32_t>(c.level)))
        << c.level << "/" << c.bits;
  }
  // Without a level-of-detail controller every item is at level 0.
  vitrel::RefQueueSet set;
  for (uint32_t bits : {0x00u, 0x20u, 0x40u}) {
    auto item = vitrel::MakeSmart<vitrel::Renderer>();
    item->SetFlagWord(bits);
    set.Push(item.Get());
  }
  vitrel::RendererQueue drawn;
  maco::MapLayoutParameter layout(&framework_);
  layout.SetQueues(&drawn, &drawn);
  rule_->FilterRenderItems(&layout, &set);
  // Only the item with 0x20 is dropped at level 0; the other two keep their order.
  ASSERT_EQ(2u, drawn.Size());
  EXPECT_EQ(0x00u, drawn.GetAt(0)->GetFlagWord());
  EXPECT_EQ(0x40u, drawn.GetAt(1)->GetFlagWord());
}

}  // namespace

namespace {

// A render state keeps the style records its batch's roads need, once each,
// ordered by the lowest sort value of their roads.
TEST(BatchRenderStateTest, StyleEntriesAreOrderedBySortValueAndKeptOnce) {
  // The records stay at their defaults, because entries are told apart by address and not by
  // content.
  maco::LayoutStyleRecord a;
  maco::LayoutStyleRecord b;
  maco::LayoutStyleRecord c;
  auto state = vitrel::MakeSmart<maco::BatchRenderState>();
  EXPECT_EQ(0u, state->GetStyleEntryCount());
  EXPECT_EQ(nullptr, state->GetStyleEntry(0));
  state->AddStyleEntry(&a, 30);
  state->AddStyleEntry(&b, 10);
  state->AddStyleEntry(&a, 40);  // a later road of a higher sort value: a stays at 30
  // The order is now b (10), c (20), a (30). The next call lowers c to 5 and moves it to the
  // front, and the null record after it is ignored although its value 1 would sort first.
  state->AddStyleEntry(&c, 20);
  state->AddStyleEntry(&c, 5);  // a road of a lower sort value moves c up
  state->AddStyleEntry(nullptr, 1);
  ASSERT_EQ(3u, state->GetStyleEntryCount());
  EXPECT_EQ(&c, state->GetStyleEntry(0)->record);
  EXPECT_EQ(5, state->GetStyleEntry(0)->sort_value);
  EXPECT_EQ(&b, state->GetStyleEntry(1)->record);
  EXPECT_EQ(&a, state->GetStyleEntry(2)->record);
  EXPECT_EQ(30, state->GetStyleEntry(2)->sort_value);
  EXPECT_EQ(nullptr, state->GetStyleEntry(3));
}

}  // namespace
