// The filter variables over an evaluation context with a fake view: zoom,
// feature codes, style states, display intervals and counts, the low-device
// mode, the dissipation timer on a fake clock, and how condition trees
// compile into a rule's conditions.
#include "smartmap/filters/smart_evaluate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace smartmap {
namespace expression {
namespace evaluate_tests {

class FakeView : public EvaluateServices {
 public:
  float zoomLevel() override { return zoom; }
  bool lookupFrequency(uint64_t key, FrequencyRecord& record) override {
    if (!hasCache) return false;
    auto found = records.find(key);
    record = found != records.end() ? found->second : FrequencyRecord();
    return true;
  }
  bool isLowDeviceMode() override { return lowDevice; }
  int64_t nowMillis() override { return nowMs; }
  int64_t nowSeconds() override { return nowSec; }
  void refreshLabels() override { ++refreshes; }
  void requireRender(int32_t reason) override { renders.push_back(reason); }

  float zoom = 15.0f;
  bool hasCache = true;
  std::map<uint64_t, FrequencyRecord> records;
  bool lowDevice = false;
  int64_t nowMs = 1;
  int64_t nowSec = 100000;
  int refreshes = 0;
  std::vector<int32_t> renders;
};

veld::MapDataPtr Item(const std::string& code, int32_t styleState = 0) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->featureCode = code;
  item->styleState = styleState;
  return item;
}

class EvaluateTest : public ::testing::Test {
 protected:
  EvaluateTest() { context.m_pServices = &view; }
  // The rule conditions of `text` run once on the context.
  bool Run(const std::string& text) {
    m_nodes.push_back(CZvSmartMapExprDataParser().parser(text));
    std::vector<BoolFunType> compiled;
    m_rules.compileCondition(m_nodes.back().get(), compiled);
    return FilterRuleSet::ConditionsPass(FilterRuleSet::RuleConditions(compiled), context);
  }
  void Candidates(std::vector<veld::MapDataPtr> items) { context.m_vecFilteredObjs = std::move(items); }

  FakeView view;
  EvaluateContext context;
  std::vector<SmartExprPtr> m_nodes;
  FilterRuleSet m_rules;
};

TEST_F(EvaluateTest, ZoomComparesTheTruncatedZoomLevel) {
  struct Case {
    const char* text;
    float zoom;
    bool result;
  };
  const Case cases[] = {
      {"[equal,$zoom,15]", 15.9f, true},  {"[equal,$zoom,15]", 16.0f, false}, {"[in,$zoom,14,15]", 15.2f, true},
      {"[in,$zoom,14,15]", 16.0f, false}, {"[bigger,$zoom,3]", 15.0f, false},
  };
  for (const Case& c : cases) {
    view.zoom = c.zoom;
    EXPECT_EQ(c.result, Run(c.text)) << c.text << " at " << c.zoom;
  }
  context.m_pServices = nullptr;
  view.zoom = 15.0f;
  EXPECT_FALSE(Run("[equal,$zoom,15]"));
}

TEST_F(EvaluateTest, FeatureCodesAndStyleStatesSelectTheirCandidates) {
  veld::MapDataPtr a = Item("A01", 0);
  veld::MapDataPtr b = Item("B02", 2);
  veld::MapDataPtr c = Item("A01", 4);
  Candidates({a, b, c});
  EXPECT_TRUE(Run("[equal,$featurecode,A01]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{a, c}), context.m_vecSelected);

  // No match, but an earlier condition left a selection: still true.
  EXPECT_TRUE(Run("[equal,$featurecode,Z99]"));
  context.m_vecSelected.clear();
  EXPECT_FALSE(Run("[equal,$featurecode,Z99]"));

  EXPECT_TRUE(Run("[in,$stylestate,2,4]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{b, c}), context.m_vecSelected);
  context.m_vecSelected.clear();
  EXPECT_TRUE(Run("[equal,$stylestate,0]"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{a}), context.m_vecSelected);

  // Without candidates nothing is selected.
  Candidates({});
  context.m_vecSelected.clear();
  EXPECT_FALSE(Run("[in,$featurecode,A01,B02]"));
}

TEST_F(EvaluateTest, IntervalsAndCountsReadTheFirstCandidatesFrequencyRecord) {
  Candidates({Item("F1"), Item("F2")});
  const uint64_t key = FeatureCodeFrequencyKey("F1");
  // No record: time 0 is long ago.
  EXPECT_TRUE(Run("[bigger,$interval,600]"));
  EXPECT_FALSE(Run("[bigger,$interval,0]"));
  struct Case {
    int64_t recorded;
    bool result;
  };
  for (const Case c : {Case{view.nowSec - 600, false}, Case{view.nowSec - 601, true}, Case{view.nowSec + 5, true}}) {
    view.records[key] = {c.recorded, 0};
    EXPECT_EQ(c.result, Run("[bigger,$interval,600]")) << c.recorded;
  }
  for (const auto& count : std::vector<std::pair<int32_t, bool>>{{2, true}, {3, false}}) {
    view.records[key] = {0, count.first};
    EXPECT_EQ(count.second, Run("[smaller,$count,3]")) << count.first;
  }
  EXPECT_TRUE(Run("[equal,$count,3]"));
  // Without a frequency cache neither test passes.
  view.hasCache = false;
  EXPECT_FALSE(Run("[bigger,$interval,600]"));
  EXPECT_FALSE(Run("[smaller,$count,3]"));
  // Without candidates the count fails too.
  Candidates({});
  EXPECT_FALSE(Run("[equal,$count,3]"));
}

TEST_F(EvaluateTest, MainLaneFollowsTheLowDeviceMode) {
  for (const bool low : {true, false}) {
    view.lowDevice = low;
    EXPECT_EQ(low, Run("[equal,$mainlane,true]"));
    EXPECT_EQ(!low, Run("[equal,$mainlane,yes]"));
  }
}

TEST_F(EvaluateTest, TheDissipationTimerTurnsTrueAfterItsTimeAndNotifiesOnChanges) {
  Candidates({Item("F1")});
  m_nodes.push_back(CZvSmartMapExprDataParser().parser("[bigger,$dissipate_time,5000]"));
  std::vector<BoolFunType> compiled;
  m_rules.compileCondition(m_nodes.back().get(), compiled);
  ASSERT_EQ(1u, compiled.size());
  const BoolFunType timer = compiled[0];
  view.nowMs = 1000;
  EXPECT_FALSE(timer(context));  // starts the timer
  EXPECT_EQ(0, view.refreshes);
  view.nowMs = 2000;
  EXPECT_FALSE(timer(context));  // the first completed evaluation notifies
  EXPECT_EQ(1, view.refreshes);
  view.nowMs = 6000;
  EXPECT_FALSE(timer(context));  // 5000 ms is not more than 5000
  EXPECT_EQ(1, view.refreshes);
  view.nowMs = 6001;
  EXPECT_TRUE(timer(context));
  EXPECT_EQ(2, view.refreshes);
  EXPECT_EQ((std::vector<int32_t>{kDissipateRenderReason, kDissipateRenderReason}), view.renders);
  EXPECT_TRUE(timer(context));
  EXPECT_EQ(2, view.refreshes);
  // A pass that resets timers starts again.
  context.m_bResetTimers = true;
  EXPECT_FALSE(timer(context));
  context.m_bResetTimers = false;
  view.nowMs = 9000;
  EXPECT_FALSE(timer(context));
}

TEST_F(EvaluateTest, ConditionTreesCompileIntoTheRulesConditions) {
  view.zoom = 15.0f;
  Candidates({Item("A01")});
  // Keys without an evaluator make the rule never act; a text that did not
  // parse (no tree) always passes.
  EXPECT_FALSE(Run("[equal,$speed,1]"));
  EXPECT_TRUE(Run("not an expression"));
  EXPECT_TRUE(Run("[and,[equal,$zoom,15],[equal,$featurecode,A01]]"));
  EXPECT_FALSE(Run("[and,[equal,$zoom,14],[equal,$featurecode,A01]]"));
  // An unknown key among known ones is dropped.
  EXPECT_TRUE(Run("[and,[equal,$speed,1],[equal,$zoom,15]]"));

  // An "and" over a timer is no longer static; one without stays static.
  SmartExprPtr timed = CZvSmartMapExprDataParser().parser("[and,[equal,$zoom,15],[bigger,$dissipate_time,10]]");
  SmartExprPtr plain = CZvSmartMapExprDataParser().parser("[and,[equal,$zoom,15],[equal,$featurecode,A01]]");
  ASSERT_TRUE(timed && plain);
  std::vector<BoolFunType> compiled;
  m_rules.compileCondition(timed.get(), compiled);
  m_rules.compileCondition(plain.get(), compiled);
  EXPECT_FALSE(timed->m_bStatic);
  EXPECT_TRUE(plain->m_bStatic);
  EXPECT_EQ(4u, compiled.size());
}

}  // namespace evaluate_tests
}  // namespace expression
}  // namespace smartmap
