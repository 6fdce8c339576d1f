// The smart-map interface over a controller and a view stand-in: posted
// commands applied in order on the logic thread, synchronous operations
// and their thread test, and the immersive card states on a fake clock.
#include "smartmap/service/smart_interface.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_modules/base_api/map_poi.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace controllertest {
namespace {

// Commands called on smart are queued by the host, and RunPosted runs them and returns how many
// ran. A test moves host.thread away from kLogic to act as another thread, and puts it back before
// it expects work to be done.
class SmartInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = SetUpController(host);
    // The interface belongs to the controller and is borrowed here as a raw pointer. After a test
    // resets the controller, smart dangles and must not be used again.
    smart = controller->getSmartInterface();
    ASSERT_NE(nullptr, smart);
  }
  SmartSceneNode* Scene(const std::string& key) { return controller->findScene(Named(key)); }
  // The default scene is looked up by guid, because changeScene gives the same scene a new key
  // each time and a lookup by key would lose it.
  SmartSceneNode* DefaultScene() {
    SceneConfig config;
    config.guid = smart->defaultSceneGuid();
    return controller->findScene(config);
  }
  // A controller fresh from SetUpController already counts one configuration, so a test with one
  // opened scene expects 2, and 1 again after its removal.
  size_t Configs() { return controller->sceneConfigs().size(); }

  // The host is declared before the controller, so it is destroyed after it. The controller is set
  // up over this host and must not outlive it.
  FakeControllerHost host;
  std::unique_ptr<CZvSmartMapController> controller;
  CZvSmartInterfaceImpl* smart = nullptr;
};

TEST_F(SmartInterfaceTest, PostedCommandsApplyInOrderOnTheLogicThread) {
  // Posted from the host's thread; nothing happens until the logic thread
  // runs them.
  host.thread = kLogic + 1;
  // The refresh and the feature switches below are given before the scene is opened. They must be
  // kept for the key and handed to the scene when the open runs.
  smart->refreshScene("s", "early");
  smart->setFeatureDataOn(R"({"filterConfig":[{"featureCode":"park"}]})", "s");
  smart->openScene("s", "param1");
  // A second open of a key already open makes no second scene and does not replace the parameter,
  // so "param1" is still expected after both have run.
  smart->openScene("s", "param2");
  smart->setSceneVisible("s", false);
  smart->setFilterItem("zoo", R"({"placemarkId":["z"]})", "s");
  smart->refreshScene("s", "late");
  smart->setSceneVisible("s", true);
  smart->setSceneVisible("s", false);
  host.thread = kLogic;
  // The thread is back on the logic thread, yet the scene must still be absent: commands take
  // effect through RunPosted and not by the thread changing.
  EXPECT_EQ(nullptr, Scene("s"));
  EXPECT_EQ(9u, host.RunPosted());

  SmartSceneNode* scene = Scene("s");
  ASSERT_NE(nullptr, scene);
  // One scene with the first open's parameter and what waited for it.
  EXPECT_EQ(2u, Configs());
  EXPECT_EQ("param1", scene->config().sceneParam);
  EXPECT_TRUE(scene->opened());
  EXPECT_EQ((FeatureSwitches{{"park", true}}), scene->featureSwitches());
  // The later refresh parameter replaces the one that waited for the open, and the two refreshes
  // together leave a single tile request.
  EXPECT_EQ("late", scene->refreshParam());
  EXPECT_EQ(1, scene->tileRequests());
  EXPECT_EQ(1u, scene->filterItems().count("zoo"));
  // The visibility commands in their order: the last one holds.
  EXPECT_EQ(3, scene->visibilityUpdates());
  EXPECT_FALSE(scene->visible());
  // The list is compared whole, so an extra label refresh caused by the open or by the filter
  // would fail here just as a lost one would.
  EXPECT_EQ((std::vector<int32_t>{kSmartLabelRefreshSource, kSmartLabelRefreshSource, kSmartLabelRefreshSource}),
            host.refreshes);

  smart->removeSceneWithKey("s");
  host.RunPosted();
  EXPECT_EQ(nullptr, Scene("s"));
  EXPECT_EQ(1u, Configs());
}

// Empty keys and empty data must be dropped without making a scene, sending a report or disturbing
// a scene that is already open.
TEST_F(SmartInterfaceTest, CommandsThatNameNothingChangeNothing) {
  smart->openScene("", "p");
  veld::SmartBusiHandledSceneParams empty;
  smart->openScene(empty);
  smart->openSceneWithPBData("k", "", 1, 2);
  smart->openSceneWithPBData("", "data", 1, 2);
  smart->changeCardAnimationState("", 1, veld::kCardAnimationEnter);
  smart->removeSceneWithKey("");
  // Showing content makes no default scene by itself. It is changeScene that makes one, and
  // setShowContent(false) that takes it away.
  smart->setShowContent(true);
  smart->setTimeLineAnimationParam("{}", "");
  smart->setAlphaContent(0.5, "");
  host.RunPosted();
  EXPECT_EQ(1u, Configs());
  // The card command with an empty id is dropped before any result is reported. That differs from
  // a named id without a card, which reports kImmersiveNotApplied.
  EXPECT_EQ(0u, host.reports.size());
  // Scene data for a key already open is ignored; the scene stays.
  smart->openScene("k", "");
  smart->openSceneWithPBData("k", "data", 1, 2);
  host.RunPosted();
  EXPECT_EQ(2u, Configs());
}

TEST_F(SmartInterfaceTest, TheDefaultSceneIsMadeByChangeSceneAndRemovedByShowContent) {
  EXPECT_EQ(nullptr, DefaultScene());
  // Commands without a key address the default scene: none yet.
  smart->setSceneVisible("", false);
  smart->cleanCache("");
  host.RunPosted();
  // Neither command may make the default scene as a side effect, so the count stays at the one
  // configuration the controller starts with.
  EXPECT_EQ(1u, Configs());

  smart->changeScene("first");
  host.RunPosted();
  SmartSceneNode* scene = DefaultScene();
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ("first", scene->config().sceneKey);
  // Guid and key must lead to the same node, so the pointers are compared and not just checked for
  // null.
  EXPECT_EQ(scene, Scene("first"));
  // Changed again: the same scene names itself by the new key.
  smart->changeScene("second");
  smart->setSceneVisible("", false);
  host.RunPosted();
  // The pointer equals the one from before the second change, which shows that the scene was
  // renamed in place and not removed and made again.
  EXPECT_EQ(scene, DefaultScene());
  EXPECT_EQ("second", scene->config().sceneKey);
  EXPECT_FALSE(scene->visible());
  // The guid is returned at once, while the content itself is still queued. After the run the
  // scene must hold the content under that same guid, so a caller can match the two.
  const uint32_t guid = smart->setSelectedContent("{\"sel\":1}", "");
  host.RunPosted();
  ASSERT_EQ(1u, scene->selectedContents().size());
  EXPECT_EQ(guid, scene->selectedContents()[0].first);

  smart->setShowContent(false);
  host.RunPosted();
  EXPECT_EQ(nullptr, DefaultScene());
  EXPECT_EQ(1u, Configs());
}

TEST_F(SmartInterfaceTest, SelectedContentGetsANewGuidEveryCall) {
  std::set<uint32_t> guids;
  for (int i = 0; i < 5; ++i) guids.insert(smart->setSelectedContent("{}", "missing"));
  // A set drops duplicates, so five entries after five calls prove that the guids differ. Zero is
  // kept out of the range because a detached handle returns it to say that nothing was set.
  EXPECT_EQ(5u, guids.size());
  EXPECT_EQ(0u, guids.count(0));
  host.RunPosted();
  // Content for an unknown key must not open a scene for it.
  EXPECT_EQ(nullptr, Scene("missing"));
}

// The Sync calls, setSceneOrigin and changeMapModeState act directly instead of being posted, so
// each has to refuse a caller on another thread. The same scene is used for both halves, which
// makes the thread the only difference.
TEST_F(SmartInterfaceTest, SynchronousCallsOffTheLogicThreadDoNothing) {
  smart->openScene("s", "");
  host.RunPosted();
  SmartSceneNode* scene = Scene("s");
  ASSERT_NE(nullptr, scene);
  host.thread = kLogic + 1;
  smart->setSceneVisibleSync("s", false);
  smart->cleanTileCacheSync("s");
  EXPECT_FALSE(smart->setSceneOrigin("s", 116.0, 39.0, 0.0));
  host.mode = {2, 0, 5};
  smart->changeMapModeState({2, 0, 5});
  host.thread = kLogic;
  // The state is read back on the logic thread and without RunPosted, so a call that had acted
  // directly would show up here.
  EXPECT_TRUE(scene->visible());
  EXPECT_EQ(0, scene->tileCacheClears());
  EXPECT_TRUE(host.refreshes.empty());
  EXPECT_EQ(2u, Configs());

  // On the logic thread they act.
  smart->setSceneVisibleSync("s", false);
  smart->cleanTileCacheSync("s");
  EXPECT_FALSE(scene->visible());
  EXPECT_EQ(1, scene->tileCacheClears());
  // One refresh is expected for the two calls together. The list was empty up to this point, so
  // nothing from the refused calls is counted.
  EXPECT_EQ((std::vector<int32_t>{kSmartLabelRefreshSource}), host.refreshes);
  // A scene that is not a package scene takes no origin; the call is still
  // accepted.
  EXPECT_TRUE(smart->setSceneOrigin("s", 116.0, 39.0, 0.0));
  EXPECT_FALSE(smart->setSceneOrigin("", 116.0, 39.0, 0.0));
  // Unlike cleanTileCacheSync, this one is posted. The scene's count goes from 1 to 2 only after
  // RunPosted.
  smart->cleanAllCache();
  host.RunPosted();
  EXPECT_EQ(2, scene->tileCacheClears());
}

TEST_F(SmartInterfaceTest, TapOperationsReachTheNamedSceneAndTheViewsHandler) {
  host.makeScenes = true;
  smart->openScene("s", "");
  host.RunPosted();
  SmartSceneNode* scene = Scene("s");
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->scene());

  // The posture call answers true for an open scene on the logic thread. An unknown key, an empty
  // key and a foreign thread are each tried alone, so every refusal has one cause.
  veld::SmartPostureDesc desc;
  desc.nPostureAttr = 4;
  EXPECT_TRUE(smart->setMapPosture(desc, "s"));
  EXPECT_FALSE(smart->setMapPosture(desc, "absent"));
  EXPECT_FALSE(smart->setMapPosture(desc, ""));
  host.thread = kLogic + 1;
  EXPECT_FALSE(smart->setMapPosture(desc, "s"));
  host.thread = kLogic;

  // Batch states wait for nothing: a scene without the placemarks keeps
  // no state, and null arguments are refused.
  int32_t on = 1;
  std::vector<std::string> ids{"p"};
  // These calls return nothing that could be checked. The test asks only that they come back, with
  // a null state and a null id list among them.
  smart->setDataStateBatch(0, &on, &ids, "s");
  smart->setDataStateBatch(0, nullptr, &ids, "s");
  smart->setDataStateBatch(0, &on, nullptr, "s");
  smart->clearSelectedAliasId();

  // The handler notes each call before it looks at the poi, so seen shows which calls got through
  // to it, whatever it answered.
  struct Handler : SmartSelectionHandler {
    bool handleSelectedPoi(const veld::MapPoi* poi, const std::string& events) override {
      seen.push_back(events);
      return poi != nullptr;
    }
    std::vector<std::string> seen;
  } handler;
  veld::MapPoi poi;
  EXPECT_FALSE(smart->handleSelectedPoi(&poi, "before"));
  smart->setSelectionHandler(&handler);
  EXPECT_TRUE(smart->handleSelectedPoi(&poi, "events"));
  // The interface itself refuses a null poi. Had the call been passed on, "null" would have been
  // added to seen, and the next check would fail.
  EXPECT_FALSE(smart->handleSelectedPoi(nullptr, "null"));
  EXPECT_EQ(std::vector<std::string>{"events"}, handler.seen);
  // The handler lives on this test's stack while the interface lives until the fixture goes, so
  // the pointer has to be taken back before the function returns.
  smart->setSelectionHandler(nullptr);
}

TEST_F(SmartInterfaceTest, ScenesReadyAndBusinessScenes) {
  // No scenes at all: ready.
  FakeControllerHost bare;
  // This controller and interface are built directly, without SetUpController, to get a view with
  // no scenes at all. The fixture's own interface is asked afterwards and must be ready too.
  CZvSmartMapController idle(&bare);
  CZvSmartInterfaceImpl lonely(&idle);
  EXPECT_TRUE(lonely.isAllScenesReady());
  EXPECT_TRUE(smart->isAllScenesReady());

  veld::SmartBusiHandledSceneParams params;
  params.sceneKey = "pkg";
  params.styleKind = 5;  // two low bits: 1
  params.flag = 1;
  params.styleManagerGuid = 77;
  params.coordinateMode = 1;
  params.collisionSwitch = 1;
  smart->openScene(params);
  host.RunPosted();
  SmartSceneNode* scene = Scene("pkg");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(kSceneTypePackage, scene->config().sceneType);
  // The integer fields of the parameters are spread over two places: the coordinate mode and the
  // flag go into the scene's configuration, while style kind, style manager and collision switch
  // go to the node.
  EXPECT_EQ(1, scene->config().coordinateStrategy);
  EXPECT_TRUE(scene->config().serviceFlag);
  EXPECT_EQ(1, scene->styleKind());
  EXPECT_EQ(77u, scene->styleManagerGuid());
  EXPECT_TRUE(scene->collisionOn());
  // Its own style manager stays when the view's changes.
  controller->setStyleManagerGuid(5);
  EXPECT_EQ(77u, scene->styleManagerGuid());

  // Its local frame takes the host's origin.
  ASSERT_NE(nullptr, scene->scene());
  // The shared pointer is kept in a variable because local points into the same object and is used
  // until the end of the test.
  const std::shared_ptr<SmartCoordinateConverter> converter = SceneCoordinateConverter(*scene->scene());
  // Coordinate mode 1 must give the scene a local-frame converter. With another kind of converter
  // the cast yields null and the assert stops the test before it is used.
  auto* local = dynamic_cast<SmartEnuConverter*>(converter.get());
  ASSERT_NE(nullptr, local);
  EXPECT_TRUE(smart->setSceneOrigin("pkg", 116.4, 39.9, 12.0));
  host.RunPosted();
  double lon = 0.0, lat = 0.0, height = 0.0;
  local->origin(lon, lat, height);
  // The doubles are compared exactly: the origin has to come back as given, with no rounding or
  // conversion on the way.
  EXPECT_EQ(116.4, lon);
  EXPECT_EQ(39.9, lat);
  EXPECT_EQ(12.0, height);
}

// A scene card that records its style states and answers the collision
// test as told.
class CardProbe : public veld::MapComponent {
 public:
  CardProbe(const veld::MapDataPtr& item, bool collides) : veld::MapComponent(item), m_collides(collides) {
    setKind(veld::kComponentKindStandardCard);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // The answer is fixed when the probe is made, so a test can set up a shown card that still may
  // not take part in collision.
  bool CanCollision(vitrel::Framework*) const override { return m_collides; }
  bool UpdateStyleData(int32_t state) override {
    // States are appended and not overwritten, so a test sees how often and in what order a card
    // was updated, not just where it ended.
    states.push_back(state);
    return true;
  }
  std::vector<int32_t> states;

 private:
  bool m_collides;
};

// Scenes of the view with one content grid of cards each.
class SmartInterfaceCardsTest : public SmartInterfaceTest {
 protected:
  // The scenes release their grids' components before the manager goes.
  void TearDown() override {
    // The manager is a member of this class and the controller one of the base class, so C++ would
    // destroy the manager first. Clearing the grids and resetting the controller here turns that
    // order round.
    grids.clear();
    controller.reset();
  }
  // A card of the scene's grid: style keys (main, sub), shown, collides.
  std::shared_ptr<CardProbe> AddCard(SmartSceneNode& node, int32_t mainKey, int32_t subKey, bool shown, bool collides) {
    auto point = vitrel::MakeSmart<veld::PointData>();
    point->mainKey = mainKey;
    point->subKey = subKey;
    point->showFlag2 = shown;
    auto card = std::make_shared<CardProbe>(point, collides);
    // The component is registered under the point's object id. The grid lists just the point, so
    // this id is what connects a grid item with its card.
    manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()), card);
    // A reference into the map, so assigning to it below fills the map's entry. The first card of
    // a node finds a null pointer here, and later cards find the grid already made.
    vitrel::SmartPtr<SmartGrid>& grid = grids[&node];
    if (!grid) {
      grid = vitrel::MakeSmart<SmartGrid>(nullptr, nullptr);
      // The grid is handed to the scene once, while it is still empty. Cards added later reach the
      // scene because both share the same grid object.
      EXPECT_EQ(1, node.scene()->controller().handleKMLDataSource(node.config().sceneKey, grid));
      // The scene without a view has no components of its own.
      grid->SetComponentApi(&api);
    }
    grid->m_items.push_back(point);
    return card;
  }
  // Opening through the parameter struct makes a package scene, while opening by key and parameter
  // has no place for a collision switch. The result may be null, so callers check it first.
  SmartSceneNode* OpenPackage(const std::string& key, int32_t collisionSwitch) {
    veld::SmartBusiHandledSceneParams params;
    params.sceneKey = key;
    params.collisionSwitch = collisionSwitch;
    smart->openScene(params);
    host.RunPosted();
    return Scene(key);
  }

  SceneComponentManager manager;
  // The api keeps the manager's address, so the manager has to stay declared before it.
  DynamicSceneApi api{&manager};
  std::map<SmartSceneNode*, vitrel::SmartPtr<SmartGrid>> grids;
};

TEST_F(SmartInterfaceCardsTest, CollisionTakesTheShownCardsOfScenesWithTheSwitchOn) {
  SmartSceneNode* on = OpenPackage("on", 1);
  SmartSceneNode* off = OpenPackage("off", 0);
  smart->openScene("plain", "");
  host.RunPosted();
  SmartSceneNode* plain = Scene("plain");
  ASSERT_TRUE(on != nullptr && off != nullptr && plain != nullptr);
  ASSERT_TRUE(on->scene() != nullptr && off->scene() != nullptr && plain->scene() != nullptr);
  // This card meets every condition. Each of the other four misses exactly one: not shown, cannot
  // collide, switch off, or a scene opened without a switch. A condition that was lost would
  // therefore add a second entry to the result.
  std::shared_ptr<CardProbe> taken = AddCard(*on, 1, 2, true, true);
  AddCard(*on, 1, 3, false, true);  // its second flag is off
  AddCard(*on, 1, 4, true, false);  // cannot collide now
  AddCard(*off, 1, 5, true, true);
  AddCard(*plain, 1, 6, true, true);

  std::vector<std::shared_ptr<veld::MapComponent>> out;
  smart->collectCollisionRenderObjs(out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(taken, out[0]);
  // Off the logic thread: nothing.
  host.thread = kLogic + 1;
  std::vector<std::shared_ptr<veld::MapComponent>> none;
  smart->collectCollisionRenderObjs(none);
  EXPECT_TRUE(none.empty());
}

TEST_F(SmartInterfaceCardsTest, ARuleGroupSetsAndResetsTheStyleOfTheCardsItNames) {
  SmartSceneNode* scene = OpenPackage("pkg", 0);
  ASSERT_TRUE(scene != nullptr && scene->scene() != nullptr);
  std::shared_ptr<CardProbe> first = AddCard(*scene, 7, 1, true, false);
  std::shared_ptr<CardProbe> second = AddCard(*scene, 7, 2, false, false);
  std::shared_ptr<CardProbe> other = AddCard(*scene, 8, 1, true, false);
  // A style key carries the main key in its upper 32 bits and the sub key in the lower ones, so
  // (7, 1) becomes 0x0000000700000001. The 7 has to be 64 bits wide before the shift, since
  // shifting a 32-bit value by 32 is undefined.
  const uint64_t key71 = (uint64_t{7} << 32) | 1;
  const uint64_t key72 = (uint64_t{7} << 32) | 2;
  SmartStyleRule a;
  a.styleKeys = {key71};
  a.styleValue = 3;
  SmartStyleRule b;
  b.styleKeys = {key72, key71};
  b.styleValue = 9;
  // Rule groups are found by a pair of numbers, the same two that updateComponentStyle takes
  // first. Both have to match, as the calls with (12, 4) and (11, 5) show.
  host.styleRules[{11, 4}] = {a, b};

  smart->updateComponentStyle(11, 4, true);
  // The first card is named by both rules and gets 3 and then 9: the rules are applied one by one
  // in their order, and the last one decides the look.
  EXPECT_EQ((std::vector<int32_t>{3, 9}), first->states);
  // This card is not shown and is updated all the same, so the style of a hidden card is already
  // right when it appears.
  EXPECT_EQ((std::vector<int32_t>{9}), second->states);
  smart->updateComponentStyle(11, 4, false);
  // Resetting sends -1 once for each rule that names the card, hence two more entries and four in
  // total.
  EXPECT_EQ((std::vector<int32_t>{3, 9, -1, -1}), first->states);
  // A missing table or group, or a call off the logic thread: nothing.
  smart->updateComponentStyle(12, 4, true);
  smart->updateComponentStyle(11, 5, true);
  host.thread = kLogic + 1;
  smart->updateComponentStyle(11, 4, true);
  EXPECT_EQ(4u, first->states.size());
  EXPECT_TRUE(other->states.empty());
}

TEST_F(SmartInterfaceTest, TouchSelectionAsksTheViewsHandlerOverThisViewsScenes) {
  smart->openScene("a", "");
  smart->openScene("b", "");
  host.RunPosted();
  struct Handler : SmartSelectionHandler {
    bool handleSelectedPoi(const veld::MapPoi*, const std::string&) override { return false; }
    bool selectRenderObjs(const std::vector<int32_t>& guids, int32_t winx, int32_t, int32_t, std::string& events,
                          bool& clicked, int32_t* index, std::unique_ptr<veld::MapPoi>& poi) override {
      seen = guids;
      // A miss leaves all outputs as they were. The false that the test later finds in clicked
      // must therefore come from the interface and not from this handler.
      if (winx < 0) return false;
      events = "events";
      clicked = true;
      if (index != nullptr) *index = 1;
      poi = std::make_unique<veld::MapPoi>();
      poi->poiId = "hit";
      return true;
    }
    std::vector<int32_t> seen;
  } handler;
  std::string events;
  // It starts as true so that the first call, which has no handler to ask, can be seen to clear
  // it.
  bool clicked = true;
  int32_t index = 0;
  std::unique_ptr<veld::MapPoi> poi;
  // Without the view's handler nothing is hit.
  EXPECT_FALSE(smart->onTouchToSelectRenderObjs(10, 20, 5, events, clicked, &index, poi));
  EXPECT_FALSE(clicked);
  smart->setSelectionHandler(&handler);
  ASSERT_TRUE(smart->onTouchToSelectRenderObjs(10, 20, 5, events, clicked, &index, poi));
  ASSERT_NE(nullptr, poi);
  EXPECT_EQ("hit", poi->poiId);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(1, index);
  std::vector<int32_t> guids;
  controller->collectSceneGuids(kEngine, guids);
  EXPECT_EQ(guids, handler.seen);
  // The configuration present from the start counts along with "a" and "b", which makes three
  // guids offered to the handler.
  EXPECT_EQ(3u, guids.size());
  // A miss resets the card-close flag.
  EXPECT_FALSE(smart->onTouchToSelectRenderObjs(-1, 20, 5, events, clicked, &index, poi));
  EXPECT_FALSE(clicked);
  smart->setSelectionHandler(nullptr);
}

// The handle is a separate object that the host can hold for as long as it likes. It passes calls
// on while the interface exists and must turn inert, not dangle, once the interface is gone.
TEST_F(SmartInterfaceTest, TheHandleForwardsWhileTheInterfaceLives) {
  vitrel::SmartPtr<SmartInterfaceHandle> handle = smart->getInterfaceHandle();
  ASSERT_TRUE(handle);
  EXPECT_EQ(SmartInterfaceHandle::kType, handle->type());
  handle->openScene("h", "param");
  handle->setSceneVisible("h", false);
  EXPECT_NE(0u, handle->setSelectedContent("{}", "h"));
  host.RunPosted();
  SmartSceneNode* scene = Scene("h");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ("param", scene->config().sceneParam);
  EXPECT_FALSE(scene->visible());
  EXPECT_EQ(1u, scene->selectedContents().size());
  handle->removeSceneWithKey("h");
  host.RunPosted();
  EXPECT_EQ(nullptr, Scene("h"));
  // The host keeps the handle past the interface: it forwards nothing.
  controller.reset();
  EXPECT_FALSE(handle->attached());
  handle->openScene("late", "");
  EXPECT_EQ(0u, handle->setSelectedContent("{}", "late"));
  // Zero shows that the detached handle did not even post a command. One that was posted earlier,
  // while the interface lived, would still be counted when it runs.
  EXPECT_EQ(0u, host.RunPosted());
}

TEST_F(SmartInterfaceTest, WithoutAPosterCommandsAreDropped) {
  host.poster = false;
  smart->openScene("s", "");
  // The poster returns before the queue is run, so the zero below means that the command was
  // dropped when it was called and not merely delayed.
  host.poster = true;
  EXPECT_EQ(0u, host.RunPosted());
  EXPECT_EQ(nullptr, Scene("s"));
  // A command posted before the interface went does nothing when it runs.
  smart->openScene("late", "");
  controller.reset();
  // The count of 1 shows that the queued command did run after the controller was destroyed, so it
  // must find out for itself that its interface is gone.
  EXPECT_EQ(1u, host.RunPosted());
}

TEST_F(SmartInterfaceTest, LogsCarryLengthsNotHostTextsOrPositions) {
  loadtest::LogCapture log;
  // Each text carries a distinctive ending, so a search for it in the log cannot match ordinary
  // wording by chance.
  const std::string key = "scene-key-Q7";
  const std::string json = R"({"filterConfig":[{"featureCode":"code-Z9"}]})";
  smart->openScene(key, "param-P3");
  smart->setFeatureDataOn(json, key);
  smart->setFilterItem("code-Z9", R"({"placemarkId":["pm-W4"]})", key);
  smart->refreshScene(key, "refresh-R2");
  smart->setSelectedContent("{\"sel\":\"content-C8\"}", key);
  smart->setTimeLineAnimationParam("{\"t\":\"time-T6\"}", key);
  smart->openSceneWithPBData("other-key-K5", "data-D1", 0, 0);
  smart->UpdatePoiClickInfo(key, "click-L0");
  host.RunPosted();
  SmartMapMessage first;
  first.type = kSmartMessageFirstFrame;
  first.engineId = kEngine;
  controller->onMessage(first);
  controller->updateGPSLocation({116.123456, 39.654321, 8.0});
  // Without this check the search for the texts would also pass if nothing had been logged at all.
  ASSERT_FALSE(log.lines.empty());
  // Lengths stand for the texts (the interface and the scene log the open).
  EXPECT_LE(1u, log.Count("openScene sceneKey length: 12"));
  EXPECT_EQ(1u, log.Count("refresh param length: 10"));
  // The positions are searched by their first digits, so 116.123456 is found whether it is printed
  // with two decimals or six.
  for (const char* secret : {"scene-key-Q7", "param-P3", "code-Z9", "pm-W4", "refresh-R2", "content-C8", "time-T6",
                             "other-key-K5", "data-D1", "click-L0", "116.12", "39.65"}) {
    EXPECT_EQ(0u, log.Count(secret)) << secret;
  }
}

// --- immersive card states ---------------------------------------------------

TEST_F(SmartInterfaceTest, AnEnteredCardStateEndsOnlyOnceItsDurationIsExceeded) {
  auto card = std::make_shared<FakeCard>(300);
  host.cards["poi"] = card;
  // Time comes from the host's clock, which the test sets by hand, so the edges below are exact to
  // the millisecond.
  host.nowMs = 1000;
  smart->changeCardAnimationState("poi", 6, veld::kCardAnimationEnter);
  host.RunPosted();
  ASSERT_EQ(1u, card->calls.size());
  EXPECT_EQ(std::make_tuple(6, veld::kCardAnimationEnter, veld::kCardAnimationTriggerDefault), card->calls[0]);
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ(std::make_tuple(static_cast<int32_t>(kEngine), kImmersiveEntered, 6, std::string("poi")), host.reports[0]);

  // Entering again keeps the first entry's start and duration.
  host.nowMs = 1200;
  card->duration = 5000;
  smart->changeCardAnimationState("poi", 6, veld::kCardAnimationEnter);
  host.RunPosted();
  const ImmersiveCardTimers::Entry* entry = smart->immersiveTimers()->find("poi");
  ASSERT_NE(nullptr, entry);
  // Had the second entry replaced the first, the state would run from 1200 for 5000 ms and the
  // frames below would not end it.
  EXPECT_EQ(1000, entry->startMs);
  EXPECT_EQ(300, entry->durationMs);

  // Entered at 1000 for 300 ms: at 1300 exactly 300 have passed, which does not exceed the
  // duration, and at 1301 the state ends.
  const struct {
    int64_t now;
    bool expired;
  } frames[] = {{1299, false}, {1300, false}, {1301, true}};
  for (const auto& frame : frames) {
    host.nowMs = frame.now;
    smart->onLogicFrame(kSmartLogicFrameCode);
    smart->onLogicFrame(1);  // other codes are ignored
    EXPECT_EQ(frame.expired, smart->immersiveTimers()->find("poi") == nullptr) << frame.now;
  }
  // When the time is up, the card gets a leave call with the state it was entered with, and the
  // host is told by a report for the same id.
  EXPECT_EQ(std::make_tuple(6, veld::kCardAnimationLeave, 0), card->calls.back());
  EXPECT_EQ(std::make_tuple(static_cast<int32_t>(kEngine), kImmersiveLeft, 6, std::string("poi")), host.reports.back());
}

TEST_F(SmartInterfaceTest, CardStateResultsForTheHost) {
  // One row gives the situation and what should follow: the result codes the host sees, how often
  // the card was called, and whether a timer is left running.
  struct Case {
    const char* name;
    bool card;
    int32_t duration;
    int32_t changeType;
    bool sink;
    std::vector<int32_t> codes;
    size_t cardCalls;
    bool timer;
  };
  // A card without a duration is still called once, but it gets no timer and counts as not
  // applied. Without a sink there is nobody to tell, yet the timer must run so that the card
  // leaves its state later.
  const Case cases[] = {
      {"no card", false, 100, veld::kCardAnimationEnter, true, {kImmersiveNotApplied}, 0, false},
      {"no duration", true, 0, veld::kCardAnimationEnter, true, {kImmersiveNotApplied}, 1, false},
      {"leave without entry", true, 100, veld::kCardAnimationLeave, true, {kImmersiveLeft}, 1, false},
      {"other change type", true, 100, 7, true, {}, 1, false},
      {"no sink", true, 100, veld::kCardAnimationEnter, false, {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own host and controller, so no timer or report carries over from the row
    // before.
    FakeControllerHost view;
    view.sink = c.sink;
    auto card = std::make_shared<FakeCard>(c.duration);
    // The card object exists in every row but is only registered when the row asks for it, so
    // calls can be read even where the host has no card.
    if (c.card) view.cards["p"] = card;
    std::unique_ptr<CZvSmartMapController> local = SetUpController(view);
    local->getSmartInterface()->changeCardAnimationState("p", 3, c.changeType);
    view.RunPosted();
    std::vector<int32_t> codes;
    for (const auto& report : view.reports) codes.push_back(std::get<1>(report));
    EXPECT_EQ(c.codes, codes);
    EXPECT_EQ(c.cardCalls, card->calls.size());
    ImmersiveCardTimers* timers = local->getSmartInterface()->immersiveTimers();
    ASSERT_NE(nullptr, timers);
    EXPECT_EQ(c.timer, timers->find("p") != nullptr);
  }
}

}  // namespace
}  // namespace controllertest
}  // namespace smartmap
