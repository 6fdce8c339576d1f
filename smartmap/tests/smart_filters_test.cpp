// Filters: building them from filter data, the managers' id order and
// conflicts, cull conditions that narrow the candidates, validity by name,
// the stable selection of a recommending top rule, and the registry's pass.
#include "smartmap/filters/smart_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "smartmap/dynamic_scene.h"

namespace smartmap {
namespace expression {
namespace filter_tests {

// Fake services with one settable millisecond clock, from which the seconds are derived. The
// frequency lookup reports no cache, so interval and count conditions cannot pass with this view.
class FilterView : public EvaluateServices {
 public:
  float zoomLevel() override { return zoom; }
  bool lookupFrequency(uint64_t, FrequencyRecord&) override { return false; }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return now; }
  int64_t nowSeconds() override { return now / 1000; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
  float zoom = 15.0f;
  int64_t now = 1000;
};

// Texts for the three parts of a rule. A null text leaves that part without a tree.
struct RuleText {
  const char* expression;
  const char* condition;
  const char* action;
};

// Builds filter data from texts. The condition belongs to the whole filter and is checked ahead of
// its rules. With a null condition m_condition itself stays null, whereas a text that fails to
// parse leaves a rule with an empty tree.
vitrel::SmartPtr<CZvSmartMapFilterData> Data(uint32_t id, const std::string& name, int32_t scope, const char* condition,
                                             std::vector<RuleText> rules) {
  auto data = vitrel::MakeSmart<CZvSmartMapFilterData>();
  data->m_nFilterId = id;
  data->m_strName = name;
  data->m_nScope = scope;
  CZvSmartMapExprDataParser parser;
  if (condition != nullptr) {
    data->m_condition = std::make_unique<CZvSmartMapFilterRule>();
    data->m_condition->m_condition = parser.parser(condition);
  }
  for (const RuleText& text : rules) {
    auto rule = std::make_unique<CZvSmartMapFilterRule>();
    if (text.expression != nullptr) rule->m_expression = parser.parser(text.expression);
    if (text.condition != nullptr) rule->m_condition = parser.parser(text.condition);
    if (text.action != nullptr) rule->m_action = parser.parser(text.action);
    data->m_rules.push_back(std::move(rule));
  }
  return data;
}

// The placemark id joins the code and the truncated rank, so "R" with rank 10 gives "R10". Items
// of one code need different whole ranks to get different ids.
veld::MapDataPtr Item(const std::string& code, float rank = 0.0f) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->featureCode = code;
  item->placemarkId = code + std::to_string(static_cast<int>(rank));
  item->rank = rank;
  return item;
}

class Plain : public veld::MapComponent {
 public:
  explicit Plain(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

class FilterTest : public ::testing::Test {
 protected:
  FilterTest() : api(&manager) {}
  // Creates an item and registers a component for it under its object id, in the same manager that
  // the scene api works on.
  veld::MapDataPtr Registered(const std::string& code, float rank) {
    veld::MapDataPtr item = Item(code, rank);
    manager.RegisterComponent(static_cast<int32_t>(item->getObjectId()), std::make_shared<Plain>(item));
    return item;
  }

  FilterView view;
  // Declared before the api, which keeps a pointer to it, so the manager is built first and
  // destroyed last.
  SceneComponentManager manager;
  DynamicSceneApi api;
  FilterRegistry registry;
};

TEST_F(FilterTest, ASecondDataOfAnIdLogsTheConflictAndTheFirstFilterStays) {
  // The capture has to exist before the filters are added, or the conflict line would be missed.
  loadtest::LogCapture log;
  registry.addFilters({Data(7, "alpha", kScopeCull, nullptr, {})});
  registry.addFilters({Data(7, "beta", kScopeCull, nullptr, {})});
  EXPECT_EQ(1u, log.Count("Filter Data Conflict: case[1] Id:7, name:alpha; case[2] Id:7, name:beta"));
  ASSERT_NE(nullptr, registry.m_cullFilters.find(7));
  EXPECT_EQ("alpha", registry.m_cullFilters.find(7)->m_strName);
  const size_t lines = log.lines.size();
  // The same id with the same name is not a conflict, so the number of log lines must not change.
  registry.m_cullFilters.AddOneFilterData(Data(7, "alpha", kScopeCull, nullptr, {}));
  EXPECT_EQ(lines, log.lines.size());
  // Removing an id no filter has logs; a different name of the same id
  // still removes.
  registry.m_cullFilters.RemoveOneFilterData(Data(8, "gamma", kScopeCull, nullptr, {}));
  EXPECT_EQ(1u, log.Count("One screen filter data id:8, name:gamma not exist when remove"));
  registry.m_initFilters.RemoveOneFilterData(Data(8, "gamma", kScopeInit, nullptr, {}));
  EXPECT_EQ(1u, log.Count("Init filter data id:8, name:gamma not exist when remove"));
  // Removal goes by id. The name serves the log text and need not match the stored filter.
  registry.m_cullFilters.RemoveOneFilterData(Data(7, "other", kScopeCull, nullptr, {}));
  EXPECT_EQ(nullptr, registry.m_cullFilters.find(7));
}

TEST_F(FilterTest, CullFiltersRunInAscendingIdWhileValid) {
  veld::MapDataPtr item = Registered("A", 1.0f);
  // Filter 9 hides everything, filter 3 shows everything: 9 runs last.
  registry.addFilters(
      {Data(9, "hide", kScopeCull, nullptr, {{"[in,$featurecode,A]", nullptr, "[set,$visible,false]"}}),
       Data(3, "show", kScopeCull, nullptr, {{"[in,$featurecode,A]", nullptr, "[set,$visible,true]"}})});
  // Adding a filter raises this flag on the manager.
  EXPECT_TRUE(registry.m_cullFilters.m_bNewFilter);
  // The filters were added as 9, then 3, but run as 3, then 9. The last write wins, so the item
  // ends up hidden.
  registry.evaluate(&view, &api, {}, {item});
  EXPECT_FALSE(item->show);
  // Validity is stored by filter name and reaches the filters through applyValidity. With "hide"
  // off, filter 3 runs alone and shows the item again.
  registry.m_mapCullValidity["hide"] = false;
  registry.applyValidity();
  registry.evaluate(&view, &api, {}, {item});
  EXPECT_TRUE(item->show);
}

TEST_F(FilterTest, ACullConditionNarrowsTheCandidatesOfItsRules) {
  veld::MapDataPtr a = Registered("A", 1.0f);
  veld::MapDataPtr b = Registered("B", 2.0f);
  registry.addFilters(
      {Data(1, "codes", kScopeCull, "[and,[equal,$zoom,15],[in,$featurecode,A]]",
            {{nullptr, nullptr, "[set,$visible,false]"}}),
       Data(2, "zoom only", kScopeCull, "[equal,$zoom,15]", {{nullptr, nullptr, "[set,$stylestate,$weak]"}})});
  // The third argument lists the items that have just entered, and the fourth the items in the
  // current frame. Cull filters work on the fourth.
  registry.evaluate(&view, &api, {}, {a, b});
  // The code-A items reach the hiding rule; the zoom condition selects
  // nothing, so its rule acts on nothing.
  EXPECT_FALSE(a->show);
  EXPECT_TRUE(b->show);
  // Shown again by hand, so that the check below can tell whether the rule acts once more. At zoom
  // 14 the first part of the "and" fails and its rules do not run.
  a->SetShow(true);
  view.zoom = 14.0f;
  registry.evaluate(&view, &api, {}, {a, b});
  EXPECT_TRUE(a->show);
}

TEST_F(FilterTest, InitFiltersRunOnEnteredItemsAndTheirStateReturnsEachPass) {
  veld::MapDataPtr a = Registered("A", 1.0f);
  auto group = vitrel::MakeSmart<veld::GroupData>();
  veld::MapDataPtr member = Registered("A", 2.0f);
  // The group is passed in place of its member, so the member is hidden only if the filter looks
  // inside entered groups.
  group->children.push_back(member);
  registry.addFilters(
      {Data(4, "entry", kScopeInit, nullptr, {{nullptr, "[in,$featurecode,A]", "[set,$visible,false]"}})});
  registry.evaluate(&view, &api, {a, group}, {});
  EXPECT_FALSE(a->show);
  EXPECT_FALSE(member->show);
  a->SetShow(true);
  // The item is no longer in the entered list, but the state chosen at its entry is applied again
  // and overrides the SetShow(true) above.
  registry.evaluate(&view, &api, {}, {a});
  EXPECT_FALSE(a->show);
}

TEST_F(FilterTest, ATopRuleKeepsItsChoiceWhileItStaysInTheFrame) {
  std::vector<veld::MapDataPtr> items;
  // The ranks run from 10 to 14, so the top three are the items at index 2, 3 and 4. Being
  // recommended shows as style state 2, and the others stay at 0.
  for (int i = 0; i < 5; ++i) items.push_back(Registered("R", static_cast<float>(10 + i)));
  registry.addFilters({Data(5, "top", kScopeCull, nullptr, {{"[top,$rank,3]", nullptr, "[set,$recommend,true]"}})});
  registry.evaluate(&view, &api, {}, items);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i >= 2 ? 2 : 0, items[i]->styleState) << i;
  CullFilter* filter = registry.m_cullFilters.find(5);
  ASSERT_NE(nullptr, filter);
  EXPECT_EQ(3u, filter->keptKeys().size());

  // A better item arrives: the kept three stay.
  veld::MapDataPtr better = Registered("R", 99.0f);
  std::vector<veld::MapDataPtr> frame = items;
  frame.push_back(better);
  // Rank 99 would lead a fresh selection, but all three kept items are still in the frame, so no
  // place is free. The kept keys are in falling rank: 14, 13, 12.
  registry.evaluate(&view, &api, {}, frame);
  EXPECT_EQ(0, better->styleState);
  const std::vector<uint64_t> kept = filter->keptKeys();
  EXPECT_EQ((std::vector<uint64_t>{items[4]->GetDataKey(), items[3]->GetDataKey(), items[2]->GetDataKey()}), kept);

  // One leaves the frame: the best new item of the current top three
  // fills its place.
  frame.erase(frame.begin() + 3);
  registry.evaluate(&view, &api, {}, frame);
  // The remaining choices keep their places and the newcomer goes to the end, so the ranks read
  // 14, 12, 99 and the list is no longer sorted by rank.
  EXPECT_EQ((std::vector<uint64_t>{items[4]->GetDataKey(), items[2]->GetDataKey(), better->GetDataKey()}),
            filter->keptKeys());
  EXPECT_EQ(2, better->styleState);
}

TEST_F(FilterTest, TurningAFilterOffAndOnRestartsItsTimers) {
  veld::MapDataPtr a = Registered("A", 1.0f);
  registry.addFilters(
      {Data(6, "timed", kScopeCull, nullptr,
            {{"[and,[in,$featurecode,A],[bigger,$dissipate_time,100]]", nullptr, "[set,$visible,false]"}})});
  view.now = 1000;
  // The first pass starts the timer at 1000. At 1200 the elapsed 200 ms exceed 100 and the rule
  // hides the item.
  registry.evaluate(&view, &api, {}, {a});
  view.now = 1200;
  registry.evaluate(&view, &api, {}, {a});
  EXPECT_FALSE(a->show);
  a->SetShow(true);
  // Switching off and on between two passes is enough to drop the running time, even though no
  // pass sees the filter switched off.
  registry.m_cullFilters.SetFilterValidByName("timed", false);
  registry.m_cullFilters.SetFilterValidByName("timed", true);
  // This pass starts the timer anew at 1300. At 1350 just 50 ms have gone by, and at 1401 the 101
  // ms exceed the limit. Had the old start of 1000 been kept, the item would be hidden right here.
  view.now = 1300;
  registry.evaluate(&view, &api, {}, {a});
  EXPECT_TRUE(a->show);
  view.now = 1350;
  registry.evaluate(&view, &api, {}, {a});
  EXPECT_TRUE(a->show);
  view.now = 1401;
  registry.evaluate(&view, &api, {}, {a});
  EXPECT_FALSE(a->show);
}

TEST_F(FilterTest, ClearingTheRegistryDropsFiltersAndCollectors) {
  veld::MapDataPtr a = Registered("A", 1.0f);
  EXPECT_TRUE(registry.addFilters(
      {Data(4, "entry", kScopeInit, nullptr, {{nullptr, "[in,$featurecode,A]", "[set,$visible,false]"}})}));
  registry.evaluate(&view, &api, {a}, {});
  // The collector for hidden items exists once a rule has hidden something, so the evaluate call
  // above is needed before the clearing can be tested.
  EXPECT_NE(nullptr, registry.m_mapCollectors.find(kCollectHide));
  registry.clear();
  EXPECT_FALSE(registry.m_bHasFilters);
  EXPECT_EQ(0u, registry.m_initFilters.size());
  EXPECT_EQ(nullptr, registry.m_mapCollectors.find(kCollectHide));
  // The return value tells whether filters were added, and an empty list gives false.
  EXPECT_FALSE(registry.addFilters({}));
}

}  // namespace filter_tests
}  // namespace expression
}  // namespace smartmap
