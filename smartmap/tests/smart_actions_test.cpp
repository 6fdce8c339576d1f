// Filter actions: which action a "set" node becomes, shown flags and style
// states now and again through the collectors of init filters, the style
// update of recommended items, saving by feature code, and collectors that
// hold each item once and let a released grid's items go.
#include "smartmap/filters/smart_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "smartmap/dynamic_scene.h"

namespace smartmap {
namespace expression {
namespace action_tests {

// The services an action may ask for, with fixed answers. The feature code table is real and
// public, so tests can look at what the save action filed.
class ItemsView : public EvaluateServices {
 public:
  float zoomLevel() override { return 15.0f; }
  bool lookupFrequency(uint64_t, FrequencyRecord&) override { return false; }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return 0; }
  int64_t nowSeconds() override { return 0; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
  FeatureCodeItems* featureCodeItems() override { return &items; }
  FeatureCodeItems items;
};

// The least concrete component: it can be registered with the manager for an item, and its layout
// and clearing do nothing.
class Plain : public veld::MapComponent {
 public:
  explicit Plain(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

veld::MapDataPtr Item(const std::string& code) {
  auto item = vitrel::MakeSmart<veld::PointData>();
  item->featureCode = code;
  return item;
}

class ActionTest : public ::testing::Test {
 protected:
  ActionTest() : api(&manager) {
    context.m_pServices = &view;
    context.m_pSceneApi = &api;
    context.m_pCollectors = &collectors;
  }
  // Parses the text and keeps both the node and its DoAction in the fixture, because the action
  // gets a raw node pointer and the returned function may be called long after this returns. With
  // transient false it acts as an init filter's action, with true as a cull filter's.
  BoolFunType Action(const std::string& text, bool transient) {
    nodes.push_back(CZvSmartMapExprDataParser().parser(text));
    actions.push_back(std::make_unique<DoAction>(nodes.back().get(), transient));
    return actions.back()->getAction();
  }
  // Fills both lists with the same items, the usual case of a filter whose whole result is
  // selected. Tests that need the lists to differ set them directly.
  void Select(std::vector<veld::MapDataPtr> items) {
    context.m_vecFilteredObjs = items;
    context.m_vecSelected = std::move(items);
  }

  // Declaration order matters: api takes the manager's address, and actions point into nodes, so
  // actions is declared last and destroyed first.
  ItemsView view;
  SceneComponentManager manager;
  DynamicSceneApi api;
  StateCollectors collectors;
  EvaluateContext context;
  std::vector<SmartExprPtr> nodes;
  std::vector<std::unique_ptr<DoAction>> actions;
};

TEST_F(ActionTest, SetNodesChooseTheirActionByExactKeyAndValue) {
  struct Case {
    const char* text;
    bool shownAfter;
  };
  // Only "true" shows; anything else of "$visible" hides; other keys and
  // operators change nothing.
  const Case cases[] = {
      {"[set,$visible,true]", true}, {"[set,$visible,TRUE]", false},  {"[set,$visible,false]", false},
      {"[set,$stylestate,2]", true}, {"[equal,$visible,true]", true}, {"[set,$speed,false]", true},
  };
  for (const Case& c : cases) {
    // A new item for each case, since a hide from an earlier case would otherwise carry over; the
    // cases that change nothing rely on an item starting out shown.
    veld::MapDataPtr item = Item("F");
    Select({item});
    EXPECT_TRUE(Action(c.text, true)(context)) << c.text;
    EXPECT_EQ(c.shownAfter, item->show) << c.text;
  }
  DoAction empty(nullptr, false);
  EXPECT_TRUE(empty.getAction()(context));
  EXPECT_TRUE(empty.isAction());
  EXPECT_TRUE(empty.isValid());
}

TEST_F(ActionTest, AnInitFiltersHideHoldsInLaterPassesACullFiltersOnlyInThisPass) {
  veld::MapDataPtr kept = Item("A");
  veld::MapDataPtr passing = Item("B");
  Select({kept});
  EXPECT_TRUE(Action("[set,$visible,false]", false)(context));
  Select({passing});
  EXPECT_TRUE(Action("[set,$visible,false]", true)(context));
  EXPECT_FALSE(kept->show);
  EXPECT_FALSE(passing->show);
  // The grids show their items again at the next cull; the collectors run
  // before the filters of the next pass.
  kept->SetShow(true);
  // Both items are shown again here, so the difference after reapplyAll comes from the collectors
  // alone: kept was recorded by the init action, passing was not.
  passing->SetShow(true);
  collectors.reapplyAll();
  EXPECT_FALSE(kept->show);
  EXPECT_TRUE(passing->show);
}

TEST_F(ActionTest, StyleStatesReturnThroughTheCollectorsAndRecommendedItemsAreUpdated) {
  veld::MapDataPtr weak = Item("W");
  Select({weak});
  EXPECT_TRUE(Action("[set,$stylestate,$weak]", false)(context));
  // An init filter's style action records the item and leaves its state at 0; the weak state
  // arrives when the collectors run.
  EXPECT_EQ(0, weak->styleState);
  collectors.reapplyAll();
  EXPECT_EQ(kStyleStateWeak, weak->styleState);

  veld::MapDataPtr recommended = Item("R");
  // The component is registered under the item's object id, narrowed to 32 bits, which ties the
  // item to an entry in the manager before the recommend action updates it.
  manager.RegisterComponent(static_cast<int32_t>(recommended->getObjectId()), std::make_shared<Plain>(recommended));
  Select({recommended});
  EXPECT_TRUE(Action("[set,$recommend,true]", true)(context));
  EXPECT_EQ(kStyleStateRecommended, recommended->styleState);
  // The transient action set the state on the item at once and left no collector, so a later pass
  // would not bring it back.
  EXPECT_EQ(nullptr, collectors.find(kCollectRecommend));
}

TEST_F(ActionTest, ChangingActionsFailOnAnEmptySelectionOrWithoutTheManager) {
  for (const char* text : {"[set,$visible,true]", "[set,$visible,false]", "[set,$recommend,true]",
                           "[set,$recommend,no]", "[set,$stylestate,$weak]"}) {
    Select({});
    EXPECT_FALSE(Action(text, false)(context)) << text;
    Select({Item("F")});
    // The selection now holds an item, so this failure can come only from the missing scene api.
    // The pointer is put back below for the next text.
    context.m_pSceneApi = nullptr;
    EXPECT_FALSE(Action(text, false)(context)) << text;
    context.m_pSceneApi = &api;
  }
}

TEST_F(ActionTest, SavingByFeatureCodeFilesTheSelectionOnce) {
  const BoolFunType save = Action("[set,$saveDataByFeaturecode,x]", false);
  // Filtered and selected items part ways here: one filtered item with nothing selected succeeds
  // yet files nothing, while an empty filtered list fails.
  context.m_vecFilteredObjs = {Item("F")};
  context.m_vecSelected.clear();
  EXPECT_TRUE(save(context));
  EXPECT_EQ(nullptr, view.items.find("F"));
  context.m_vecFilteredObjs.clear();
  EXPECT_FALSE(save(context));

  veld::MapDataPtr a = Item("F");
  veld::MapDataPtr b = Item("F");
  Select({a, b});
  EXPECT_TRUE(save(context));
  // Saving the same selection again must not add entries: the list under "F" stays a, b and not a,
  // b, a, b.
  EXPECT_TRUE(save(context));
  ASSERT_NE(nullptr, view.items.find("F"));
  EXPECT_EQ((std::vector<veld::MapDataPtr>{a, b}), *view.items.find("F"));
  view.items.forget({a});
  EXPECT_EQ((std::vector<veld::MapDataPtr>{b}), *view.items.find("F"));
}

TEST_F(ActionTest, CollectorsHoldEachItemOnceAndForgetReleasedItems) {
  veld::MapDataPtr a = Item("A");
  veld::MapDataPtr b = Item("B");
  const BoolFunType hide = Action("[set,$visible,false]", false);
  Select({a, b});
  hide(context);
  // The second run meets the same two items, so the collector must still hold 2 and not 4. A
  // duplicate would also outlive a forget that removed one entry.
  hide(context);
  StateCollector* collector = collectors.find(kCollectHide);
  ASSERT_NE(nullptr, collector);
  EXPECT_EQ(2u, collector->items().size());
  collectors.forget({a});
  ASSERT_EQ(1u, collector->items().size());
  EXPECT_EQ(b, collector->items()[0]);
}

}  // namespace action_tests
}  // namespace expression
}  // namespace smartmap
