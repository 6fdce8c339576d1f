// The polygon layout rules: style by level, rebuilds, render items per
// batch, and the visible ranges of the batch rule.
#include "map_base/areas/polygon/polygon_layout_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/mesh/render_batch_set.h"

namespace {

using polygontest::Log;
using polygontest::SquareRing;

// Answers any sub-style look-up with itself, so the object registered under a light key is also
// the one that comes back, whichever sub-style is asked for.
class RuleLight : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return this; }
};

// Builds a sub-resource with a real layout rule and drives the rule by hand: UpdateStyle picks the
// style for a level, then Apply lays out the items. The test effect notes its work in Log(), so
// the size of Log().ranges counts item builds, while the queue set's size counts items held.
class PolygonRuleTest : public polygontest::PolygonFixture {
 protected:
  void SetUp() override {
    PolygonFixture::SetUp();
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(params_->InstallCullServices());
    lights_ = vitrel::MakeSmart<maco::LightStyleControler>();
    params_->GetRenderEffects().SetLightStyleControler(lights_.Get());
    // This creator is set through a free function and not on the fixture's objects, so TearDown
    // has to take it back or it would outlast the test.
    maco::SetPolygonAreaStyleCreator(
        [](int32_t variant) -> maco::RenderStyle* { return maco::CreateAreaRenderStyle(variant); });
    // An empty set will do: the rule needs one attached before it makes items, but these tests
    // never read its contents.
    batch_set_ = std::make_unique<maco::RenderBatchSet>(nullptr, 0);
    // Full progress shows a style's own colour with no share of an earlier one; the blend test
    // lowers it itself.
    states()->SetFloat(maco::kFloatStyleProgress, 1.0f);
  }
  void TearDown() override {
    maco::SetPolygonAreaStyleCreator(nullptr);
    // The parameters were made with the framework's address, so they go before the base fixture
    // takes its own state down.
    params_.reset();
    PolygonFixture::TearDown();
  }

  // A merged plain sub-resource of levels [min, max] with `squares` squares.
  std::unique_ptr<maco::BmdPolygonSubResource> Plain(float min_level, float max_level, int squares = 1) {
    auto sub = std::make_unique<maco::BmdPolygonSubResource>(0, 0);
    auto table = polygontest::MakeTable(100, 0, 30);
    auto state = vitrel::MakeSmart<maco::BatchRenderState>();
    state->SetLayoutRule(vitrel::MakeSmart<maco::BmdPolygonLayoutRule>().Get());
    // The merge runs with a record in place; it is taken away again below.
    state->SetStyle(table.Get(), table->GetRecord(0));
    sub->SetRenderState(state.Get());
    sub->SetStyleTable(table.Get());
    sub->SetLevelRange(min_level, max_level);
    sub->SetBatchSet(batch_set_.get());
    // Squares start 10 apart and are 5 wide, so neighbours do not touch. A square is two
    // triangles, six indexes: two squares merge into one range of 12.
    for (int i = 0; i < squares; ++i) sub->AddStyledPolygon({}, 0, SquareRing(10.0f * i, 0, 10.0f * i + 5, 5));
    maco::CZvBmdPolygonMerge::MergeBmd(sub.get(), &framework_);
    // The tests start without a style, so whatever Apply draws comes from a preceding UpdateStyle.
    state->SetStyle(nullptr, nullptr);
    return sub;
  }

  // Calls the batch's own rule directly. The answer tells whether a style applies at `level`; it
  // says nothing about whether items can be made, which is decided in Apply.
  bool UpdateStyle(maco::RuleBatch* batch, int32_t level) {
    maco::MapStyleParameter parameter;
    parameter.framework = &framework_;
    parameter.batch = batch;
    parameter.level = level;
    return batch->GetRenderState()->GetLayoutRule()->UpdateStyleData(parameter);
  }
  // Lays the batch out once; the number of items its queue set holds.
  size_t Apply(maco::RuleBatch* batch, int32_t pass = 1) {
    // The layout state is new for each call, but the queue set belongs to the batch's render state
    // and lives on. A count of 1 with no new entry in Log().ranges therefore means that the queued
    // item was reused.
    maco::MapLayoutParameter parameter(&framework_);
    maco::MapLayoutState state;
    parameter.state = &state;
    parameter.current_batch = batch;
    parameter.pass = pass;
    batch->GetRenderState()->GetLayoutRule()->Apply(&parameter);
    reported_ = state.drawn;
    return batch->GetRenderState()->GetQueueSet().Count();
  }

  std::unique_ptr<CoreUserParameter> params_;
  vitrel::SmartPtr<maco::LightStyleControler> lights_;
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
  // The drawn mark of the last Apply, copied because the layout state ends with the call: 0 when
  // nothing was laid out, 1 when there are items, new or reused.
  uint8_t reported_ = 0;
};

TEST_F(PolygonRuleTest, OutsideItsLevelRangeASubResourceGetsNoStyleAndNoItems) {
  auto sub = Plain(12.0f, 15.0f);
  EXPECT_FALSE(UpdateStyle(sub.get(), 16));
  // The level is recorded even though the update found no style for it.
  EXPECT_EQ(16, sub->GetRenderState()->GetLevel());
  EXPECT_EQ(0u, Apply(sub.get()));
  EXPECT_EQ(0, reported_);
  EXPECT_TRUE(Log().ranges.empty());

  // The upper bound belongs to the range: 15 still gets a style, 16 does not.
  ASSERT_TRUE(UpdateStyle(sub.get(), 15));
  auto* style = dynamic_cast<maco::PolygonRenderStyle*>(sub->GetRenderState()->GetRenderStyle());
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(100, style->GetEffectType());
  EXPECT_NE(nullptr, style->GetAreaStyle());
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1, reported_);
  ASSERT_EQ(1u, Log().ranges.size());
  EXPECT_EQ(0u, Log().ranges[0].first);
  EXPECT_EQ(6u, Log().ranges[0].second);
  // The effect is handed the area style held inside the polygon style, not the polygon style
  // itself.
  EXPECT_EQ(style->GetAreaStyle(), Log().styles[0]);

  // Back out of range: the queue set is emptied.
  EXPECT_FALSE(UpdateStyle(sub.get(), 16));
  // No Apply runs in between: the failed update empties the queue itself, so items of the old
  // level cannot linger.
  EXPECT_EQ(0u, sub->GetRenderState()->GetQueueSet().Count());
}

TEST_F(PolygonRuleTest, QueuedItemsAreReusedUntilARebuildIsDue) {
  auto sub = Plain(0.0f, 30.0f, 2);
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1u, Log().ranges.size());
  EXPECT_EQ(12u, Log().ranges[0].second);
  // The second frame reuses the queued item; parameter 152 alone changes
  // nothing.
  states()->SetBool(maco::kBoolRedrawSpecialStyles, true);
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1u, Log().ranges.size());
  EXPECT_EQ(1, reported_);
  // A water style with its redraw flag set is rebuilt while 152 holds.
  auto* style = static_cast<maco::PolygonRenderStyle*>(sub->GetRenderState()->GetRenderStyle());
  style->SetStyleId(maco::kEdgeStyleIds[1]);
  style->SetRedrawFlag(true);
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(2u, Log().ranges.size());
  // The style id and the redraw flag stay set, yet with the parameter off they cause no further
  // build: the count stays at 2.
  states()->SetBool(maco::kBoolRedrawSpecialStyles, false);
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(2u, Log().ranges.size());
}

// The area effects lay the items out with the colours blended at the
// style-change progress of that frame. A style installed while a change
// runs keeps the colour shown before it to blend from, the items follow
// the progress in every frame of the change and settle on the new colour
// in the first frame after it; outside a change the items are reused.
TEST_F(PolygonRuleTest, AStyleChangeBlendsFromTheShownColourFrameByFrame) {
  auto sub = Plain(0.0f, 30.0f);
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1u, Apply(sub.get()));
  ASSERT_EQ(1u, Log().ranges.size());
  // `area` is read again after later updates, so the test relies on the rule changing this style
  // object in place instead of replacing it.
  auto* polygon = static_cast<maco::PolygonRenderStyle*>(sub->GetRenderState()->GetRenderStyle());
  const auto* area = dynamic_cast<const maco::AreaRenderStyle*>(polygon->GetAreaStyle());
  ASSERT_NE(nullptr, area);
  // Taken by value, because the object behind `area` gets the night colour below.
  const maco::RgbaColor day = area->GetFillColor().Evaluate(1.0f);

  // The switch: the change runs from progress 0 with the night colour.
  states()->SetBool(maco::kBoolStyleChangeRuns, true);
  // The running flag and the progress must be set before UpdateStyle, since the rule decides there
  // whether to keep the shown colour as the start of a blend.
  states()->SetFloat(maco::kFloatStyleProgress, 0.0f);
  sub->SetStyleTable(polygontest::MakeTable(100, 0, 30, 0xFF000000u).Get());
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_TRUE(area->GetFillColor().previous == day) << "the blend starts from the colour shown";
  EXPECT_TRUE(area->GetFillColor().Evaluate(0.0f) == day);
  EXPECT_FALSE(area->GetFillColor().current == day);

  struct Frame {
    const char* name;
    bool runs;
    float progress;
    // Counted from the start of the test: one build was made before the switch, so the first frame
    // of the change brings it to 2.
    size_t builds;  // builds so far
  };
  // While the change runs, a frame costs one build, also the one at progress 1.0. That build
  // already has the final colour, so the frames after it stay at 5.
  const Frame frames[] = {
      {"first frame of the change", true, 0.0f, 2},
      {"second frame", true, 0.4f, 3},
      {"third frame", true, 0.9f, 4},
      {"the frame that completes it", true, 1.0f, 5},
      {"the first frame after it", false, 1.0f, 5},
      {"a later frame", false, 1.0f, 5},
  };
  for (const Frame& f : frames) {
    states()->SetBool(maco::kBoolStyleChangeRuns, f.runs);
    states()->SetFloat(maco::kFloatStyleProgress, f.progress);
    EXPECT_EQ(1u, Apply(sub.get())) << f.name;
    EXPECT_EQ(f.builds, Log().ranges.size()) << f.name;
  }

  // A change that ends before the next frame was laid out still settles
  // the items built while it ran.
  states()->SetBool(maco::kBoolStyleChangeRuns, true);
  // At 0.5 the items are built half blended (build 6). The next frame finds the change over and
  // builds once more in the final colour (7); the third Apply reuses that.
  states()->SetFloat(maco::kFloatStyleProgress, 0.5f);
  EXPECT_EQ(1u, Apply(sub.get()));
  states()->SetBool(maco::kBoolStyleChangeRuns, false);
  states()->SetFloat(maco::kFloatStyleProgress, 1.0f);
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(7u, Log().ranges.size());

  // Outside a change a new style shows at once: nothing to blend from.
  sub->SetStyleTable(polygontest::MakeTable(100, 0, 30, 0xFFFFFFFFu).Get());
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_TRUE(area->GetFillColor().Evaluate(1.0f) == maco::ColorFromArgbWithIntensity(0xFFFFFFFFu, 1.0f));
  EXPECT_EQ(1u, Apply(sub.get()));
  EXPECT_EQ(1u, Apply(sub.get()));
  // The new table makes one rebuild due, from 7 to 8, and the second Apply reuses its item.
  EXPECT_EQ(8u, Log().ranges.size());
}

TEST_F(PolygonRuleTest, NoItemsWithoutTheTileBuffersOrAnEffect) {
  auto sub = Plain(0.0f, 30.0f);
  sub->SetBatchSet(nullptr);
  // Choosing a style does not depend on the tile buffers, so the update succeeds and the missing
  // set shows up in Apply.
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_EQ(0u, Apply(sub.get()));
  sub->SetBatchSet(batch_set_.get());
  Log().refuse = true;
  ASSERT_TRUE(UpdateStyle(sub.get(), 14));
  EXPECT_EQ(0u, Apply(sub.get()));
  // Covers both cases: neither the missing buffers nor the refusing effect let a range through.
  EXPECT_TRUE(Log().ranges.empty());
}

// The batch rule: four style pairs of one square each (six indexes).
class PolygonBatchRuleTest : public PolygonRuleTest {
 protected:
  struct PairSpec {
    float min_level;
    float max_level;
    int32_t light;  // light values (light, light): 0 no light style
    uint32_t argb;
  };

  // Pair number i gets the key (900, i + 1) and one square, so after the merge its indexes start
  // at 6 * i: the third pair covers 12 to 17.
  std::unique_ptr<maco::BmdPolygonBatchSubResource> Batch(const std::vector<PairSpec>& pairs) {
    auto sub = std::make_unique<maco::BmdPolygonBatchSubResource>(0, 0);
    auto state = vitrel::MakeSmart<maco::BatchRenderState>();
    state->SetLayoutRule(vitrel::MakeSmart<maco::BmdPolygonBatchLayoutRule>().Get());
    sub->SetRenderState(state.Get());
    sub->SetBatchSet(batch_set_.get());
    for (size_t i = 0; i < pairs.size(); ++i) {
      const PairSpec& spec = pairs[i];
      const uint64_t pair = maco::StylePairKey(900, static_cast<uint32_t>(i + 1));
      auto table = polygontest::MakeTable(100, 0, 30, spec.argb, spec.light, spec.light);
      sub->RegisterStylePair(pair, static_cast<int32_t>(i), static_cast<int32_t>(i), table.Get());
      sub->UpdateLevelRange(15, spec.min_level, spec.max_level);
      sub->AddPairPolygon(pair, 0, spec.min_level, spec.max_level, SquareRing(10.0f * i, 0, 10.0f * i + 5, 5));
      if (spec.light != 0) {
        // The table carries the light value twice, so the key holds it in both halves: light 7
        // gives 0x0000000700000007. The casts to uint32_t keep a negative value from spreading its
        // sign into the high half.
        const uint64_t key =
            (static_cast<uint64_t>(static_cast<uint32_t>(spec.light)) << 32) | static_cast<uint32_t>(spec.light);
        // One object per value, so that pairs with equal light values find the same light and can
        // share a range.
        if (lights_by_value_.count(spec.light) == 0) lights_by_value_[spec.light] = vitrel::MakeSmart<RuleLight>();
        lights_->SetByKeys({key}, lights_by_value_[spec.light].Get());
      }
    }
    maco::CZvBmdPolygonMerge::MergeBmdBatch(sub.get(), &framework_);
    return sub;
  }

  std::map<int32_t, vitrel::SmartPtr<RuleLight>> lights_by_value_;
};

TEST_F(PolygonBatchRuleTest, NeighbouringRangesWithTheSameLightMerge) {
  constexpr uint32_t kGreen = 0xFF00AA00u;
  constexpr uint32_t kBlue = 0xFF0000AAu;
  struct Case {
    const char* name;
    std::vector<PairSpec> pairs;
    // Expected at level 15 with six indexes a pair. In the second case pair 1 starts at level 16,
    // so 6 to 11 drop out and pairs 2 and 3 join as (12, 12). In the third, pair 0 has the same
    // light as pairs 2 and 3 but cannot join them across pair 1: only neighbours merge.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // (first index, count)
  } cases[] = {
      {"one light, one colour",
       {{0, 30, 0, kGreen}, {0, 30, 0, kGreen}, {0, 30, 0, kGreen}, {0, 30, 0, kGreen}},
       {{0, 24}}},
      {"a pair out of its levels splits",
       {{0, 30, 0, kGreen}, {16, 30, 0, kGreen}, {0, 30, 0, kGreen}, {0, 30, 0, kGreen}},
       {{0, 6}, {12, 12}}},
      {"another light splits",
       {{0, 30, 7, kGreen}, {0, 30, 8, kGreen}, {0, 30, 7, kGreen}, {0, 30, 7, kGreen}},
       {{0, 6}, {6, 6}, {12, 12}}},
      {"another colour splits",
       {{0, 30, 0, kGreen}, {0, 30, 0, kGreen}, {0, 30, 0, kBlue}, {0, 30, 0, kGreen}},
       {{0, 12}, {12, 6}, {18, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so without a fresh log the comparison of ranges below would
    // also see those of earlier cases.
    Log() = polygontest::EffectLog();
    auto sub = Batch(c.pairs);
    ASSERT_TRUE(UpdateStyle(sub.get(), 15));
    ASSERT_EQ(c.ranges.size(), sub->VisibleRanges().size());
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i].first, sub->VisibleRanges()[i].first_start) << i;
      EXPECT_EQ(c.ranges[i].second, sub->VisibleRanges()[i].first_count) << i;
    }
    // One render item per visible range, drawing exactly that range.
    EXPECT_EQ(c.ranges.size(), Apply(sub.get()));
    EXPECT_EQ(c.ranges, Log().ranges);
  }
}

TEST_F(PolygonBatchRuleTest, APairWithoutStyleBreaksTheRunAndTheOthersStillDraw) {
  auto sub = Batch({{0, 30, 0, 0xFF00AA00u}, {0, 30, 0, 0xFF00AA00u}, {0, 30, 0, 0xFF00AA00u}});
  // The middle pair's style is gone.
  const uint64_t middle = maco::StylePairKey(900, 2);
  // Feeds the entries to the rule one by one instead of going through UpdateStyle, so that the
  // middle pair can be passed with no style.
  maco::MapStyleParameter parameter;
  parameter.framework = &framework_;
  parameter.batch = sub.get();
  parameter.level = 15;
  // Light, range and block are passed by reference and carry the current run from one call to the
  // next.
  maco::StyleObject* light = nullptr;
  maco::StyleKeyIboInfo* range = nullptr;
  int32_t block = -1;
  maco::BmdPolygonBatchLayoutRule rule;
  const std::vector<maco::StyleKeyIboInfo>& entries = *sub->StyleRanges();
  sub->VisibleRanges().clear();
  // Room for the worst case, one visible range per entry, so the list does not reallocate while
  // `range` is carried between calls.
  sub->VisibleRanges().reserve(entries.size());
  EXPECT_TRUE(rule.DoUpdateBatchStyleData(parameter, entries[0].style_pair, sub->FindStylePair(entries[0].style_pair),
                                          &entries[0], light, range, block));
  EXPECT_FALSE(rule.DoUpdateBatchStyleData(parameter, middle, nullptr, &entries[1], light, range, block));
  // With no open range left, the third entry has to start a new one, although its colour and light
  // equal the first entry's.
  EXPECT_EQ(nullptr, range);
  EXPECT_EQ(0, block);
  EXPECT_TRUE(rule.DoUpdateBatchStyleData(parameter, entries[2].style_pair, sub->FindStylePair(entries[2].style_pair),
                                          &entries[2], light, range, block));
  // The first range and the one starting at 12 remain; the middle pair's indexes 6 to 11 are in
  // neither.
  ASSERT_EQ(2u, sub->VisibleRanges().size());
  EXPECT_EQ(12u, sub->VisibleRanges()[1].first_start);
}

TEST_F(PolygonBatchRuleTest, OutsideTheLevelRangeNothingIsVisible) {
  // Both pairs end at level 15, so at 16 none is left and the update as a whole answers false.
  auto sub = Batch({{12, 15, 0, 0xFF00AA00u}, {12, 15, 0, 0xFF00AA00u}});
  EXPECT_FALSE(UpdateStyle(sub.get(), 16));
  EXPECT_TRUE(sub->VisibleRanges().empty());
  EXPECT_EQ(0u, Apply(sub.get()));
}

}  // namespace
