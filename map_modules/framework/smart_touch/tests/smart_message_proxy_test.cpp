// The message proxy over a controller with a real key-value store in a
// scratch directory: close-card taps, the map events (postures,
// highlights, recorded clicks, tweens, immersive notices) and content
// pushed into a scene.
#include "map_modules/framework/smart_touch/smart_message_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_modules/framework/smart_touch/tests/smart_touch_test_support.h"
#include "smartmap/service/smart_kv_records.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace touchtest {
namespace {

using controllertest::FakeControllerHost;
using controllertest::kEngine;

// Builds the event text that the proxy parses. One pair {"smart_camera", "{\"pitch\":30}"} becomes
// {"mapEvents":[{"name":"smart_camera","parameter":"{\"pitch\":30}"}]}. The parameter is written
// as a string even when it holds JSON, so a case that needs a nested object has to spell out its
// text by hand. Pairs keep their order, and repeated names stay separate elements.
std::string Events(const std::vector<std::pair<std::string, std::string>>& events) {
  qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  // A handle on the root's member rather than a copy: the appends below go through it, yet it is
  // the root that is written out at the end.
  qtk::dyobj::Dyobj list = root["mapEvents"];
  list.SetKind(qtk::dyobj::kDyobjArray);
  for (const auto& event : events) {
    qtk::dyobj::Dyobj element(root.Allocator());
    element.SetMember("name", event.first);
    element.SetMember("parameter", event.second);
    list.Append(element);
  }
  std::string out;
  root.ToJson(out, false);
  return out;
}

// Gives each test its own store, controller and scene "s1", so records and closed cards never
// carry over from one test to the next. Within one test they do accumulate, which several tests
// rely on.
class SmartMessageProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is hooked into the host before the controller is set up over that host.
    host.store = &store;
    controller = controllertest::SetUpController(host);
    SceneConfig config = controllertest::Named("s1");
    config.guid = SmartMapHelper::NextSceneGuid();
    scene = controller->createKMLSceneNode(config);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the scene
    // without a null check.
    ASSERT_NE(nullptr, scene);
  }
  std::string Stored(const std::string& section, const std::string& key) {
    std::string value;
    if (!store.getConfigDataWithTable(kSmartRecordStoreKind, kSmartClickStoreName, section, key, value))
      return "<none>";
    return value;
  }
  // Makes the tapped item. The data source id is percent-encoded on purpose: "ds%201" has to come
  // out as "ds 1" in the close record. The feature code "fc" and the id "pm" together give the
  // packed id "fc,pm" under which closed cards are kept.
  veld::MapPoi Poi(int32_t type, int32_t subType, const std::string& sceneKey = "s1") {
    veld::MapPoi poi;
    poi.poiId = "pm";
    poi.poiType = type;
    poi.subType = subType;
    poi.info = R"({"scenekey":")" + sceneKey + R"(","datasourceid":"ds%201","featurecode":"fc"})";
    return poi;
  }
  bool Tap(const veld::MapPoi& poi, const std::string& events) {
    return proxy.handleSelectedPoi(&poi, events, &sink, controller.get(), kEngine);
  }

  // Declaration order matters here: the store is built on the scratch manager, and the host points
  // to the store. Destruction runs in reverse, so the controller goes before the host, and the
  // store before its directory.
  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{kSmartRecordStoreKind, &scratch.manager()};
  FakeControllerHost host;
  std::unique_ptr<CZvSmartMapController> controller;
  SmartSceneNode* scene = nullptr;
  FakeProxyHost sink;
  CZvSmartMapInterfaceMessageProxy proxy;
};

// Types 4, 8 and 0 are refused, while the other tests get types 5 and 7 through. Each tap carries
// a camera event, so one handled by mistake would leave a posture in the sink.
TEST_F(SmartMessageProxyTest, OnlySmartPoiTypesWithExtendInformationAreHandled) {
  for (int32_t type : {4, 8, 0}) {
    EXPECT_FALSE(Tap(Poi(type, 4), Events({{"smart_camera", R"({"pitch":30})"}}))) << type;
  }
  veld::MapPoi bare = Poi(7, 1);
  bare.info.clear();
  EXPECT_FALSE(Tap(bare, Events({{"smart_camera", R"({"pitch":30})"}})));
  // A refused tap must not select the item either, so no alias may have reached the host.
  EXPECT_TRUE(sink.aliases.empty());
  EXPECT_TRUE(sink.postures.empty());
  EXPECT_FALSE(proxy.handleSelectedPoi(nullptr, "", &sink, controller.get(), kEngine));
}

TEST_F(SmartMessageProxyTest, ACloseButtonTapClosesTheCardRecordsItAndSkipsTheEvents) {
  const std::string events = Events({{"smartmap_clickDivId", "smart_closebutton"},
                                     {"smartmap_clickCardId", "c1"},
                                     {"smart_camera", R"({"pitch":30})"}});
  EXPECT_TRUE(Tap(Poi(5, 4), events));
  EXPECT_TRUE(sink.postures.empty()) << "the map events do not run";
  EXPECT_EQ(std::vector<std::string>{"pm"}, sink.aliases);
  ASSERT_EQ(1u, scene->closedCards().size());
  // The map goes from the packed placemark id to the id of the closed card.
  EXPECT_EQ("c1", scene->closedCards().at("fc,pm"));
  // The record has two levels: under the feature code, the close-button section stores the name of
  // a further section, and that section maps the JSON key of scene, data source and placemark to
  // the card id.
  const std::string section = Stored(kSmartCloseButtonSection, "fc");
  ASSERT_NE("<none>", section);
  EXPECT_EQ("c1", Stored(section, R"({"sceneKey":"s1","dataSourceId":"ds 1","packedPlacemarkId":"fc,pm"})"));
}

// The clicked section is "d1" in each row. The card closes only if the close parameter has the
// same "divId" and also names a "closedDivId"; otherwise the tap falls through to the map events
// and the camera event sends one posture.
TEST_F(SmartMessageProxyTest, SectionClosesNeedMatchingSectionsOrTheEventsRun) {
  struct Case {
    const char* name;
    std::string closeDiv;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"matching section", R"({"divId":"d1","closedDivId":"d7"})", true},
      {"other section", R"({"divId":"d2","closedDivId":"d7"})", false},
      {"nothing to close", R"({"divId":"d1"})", false},
  };
  for (const Case& c : cases) {
    sink.postures.clear();
    const std::string events =
        Events({{"smartmap_clickDivId", "d1"}, {"smart_closeDiv", c.closeDiv}, {"smart_camera", R"({"pitch":30})"}});
    veld::MapPoi poi = Poi(7, 4);
    // Each row taps its own placemark id, because closed cards stay in the scene from row to row
    // and an earlier close would otherwise answer for a later one.
    poi.poiId = c.name;
    EXPECT_TRUE(Tap(poi, events)) << c.name;
    EXPECT_EQ(c.closes ? 0u : 1u, sink.postures.size()) << c.name;
    EXPECT_EQ(c.closes, scene->closedCards().count(std::string("fc,") + c.name) == 1) << c.name;
  }
  // A close of a scene that does not exist is taken and changes nothing.
  EXPECT_TRUE(
      Tap(Poi(7, 4, "gone"), Events({{"smartmap_clickDivId", "smart_closebutton"}, {"smartmap_clickCardId", "c2"}})));
  EXPECT_EQ("<none>", Stored(kSmartCloseButtonSection, "gone"));
}

// A zoom is sent twice, first without a scene key and then for the scene, whereas the pitch and
// move events in the table below send one posture.
TEST_F(SmartMessageProxyTest, CameraEventsSendTheirPostures) {
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_zoomTo", R"({"zoomTo":15.5,"centerPos":{"dx":116.4,"dy":39.9}})"}})));
  ASSERT_EQ(2u, sink.postures.size()) << "the scene-free pass, then the scene's";
  EXPECT_EQ("", sink.postures[0].sceneKey);
  EXPECT_EQ("s1", sink.postures[1].sceneKey);
  for (const auto& posture : sink.postures) {
    EXPECT_EQ(kProxyPostureCenterZoom, posture.nPostureAttr);
    EXPECT_FLOAT_EQ(15.5f, posture.ZoomLevel);
    EXPECT_DOUBLE_EQ(116.4, posture.mapCenter[0]);
    // The centre was given only "dx" and "dy", so the third coordinate comes out as 0.
    EXPECT_DOUBLE_EQ(0.0, posture.mapCenter[2]);
    EXPECT_TRUE(posture.bNeedAnimation);
  }
  // Without the scene only the first is sent, and the tap still counts.
  sink.postures.clear();
  // An empty "centerPos" is enough for a zoom to be sent; the table below shows that leaving the
  // member out is not.
  EXPECT_TRUE(Tap(Poi(7, 1, "gone"), Events({{"smart_zoomTo", R"({"zoomTo":3,"centerPos":{}})"}})));
  EXPECT_EQ(1u, sink.postures.size());

  struct Case {
    const char* name;
    std::string events;
    int32_t mask;  // 0: nothing sent
  };
  // A mask of 0 stands for both a false result and an empty sink. The last row is written by hand
  // because Events turns parameters into strings: a parameter that is a JSON object is ignored,
  // although the same content as a string would be sent.
  const std::vector<Case> cases = {
      {"pitch", Events({{"smart_camera", R"({"pitch":40})"}}), kProxyPosturePitch},
      {"move", Events({{"smart_moveTo", R"({"centerPos":{"dx":1}})"}}), kProxyPostureCenter},
      {"zoom without centre", Events({{"smart_zoomTo", R"({"zoomTo":3})"}}), 0},
      {"parameter not JSON", Events({{"smart_camera", "pitch"}}), 0},
      {"nested parameter", R"({"mapEvents":[{"name":"smart_zoomTo","parameter":{"zoomTo":3,"centerPos":{}}}]})", 0},
  };
  for (const Case& c : cases) {
    sink.postures.clear();
    EXPECT_EQ(c.mask != 0, Tap(Poi(7, 1), c.events)) << c.name;
    ASSERT_EQ(c.mask != 0 ? 1u : 0u, sink.postures.size()) << c.name;
    if (c.mask != 0) EXPECT_EQ(c.mask, sink.postures[0].nPostureAttr) << c.name;
  }
}

TEST_F(SmartMessageProxyTest, HighlightsLeaveTheLastValuePendingAndRepeatedTapsAreTaken) {
  // Both events run in order and the second value replaces the first. Its "cur_placemark" is
  // overwritten with the tapped id, so "x" becomes "pm", while "ref_ids" is kept.
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_highlight", "highlight"},
                                     {"smart_highlight", R"({"ref_ids":["a","b"],"cur_placemark":"x"})"}})));
  EXPECT_EQ(R"({"cur_placemark":"pm","ref_ids":["a","b"]})", scene->taps().getActionValue(kSceneActionHighlight));
  // The placemark that JSON action names, tapped again, is a repeated tap:
  // taken, and the action stays.
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_highlight", "styleChange"}})));
  EXPECT_EQ(R"({"cur_placemark":"pm","ref_ids":["a","b"]})", scene->taps().getActionValue(kSceneActionHighlight));
  EXPECT_FALSE(scene->taps().isActionPending(kSceneActionHighlight, "other"));
  // The scene's action drop deactivates the highlight.
  int32_t drop = kDropHighlight;
  scene->UpdateState(kSceneStateDropActions, &drop);
  EXPECT_EQ("", scene->taps().getActionValue(kSceneActionHighlight));

  // "styleChange" highlights but alone does not count.
  scene->taps().setAction(kSceneActionHighlight, "");
  // The result says whether the tap counts, not whether anything changed: it is false here, yet
  // the action now holds "pm". That pending value is what makes the same tap below return true.
  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_highlight", "styleChange"}})));
  EXPECT_EQ("pm", scene->taps().getActionValue(kSceneActionHighlight));
  // The same placemark again is a repeated tap.
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_highlight", "styleChange"}})));

  // Any other text highlights through a merge rule of the placemark, which
  // is written whole however long the id.
  scene->taps().setAction(kSceneActionHighlight, "");
  veld::MapPoi poi = Poi(7, 1);
  // The id is 604 characters long, 600 plus the quote and "end". The length shows up a rule that
  // is cut short, and the quote one that is not escaped; either would fail the parse or the
  // comparison below.
  poi.poiId = std::string(600, 'q') + "\"end";
  EXPECT_FALSE(Tap(poi, Events({{"smart_highlight", "word"}})));
  ASSERT_FALSE(scene->selectedContents().empty());
  const std::string rule = scene->selectedContents().back().second;
  qtk::dyobj::Dyobj parsed(qtk::dyobj::details::SimpleAllocator::Instance());
  ASSERT_TRUE(parsed.ParseJson(rule.c_str())) << rule;
  std::string id;
  // The rule carries the tapped id as the first element of an array, so it is read with At(0).
  parsed.GetMember("mergeRule").GetMember("placemark").GetMember("id").At(0).GetString(id);
  EXPECT_EQ(poi.poiId, id);
  EXPECT_EQ(poi.poiId, scene->taps().getActionValue(kSceneActionHighlight));
}

// "add" has to be a JSON number above zero. Zero, the string "2", true, a negative number and a
// missing member all return false and must leave no record behind, not even one of 0.
TEST_F(SmartMessageProxyTest, RecordedClicksCountOnlyPositiveAdds) {
  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_recordClick", R"({"add":0})"}})));
  EXPECT_EQ("<none>", Stored(kSmartRecordClickSection, "pm"));
  for (const char* add : {R"({"add":"2"})", R"({"add":true})", R"({"add":-4})", R"({"count":2})"}) {
    EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_recordClick", add}}))) << add;
    EXPECT_EQ("<none>", Stored(kSmartRecordClickSection, "pm")) << add;
  }

  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_recordClick", R"({"add":2})"}})));
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_recordClick", R"({"add":3})"}})));
  // The two taps add up, 2 + 3 = 5, and the sum is stored as text under the placemark id.
  EXPECT_EQ("5", Stored(kSmartRecordClickSection, "pm"));
  EXPECT_EQ("s1", Stored(kSmartRecordClickSection, kProxyRecordSceneKey));
}

TEST_F(SmartMessageProxyTest, TweensAndImmersiveNotices) {
  // A tween of the tapped placemark itself does nothing.
  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_playTween", R"({"objectId":"pm","animationName":"a"})"}})));
  EXPECT_EQ("", scene->taps().getActionValue(kSceneActionTween));
  const std::string tween = R"({"objectId":"o2","animationName":"a"})";
  // Setting a tween leaves an action on the scene but does not count as a handled tap, so false is
  // expected although the event took effect.
  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_playTween", tween}})));
  EXPECT_EQ(tween, scene->taps().getActionValue(kSceneActionTween));
  // Pending tweens are compared by their members, not as text: swapping the order of the two keys
  // still matches, while another "animationName" does not.
  EXPECT_TRUE(scene->taps().isActionPending(kSceneActionTween, R"({"animationName":"a","objectId":"o2"})"));
  EXPECT_FALSE(scene->taps().isActionPending(kSceneActionTween, R"({"objectId":"o2","animationName":"b"})"));
  // Without "animationName" the event is skipped.
  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_playTween", R"({"objectId":"o3"})"}})));
  EXPECT_EQ(tween, scene->taps().getActionValue(kSceneActionTween));

  EXPECT_FALSE(Tap(Poi(7, 1), Events({{"smart_clickNotifyImmersive", R"({"poiId":""})"}})));
  EXPECT_TRUE(Tap(Poi(7, 1), Events({{"smart_clickNotifyImmersive", R"({"poiId":"B0FF"})"}})));
  // One entry after two taps shows that the notice with the empty id was not passed on.
  EXPECT_EQ(std::vector<std::string>{"B0FF"}, sink.immersive);
}

// The texts fail at successive depths: no JSON at all, a list that is an object, elements without
// usable members, and a name that is null. The last tap turns this round, with valid events on an
// item whose own information does not parse.
TEST_F(SmartMessageProxyTest, MalformedTextsAreRefused) {
  for (const std::string& events :
       {std::string("not json"), std::string(R"({"mapEvents":{}})"), std::string(R"({"mapEvents":[null,3,{}]})"),
        std::string(R"({"mapEvents":[{"name":null,"parameter":"x"}]})")}) {
    EXPECT_FALSE(Tap(Poi(7, 4), events)) << events;
  }
  veld::MapPoi poi = Poi(7, 1);
  poi.info = "{";
  EXPECT_FALSE(Tap(poi, Events({{"smart_highlight", "highlight"}})));
}

// Keeps a copy of each record, so the test can look at them after the call has returned.
class RecordingSceneHost : public SmartSceneHost {
 public:
  bool renderReady(uint32_t, const SmartRenderReadyRecord& record) override {
    records.push_back(record);
    return true;
  }
  std::vector<SmartRenderReadyRecord> records;
};

TEST_F(SmartMessageProxyTest, ContentFeedbackReachesTheHostOnlyWhenPresent) {
  RecordingSceneHost sceneHost;
  SceneConfig config = controllertest::Named("fed");
  // The node is built by hand so that its scene reports to this recording host. The host is
  // declared first and therefore outlives the node that points to it.
  SmartSceneNode node(config, std::make_unique<CZvSmartKMLScene>(config, &host.loader, &sceneHost));
  // Setting up may already have asked for refreshes; clearing them lets the count at the end cover
  // only the calls below.
  host.refreshes.clear();
  // A rule the scene refuses, or one naming no placemark it has, is not
  // reported as applied; nor are animations the view does not take.
  EXPECT_FALSE(proxy.setKMLContent(&node, controller.get(), 3, R"({"mergeRule":{"a":1}})"));
  EXPECT_FALSE(
      proxy.setKMLContent(&node, controller.get(), 3, R"({"mergeRule":{"placemark":{"highlight":1,"id":["x"]}}})"));
  EXPECT_FALSE(proxy.setKMLContent(&node, controller.get(), 3, R"({"animations":[{"name":"a"}]})"));
  EXPECT_TRUE(sceneHost.records.empty());
  // A null "animations" does not count as a refusal, unlike the list above. The feedback object
  // reaches the host as JSON text, with the scene's name in "post".
  EXPECT_TRUE(proxy.setKMLContent(&node, controller.get(), 3, R"({"feedback":{"ok":true},"animations":null})"));
  ASSERT_EQ(1u, sceneHost.records.size());
  EXPECT_EQ(R"({"ok":true})", sceneHost.records[0].feedback);
  EXPECT_EQ("fed", sceneHost.records[0].post);
  EXPECT_FALSE(proxy.setKMLContent(&node, controller.get(), 3, ""));
  EXPECT_FALSE(proxy.setKMLContent(nullptr, controller.get(), 3, "{}"));
  // Four matches the calls that pass some text for a real node: three refused and one applied. A
  // refresh therefore does not mean that the content was taken, and the empty text and the null
  // node add none.
  EXPECT_EQ(4u, host.refreshes.size());
}

}  // namespace
}  // namespace touchtest
}  // namespace smartmap
