// The smart-map controller over a view stand-in: scenes created, found and
// removed by key and guid, operations kept for scenes that do not exist yet,
// open layers, the GPS position, map-mode scenes and the controller's
// messages.
#include "smartmap/service/smart_map_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace controllertest {
namespace {

// Runs a real controller against a fake view host and checks the scenes, configurations and host
// calls that result. The fixture builds one controller per test with the host already on the logic
// thread; tests that vary the view's settings build their own host and controller inside a loop.
// Work enters through direct calls or through messages, and much of it is applied only after the
// first-frame message. Two records matter throughout: the list of scene configurations and the
// live scene nodes, which can differ, since a configuration may exist without a node. Operations
// for a missing scene are kept by key and handed over when that scene is created.
const char kSwitchesOn[] = R"({"filterConfig":[{"featureCode":"park"},{"featureCode":"zoo"},{"other":1}]})";

class SmartMapControllerTest : public ::testing::Test {
 protected:
  // Setup already records the global scene, so configuration counts in the tests start at one.
  void SetUp() override { controller = SetUpController(host); }

  // Counts configurations rather than looking up a scene, so it also notices duplicates and
  // configurations that have no live scene.
  int32_t ConfigsWithKey(const std::string& key) {
    int32_t count = 0;
    for (const SceneConfig& config : controller->sceneConfigs()) count += config.sceneKey == key ? 1 : 0;
    return count;
  }
  // Takes a fresh guid each time, so creating the same key twice does not collide on the guid.
  // Returns null when the controller refuses the creation.
  SmartSceneNode* Create(const std::string& key, int32_t type = kSceneTypeKml) {
    SceneConfig config = Named(key);
    config.guid = SmartMapHelper::NextSceneGuid();
    config.sceneType = type;
    return controller->createKMLSceneNode(config);
  }
  // The first frame opens the scene of the host's current mode, so a test that cares about it sets
  // host.mode before calling this.
  void FirstFrame() {
    SmartMapMessage message;
    message.type = kSmartMessageFirstFrame;
    message.engineId = kEngine;
    controller->onMessage(message);
  }

  // Declared before the controller so that it is destroyed after it; the controller works against
  // this host until it goes.
  FakeControllerHost host;
  std::unique_ptr<CZvSmartMapController> controller;
};

TEST_F(SmartMapControllerTest, StartRecordsTheGlobalSceneWithTheViewsStores) {
  ASSERT_EQ(1u, controller->sceneConfigs().size());
  const SceneConfig& global = controller->sceneConfigs()[0];
  EXPECT_EQ("{\"customJson\":global}", global.sceneKey);
  EXPECT_EQ(kEngine, global.engineId);
  // Both the numeric id and its text come from the hash of the key, so equal keys give equal ids.
  EXPECT_EQ(static_cast<int64_t>(SmartMapHelper::SceneKeyHash(global.sceneKey)), global.sceneId);
  EXPECT_EQ(std::to_string(SmartMapHelper::SceneKeyHash(global.sceneKey)), global.sceneIdText);
  EXPECT_EQ("smart_clickv2.kpz", global.clickStoreName);
  EXPECT_EQ("smartmap_file_cache_", global.fileCachePrefix);
  EXPECT_EQ(kLogic, global.logicThreadId);
  ASSERT_NE(nullptr, controller->globalScene());
  // The global scene carries the open layers; it is not opened.
  EXPECT_FALSE(controller->globalScene()->opened());
  EXPECT_NE(nullptr, controller->getSmartInterface());
  EXPECT_NE(nullptr, controller->frequencyCache());
}

TEST_F(SmartMapControllerTest, KeyHashAndGeneratedKeys) {
  // h = h * 131 + byte over unsigned bytes, in 32 bits.
  EXPECT_EQ(0u, SmartMapHelper::SceneKeyHash(""));
  EXPECT_EQ(97u, SmartMapHelper::SceneKeyHash("a"));
  // 97 * 131 + 98 = 12805.
  EXPECT_EQ(97u * 131u + 98u, SmartMapHelper::SceneKeyHash("ab"));
  // Read as a signed char this byte would be -1 and the hash 4294967295, so the bytes must be
  // widened as unsigned.
  EXPECT_EQ(255u, SmartMapHelper::SceneKeyHash("\xff"));
  // 64 characters overflow 32 bits many times over; the loop repeats the rule with the same
  // wrap-around, which unsigned arithmetic defines.
  uint32_t h = 0;
  const std::string longKey(64, 'z');
  for (char c : longKey) h = h * 131u + static_cast<uint8_t>(c);
  EXPECT_EQ(h, SmartMapHelper::SceneKeyHash(longKey));
  // The key has a mapTime field that stays 0, as only mode and state are passed in. That is what
  // lets all map times of a state share a scene.
  EXPECT_EQ("{\"mapMode\":2,\"mapTime\":0,\"mapState\":5}", SmartMapHelper::ModeSceneKey(2, 5, false));
  EXPECT_EQ("{\"mapMode\":2,\"mapTime\":0,\"mapState\":5,\"service\":\"ozk\"}",
            SmartMapHelper::ModeSceneKey(2, 5, true));
  EXPECT_EQ("{\"mapActive\":1}", SmartMapHelper::MapActiveSceneKey());
  const int32_t a = SmartMapHelper::NextSceneGuid();
  const int32_t b = SmartMapHelper::NextSceneGuid();
  EXPECT_GT(a, 47);
  EXPECT_NE(a, b);
}

TEST_F(SmartMapControllerTest, CreationRecordsByEngineAndKindAndRemovalNeedsAGuid) {
  // Another view's engine id: nothing recorded.
  SceneConfig other = Named("other");
  // The key is new and the guid is valid, so the engine id is the only reason to refuse.
  other.engineId = kEngine + 1;
  other.guid = SmartMapHelper::NextSceneGuid();
  EXPECT_EQ(nullptr, controller->createKMLSceneNode(other));
  EXPECT_EQ(0, ConfigsWithKey("other"));
  // An unknown scene kind: no scene, the configuration stays recorded.
  EXPECT_EQ(nullptr, Create("kind4", 4));
  EXPECT_EQ(1, ConfigsWithKey("kind4"));
  std::vector<int32_t> guids;
  controller->collectSceneGuids(kEngine, guids);
  // The global scene and the kind 4 configuration: guids are collected from the recorded
  // configurations, with or without a live scene.
  EXPECT_EQ(2u, guids.size());
  EXPECT_EQ(nullptr, controller->findScene(Named("kind4")));
  guids.clear();
  controller->collectSceneGuids(kEngine + 1, guids);
  EXPECT_TRUE(guids.empty());

  SmartSceneNode* scene = Create("a");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(scene, controller->findScene(Named("a")));
  // A second creation under a live scene's guid is refused: the first scene lives on, listed once.
  SceneConfig again = Named("b");
  // A new key under a guid already in use: the guid decides, and the refused configuration must
  // not be recorded either.
  again.guid = scene->guid();
  EXPECT_EQ(nullptr, controller->createKMLSceneNode(again));
  EXPECT_EQ(scene, controller->findScene(Named("a")));
  EXPECT_EQ(1, ConfigsWithKey("a"));
  EXPECT_EQ(0, ConfigsWithKey("b"));
  // Removal by key alone (guid 0) does nothing.
  controller->RemoveSceneNode(Named("a"));
  EXPECT_EQ(scene, controller->findScene(Named("a")));
  // Only the guid is filled in, which is enough both to find the scene and to remove it.
  SceneConfig byGuid;
  byGuid.guid = scene->guid();
  EXPECT_EQ(scene, controller->findScene(byGuid));
  controller->RemoveSceneNode(byGuid);
  EXPECT_EQ(nullptr, controller->findScene(Named("a")));
  EXPECT_EQ(0, ConfigsWithKey("a"));
}

// Two lookups use two keys. findScene matches the key the scene was created under, while
// findSceneForEvent matches the key it shows now, so after changeScene each finds the scene by a
// key the other rejects.
TEST_F(SmartMapControllerTest, AChangedSceneIsFoundByItsOldKeyAndItsEventsByTheNewOne) {
  SmartSceneNode* scene = Create("old");
  ASSERT_NE(nullptr, scene);
  scene->changeScene("new");
  EXPECT_EQ(scene, controller->findScene(Named("old")));
  EXPECT_EQ(nullptr, controller->findScene(Named("new")));
  EXPECT_EQ(scene, controller->findSceneForEvent(Named("new")));
  EXPECT_EQ(nullptr, controller->findSceneForEvent(Named("old")));
  SceneConfig otherView = Named("new");
  otherView.engineId = kEngine + 1;
  EXPECT_EQ(nullptr, controller->findSceneForEvent(otherView));
}

TEST_F(SmartMapControllerTest, OffTheLogicThreadTheSceneTableIsNotTouched) {
  SmartSceneNode* scene = Create("a");
  ASSERT_NE(nullptr, scene);
  // The host now reports another thread id, so the controller takes the following calls as coming
  // from off the logic thread. They return null, -1 or an empty list although scene a exists.
  host.thread = kLogic + 1;
  EXPECT_EQ(nullptr, controller->findScene(Named("a")));
  EXPECT_EQ(-1, controller->findConfigIndex(Named("a")));
  EXPECT_EQ(nullptr, Create("b"));
  std::vector<int32_t> guids;
  controller->collectSceneGuids(kEngine, guids);
  EXPECT_TRUE(guids.empty());
  host.thread = kLogic;
  // The refused creation left no configuration behind, not just no scene.
  EXPECT_EQ(0, ConfigsWithKey("b"));
}

TEST_F(SmartMapControllerTest, FeatureSwitchesWaitForTheirSceneAndGlobalOnesReachEveryScene) {
  // Turns park and zoo on; the third entry has no featureCode and is skipped. The next call turns
  // only zoo off, and the two merge per code to park on, zoo off.
  controller->setFeatureCodeSwitch(Named("later"), kSwitchesOn, true);
  controller->setFeatureCodeSwitch(Named("later"), R"({"filterConfig":[{"featureCode":"zoo"}]})", false);
  // Text that does not parse or names no code keeps nothing.
  controller->setFeatureCodeSwitch(Named("broken"), "{", true);
  controller->setFeatureCodeSwitch(Named("broken"), R"({"filterConfig":[{"code":"x"}]})", true);
  // Both calls for "later" share one pending key, and "broken" never got one.
  EXPECT_EQ(1u, controller->pendingKeys());

  SmartSceneNode* present = Create("present");
  // Under the global key the switches go to the scenes that exist, the global one included, and
  // are kept for scenes made afterwards.
  controller->setFeatureCodeSwitch(Named(kSmartGlobalSwitchKey), R"({"filterConfig":[{"featureCode":"g"}]})", true);
  ASSERT_NE(nullptr, present);
  EXPECT_EQ((FeatureSwitches{{"g", true}}), present->featureSwitches());
  EXPECT_NE(nullptr, controller->globalScene());
  EXPECT_EQ(1u, controller->globalScene()->featureSwitches().count("g"));

  SmartSceneNode* later = Create("later");
  ASSERT_NE(nullptr, later);
  EXPECT_EQ((FeatureSwitches{{"park", true}, {"zoo", false}, {"g", true}}), later->featureSwitches());
  // The kept switches and the global ones: one delivery each.
  EXPECT_EQ(2, later->featureSwitchCalls());
  // Creation consumes what was kept, so a later scene with the same key cannot receive it a second
  // time.
  EXPECT_EQ(0u, controller->pendingKeys());

  // Made again after removal, the scene gets only the global switches.
  SceneConfig remove = later->config();
  controller->RemoveSceneNode(remove);
  SmartSceneNode* again = Create("later");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ((FeatureSwitches{{"g", true}}), again->featureSwitches());
  EXPECT_EQ(1, again->featureSwitchCalls());

  // Another view's switches are not taken.
  SceneConfig otherView = Named("present");
  otherView.engineId = kEngine + 1;
  controller->setFeatureCodeSwitch(otherView, R"({"filterConfig":[{"featureCode":"x"}]})", true);
  EXPECT_EQ(0u, present->featureSwitches().count("x"));
}

TEST_F(SmartMapControllerTest, RefreshTextsAndFilterItemsWaitForTheirScene) {
  controller->refreshSceneData(Named("s"), "first");
  controller->refreshSceneData(Named("s"), "second");
  // The 7 is not a string and is dropped, leaving z1 and z2.
  controller->setFilterItem(Named("s"), "zoo", R"({"placemarkId":["z1",7,"z2"]})");
  controller->setFilterItem(Named("s"), "park", R"({"placemarkId":["p0"]})");
  // For one code the later list replaces the earlier one, so p0 is gone rather than joined by p1.
  // An empty list or unparsable text keeps nothing.
  controller->setFilterItem(Named("s"), "park", R"({"placemarkId":["p1"]})");
  controller->setFilterItem(Named("s"), "none", R"({"placemarkId":[]})");
  controller->setFilterItem(Named("s"), "bad", "not json");
  SmartSceneNode* scene = Create("s");
  ASSERT_NE(nullptr, scene);
  // Only the second text, kept without a refresh.
  EXPECT_EQ("second", scene->refreshParam());
  // Handing over a kept text only sets it; no tiles are requested for it.
  EXPECT_EQ(0, scene->tileRequests());
  const std::map<std::string, std::vector<std::string>> filters{{"park", {"p1"}}, {"zoo", {"z1", "z2"}}};
  EXPECT_EQ(filters, scene->filterItems());
  EXPECT_EQ(0u, controller->pendingKeys());

  // A scene that exists refreshes at once.
  controller->refreshSceneData(Named("s"), "third");
  EXPECT_EQ("third", scene->refreshParam());
  EXPECT_EQ(1, scene->tileRequests());
  // Click information re-requests only when it changed.
  controller->UpdatePoiClickInfo(Named("s"), "click");
  controller->UpdatePoiClickInfo(Named("s"), "click");
  EXPECT_EQ(2, scene->tileRequests());
  EXPECT_EQ("click", controller->poiClickInfo());
  // A new focus id is stored on the scene without requesting tiles.
  controller->updateParamFocusId(Named("s"), "poi9");
  EXPECT_EQ("poi9", scene->focusPoiId());
  EXPECT_EQ(2, scene->tileRequests());
}

TEST_F(SmartMapControllerTest, OpenLayersGoToTheGlobalSceneExceptTrafficLayers) {
  SmartSceneNode* global = controller->globalScene();
  ASSERT_NE(nullptr, global);
  struct Case {
    int32_t layerId;
    int32_t removals;
  };
  // The expected counts are cumulative on the one global scene: the two traffic layers leave it at
  // 0, then layer 0 makes it 1 and layer 42 makes it 2. Id 0 is an ordinary layer here, not
  // "none".
  const Case deletes[] = {{kTrafficEventLayerId, 0}, {kTrafficLayerId, 0}, {0, 1}, {42, 2}};
  for (const Case& c : deletes) {
    controller->deleteOpenLayer(c.layerId);
    EXPECT_EQ(c.removals, global->layerRemovals()) << c.layerId;
  }
  // Parameters are kept per layer, also without a scene; never set: (0, 0, 1).
  veld::SetOpenlayerParam unset = controller->getOpenLayerParam(5);
  EXPECT_EQ(0, unset.minZoom);
  EXPECT_EQ(0, unset.maxZoom);
  EXPECT_FLOAT_EQ(1.0f, unset.alpha);
  veld::SetOpenlayerParam param;
  param.layerId = 5;
  param.minZoom = 12;
  param.maxZoom = 18;
  param.alpha = 0.5f;
  controller->setOpenLayerParam(param);
  param.maxZoom = 17;
  // A second write for the same layer replaces its record, so the 17 is read back and not the 18.
  controller->setOpenLayerParam(param);
  veld::SetOpenlayerParam stored = controller->getOpenLayerParam(5);
  EXPECT_EQ(12, stored.minZoom);
  EXPECT_EQ(17, stored.maxZoom);
  EXPECT_FLOAT_EQ(0.5f, stored.alpha);

  // Descriptions go to the view's tile layers; none without bytes.
  const uint8_t bytes[] = {'{', '}'};
  controller->appendOpenLayer(bytes, sizeof bytes);
  controller->appendOpenLayer(nullptr, 0);
  // The host records the length of each description it gets: one entry of 2 bytes, and none for
  // the null call.
  EXPECT_EQ((std::vector<uint32_t>{2}), host.layerBytes);
  // Without the global scene nothing reaches the view.
  SceneConfig remove;
  // Past the removal below, the global pointer must not be used again.
  remove.guid = global->guid();
  controller->RemoveSceneNode(remove);
  controller->appendOpenLayer(bytes, sizeof bytes);
  controller->setOpenLayerParam(param);
  EXPECT_EQ(1u, host.layerBytes.size());
  // Parameters live in the controller and not in the global scene, so they can still be read after
  // it is gone.
  EXPECT_EQ(17, controller->getOpenLayerParam(5).maxZoom);
}

TEST_F(SmartMapControllerTest, GpsIsKeptOnlyAfterTheFirstFrameOfAViewThatNeedsNoFlag) {
  struct Case {
    int32_t needSmartMap;
    bool firstFrame;
    bool kept;
  };
  // Each of the first two cases fails one condition: no first frame yet, or a view that needs the
  // flag. Only the third meets both.
  const Case cases[] = {{0, false, false}, {1, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.needSmartMap << c.firstFrame);
    // Every case needs a controller that has not had its first frame, so the fixture's own is not
    // used.
    FakeControllerHost view;
    std::unique_ptr<CZvSmartMapController> local = SetUpController(view, c.needSmartMap);
    if (c.firstFrame) {
      SmartMapMessage message;
      message.type = kSmartMessageFirstFrame;
      message.engineId = kEngine;
      local->onMessage(message);
    }
    local->updateGPSLocation({116.5, 39.9, 12.0});
    const SmartGpsPosition gps = local->getGPSLocation();
    // 999 in both coordinates, with height 0, means no position is known; callers must not treat
    // it as a place.
    EXPECT_DOUBLE_EQ(c.kept ? 116.5 : 999.0, gps.longitude);
    EXPECT_DOUBLE_EQ(c.kept ? 39.9 : 999.0, gps.latitude);
    EXPECT_DOUBLE_EQ(c.kept ? 12.0 : 0.0, gps.height);
    // A scene made now carries the position.
    SceneConfig config = Named("gps");
    config.guid = SmartMapHelper::NextSceneGuid();
    ASSERT_NE(nullptr, local->createKMLSceneNode(config));
    // createKMLSceneNode writes the position into the caller's configuration too, so the argument
    // is changed by the call. Without a kept position it carries the 999.
    EXPECT_DOUBLE_EQ(gps.longitude, config.gpsLongitude);
    EXPECT_DOUBLE_EQ(gps.latitude, local->findScene(Named("gps"))->config().gpsLatitude);
  }
}

TEST_F(SmartMapControllerTest, ModeStatesShareOneSceneAcrossMapTimes) {
  // Before the first frame nothing is applied.
  controller->changeMapModeState({2, 1, 5});
  EXPECT_EQ(1u, controller->sceneConfigs().size());
  // Set before the first frame, which opens the scene of this mode by itself.
  host.mode = {2, 1, 5};
  FirstFrame();
  const std::string key = SmartMapHelper::ModeSceneKey(2, 5, false);
  SmartSceneNode* scene = controller->findScene(Named(key));
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(kSceneTypeConfig, scene->config().sceneType);
  EXPECT_EQ(kSmartOwnUserKey, scene->config().sceneIdText);
  EXPECT_TRUE(scene->config().modeStateValid);
  // The time is kept in the configuration although the key leaves it out.
  EXPECT_EQ(1, scene->config().mapTime);
  EXPECT_TRUE(scene->opened());

  // Another map time: the same scene, refreshed.
  controller->changeMapModeState({2, 0, 5});
  EXPECT_EQ(1, ConfigsWithKey(key));
  EXPECT_EQ(1, scene->tileRequests());
  // The same state again: hidden, shown again, nothing re-requested.
  const int32_t updates = scene->visibilityUpdates();
  controller->changeMapModeState({2, 0, 5});
  EXPECT_EQ(updates + 2, scene->visibilityUpdates());
  EXPECT_TRUE(scene->visible());
  EXPECT_EQ(1, scene->tileRequests());
  EXPECT_EQ(1, ConfigsWithKey(key));

  // Another mode hides this one.
  controller->changeMapModeState({3, 0, 5});
  // The old scene is hidden, not removed, so its pointer stays valid and its configuration
  // recorded.
  EXPECT_FALSE(scene->visible());
  EXPECT_NE(nullptr, controller->findScene(Named(SmartMapHelper::ModeSceneKey(3, 5, false))));
}

TEST_F(SmartMapControllerTest, ModeListsChooseTheSmartAndServiceScenes) {
  struct Case {
    int32_t needSmartMap;
    SmartModeState state;
    bool smart;
    bool service;
  };
  // The two columns are decided separately: the exclusion lists hold back only the smart scene,
  // and the service lists only add the service scene. State 9 in mode 1 is excluded as a triple
  // yet listed as a service state, so it gets the service scene alone.
  const Case cases[] = {
      {0, {1, 0, 8}, false, false},                                // excluded state
      {0, {1, 0, 9}, false, true},                                 // excluded triple, service state
      {0, {4, 0, 3}, true, true},                                  // service triple
      {0, {4, 0, 6}, true, false},  {1, {4, 0, 6}, false, false},  // a view that needs the flag: only state 47
      {1, {4, 0, 47}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.needSmartMap << " " << c.state.mapMode << "," << c.state.mapState);
    FakeControllerHost view;
    view.lists.excludedStates = {8};
    view.lists.excludedTriples = {{1, 0, 9}};
    view.lists.serviceStates = {9};
    view.lists.serviceTriples = {{4, 0, 3}};
    // State 8 is excluded, so the first frame opens no smart scene of its own, and what is found
    // below comes from the mode change.
    view.mode = {0, 0, 8};
    std::unique_ptr<CZvSmartMapController> local = SetUpController(view, c.needSmartMap);
    SmartMapMessage message;
    message.type = kSmartMessageFirstFrame;
    message.engineId = kEngine;
    local->onMessage(message);
    local->changeMapModeState(c.state);
    // The smart and service scenes of one state have different keys, so both can exist at once, as
    // in the third case.
    SmartSceneNode* smart =
        local->findScene(Named(SmartMapHelper::ModeSceneKey(c.state.mapMode, c.state.mapState, false)));
    SmartSceneNode* service =
        local->findScene(Named(SmartMapHelper::ModeSceneKey(c.state.mapMode, c.state.mapState, true)));
    EXPECT_EQ(c.smart, smart != nullptr);
    EXPECT_EQ(c.service, service != nullptr);
    if (service != nullptr) {
      EXPECT_TRUE(service->config().serviceFlag);
      EXPECT_FLOAT_EQ(-1.0f, service->config().renderOrder);
    }
  }
}

TEST_F(SmartMapControllerTest, MapActiveMessagesOpenThenShowAndHideTheirScene) {
  SmartMapMessage message;
  message.type = kSmartMessageMapActive;
  message.engineId = kEngine;
  message.value = 0;
  // Inactive before the scene exists: nothing.
  controller->onMessage(message);
  EXPECT_EQ(nullptr, controller->findScene(Named(SmartMapHelper::MapActiveSceneKey())));
  message.value = 1;
  controller->onMessage(message);
  SmartSceneNode* scene = controller->findScene(Named(SmartMapHelper::MapActiveSceneKey()));
  ASSERT_NE(nullptr, scene);
  EXPECT_TRUE(scene->opened());
  // This scene is created with id 0 rather than the hash of its key that the global scene has.
  EXPECT_EQ(0, scene->config().sceneId);
  message.value = 0;
  controller->onMessage(message);
  // Going inactive only hides the scene; its configuration stays recorded, so it can be shown
  // again.
  EXPECT_FALSE(scene->visible());
  EXPECT_EQ(1, ConfigsWithKey(SmartMapHelper::MapActiveSceneKey()));
  // Another view's message, and a type above the table, do nothing.
  message.engineId = kEngine + 1;
  // The scene is hidden now and value 1 would show it, so it staying hidden proves the message was
  // dropped. The same value is still set for the unknown type below.
  message.value = 1;
  controller->onMessage(message);
  EXPECT_FALSE(scene->visible());
  message.type = 36;
  message.engineId = kEngine;
  controller->onMessage(message);
  EXPECT_FALSE(scene->visible());
}

TEST_F(SmartMapControllerTest, ThemeMessagesStartABundleUpdateOnlyForAFlaggedView) {
  SmartMapMessage message;
  message.type = kSmartMessageBundleTheme;
  message.engineId = kEngine;
  message.text = "spring";
  controller->dispatchMessage(message, 0);
  host.flag = false;
  controller->dispatchMessage(message, 0);
  // Two identical messages gave one update: the second came after the flag was cleared.
  ASSERT_EQ(1u, host.bundles.size());
  EXPECT_EQ(kSmartBundleRequestMode, host.bundles[0].first);
  EXPECT_EQ("spring", host.bundles[0].second);
}

TEST_F(SmartMapControllerTest, StylesReachEverySceneButThoseWithTheirOwnManager) {
  SmartSceneNode* own = Create("own", kSceneTypePackage);
  SmartSceneNode* plain = Create("plain");
  ASSERT_NE(nullptr, own);
  ASSERT_NE(nullptr, plain);
  // The style kind together with its own manager guid is what exempts this scene; plain has
  // neither and takes the shared manager.
  own->setStyleKind(1);
  own->SetStyleManagerGuid(11);
  controller->setStyleManagerGuid(99);
  controller->updateStyleBundleVersion("v2");
  EXPECT_EQ(11u, own->styleManagerGuid());
  EXPECT_FALSE(own->styleChanged());
  EXPECT_EQ(99u, plain->styleManagerGuid());
  EXPECT_TRUE(plain->styleChanged());
  // The scene's next culling carries the change, the one after does not.
  ASSERT_NE(nullptr, plain->scene());
  SmartCullFrame frame;
  plain->scene()->OnCulling(frame);
  EXPECT_TRUE(frame.styleChanged);
  plain->scene()->OnCulling(frame);
  EXPECT_FALSE(frame.styleChanged);
  EXPECT_EQ("v2", plain->styleBundleVersion());
  // The exemption covers the manager only; the bundle version reaches this scene as well.
  EXPECT_EQ("v2", own->styleBundleVersion());
  // A scene made later starts with both.
  SmartSceneNode* later = Create("later");
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(99u, later->styleManagerGuid());
  EXPECT_EQ("v2", later->styleBundleVersion());
}

TEST_F(SmartMapControllerTest, ResetStopAndInitAgain) {
  SmartSceneNode* scene = Create("a");
  ASSERT_NE(nullptr, scene);
  controller->stopScenes();
  EXPECT_TRUE(scene->stopped());
  // A second init runs uninit first; the recorded scenes stay.
  EXPECT_TRUE(controller->init(0));
  EXPECT_TRUE(controller->isInitialised());
  // The same node as before: initialising again neither rebuilds nor drops the scenes.
  EXPECT_EQ(scene, controller->findScene(Named("a")));
  EXPECT_TRUE(controller->uninit());
  EXPECT_FALSE(controller->isInitialised());
  // uninit releases the frequency cache, so callers must expect null from here until the next
  // init.
  EXPECT_EQ(nullptr, controller->frequencyCache());
  // The view's framework goes: no scene is found, the configurations stay.
  const size_t recorded = controller->sceneConfigs().size();
  controller->releaseSceneObjects();
  EXPECT_EQ(nullptr, controller->findScene(Named("a")));
  EXPECT_EQ(nullptr, controller->globalScene());
  EXPECT_EQ(recorded, controller->sceneConfigs().size());
}

}  // namespace
}  // namespace controllertest
}  // namespace smartmap
