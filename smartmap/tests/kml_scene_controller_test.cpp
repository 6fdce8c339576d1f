// The KML scene controller: data sources filed by id with their zoom
// ranges, the culling against zoom and screen bounds, bound scenes sent
// when they come into view (again only after failed loads), postures,
// template animations and the placemark visibility command.
#include "smartmap/scene/kml_scene_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_modules/components/animation_attribute.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

// Does no layout of its own. It serves as the registered component of a line item, so that lookups
// by placemark, show flags and animation attributes have something to work on.
class ShowProbe : public veld::MapComponent {
 public:
  explicit ShowProbe(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
};

// A point component that shows the cards of the listed ids.
class CardPointProbe : public veld::MapComponent {
 public:
  CardPointProbe(const veld::MapDataPtr& data, int32_t kind, std::vector<std::string> cards)
      : veld::MapComponent(data), cards(std::move(cards)) {
    // The same class plays a point or a card; the kind given here is the one thing that tells the
    // controller them apart.
    setKind(kind);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Erases the card on success, so a second call with the same id returns false. The last case of
  // the card test depends on that.
  bool closeCard(const std::string& cardId) override {
    auto it = std::find(cards.begin(), cards.end(), cardId);
    if (it == cards.end()) return false;
    cards.erase(it);
    return true;
  }
  std::vector<std::string> cards;
};

// Records what the controller hands out instead of acting on it. The counters only grow, so a test
// that needs an exact number after earlier activity has to set them back itself.
class RecordingControllerHost : public KmlSceneControllerHost {
 public:
  explicit RecordingControllerHost(DynamicSceneApi* api) : m_api(api) {}
  // Hands out a borrowed pointer, so the api has to outlive this host. The fixture ensures it by
  // declaring the api first.
  DynamicSceneApi* controllerComponents() override { return m_api; }
  void fillBoundRequest(SceneRequestParam& param) override {
    param.userKey = "77";
    param.sceneKey = "fixture_city";
    param.sceneId = 77;
  }
  void postureData(const vitrel::SmartPtr<CZvSmartMapPostureData>& posture) override { postures.push_back(posture); }
  void contentChanged() override { ++changes; }
  void restartAnimationPlayer() override { ++restarts; }

  std::vector<vitrel::SmartPtr<CZvSmartMapPostureData>> postures;
  int changes = 0;
  int restarts = 0;
  // Keeps highlight expressions in a map and logs each applied text apart from it. A text that was
  // applied and then replaced or removed can therefore still be checked.
  struct Pops : KmlPopHost {
    // Leaves `out` untouched and returns false for an unknown key, which lets a test tell a
    // removed expression from an empty one.
    bool expression(const std::string& key, std::string& out) const override {
      auto it = expressions.find(key);
      if (it == expressions.end()) return false;
      out = it->second;
      return true;
    }
    void setExpression(const std::string& key, const std::string& text) override { expressions[key] = text; }
    void removeExpression(const std::string& key) override { expressions.erase(key); }
    // Logs the text stored at this moment, not the key. That makes the order of calls visible:
    // applying before setting logs the old text, applying afterwards would log the new one.
    void applyExpression(const std::string& key) override { applied.push_back(expressions[key]); }
    void requireFrames(int32_t count) override { frames.push_back(count); }
    void refreshLabelsNow() override { ++labelRefreshes; }
    std::map<std::string, std::string> expressions;
    std::vector<std::string> applied;
    std::vector<int32_t> frames;
    int labelRefreshes = 0;
  } pops;

 private:
  DynamicSceneApi* m_api;
};

// A screen around world point (1000, 1000) at zoom 15.
KmlCullView View(int32_t zoom = 15) {
  // The screen is a square of 200 by 200, from 900 to 1100 on both axes. Location and showAll keep
  // their defaults, so tests that need them set them on the returned view.
  KmlCullView view;
  view.zoom = zoom;
  view.screen.minX = 900.0;
  view.screen.minY = 900.0;
  view.screen.maxX = 1100.0;
  view.screen.maxY = 1100.0;
  return view;
}

// The order of the members matters. Each one takes raw pointers to members declared above it: the
// manager goes into the api, the api into the host, and host and loader into the controller.
// Destruction runs in reverse, so the controller goes while everything it points to still exists.
class KmlSceneControllerTest : public ::testing::Test {
 protected:
  KmlSceneControllerTest()
      : api(&manager),
        host(&api),
        loader(vitrel::MakeSmart<CZvSmartMapDataLoader>("77", &loaderHost)),
        controller(&host, loader.Get(), SmartResourceManagerPtr()) {
    loader->initialise(view.Framework());
    // The pop test reads its results from host.pops, so the controller must be given that same
    // object before updateAutoPopExpr runs.
    controller.setPopHost(&host.pops);
  }
  // The destructor body runs before any member is destroyed, so the listener is released while the
  // loader's host, the view and the controller are all still alive.
  ~KmlSceneControllerTest() override { loader->releaseListener(); }

  // A grid named `sourceId` with one line item that has a component.
  vitrel::SmartPtr<SmartGrid> Grid(const std::string& sourceId, const std::string& placemark = "line") {
    auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
    grid->m_dataSourceId = sourceId;
    auto line = vitrel::MakeSmart<veld::LineData>();
    line->placemarkId = placemark;
    // The item's object id is the key that links data to component. An item registered under
    // another number would not be found through the manager.
    manager.RegisterComponent(static_cast<int32_t>(line->getObjectId()), std::make_shared<ShowProbe>(line));
    grid->m_items.push_back(line);
    return grid;
  }

  loadtest::LoadView view;
  SceneComponentManager manager;
  DynamicSceneApi api;
  RecordingControllerHost host;
  loadertest::FakeLoaderHost loaderHost;
  vitrel::SmartPtr<CZvSmartMapDataLoader> loader;
  KMLSceneController controller;
};

TEST_F(KmlSceneControllerTest, APointCardClosesOnThePointOfItsDataSource) {
  auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  // Both components start with cards 7 and 8, so a close that reached the wrong one would show in
  // the lists compared at the end.
  auto add = [&](const std::string& placemark, int32_t kind) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->placemarkId = placemark;
    auto component = std::make_shared<CardPointProbe>(point, kind, std::vector<std::string>{"7", "8"});
    manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()), component);
    grid->m_items.push_back(point);
    return component;
  };
  std::shared_ptr<CardPointProbe> point = add("pm", veld::kComponentKindPoint);
  std::shared_ptr<CardPointProbe> card = add("card", veld::kComponentKindStandardCard);
  ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));
  struct Case {
    const char* source;
    const char* placemark;
    const char* cardId;
    bool closed;
  };
  // The cases run in order on the same two components. The refusals come first and must leave the
  // cards alone; then card 7 closes once, and the repeat fails because it is gone.
  const Case cases[] = {
      {"78", "pm", "7", false},                              // another data source
      {"77", "none", "7", false},                            // no such placemark
      {"77", "card", "7", false},                            // not a point
      {"77", "pm", "9", false},                              // no such card
      {"77", "pm", "7", true},    {"77", "pm", "7", false},  // closed already
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.closed, controller.closePointCard(c.source, c.placemark, c.cardId))
        << c.source << " " << c.placemark << " " << c.cardId;
  }
  // Only card 7 has left the point. The standard card keeps both of its cards, although one call
  // named its placemark and a card id it holds.
  EXPECT_EQ(std::vector<std::string>{"8"}, point->cards);
  EXPECT_EQ((std::vector<std::string>{"7", "8"}), card->cards);
}

TEST_F(KmlSceneControllerTest, DataSourcesAreFiledByIdWithTheZoomRangeTheirNameGives) {
  struct Case {
    const char* sourceId;
    int32_t minZoom;
    int32_t maxZoom;
  };
  // Two numbers after the ampersand are taken as the range, here 5 to 17. One number or three are
  // not accepted as a range, and the source gets 0 to 20 like a name without any suffix.
  const Case cases[] = {
      {"key&5-17", 5, 17}, {"key&5", 0, 20}, {"key&5-17-2", 0, 20}, {"77", 0, 20}, {"", 0, 20},
  };
  for (const Case& c : cases) {
    // Each case needs its own controller. The ids "77" and "" both end up filed under "77", so on
    // a shared controller the second of them would be refused as a duplicate.
    KMLSceneController fresh(&host, loader.Get(), SmartResourceManagerPtr());
    vitrel::SmartPtr<SmartGrid> grid = Grid(c.sourceId);
    EXPECT_EQ(1, fresh.handleKMLDataSource("77", grid)) << c.sourceId;
    EXPECT_EQ(c.minZoom, grid->m_minZoom) << c.sourceId;
    EXPECT_EQ(c.maxZoom, grid->m_maxZoom) << c.sourceId;
    // A grid without a source id is filed under the id passed to handleKMLDataSource, so the empty
    // case is looked up as "77".
    EXPECT_EQ(1u, fresh.dataSources().count(*c.sourceId != '\0' ? c.sourceId : "77")) << c.sourceId;
  }
  // An id already filed is refused and the grid not taken over.
  host.changes = 0;
  // The controllers in the loop report to this same host, which is why the count was set back to
  // zero. Of the two calls that follow, only the accepted one raises it.
  EXPECT_EQ(1, controller.handleKMLDataSource("77", Grid("a")));
  vitrel::SmartPtr<SmartGrid> second = Grid("a");
  EXPECT_EQ(-1, controller.handleKMLDataSource("77", second));
  EXPECT_EQ(1u, controller.dataSources().size());
  EXPECT_EQ(1, host.changes);
}

TEST_F(KmlSceneControllerTest, CullingHidesSourcesOutOfZoomOrOffScreenAndStateFiftyFiveShowsAll) {
  // Passes both tests at zoom 15: the zoom lies within 5 to 17 and the bounds lie wholly inside
  // the screen.
  vitrel::SmartPtr<SmartGrid> onScreen = Grid("on&5-17");
  onScreen->m_sourceBounds = {950, 950, 1050, 1050};
  // Has no zoom suffix and so accepts 0 to 20, which leaves the bounds as the only reason to hide
  // it. Its left side of 1100 equals the screen's maxX, and a shared edge does not count as
  // overlap.
  vitrel::SmartPtr<SmartGrid> offScreen = Grid("off");
  offScreen->m_sourceBounds = {1100, 900, 1200, 1000};  // touches the screen's edge only
  // Left and right are both 5000, so the rectangle has no width and is not tested, although it
  // lies far from the screen. The source is hidden at 15 and shown at 16 by its range alone.
  vitrel::SmartPtr<SmartGrid> unbounded = Grid("zoom&16-18");
  unbounded->m_sourceBounds = {5000, 5000, 5000, 6000};  // empty: zoom decides
  for (const auto& grid : {onScreen, offScreen, unbounded}) ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));

  // Each culling gets a new frame, so the item counts below belong to that one pass.
  SmartCullFrame frame;
  controller.OnCulling(View(15), frame);
  EXPECT_EQ(1u, controller.visibleSources().size());
  EXPECT_EQ(1u, controller.visibleSources().count("on&5-17"));
  EXPECT_FALSE(onScreen->m_hiddenByCulling);
  EXPECT_TRUE(offScreen->m_hiddenByCulling);
  // Hiding reaches the items too: a culled source clears the show flag of its items as well as
  // setting its own hidden flag.
  EXPECT_FALSE(offScreen->m_items[0]->show);
  EXPECT_TRUE(unbounded->m_hiddenByCulling);
  EXPECT_EQ(1u, frame.items.size());

  SmartCullFrame atSixteen;
  controller.OnCulling(View(16), atSixteen);
  // At 16 the first source is still within 5 to 17 and the unbounded one joins it. The off-screen
  // source stays out, since a change of zoom does not affect its bounds.
  EXPECT_EQ(2u, controller.visibleSources().size());
  EXPECT_EQ(1u, controller.visibleSources().count("zoom&16-18"));
  EXPECT_TRUE(unbounded->m_items[0]->show);

  // State 55: every source without tests, its items shown by the cull.
  KmlCullView all = View(2);
  // Zoom 2 is outside both suffix ranges and the off-screen source would still fail its bounds
  // test, so three visible sources can only come from this flag.
  all.showAll = true;
  SmartCullFrame everything;
  controller.OnCulling(all, everything);
  EXPECT_EQ(3u, controller.visibleSources().size());
  EXPECT_EQ(3u, everything.items.size());
}

TEST_F(KmlSceneControllerTest, BoundScenesAreSentWhenShownAndAgainOnlyAfterAFailedLoad) {
  vitrel::SmartPtr<SmartGrid> grid = Grid("77");
  auto bound = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  bound->m_nCurSceneId = 9001;
  bound->m_strKey = "user & key";
  bound->m_bAlwaysShow = true;
  grid->m_boundDataItems.push_back(bound);
  auto located = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  located->m_nCurSceneId = 9002;
  located->m_bAlwaysShow = true;
  located->m_bBoundsFlag = true;  // needs the view's location
  grid->m_boundDataItems.push_back(located);
  ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));
  ASSERT_EQ(2u, controller.boundScenes().size());
  // The post text is built when the grid is filed. The key must be escaped, because a bare
  // ampersand in it would split the parameter in two: the space becomes %20 and the ampersand %26.
  EXPECT_EQ("type=1&category_id=user%20%26%20key&scene_id=9001", bound->m_strPost);

  // Without a location only the first goes out.
  KmlCullView view = View();
  // Both scenes are marked as always shown, so the missing location is what holds the second one
  // back.
  controller.cullingBoundData(view);
  ASSERT_EQ(1u, loaderHost.sent.size());
  // A find result of 0 means that the sent text begins with these parameters, while others may
  // follow them. The version comes before the post text built at filing.
  EXPECT_EQ(0u, loaderHost.sent[0].paramText.find("smbversion=1610&type=1&category_id=user%20%26%20key&scene_id=9001"))
      << loaderHost.sent[0].paramText;
  EXPECT_EQ(1, bound->m_nPending.load());
  EXPECT_EQ(0, located->m_nPending.load());

  // Pending in state 2 (sent): not again. A refused request (6): again.
  controller.cullingBoundData(view);
  EXPECT_EQ(1u, loaderHost.sent.size());
  // From here the loader host turns requests down but still records them in `sent`. The refused
  // ones therefore count in the sizes checked below.
  loaderHost.refuse = true;
  view.longitude = 116.4;
  view.latitude = 39.9;
  controller.cullingBoundData(view);
  // Only scene 9002 is added, now that the view has a location. Scene 9001 is still pending from
  // its first request and is skipped.
  ASSERT_EQ(2u, loaderHost.sent.size()) << "the located scene now";
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(9002));
  // The failed status of 9002 makes it eligible again, which gives the third entry. Scene 9001
  // stays pending and adds none.
  controller.cullingBoundData(view);
  EXPECT_EQ(3u, loaderHost.sent.size()) << "the refused one is sent again";

  // A data source of a pending bound scene takes its range and bounds.
  bound->m_nMinZoom = 12;
  bound->m_nMaxZoom = 14;
  bound->m_rcBounds = {10.7, 20.2, 30.9, 40.1};
  // The source id matches the bound scene's id 9001 written as text. That match, not a suffix in
  // the name, is where the zoom range comes from.
  vitrel::SmartPtr<SmartGrid> boundGrid = Grid("9001");
  ASSERT_EQ(1, controller.handleKMLDataSource("77", boundGrid));
  EXPECT_EQ(12, boundGrid->m_minZoom);
  EXPECT_EQ(14, boundGrid->m_maxZoom);
  // The scene's bounds are doubles and the grid's are whole numbers, so the fractions are dropped:
  // 10.7 becomes 10 and 40.1 becomes 40.
  EXPECT_EQ(10, boundGrid->m_sourceBounds.left);
  EXPECT_EQ(40, boundGrid->m_sourceBounds.bottom);

  // Removing the grid that brought them removes the bound scenes.
  controller.RemoveDataSource("77");
  EXPECT_TRUE(controller.boundScenes().empty());
  // The grid filed as "9001" remains. It is a data source of its own and does not go away with the
  // bound scene that gave it its range.
  EXPECT_EQ(1u, controller.dataSources().size());
}

TEST_F(KmlSceneControllerTest, UnshowableWeatherPackagesAreReportedAtMostThreeTimes) {
  vitrel::SmartPtr<SmartGrid> grid = Grid("77");
  auto weather = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  weather->m_nWeatherKind = 1;
  weather->m_nMinZoom = 18;  // never shown at 15
  grid->m_boundDataItems.push_back(weather);
  ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));
  // Five cullings are more than the limit, so the count has to stop there. It is read through the
  // class, not through this controller, and is therefore not tied to the fixture.
  for (int i = 0; i < 5; ++i) controller.cullingBoundData(View());
  EXPECT_EQ(kWeatherReportLimit, KMLSceneController::weatherReports());
  EXPECT_TRUE(loaderHost.sent.empty());
}

TEST_F(KmlSceneControllerTest, OnlyTheFirstPostureIsDeliveredAndTemplateAnimationsAreTakenOver) {
  vitrel::SmartPtr<SmartGrid> grid = Grid("77");
  auto first = vitrel::MakeSmart<CZvSmartMapPostureData>();
  first->m_ePostureAttribute = 3;
  grid->m_postureData.push_back(first);
  // This second posture is not delivered, yet it does not stay behind either: the grid's list is
  // empty after filing.
  grid->m_postureData.push_back(vitrel::MakeSmart<CZvSmartMapPostureData>());
  auto element = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  element->m_strName = "grow";
  element->addTarget("line");
  auto other = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  other->m_nAnimKind = 2;
  // Both animations go into the template list. Only the first, which has its default kind, is also
  // listed as an element animation with its name and targets; the one of kind 2 is not.
  grid->m_templateAnimations = {element, other};
  ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));

  ASSERT_EQ(1u, host.postures.size());
  // Compares the pointers, so the host must receive the very object that the grid held and not a
  // copy.
  EXPECT_EQ(first.Get(), host.postures[0].Get());
  EXPECT_TRUE(grid->m_postureData.empty());
  EXPECT_EQ(2u, controller.templateAnimations().size());
  ASSERT_EQ(1u, controller.elementAnimations().size());
  EXPECT_EQ("grow", controller.elementAnimations()[0].name);
  EXPECT_EQ(std::vector<std::string>{"line"}, controller.elementAnimations()[0].targets);
  EXPECT_TRUE(grid->m_templateAnimations.empty());
  controller.ClearAnimationLists();
  EXPECT_TRUE(controller.templateAnimations().empty());
}

TEST_F(KmlSceneControllerTest, ThePlacemarkVisibilityCommandHoldsInLaterCullings) {
  vitrel::SmartPtr<SmartGrid> a = Grid("a", "shop");
  vitrel::SmartPtr<SmartGrid> b = Grid("b", "park");
  ASSERT_EQ(1, controller.handleKMLDataSource("77", a));
  ASSERT_EQ(1, controller.handleKMLDataSource("77", b));
  // Each text breaks one requirement: empty input, an array instead of an object, a number where
  // `visible` must be a boolean, an empty id list, and no id list. All must return false.
  for (const char* bad : {"", "[]", "{\"placemark\":{\"visible\":1,\"id\":[\"shop\"]}}",
                          "{\"placemark\":{\"visible\":false,\"id\":[]}}", "{\"placemark\":{\"visible\":false}}"}) {
    EXPECT_FALSE(controller.ApplyPlacemarkVisibility(bad)) << bad;
  }
  ASSERT_TRUE(controller.ApplyPlacemarkVisibility("{\"placemark\":{\"visible\":false,\"id\":[\"shop\"]}}"));
  // showAll makes the culling show every item, so the command has to be applied again in each
  // pass. The second round proves that it is not used up by the first.
  for (int frame = 0; frame < 2; ++frame) {
    SmartCullFrame cull;
    KmlCullView view = View();
    view.showAll = true;
    controller.OnCulling(view, cull);
    EXPECT_FALSE(a->m_items[0]->show) << frame;
    EXPECT_TRUE(b->m_items[0]->show) << frame;
  }
  // Events without a list switch every source.
  const uint8_t hidden = 0;
  // The event data is a single byte passed by address, 0 to hide and 1 to show. With a null list
  // the source holding "park" is hidden too, although the earlier command never named it.
  controller.HandleEvent(kSceneEventShow, &hidden, nullptr);
  EXPECT_FALSE(b->m_items[0]->show);
  const uint8_t shown = 1;
  const std::vector<std::string> ids{"shop"};
  controller.HandleEvent(kSceneEventShowAlso, &shown, &ids);
  // The name to look up is the placemark id, and the result must be the same object that the
  // manager holds for the item.
  EXPECT_EQ(controller.FindComponentByName("shop").get(),
            manager.GetComponent(static_cast<int32_t>(a->m_items[0]->getObjectId())).get());
}

TEST_F(KmlSceneControllerTest, PopsReplaceTheHighlightExpressionAndACancelRemovesIt) {
  // A reference into the controller's own registry. The test sets the flags and ids directly, and
  // updateAutoPopExpr then reads them and clears the flags.
  expression::AutoPopState& pop = controller.filterRegistry().m_popState;
  // Each step starts from the expression that the step before it left, so the table cannot be
  // reordered without changing the expected texts.
  struct Step {
    bool newPop;
    bool cancelled;
    const char* lastPop;
    std::vector<std::string> highlights;
    const char* expression;  // nullptr: none left
    std::vector<std::string> applied;
  };
  // The highlight ids are kept in a std::set, so they are written in sorted order: the step gives
  // "b" and "a", and the text lists "a" first.
  const std::string first = R"({"cur_placemark":"c1","ref_ids":[{"id":"a","action":1},{"id":"b","action":1}]})";
  const std::string second = R"({"cur_placemark":"c2","ref_ids":[]})";
  // In the third step neither flag is set, so the new id "c3" and the highlight "x" are ignored
  // and the second text stays. The fourth step cancels alone, which removes the expression without
  // applying anything.
  const Step steps[] = {
      {true, false, "c1", {"b", "a"}, first.c_str(), {}},
      // A new pop applies the old expression (putting it back) first; a
      // cancellation that comes with it is not reported apart.
      {true, true, "c2", {}, second.c_str(), {first}},
      // Nothing changed: nothing happens.
      {false, false, "c3", {"x"}, second.c_str(), {}},
      {false, true, "c3", {}, nullptr, {}},
  };
  for (const Step& step : steps) {
    // Only the logs are emptied between steps. The stored expression must survive, because the
    // next step applies or removes it.
    host.pops.applied.clear();
    host.pops.frames.clear();
    pop.m_bNewPop = step.newPop;
    pop.m_bCancelled = step.cancelled;
    pop.m_strLastPopId = step.lastPop;
    pop.m_setHighlightIds = std::set<std::string>(step.highlights.begin(), step.highlights.end());
    controller.updateAutoPopExpr();
    std::string text;
    const bool has = host.pops.expression(kHighlightExpressionKey, text);
    EXPECT_EQ(step.expression != nullptr, has) << step.lastPop;
    if (step.expression != nullptr) EXPECT_EQ(step.expression, text);
    EXPECT_EQ(step.applied, host.pops.applied) << step.lastPop;
    // Both flags are cleared by the call. If they stayed set, the next call would handle the same
    // pop or cancellation again.
    EXPECT_FALSE(pop.m_bNewPop);
    EXPECT_FALSE(pop.m_bCancelled);
    const bool changed = step.newPop || step.cancelled;
    // A step with a change asks for frames exactly once, even when a pop and a cancellation arrive
    // together. An idle step asks for none.
    EXPECT_EQ(changed ? std::vector<int32_t>{kPopRenderFrames} : std::vector<int32_t>{}, host.pops.frames);
  }
}

TEST_F(KmlSceneControllerTest, ReplayingTemplateAnimationsPutsTheirTargetsBackToTheStartState) {
  vitrel::SmartPtr<SmartGrid> grid = Grid("77", "pin");
  grid->SetComponentApi(&api);
  auto other = vitrel::MakeSmart<veld::LineData>();
  other->placemarkId = "other";
  manager.RegisterComponent(static_cast<int32_t>(other->getObjectId()), std::make_shared<ShowProbe>(other));
  grid->m_items.push_back(other);
  ASSERT_EQ(1, controller.handleKMLDataSource("77", grid));
  auto pop = vitrel::MakeSmart<CZvSmartMapAnimationData>();
  pop->m_strName = "pop";
  // This status is the start state that a replay writes back into the targets, so 3 is the value
  // expected below.
  pop->m_nStatus = 3;
  pop->addTarget("pin");
  pop->addTarget("other");
  // Put straight into the waiting list, which is where ReplayTemplateAnimations finds its
  // animations. Filing the grid is needed only to make the target components known by name.
  controller.waitingAnimations().push_back(pop);
  std::shared_ptr<veld::MapComponent> pin = controller.FindComponentByName("pin");
  // Only "pin" gets attributes. The component named "other" is left without them, to show that a
  // replay skips such a target instead of creating a record for it.
  pin->createAnimationAttributes();
  veld::AnimationAttribute* state = pin->findAnimationAttribute(kAnimationAttached);
  ASSERT_NE(nullptr, state);
  state->clearFlags();
  // Any value other than the start state 3 would do. With 9 and no flags set, each effect of a
  // replay becomes visible.
  state->setState(9);

  // Another name leaves it alone; the component without a state record
  // gets none.
  const std::vector<std::string> otherName{"fade"};
  controller.ReplayTemplateAnimations(&otherName, nullptr, false);
  EXPECT_EQ(9, state->getState());
  const std::vector<std::string> popName{"pop"};
  // The name matches, so the state goes from 9 to 3 and a flag is set. The last argument asks for
  // the animation player to be restarted, which the host counts once.
  controller.ReplayTemplateAnimations(&popName, nullptr, true);
  EXPECT_EQ(3, state->getState());
  EXPECT_TRUE(state->hasFlag(1));
  EXPECT_EQ(nullptr, controller.FindComponentByName("other")->findAnimationAttribute(kAnimationAttached));
  EXPECT_EQ(1, host.restarts);
  state->setState(9);
  // Without a list of names no animation is left out, so "pop" is replayed again. The last
  // argument is false, and the restart count stays at 1.
  controller.ReplayTemplateAnimations(nullptr, nullptr, false);
  EXPECT_EQ(3, state->getState());
  EXPECT_EQ(1, host.restarts);
}

}  // namespace
}  // namespace smartmap
