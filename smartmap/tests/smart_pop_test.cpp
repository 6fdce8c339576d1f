// Automatic card pop-up: the candidate nearest to the camera, pops within
// the count and time limits, closing a pop whose time is over, the zoom and
// switch limits, and the items a pop's "smart_highlight" shows.
#include "smartmap/filters/smart_pop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_actions.h"
#include "smartmap/filters/smart_rank.h"

namespace smartmap {
namespace expression {
namespace pop_tests {

// The camera distance of a point is its longitude.
class PopView : public EvaluateServices {
 public:
  float zoomLevel() override { return zoom; }
  bool lookupFrequency(uint64_t, FrequencyRecord&) override { return false; }
  bool isLowDeviceMode() override { return false; }
  int64_t nowMillis() override { return now; }
  int64_t nowSeconds() override { return now / 1000; }
  void refreshLabels() override {}
  void requireRender(int32_t) override {}
  bool cameraDistance(double lon, double, double, double& out) override {
    out = lon;
    return true;
  }
  // Both millisecond clocks read the same field, so a test that moves `now` forward moves pop
  // times and frame time together.
  int64_t frameTimeMs() override { return now; }
  bool isAutoPopBlocked() override { return blocked; }
  int32_t autoPopMinZoom() override { return minZoom; }
  float zoom = 16.0f;
  int64_t now = 100000;
  bool blocked = false;
  int32_t minZoom = 14;
};

// Stands in for a drawn card and records what the pop code asks of it. `displays` keeps the calls
// in order, so a test can tell no call from one and one from two; `autoPop` keeps just the last
// value.
class Card : public veld::MapComponent, public SmartCardPlacement {
 public:
  explicit Card(const veld::MapDataPtr& data) : veld::MapComponent(data) { setKind(veld::kComponentKindStandardCard); }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool cardScreenPosition(float&, float&) const override { return false; }
  bool isCardSuppressed() const override { return false; }
  void setCardDisplay(bool shown) override { displays.push_back(shown); }
  void setAutoPop(bool on) override { autoPop = on; }
  std::vector<bool> displays;
  bool autoPop = false;
};

class PopTest : public ::testing::Test {
 protected:
  // The context holds plain pointers to the fixture's members, which are declared before it and so
  // outlive it. `near` is kept as a member because SelectCameraNear is given its raw pointer.
  PopTest() : api(&manager) {
    context.m_pServices = &view;
    context.m_pSceneApi = &api;
    context.m_pPopState = &pops;
    near = CZvSmartMapExprDataParser().parser("[in,$camera_near,1]");
  }
  // The distance goes into x, which PopView hands back as the camera distance. The item also
  // enters m_mapAllItems, so it can be found without being a candidate. With `card` false no
  // component is registered.
  veld::MapDataPtr Point(const std::string& id, double distance, bool card = true) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->placemarkId = id;
    point->position.x = distance;
    if (card) {
      manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()), std::make_shared<Card>(point));
    }
    context.m_mapAllItems[point->getObjectId()] = point;
    return point;
  }
  Card* CardOf(const veld::MapDataPtr& item) {
    return static_cast<Card*>(manager.GetComponent(static_cast<int32_t>(item->getObjectId())).get());
  }
  // One pass over `candidates`: the camera-near condition, then the pop.
  bool Pass(const std::vector<veld::MapDataPtr>& candidates) {
    context.m_vecFilteredObjs = candidates;
    // The index is reset so that a choice from the last pass cannot carry over. AutoPop depends on
    // the index SelectCameraNear stores, so the selection has to run first.
    context.m_nCameraNearIndex = -1;
    SelectCameraNear select(near.get());
    if (!select.evaluate(context)) return false;
    return AutoPop(context);
  }

  PopView view;
  SceneComponentManager manager;
  DynamicSceneApi api;
  AutoPopState pops;
  EvaluateContext context;
  SmartExprPtr near;
};

TEST_F(PopTest, TheNearestPointIsChosenAndGroupsAreSkipped) {
  auto group = vitrel::MakeSmart<veld::GroupData>();
  veld::MapDataPtr far = Point("far", 300.0);
  veld::MapDataPtr close = Point("close", 100.0);
  context.m_vecFilteredObjs = {group, far, close};
  SelectCameraNear select(near.get());
  EXPECT_TRUE(select.evaluate(context));
  // The index counts positions in the whole candidate list, skipped groups included: group 0, far
  // 1, close 2.
  EXPECT_EQ(2, context.m_nCameraNearIndex);

  // Equal distances keep the first.
  context.m_nCameraNearIndex = -1;
  context.m_vecFilteredObjs = {Point("a", 5.0), Point("b", 5.0)};
  EXPECT_TRUE(select.evaluate(context));
  EXPECT_EQ(0, context.m_nCameraNearIndex);

  // Another operator chooses nothing, and the pop then fails.
  SmartExprPtr equal = CZvSmartMapExprDataParser().parser("[equal,$camera_near,x]");
  SelectCameraNear other(equal.get());
  context.m_nCameraNearIndex = -1;
  EXPECT_FALSE(other.evaluate(context));
  EXPECT_FALSE(AutoPop(context));
}

TEST_F(PopTest, CardsPopAtMostCountTimesOnceEachAndAfterTheInterval) {
  std::vector<veld::MapDataPtr> points;
  // Distances run from 10 to 14, so p0 is nearest, and dropping items from the front makes the
  // next one nearest.
  for (int i = 0; i < 5; ++i) points.push_back(Point("p" + std::to_string(i), 10.0 + i));
  // The first pop.
  EXPECT_TRUE(Pass(points));
  EXPECT_TRUE(points[0]->popped);
  EXPECT_TRUE(points[0]->autoPopped);
  EXPECT_EQ(kStyleStatePopped, points[0]->styleState);
  EXPECT_TRUE(CardOf(points[0])->autoPop);
  EXPECT_EQ(std::vector<bool>{true}, CardOf(points[0])->displays);
  EXPECT_TRUE(pops.m_bNewPop);
  EXPECT_EQ("p0", pops.m_strLastPopId);

  // Within the interval the pop stays open and nothing else pops.
  std::vector<veld::MapDataPtr> rest(points.begin() + 1, points.end());
  view.now += kDefaultPopInterval - 1;
  EXPECT_TRUE(Pass(points));
  EXPECT_TRUE(points[0]->autoPopped);
  // True does not mean that a card popped: a pass held back by the interval succeeds as well.
  EXPECT_TRUE(Pass(rest));
  EXPECT_FALSE(rest[0]->popped);

  // After it: the old pop closes when seen, the nearest new one pops.
  view.now += 2;
  // The clock now stands at kDefaultPopInterval - 1 + 2, one millisecond past the interval since
  // the first pop.
  EXPECT_TRUE(Pass(points));
  EXPECT_FALSE(points[0]->autoPopped);
  EXPECT_EQ(0, points[0]->styleState);
  EXPECT_TRUE(pops.m_bCancelled);
  // p0 is nearest but popped once: it never pops again.
  EXPECT_FALSE(points[0]->popped);
  // p1 does not step in for p0, which is still the nearest. It pops one pass later, when p0 is no
  // longer a candidate.
  EXPECT_FALSE(rest[0]->popped);
  EXPECT_TRUE(Pass(rest));
  EXPECT_TRUE(rest[0]->popped);

  view.now += kDefaultPopInterval + 1;
  std::vector<veld::MapDataPtr> third(points.begin() + 2, points.end());
  EXPECT_TRUE(Pass(third));
  EXPECT_TRUE(third[0]->popped);
  EXPECT_EQ(3u, pops.m_setPoppedIds.size());
  // A fourth never pops.
  view.now += kDefaultPopInterval + 1;
  std::vector<veld::MapDataPtr> fourth(points.begin() + 3, points.end());
  EXPECT_TRUE(Pass(fourth));
  // p3 is the nearest here, has not popped and the interval is over, so the count alone, reached
  // with p0, p1 and p2, holds it back.
  EXPECT_FALSE(fourth[0]->popped);
}

TEST_F(PopTest, NothingPopsBelowTheMinimumZoomOrWhileSwitchedOff) {
  veld::MapDataPtr point = Point("p", 1.0);
  view.zoom = 13.9f;
  // Below the minimum of 14 the pass returns false, unlike one held back by the interval or the
  // count.
  EXPECT_FALSE(Pass({point}));
  view.zoom = 16.0f;
  view.blocked = true;
  EXPECT_FALSE(Pass({point}));
  EXPECT_FALSE(point->popped);
  view.blocked = false;
  // The refused passes have not used up the point's single pop, so it still pops once both
  // conditions allow it.
  EXPECT_TRUE(Pass({point}));
  EXPECT_TRUE(point->popped);
}

TEST_F(PopTest, ARecommendedCardIsClosedEachPassButKeepsItsState) {
  veld::MapDataPtr recommended = Point("r", 1.0);
  recommended->styleState = 2;
  veld::MapDataPtr user = Point("u", 2.0);
  user->styleState = 1;
  user->popped = true;
  context.m_vecFilteredObjs = {recommended, user};
  SelectCameraNear select(near.get());
  select.evaluate(context);
  // The second call shows that the close is repeated: two evaluations give two false entries for
  // the recommended card.
  select.evaluate(context);
  EXPECT_EQ((std::vector<bool>{false, false}), CardOf(recommended)->displays);
  EXPECT_EQ(2, recommended->styleState);
  // A card the user popped is never closed here.
  EXPECT_TRUE(CardOf(user)->displays.empty());
  EXPECT_TRUE(user->popped);
}

TEST_F(PopTest, APopShowsTheItemsItsHighlightReferences) {
  // Just s1 qualifies: s2 has action 2, and the last entry has action 1 but no id.
  EXPECT_EQ((std::vector<std::string>{"s1"}),
            HighlightReferences(R"({"ref_ids":[{"id":"s1","action":1},{"id":"s2","action":2},{"action":1}]})"));
  EXPECT_TRUE(HighlightReferences("not json").empty());
  EXPECT_TRUE(HighlightReferences(R"({"other":[]})").empty());

  veld::MapDataPtr point = Point("p", 1.0);
  static_cast<veld::PointData*>(point.Get())->properties[kHighlightProperty] =
      R"({"ref_ids":[{"id":"skeleton","action":1}]})";
  // The skeleton has no card and is not a candidate, so the highlight has to reach it through
  // m_mapAllItems.
  veld::MapDataPtr skeleton = Point("skeleton", 500.0, false);
  skeleton->SetShow(false);
  EXPECT_TRUE(Pass({point}));
  EXPECT_TRUE(skeleton->show);
  EXPECT_TRUE(skeleton->autoPopped);
  EXPECT_EQ(1u, pops.m_setHighlightIds.count("skeleton"));

  // Once the pop is over, the next camera-near pass hides it again.
  view.now += kDefaultPopInterval + 1;
  context.m_vecFilteredObjs = {point};
  SelectCameraNear select(near.get());
  // AutoPop is not called here: hiding the items is the work of the selection step.
  select.evaluate(context);
  EXPECT_FALSE(skeleton->show);
  EXPECT_FALSE(skeleton->autoPopped);
}

TEST_F(PopTest, TheAutoPopActionOfASetNodePops) {
  veld::MapDataPtr point = Point("p", 1.0);
  SmartExprPtr set = CZvSmartMapExprDataParser().parser("[set,$auto_pop,true]");
  DoAction action(set.get(), false);
  context.m_vecFilteredObjs = {point};
  SelectCameraNear select(near.get());
  ASSERT_TRUE(select.evaluate(context));
  // The action needs the index chosen by the selection just above; without one AutoPop fails.
  EXPECT_TRUE(action.getAction()(context));
  EXPECT_TRUE(point->popped);
}

}  // namespace pop_tests
}  // namespace expression
}  // namespace smartmap
