// The KML scene: loads and their retries, the hand-over of expanded
// content on the logic thread, messages of other scenes, render-ready
// reports and visibility.
#include "smartmap/scene/smart_kml_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/service/smart_scene_node.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

// Answers the scene's host calls and keeps what each one passed, so a test can count and inspect
// them afterwards. The calls that return a result return true, so no test here sees the scene
// handle a refusing host.
class RecordingSceneHost : public SmartSceneHost {
 public:
  // True lets the scene work during culling; with false a culling leaves even a pending retry
  // alone, as the test of hidden scenes shows.
  bool isStateFlagOff() override { return flagOff; }
  bool renderReady(uint32_t engineId, const SmartRenderReadyRecord& record) override {
    engines.push_back(engineId);
    reports.push_back(record);
    return true;
  }
  void requireRender(int32_t reason) override { renders.push_back(reason); }
  bool posture(uint32_t engineId, const veld::SmartPostureDesc& desc) override {
    engines.push_back(engineId);
    postures.push_back(desc);
    return true;
  }
  bool timeline(uint32_t engineId, const SmartTimelineRecord& record) override {
    engines.push_back(engineId);
    timelines.push_back(record);
    return true;
  }
  void refreshLabels() override { ++labelRefreshes; }
  std::string deviceGrade() override { return "high"; }
  float screenWidth() override { return 512.9f; }
  float screenHeight() override { return 256.2f; }

  bool flagOff = true;
  // Shared by render-ready reports, postures and timelines in the order of the calls, so
  // engines[0] belongs to whichever of them came first, not necessarily to a report.
  std::vector<uint32_t> engines;
  std::vector<SmartRenderReadyRecord> reports;
  std::vector<int32_t> renders;
  std::vector<veld::SmartPostureDesc> postures;
  std::vector<SmartTimelineRecord> timelines;
  int labelRefreshes = 0;
};

// The scene is known by two texts, its key and its id as text, and messages are accepted under
// either: the tests use "fixture_city" and "77". sceneIdText and sceneId must agree. The guid 5
// comes back as the owner of pool tasks and in reports, the engine id 3 with the host calls.
SceneConfig CityConfig() {
  SceneConfig config;
  config.sceneKey = "fixture_city";
  config.sceneIdText = "77";
  config.sceneId = 77;
  config.guid = 5;
  config.engineId = 3;
  return config;
}

class KmlSceneTest : public ::testing::Test {
 protected:
  // Binding also puts the scene's loader on the listener list of the loader host, which answers
  // travel through, so it has to come before any load.
  void SetUp() override { scene.bindFramework(view.Framework()); }

  // One logic frame of the scene.
  SmartCullFrame Cull() {
    // A new frame for each call, so its items are just what this one culling published and not a
    // sum over several.
    SmartCullFrame frame;
    frame.framework = view.Framework();
    scene.OnCulling(frame);
    return frame;
  }

  loadtest::LoadView view;
  loadertest::FakeLoaderHost loaderHost;
  RecordingSceneHost host;
  // Declared last on purpose of lifetime: members are destroyed in reverse order, so the scene
  // goes before the two hosts it holds pointers to and can still take its loader off the listener
  // list.
  CZvSmartKMLScene scene{CityConfig(), &loaderHost, &host};
};

TEST_F(KmlSceneTest, OpeningLoadsTheSceneAndItsContentIsPublishedAfterTheHandOver) {
  scene.openScene();
  ASSERT_EQ(1u, loaderHost.sent.size());
  // Only the first 40 characters are compared; whatever the query holds after them is not pinned
  // here.
  EXPECT_EQ(SceneRequestQuery(loadertest::OwnLoad(77, "fixture_city")).substr(0, 40),
            loaderHost.sent[0].paramText.substr(0, 40));
  EXPECT_EQ(std::vector<int32_t>{kSceneRenderReason}, host.renders);
  loaderHost.Answer(loaderHost.nextFlag - 1, 0, loadertest::Envelope(loadertest::ReadCityScene()));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  auto* task = dynamic_cast<CZvSmartMapExpandTask*>(view.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(5, task->ownerGuid());
  // Runs the expansion, which leaves its result waiting. The scene takes it over in its next
  // culling, so the grids change on the logic thread alone.
  view.RunAndDrop(0);
  // Nothing reaches the scene before its culling.
  EXPECT_TRUE(scene.grids().empty());
  EXPECT_TRUE(host.reports.empty());

  // This culling does three things in one go: it takes the expanded grid over, publishes the items
  // into the frame and sends the report.
  SmartCullFrame frame = Cull();
  ASSERT_EQ(1u, scene.grids().size());
  EXPECT_TRUE(scene.hasReceivedData());
  EXPECT_FALSE(frame.items.empty());
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ(3u, host.engines[0]);
  EXPECT_EQ(5, host.reports[0].guid);
  EXPECT_EQ("fixture_city", host.reports[0].post);
  EXPECT_TRUE(host.reports[0].fromKml);
  // Later frames publish again without reporting again.
  EXPECT_EQ(frame.items.size(), Cull().items.size());
  EXPECT_EQ(1u, host.reports.size());
}

TEST_F(KmlSceneTest, ItemsAreCollectedByFeatureWithinAZoomRange) {
  scene.openScene();
  loaderHost.Answer(loaderHost.nextFlag - 1, 0, loadertest::Envelope(loadertest::ReadCityScene()));
  view.RunAndDrop(0);
  Cull();
  ASSERT_EQ(1u, scene.grids().size());
  // The grids match an item by its feature code: the first POI's.
  std::string feature;
  // The feature code is read from the loaded content instead of being written into the test, so
  // the cases below follow the fixture if its codes change.
  for (const veld::MapDataPtr& item : scene.grids().begin()->second->m_items) {
    if (item && item->placemarkId == "poi-0") feature = item->featureCode;
  }
  ASSERT_FALSE(feature.empty());
  struct Case {
    std::set<std::string> features;
    int32_t lowest, highest;
    std::vector<std::string> ids;
  };
  // The city's four POIs share the first one's feature code.
  const std::vector<std::string> pois = {"poi-0", "poi-1", "poi-2", "poi-3"};
  // An item counts when its zoom range meets the asked one, and one shared level is enough: 20 to
  // 22 still finds POIs that end at 20, 21 to 22 does not. An empty feature set selects nothing,
  // rather than everything.
  const Case cases[] = {
      {{feature}, 10, 12, pois},
      {{feature, "no such feature"}, 20, 22, pois},
      // The POI shows up to zoom 20.
      {{feature}, 21, 22, {}},
      {{"no such feature"}, 3, 20, {}},
      {{}, 3, 20, {}},
  };
  for (const Case& c : cases) {
    std::vector<veld::MapDataPtr> items;
    CollectSceneRenderItems(scene, c.features, items, c.lowest, c.highest);
    std::vector<std::string> ids;
    for (const veld::MapDataPtr& item : items) ids.push_back(item->placemarkId);
    // Compares the vectors as they are, so the order of collection counts too.
    EXPECT_EQ(c.ids, ids) << c.lowest << "-" << c.highest;
  }
}

TEST_F(KmlSceneTest, FailedLoadsAreRetriedFourTimesAndACrcFailureNever) {
  // The refusal stays on for the whole first half, so every retry fails as well and the count can
  // run up to its limit.
  loaderHost.refuse = true;
  scene.loadScenes(false);
  loadtest::LogCapture log;
  for (int frame = 0; frame < 5; ++frame) Cull();
  // One request from loadScenes and one from each of the first four cullings make 5; the fifth
  // culling finds the limit reached and sends nothing.
  EXPECT_EQ(5u, loaderHost.sent.size());
  EXPECT_EQ(kSceneRetryLimit, scene.retryCount());
  for (int count = 1; count <= 4; ++count) {
    EXPECT_EQ(1u, log.Count("retry status:6, retrycount:" + std::to_string(count)));
  }

  // A host and scene of their own, so the requests and retries of the refused load above do not
  // enter the counts.
  loadertest::FakeLoaderHost otherHost;
  CZvSmartKMLScene other(CityConfig(), &otherHost, &host);
  other.bindFramework(view.Framework());
  other.loadScenes(false);
  std::string body = loadertest::Envelope("scene");
  // One flipped bit is enough to fail the checksum. The load still ends as received, not as
  // failed, and so the next culling has nothing to retry.
  body[0] = static_cast<char>(body[0] ^ 1);
  otherHost.Answer(otherHost.nextFlag - 1, 0, body);
  EXPECT_EQ(kLoadStatusReceived, other.loader()->statusOf(77));
  SmartCullFrame frame;
  other.OnCulling(frame);
  EXPECT_EQ(1u, otherHost.sent.size());
  EXPECT_EQ(0, other.retryCount());
}

TEST_F(KmlSceneTest, WaitingTextsAreBuiltOnThePoolAndLabelsRefreshInTheCullingAfter) {
  auto text = vitrel::MakeSmart<SmartTextResource>();
  text->setText("north gate");
  ASSERT_TRUE(scene.resources()->textResources()->add(text));
  const int before = host.labelRefreshes;
  // Taken before the culling, this count is also the index of the task about to be queued, which
  // is how RunAndDrop finds it below.
  const size_t tasks = view.proxy->tasks.size();
  Cull();
  // The culling hands the waiting texts to one pool task and empties the waiting list at once, so
  // a following frame cannot queue the same text again.
  ASSERT_EQ(tasks + 1, view.proxy->tasks.size());
  EXPECT_EQ(5, view.proxy->tasks.back()->GetOwnerGuid());
  EXPECT_TRUE(scene.resources()->textResources()->waiting().empty());
  EXPECT_EQ(before, host.labelRefreshes) << "not before they are built";
  view.RunAndDrop(tasks);
  EXPECT_TRUE(text->isState(kTextStateBuilt));
  // The refresh waits for the first culling that finds the texts built; labels refreshed earlier
  // would be laid out without them.
  Cull();
  EXPECT_EQ(before + 1, host.labelRefreshes);
  Cull();
  EXPECT_EQ(before + 1, host.labelRefreshes) << "once per build";
  EXPECT_EQ(tasks, view.proxy->tasks.size()) << "nothing waits";
}

TEST_F(KmlSceneTest, AHiddenSceneOrAViewInStateFortyFourDoesNothing) {
  loaderHost.refuse = true;
  scene.loadScenes(false);
  // The two conditions are tried one at a time: first hidden with the flag off, then visible with
  // the flag on. The refused load is pending throughout, so a culling that did any work would show
  // up as a second request.
  bool visible = false;
  scene.UpdateState(kSceneStateVisible, &visible);
  Cull();
  host.flagOff = false;
  visible = true;
  scene.UpdateState(kSceneStateVisible, &visible);
  Cull();
  EXPECT_EQ(1u, loaderHost.sent.size());
  EXPECT_EQ(0, scene.retryCount());
  // The scene counts as complete here although its load has never succeeded.
  EXPECT_TRUE(scene.isRenderComplete());
  host.flagOff = true;
  // With both conditions lifted the pending retry goes ahead, which shows that the idle cullings
  // postponed it without using up a try.
  Cull();
  EXPECT_EQ(1, scene.retryCount());
}

TEST_F(KmlSceneTest, MessagesOfOtherScenesAreIgnoredAndAFailedDownloadStillReportsReady) {
  auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  // "78" misses the id text "77" and "other_key" misses the key, so both ways of addressing a
  // scene are covered. The same grid is accepted further down once the key fits.
  scene.onMessage(kSceneMessageParsed, "78", grid);
  scene.onMessage(kSceneMessageDownloadFailed, "other_key", grid);
  EXPECT_TRUE(scene.grids().empty());
  EXPECT_TRUE(host.reports.empty());

  // A bound data source of the scene updates it without a report.
  grid->m_dataSourceId = "1234";
  scene.onMessage(kSceneMessageParsed, "fixture_city", grid);
  EXPECT_EQ(1u, scene.grids().size());
  EXPECT_TRUE(host.reports.empty());

  // A forced load the service refuses reaches the scene as a failed download.
  loaderHost.refuse = true;
  // openScene forces its load, unlike loadScenes(false), so the refusal produces a notice. The
  // report that follows carries the scene's own key and guid, as after a successful load.
  scene.openScene();
  EXPECT_EQ(1u, loaderHost.notices.size());
  Cull();
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ("fixture_city", host.reports[0].post);
  EXPECT_EQ(5, host.reports[0].guid);
}

TEST_F(KmlSceneTest, RenderReadyReportsNeedTheirNumberOfValues) {
  struct Case {
    int32_t type;
    std::vector<std::string> values;
    bool sent;
  };
  // KML data needs exactly two values: none and three are both turned down. JSON content with a
  // single value is turned down as well, and type 2 sends nothing.
  const std::vector<Case> cases = {
      {kRenderReadyKmlData, {}, false},
      {kRenderReadyKmlData, {"a", "b", "c"}, false},
      {kRenderReadyKmlData, {"a", "b"}, true},
      {kRenderReadyJsonContent, {"a"}, false},
      {kRenderReadyJsonContent, {"1", "feedback"}, true},
      {2, {"a"}, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count after the call is 0 or 1.
    host.reports.clear();
    scene.notifyRenderReady(c.type, c.values);
    EXPECT_EQ(c.sent ? 1u : 0u, host.reports.size()) << c.type << " " << c.values.size();
  }
  // The last case of the table sends nothing and leaves the list empty, which is why these two
  // reports sit at 0 and 1. A case added at the end that does send would shift them.
  scene.notifyRenderReady(kRenderReadyKmlData, {"post", "feedback"});
  EXPECT_EQ("feedback", host.reports[0].feedback);
  scene.notifyRenderReady(kRenderReadyJsonContent, {"1", "json"});
  // For JSON content the post is the scene's key, whereas KML data brings its feedback as the
  // second value.
  EXPECT_EQ("fixture_city", host.reports[1].post);
  EXPECT_FALSE(host.reports[1].fromKml);
}

TEST_F(KmlSceneTest, ContentTheHostHandsOverIsExpandedAndTakenOverLikeALoadedAnswer) {
  SceneConfig config = CityConfig();
  // Empty content is refused before a task is queued, so a false result leaves nothing behind to
  // run or take over.
  EXPECT_FALSE(scene.openSceneWithData(config, std::string(), 512, 512));
  EXPECT_TRUE(view.proxy->tasks.empty());
  ASSERT_TRUE(scene.openSceneWithData(config, loadertest::ReadCityScene(), 512, 512));
  EXPECT_TRUE(loaderHost.sent.empty()) << "no request";
  ASSERT_EQ(1u, view.proxy->tasks.size());
  view.RunAndDrop(0);
  SmartCullFrame frame = Cull();
  EXPECT_EQ(1u, scene.grids().size());
  EXPECT_FALSE(frame.items.empty());
  ASSERT_EQ(1u, host.reports.size());
  EXPECT_EQ("fixture_city", host.reports[0].post);
}

// The service's scene node hands the host's data to its scene, which
// expands it on the pool; without data or a scene nothing is taken.
TEST_F(KmlSceneTest, TheServicesNodeHandsTheHostsDataToItsScene) {
  // A node may exist without a scene; it then refuses even good data and stays unopened.
  SmartSceneNode empty(CityConfig(), nullptr);
  EXPECT_FALSE(empty.openSceneWithData(CityConfig(), loadertest::ReadCityScene(), 512, 512));
  EXPECT_FALSE(empty.opened());

  // The node owns this scene, which is separate from the fixture's, so it needs its own binding
  // and is culled through node.scene() instead of Cull().
  SmartSceneNode node(CityConfig(), std::make_unique<CZvSmartKMLScene>(CityConfig(), &loaderHost, &host));
  node.bindFramework(view.Framework());
  EXPECT_FALSE(node.openSceneWithData(CityConfig(), std::string(), 512, 512));
  EXPECT_FALSE(node.opened());
  EXPECT_TRUE(view.proxy->tasks.empty());
  ASSERT_TRUE(node.openSceneWithData(CityConfig(), loadertest::ReadCityScene(), 512, 512));
  EXPECT_TRUE(node.opened());
  EXPECT_TRUE(loaderHost.sent.empty()) << "no request";
  ASSERT_EQ(1u, view.proxy->tasks.size());
  view.RunAndDrop(0);
  SmartCullFrame frame;
  frame.framework = view.Framework();
  node.scene()->OnCulling(frame);
  EXPECT_EQ(1u, node.scene()->grids().size());
  EXPECT_FALSE(frame.items.empty());
  node.stop();
}

TEST_F(KmlSceneTest, ChangingTheKeyDropsTheContentAndLoadsTheKeysHash) {
  scene.openScene();
  loaderHost.Answer(loaderHost.nextFlag - 1, 0, loadertest::Envelope(loadertest::ReadCityScene()));
  view.RunAndDrop(0);
  Cull();
  ASSERT_EQ(1u, scene.grids().size());

  // "ab": 97 * 131 + 98.
  scene.changeScene("ab");
  EXPECT_EQ(12805u, BkdrHash("ab"));
  EXPECT_EQ(0u, BkdrHash(""));
  // Gives 33660. Read as signed, each byte would be -1 and the hash -132 wrapped around, so keys
  // with non-ASCII bytes would get another scene id.
  EXPECT_EQ(255u * 131u + 255u, BkdrHash("\xFF\xFF")) << "bytes are unsigned";
  EXPECT_EQ(12805, scene.config().sceneId);
  EXPECT_EQ("12805", scene.config().sceneIdText);
  EXPECT_TRUE(scene.grids().empty());
  // One request from opening and one from the key change, which loads by itself without another
  // openScene.
  ASSERT_EQ(2u, loaderHost.sent.size());
  // The ampersands on both sides make this match the whole value, so a longer key that merely
  // starts with "ab" would not pass.
  EXPECT_NE(std::string::npos, loaderHost.sent[1].paramText.find("&scene_key=ab&")) << loaderHost.sent[1].paramText;
  EXPECT_TRUE(scene.hasReceivedData()) << "kept across a key change";
  EXPECT_GE(host.labelRefreshes, 1);
}

TEST_F(KmlSceneTest, PosturesTimelinesAndFeatureCodeSwitchesReachTheHost) {
  veld::SmartPostureDesc desc;
  desc.sceneKey = "given";
  desc.nPostureAttr = 2;
  scene.setMapPosture(desc);
  ASSERT_EQ(1u, host.postures.size());
  EXPECT_EQ("given", host.postures[0].sceneKey) << "no scene parameter: the key stays";
  SceneConfig config = CityConfig();
  config.sceneParam = "param";
  CZvSmartKMLScene withParam(config, &loaderHost, &host);
  withParam.setMapPosture(desc);
  ASSERT_EQ(2u, host.postures.size());
  // A scene parameter replaces the key given in the posture; the other fields pass through
  // unchanged.
  EXPECT_EQ("param", host.postures[1].sceneKey);
  EXPECT_EQ(2, host.postures[1].nPostureAttr);

  scene.notifyAnimationTimelineType(true, 7, "rise");
  scene.notifyAnimationTimelineType(false, 7, "rise");
  ASSERT_EQ(2u, host.timelines.size());
  EXPECT_EQ(kTimelineStarted, host.timelines[0].type);
  EXPECT_EQ(kTimelineStopped, host.timelines[1].type);
  EXPECT_EQ(7, host.timelines[1].timelineId);
  EXPECT_EQ("rise", host.timelines[1].name);

  const int renders = static_cast<int>(host.renders.size());
  scene.setFeatureCodeSwitch({});
  EXPECT_EQ(renders, static_cast<int>(host.renders.size())) << "an empty map changes nothing";
  // Switches are merged into those already set: the second call turns b on and leaves a alone.
  // Each call that is not empty asks for one render, hence two more below.
  scene.setFeatureCodeSwitch({{"b", false}, {"a", true}});
  scene.setFeatureCodeSwitch({{"b", true}});
  EXPECT_EQ((std::map<std::string, bool>{{"a", true}, {"b", true}}), scene.featureCodeSwitches());
  EXPECT_EQ(renders + 2, static_cast<int>(host.renders.size()));
}

TEST_F(KmlSceneTest, DataOfAWeatherSceneNotSelectedIsDiscarded) {
  auto package = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  package->m_nWeatherKind = 1;
  package->m_nMinZoom = 18;  // not shown: never requested here
  SmartWeatherScene rain;
  rain.sceneId = 501;
  package->m_vecSceneItems.push_back(rain);
  auto carrier = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  carrier->m_boundDataItems.push_back(package);
  // The result is 1 when data is taken and -1 when it is discarded. This first grid brings the
  // package that lists 501 as a weather scene, and the checks below depend on it being known.
  ASSERT_EQ(1, scene.handleKMLDataSource("77", carrier));
  EXPECT_EQ(package.Get(), scene.weather().weatherInfo());

  // No weather scene selected yet: the rain scene's data is not taken.
  auto rainData = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  rainData->m_dataSourceId = "501";
  EXPECT_EQ(-1, scene.handleKMLDataSource("77", rainData));
  // Only the carrier is held; the discarded grid was not added.
  EXPECT_EQ(1u, scene.grids().size());
  auto other = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
  other->m_dataSourceId = "502";
  // The package does not list 502, so it is an ordinary data source and needs no weather
  // selection.
  EXPECT_EQ(1, scene.handleKMLDataSource("77", other));
}

TEST_F(KmlSceneTest, ShowingOrHidingDropsAPendingHighlightAndClearsTheActions) {
  scene.selection().actions()["smart_highlight"] = {"{}", true};
  scene.selection().actions()["smart_playTween"] = {"{}", true};
  // The value passed goes with the state code: an int32_t of flags for dropping actions, a bool
  // for visibility.
  int32_t flags = kDropTween;
  scene.UpdateState(kSceneStateDropActions, &flags);
  // Only the tween is dropped. The highlight has to stay pending, because its deselection accounts
  // for one of the two label refreshes counted at the end.
  EXPECT_TRUE(scene.selection().actions()["smart_highlight"].second);
  EXPECT_FALSE(scene.selection().actions()["smart_playTween"].second);
  scene.UpdateState(42, &flags);
  EXPECT_EQ(2u, scene.selection().actions().size()) << "other codes do nothing";
  bool visible = true;
  scene.UpdateState(kSceneStateVisible, &visible);
  EXPECT_TRUE(scene.selection().actions().empty());
  // Once for the dropped highlight's deselection, once for the visibility.
  EXPECT_EQ(2, host.labelRefreshes);
}

// A scene bound to a framework that is gone (bound to none) still joins the
// loader host's listener list through its loader; stopping it, and its
// destruction, take the loader out again, so an answer that comes after
// reaches nothing stale.
TEST_F(KmlSceneTest, AScenesLoaderLeavesTheListenerListWhateverItsFramework) {
  // Declared outside both blocks so that it outlives the scenes and its list can still be read
  // after they are destroyed.
  loadertest::FakeLoaderHost otherHost;
  {
    CZvSmartKMLScene unbound(CityConfig(), &otherHost, &host);
    unbound.bindFramework(nullptr);
    EXPECT_EQ(1u, otherHost.list.size());
    // The scene is destroyed right after this, so leaving the list by stop and then by destruction
    // must also work.
    unbound.stop();
    EXPECT_EQ(0u, otherHost.list.size());
  }
  {
    CZvSmartKMLScene unbound(CityConfig(), &otherHost, &host);
    // No stop this time: the destructor alone has to take the loader out.
    unbound.bindFramework(nullptr);
    EXPECT_EQ(1u, otherHost.list.size());
  }
  EXPECT_EQ(0u, otherHost.list.size());
  // With a stale entry this answer would reach a destroyed loader.
  otherHost.Answer(otherHost.nextFlag, 200, "late");
}

}  // namespace
}  // namespace smartmap
