// The touch selection over scripted picks: which candidate wins, what the
// tapped object's POI holds (types, ids, priority, name, positions), its
// extend information (events, styles, keys) and its map events with the
// close flag.
#include "map_modules/framework/smart_touch/smart_map_gesture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_modules/framework/smart_touch/tests/smart_touch_test_support.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/scene_component_manager.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace touchtest {
namespace {

qtk::dyobj::Dyobj Parse(const std::string& text) {
  qtk::dyobj::Dyobj value(qtk::dyobj::details::SimpleAllocator::Instance());
  // A parse failure is reported with the text but does not stop the test; the value is returned
  // either way.
  EXPECT_TRUE(value.ParseJson(text.c_str())) << text;
  return value;
}

// The (name, parameter) pairs of an "events" or "mapEvents" list.
std::vector<std::pair<std::string, std::string>> Pairs(const qtk::dyobj::Dyobj& list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int32_t i = 0; i < list.Size(); ++i) {
    // Both strings are declared inside the loop, so an entry that lacks a member cannot show the
    // value of the entry before it.
    std::string name, parameter;
    list.At(i).GetMember("name").GetString(name);
    list.At(i).GetMember("parameter").GetString(parameter);
    out.emplace_back(name, parameter);
  }
  return out;
}

// Fills what the selection and the POI need from an item. Scene key, layer and open-layer fields
// keep their defaults until a test sets them.
ClickData Click(const veld::MapDataPtr& item, bool label = false) {
  ClickData click;
  click.item = item;
  click.featureCode = item->featureCode;
  click.fromLabelLayer = label;
  return click;
}

TEST(SmartMapGestureTest, TheCandidateOrderIsLabelLayerThenPriorityThenUnsignedStyleKey) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int32_t, int64_t, bool>> candidates;  // priority, style key, label
    size_t winner;
  };
  // The rules apply in turn: a label candidate of priority 5 beats 1200, then the higher priority
  // wins, and the style key decides between equals. Read as unsigned, -1 is 2^64 - 1 and beats 3.
  const std::vector<Case> cases = {
      {"higher priority", {{1000, 0, false}, {1200, 0, false}}, 1},
      {"label over priorities", {{1000, 0, false}, {1200, 0, false}, {5, 0, true}}, 2},
      {"negative priority loses", {{-5, 0, false}, {1, 0, false}}, 1},
      {"style key breaks ties", {{5, 1, false}, {9, 2, false}, {9, 3, false}}, 2},
      {"style key unsigned", {{9, -1, false}, {9, 3, false}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<ClickData> clicks;
    std::vector<veld::MapData*> items;
    for (const auto& [priority, styleKey, label] : c.candidates) {
      auto point = Point("p" + std::to_string(clicks.size()), priority);
      point->styleKey = styleKey;
      // The raw pointers serve to identify the winner; the click entries hold the references that
      // keep the items alive.
      items.push_back(point.Get());
      clicks.push_back(Click(point, label));
    }
    const ClickData* chosen = CZvSmartMapGestureImpl::chooseCandidate(clicks);
    ASSERT_NE(nullptr, chosen) << c.name;
    // The winner is compared by item and not by its place in the list, so the check does not rely
    // on the order of the candidates.
    EXPECT_EQ(items[c.winner], chosen->item.Get()) << c.name;
  }
  std::vector<ClickData> none;
  EXPECT_EQ(nullptr, CZvSmartMapGestureImpl::chooseCandidate(none));
}

TEST(SmartMapGestureTest, ATapTakesTheLabelSceneCandidateOverTheComponentsAndFillsItsPoi) {
  FakeTouchHost host;
  CZvSmartMapGestureImpl gesture;
  std::string events = "stale";
  // Starts as true so that the check after the first call shows the flag is reset even when
  // nothing is selected.
  bool closed = true;
  int32_t result = 0;
  // Without scenes nothing is asked.
  host.component = Point("c", 1200);
  EXPECT_EQ(nullptr, gesture.onTouchToSelectRenderObjs(&host, {}, 5, 6, 10, events, closed, &result));
  EXPECT_FALSE(closed);

  // Its priority of 1000 is below the component's 1200, so it can win just by coming from the
  // label scene.
  host.label = Point("lab", 1000);
  host.label->setName("Harbour");
  auto poi = gesture.onTouchToSelectRenderObjs(&host, {7}, 5, 6, 10, events, closed, &result);
  ASSERT_NE(nullptr, poi);
  EXPECT_EQ("lab", poi->poiId);
  EXPECT_EQ(kSmartPoiTypeObject, poi->poiType);
  EXPECT_EQ(4, poi->subType);
  EXPECT_EQ(1, result);
  EXPECT_EQ(u"Harbour", poi->nameText());
  EXPECT_EQ(static_cast<int32_t>(host.label->getObjectId()), poi->clickedItemId);
  // A point is placed by its own position; its window point comes back
  // through the camera.
  double wx = 0.0, wy = 0.0;
  // The expected world point comes from the same converter and level, so the integer truncation
  // below matches that of the POI.
  veld::LonLatToPixel(kSmartPoiWorldLevel, 116.39, 39.9, wx, wy);
  EXPECT_EQ(static_cast<int32_t>(wx), poi->mapx);
  EXPECT_EQ(static_cast<int32_t>(wy), poi->mapy);
  EXPECT_EQ(12, poi->mapz);
  // The fake camera works at a scale of ten: world to window divides by 10, and window to world
  // multiplies, as 3 to 30 in the next test.
  EXPECT_EQ(static_cast<int32_t>(wx / 10.0), poi->winx);
  // Without map events the text is still a complete object with an empty list, so a reader can
  // parse it without a special case.
  EXPECT_EQ(R"({"mapEvents":[]})", events);

  // The same item from both sources is one candidate.
  host.label = host.component;
  poi = gesture.onTouchToSelectRenderObjs(&host, {7}, 5, 6, 10, events, closed, &result);
  ASSERT_NE(nullptr, poi);
  EXPECT_EQ("c", poi->poiId);
  // A flag of 0 shows that the duplicate was kept as the component's candidate, not as the
  // label's.
  EXPECT_EQ(0, poi->labelFlag);
}

TEST(SmartMapGestureTest, PoiFieldsFollowTheItemAndTheOpenLayerClick) {
  struct Case {
    const char* name;
    veld::MapDataPtr item;
    bool openLayer;
    int32_t subLayer;
    int32_t poiType;
    int32_t subType;
    int32_t priority;
    const char* poiId;
  };
  // Priority 400 is replaced by kSmartPointPoiPriority for a point, while the line below keeps it.
  // The secondary id takes precedence over the placemark id.
  auto point400 = Point("pm", 400);
  point400->secondaryId = "second";
  auto line = vitrel::MakeSmart<veld::LineData>();
  line->placemarkId = "ln";
  line->priority = 400;
  line->extInfo = "ext";
  auto area = vitrel::MakeSmart<veld::AreaData>();
  area->placemarkId = "ar";
  // An open-layer click sets the type by geometry, 4 for a point, 5 for a line and 6 for an area,
  // and takes the sub-layer as sub-type. The id is dropped when both conditions meet, a point and
  // sub-layer 1102: the area of 1102 and the point of 1101 keep theirs.
  const std::vector<Case> cases = {
      {"point of priority 400", point400, false, 0, kSmartPoiTypeObject, 4, kSmartPointPoiPriority, "second"},
      {"line keeps 400", line, false, 0, kSmartPoiTypeObject, 9, 400, "ln"},
      {"open-layer point 1102 has no id", Point("olp"), true, 1102, 4, 1102, 1000, ""},
      {"open-layer point keeps its id", Point("olp"), true, 1101, 4, 1101, 1000, "olp"},
      {"open-layer line", line, true, 7, 5, 7, 400, "ln"},
      {"open-layer area", area, true, 1102, 6, 1102, 1000, "ar"},
  };
  FakeTouchHost host;
  CZvSmartMapGestureImpl gesture;
  for (const Case& c : cases) {
    ClickData click = Click(c.item);
    click.isClickOpenlayer = c.openLayer;
    click.subLayerId = c.subLayer;
    veld::MapPoi poi;
    // The reset comes first because the fill is checked on top of the defaults, as in a real
    // selection.
    CZvSmartMapGestureImpl::resetMapPoi(&poi);
    std::string events;
    bool closed = false;
    int32_t result = 0;
    gesture.fillMapPoi(click, &poi, &host, 3.0f, 4.0f, {}, events, closed, &result);
    EXPECT_EQ(c.poiType, poi.poiType) << c.name;
    EXPECT_EQ(c.subType, poi.subType) << c.name;
    EXPECT_EQ(c.priority, poi.recordConstant) << c.name;
    EXPECT_EQ(c.poiId, poi.poiId) << c.name;
    if (c.openLayer) EXPECT_EQ(c.item->extInfo, poi.infoText) << c.name;
  }
  // Items without a position of their own take the tap's world point.
  veld::MapPoi poi;
  CZvSmartMapGestureImpl::resetMapPoi(&poi);
  std::string events;
  bool closed = false;
  // The result pointer is optional; null is accepted here.
  gesture.fillMapPoi(Click(line), &poi, &host, 3.0f, 4.0f, {}, events, closed, nullptr);
  // The window point (3, 4) goes through the fake camera to (30, 40). The height stays 0 because
  // the line has no position to take one from.
  EXPECT_EQ(30, poi.mapx);
  EXPECT_EQ(40, poi.mapy);
  EXPECT_EQ(0, poi.mapz);
  EXPECT_EQ(3, poi.winx);
  EXPECT_EQ("ext", poi.info) << "an item's own extend text is taken as it is";
  EXPECT_EQ("", events) << "only points carry map events";
}

TEST(SmartMapGestureTest, NamesAreCutAtSixtyFourUnitsAndTheResetKeepsItsDefaults) {
  veld::MapPoi poi;
  CZvSmartMapGestureImpl::resetMapPoi(&poi);
  EXPECT_EQ(1, poi.styleFlag);
  EXPECT_EQ(400, poi.recordConstant);
  EXPECT_EQ(-1, poi.styleState);
  EXPECT_EQ(INT32_MAX, poi.clickedItemId);

  FakeTouchHost host;
  CZvSmartMapGestureImpl gesture;
  // The limit counts UTF-16 units, not bytes: 70 letters are cut to 64, exactly 64 pass unchanged,
  // and the three UTF-8 bytes of the last name make one unit.
  for (const auto& [name, units] : std::vector<std::pair<std::string, size_t>>{
           {std::string(70, 'a'), 64}, {std::string(64, 'b'), 64}, {"\xE6\xB8\xAF", 1}}) {
    auto point = Point("n");
    point->setName(name);
    veld::MapPoi out;
    std::string events;
    bool closed = false;
    gesture.fillMapPoi(Click(point), &out, &host, 0, 0, {}, events, closed, nullptr);
    EXPECT_EQ(units, out.nameText().size()) << name;
  }
}

TEST(SmartMapGestureTest, ExtendInformationListsTheEventsTheTappedPartAsksFor) {
  auto point = Point("pm");
  // This is the tapped section; the event names after "$" and the card jump's divId list are
  // matched against it.
  point->clickParams["smartmap_clickDivId"] = "d2";
  // A name ending in "$all" or in the tapped section loses its suffix, so "open$d2" becomes
  // "open"; "open$d3" belongs to another section and keeps its full name. The card jump applies
  // because its list "d1,d2" contains d2.
  point->events = {{"iconjump", "icon-url"},
                   {"labeljump", "label-url"},
                   {"share$all", "s"},
                   {"open$d2", "o"},
                   {"open$d3", "x"},
                   {"plain", "p"},
                   {"cardjump", R"([{"divId":"d1,d2","scheme":"card-url"}])"}};
  point->mainKey = 1;
  point->properties = {{"immersiveEntrace", "12"}, {"cardInfo", "a b"}};
  CZvSmartMapGestureImpl gesture;
  struct Case {
    int32_t subType;
    std::vector<std::pair<std::string, std::string>> events;
  };
  // The sub-type decides which of the three jump events becomes "jump": icon for 1, label for 3,
  // card for 4. The other two are left out, and the remaining events are the same in each case.
  const std::vector<Case> cases = {
      {1, {{"jump", "icon-url"}, {"open$d3", "x"}, {"open", "o"}, {"plain", "p"}, {"share", "s"}}},
      {3, {{"jump", "label-url"}, {"open$d3", "x"}, {"open", "o"}, {"plain", "p"}, {"share", "s"}}},
      {4, {{"jump", "card-url"}, {"open$d3", "x"}, {"open", "o"}, {"plain", "p"}, {"share", "s"}}},
  };
  for (const Case& c : cases) {
    ClickData click = Click(point);
    click.sceneKey = "city walk";
    click.layerId = 12;
    // Starts at 0, so the 1 checked below must come from the property "12", which is turned into a
    // flag and not passed on as a number.
    uint8_t immersive = 0;
    const std::string text = gesture.getExtendInfo(click, c.subType, immersive);
    qtk::dyobj::Dyobj info = Parse(text);
    auto events = Pairs(info.GetMember("events"));
    // Both lists are sorted because this part checks which events are listed, not their order.
    std::sort(events.begin(), events.end());
    auto expected = c.events;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, events) << "sub-type " << c.subType << ": " << text;
    EXPECT_EQ(1, immersive);
    std::string key;
    info.GetMember("scenekey").GetString(key);
    // Scene key and card information are percent-encoded, so a space arrives as %20 and a reader
    // has to decode them.
    EXPECT_EQ("city%20walk", key);
    std::string cardInfo;
    info.GetMember("cardInfo").GetString(cardInfo);
    EXPECT_EQ("a%20b", cardInfo);
    int32_t layer = 0;
    info.GetMember("layerId").Get(layer);
    EXPECT_EQ(12, layer);
  }
  // The member order of the host's parser.
  ClickData click = Click(point);
  uint8_t immersive = 0;
  // Order is checked on the raw text, since looking members up in a parsed object would not show
  // it.
  const std::string text = gesture.getExtendInfo(click, 1, immersive);
  EXPECT_LT(text.find("\"style\""), text.find("\"propertys\""));
  EXPECT_LT(text.find("\"events\""), text.find("\"scenekey\""));
  // The search for cardInfo runs from the end because the name is also that of a property and may
  // occur earlier in the text.
  EXPECT_LT(text.find("\"tracked\""), text.rfind("\"cardInfo\""));

  // A card jump object checks the item's state and appends its parameters.
  point->events = {{"cardjump", R"({"divId":"d2","scheme":"u","parameter_state":3,)"
                                R"("parameter":"[{\"k\":\"v\"}]"})"}};
  // The state must equal parameter_state: 3 gives the parameters followed by the jump, 2 gives
  // nothing at all. The "parameter" value is JSON inside a JSON string and is parsed a second
  // time. The lists are not sorted here, so the order counts.
  for (const auto& [state, expected] :
       std::vector<std::pair<int32_t, std::vector<std::pair<std::string, std::string>>>>{
           {3, {{"k", "v"}, {"jump", "u"}}}, {2, {}}}) {
    // The click shares the item, so a change to the point reaches the next call without building a
    // new click.
    point->styleState = state;
    auto events = Pairs(Parse(gesture.getExtendInfo(click, 4, immersive)).GetMember("events"));
    EXPECT_EQ(expected, events) << "state " << state;
  }
  point->properties = {{"immersiveEntrace", "0"}};
  // The flag still holds 1 from the calls above, so this also shows that 0 is written and not
  // merely left alone.
  gesture.getExtendInfo(click, 4, immersive);
  EXPECT_EQ(0, immersive);
}

TEST(SmartMapGestureTest, MapEventsCloseTheCardOnlyForTheClickedSection) {
  struct Case {
    const char* name;
    veld::MapDataTable events;
    bool closed;
  };
  // A close-div event closes the card when its divId equals the clicked section d1. A parameter
  // that is not JSON does not count even if its text is "d1", and a preserved click closes without
  // a parameter.
  const std::vector<Case> cases = {
      {"close div of the clicked section", {{"smart_closeDiv", R"({"divId":"d1"})"}}, true},
      {"close div of another section", {{"smart_closeDiv", R"({"divId":"d9"})"}}, false},
      {"close div not JSON", {{"smart_closeDiv", "d1"}}, false},
      {"preserved click", {{"smart_clickPreserved", ""}}, true},
      {"zoom only", {{"smart_zoomTo", "{}"}}, false},
  };
  CZvSmartMapGestureImpl gesture;
  for (const Case& c : cases) {
    auto point = Point("pm");
    point->smartEvents = c.events;
    point->clickParams["smartmap_clickDivId"] = "d1";
    // Starts as the opposite of the expected value, so the call has to write the flag in both
    // outcomes.
    bool closed = !c.closed;
    const std::string text = gesture.getMapEventInfo(point, closed);
    EXPECT_EQ(c.closed, closed) << c.name;
    // One map event and one click parameter make two entries; the clicked section is passed along
    // with the events.
    EXPECT_EQ(2u, Pairs(Parse(text).GetMember("mapEvents")).size()) << c.name;
  }
  auto point = Point("pm");
  // The close button as clicked section is enough to close the card; the point has no map events
  // at all.
  point->clickParams["smartmap_clickDivId"] = "smart_closebutton";
  bool closed = false;
  gesture.getMapEventInfo(point, closed);
  EXPECT_TRUE(closed);
}

TEST(SmartMapGestureTest, BusinessPathsAndTapValuesFollowTheViewsFilters) {
  FakeTouchHost host;
  host.tagged = true;
  host.filterFirst = true;
  host.filterSecond = true;
  auto point = Point("pm");
  // Both display bits are set, 8 + 16 = 24, so the item qualifies under either filter and the
  // host's filter switches decide the kind.
  point->displayFlag = (1u << 3) | (1u << 4);
  point->events = {{"e", "v"}};
  CZvSmartMapGestureImpl gesture;
  ClickData click = Click(point, true);
  veld::MapPoi poi;
  std::string events;
  bool closed = false;
  gesture.fillMapPoi(click, &poi, &host, 0, 0, {}, events, closed, nullptr);
  EXPECT_EQ("fc", host.tapFeatureCode);
  EXPECT_EQ("pm", host.tapId);
  EXPECT_EQ(12.0, host.tapHeight);
  EXPECT_EQ("pm", poi.firstText);
  // With both filters on, the second one wins. It also brings the item's own events into the POI.
  EXPECT_EQ(kSmartBusinessKindSecond, poi.clickKind);
  EXPECT_EQ("pm", poi.clickId);
  EXPECT_EQ(1, poi.labelFlag);
  ASSERT_EQ(1u, poi.events.size());
  EXPECT_EQ("e", poi.events[0].first);

  // With the second filter off, the same click falls back to the first kind, and the events stay
  // empty.
  host.filterSecond = false;
  veld::MapPoi first;
  gesture.fillMapPoi(click, &first, &host, 0, 0, {}, events, closed, nullptr);
  EXPECT_EQ(kSmartBusinessKindFirst, first.clickKind);
  EXPECT_TRUE(first.events.empty());
}

// A component that every pick hits.
class HitEverywhere : public veld::MapComponent {
 public:
  explicit HitEverywhere(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Reports a hit for any mode and position, so an empty selection in the package test cannot come
  // from the coordinates.
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    return vitrel::MakeSmart<veld::MapComponentPick>();
  }
};

// The scenes' view: their components and a render report that is taken.
class PackageSceneHost : public SmartSceneHost {
 public:
  // The component interface is borrowed and must outlive this host and the scenes that use it.
  explicit PackageSceneHost(DynamicSceneApi* api) : m_api(api) {}
  bool renderReady(uint32_t, const SmartRenderReadyRecord&) override { return true; }
  DynamicSceneApi* components() override { return m_api; }

 private:
  DynamicSceneApi* m_api;
};

// The controller's view on a real framework whose scenes are package
// scenes (type 3) or KML scenes.
class PackageControllerHost : public controllertest::FakeControllerHost {
 public:
  PackageControllerHost(vitrel::Framework* framework, SmartSceneHost* sceneHost)
      : m_framework(framework), m_sceneHost(sceneHost) {}
  vitrel::Framework* framework() override { return m_framework; }
  std::unique_ptr<CZvSmartKMLScene> createScene(const SceneConfig& config) override {
    // The scene class follows the configured type. The test relies on this when it casts a package
    // node's scene to CZvSmartPackageScene.
    if (config.sceneType == kSceneTypePackage) {
      return std::make_unique<CZvSmartPackageScene>(config, &loader, m_sceneHost);
    }
    return std::make_unique<CZvSmartKMLScene>(config, &loader, m_sceneHost);
  }

 private:
  vitrel::Framework* m_framework;
  SmartSceneHost* m_sceneHost;
};

TEST(SmartMapGestureTest, APackageWhoseObjectCarriesTheNoTouchFlagIsNotAsked) {
  loadtest::LoadView view;
  SceneComponentManager manager;
  DynamicSceneApi api(&manager);
  PackageSceneHost sceneHost(&api);
  PackageControllerHost controllerHost(view.Framework(), &sceneHost);
  // The controller is declared after the hosts it works with, so it is destroyed before them; the
  // touch host below borrows it through a raw pointer.
  std::unique_ptr<CZvSmartMapController> controller = controllertest::SetUpController(controllerHost);
  FakeTouchHost host;
  host.smart = controller.get();
  CZvSmartMapGestureImpl gesture;

  struct Case {
    const char* name;
    int32_t sceneType;
    bool withObject;
    uint8_t flags;
    bool asked;
  };
  // The flag is tested as a bit, not as a whole value: 0xFD has all bits but 0x02 and is asked,
  // while 0x07 and 0xFF contain it and are not. A missing package object counts as no restriction.
  const Case cases[] = {
      {"a KML scene", kSceneTypeKml, false, 0, true},
      {"a package without an object", kSceneTypePackage, false, 0, true},
      {"no flags", kSceneTypePackage, true, 0x00, true},
      {"the lowest bit only", kSceneTypePackage, true, 0x01, true},
      {"every other bit", kSceneTypePackage, true, 0xFD, true},
      {"the no-touch bit", kSceneTypePackage, true, kPackageFlagNoTouch, false},
      {"the no-touch bit among others", kSceneTypePackage, true, 0x07, false},
      {"every bit", kSceneTypePackage, true, 0xFF, false},
  };
  int32_t guid = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The controller is shared by the cases, so each one gets its own guid, scene name and
    // placemark id; a hit from an earlier scene would show up as a wrong id.
    ++guid;
    SceneConfig config = controllertest::Named("scene" + std::to_string(guid));
    config.sceneType = c.sceneType;
    config.guid = guid;
    config.sceneId = guid;
    config.sceneIdText = std::to_string(guid);
    SmartSceneNode* node = controller->createKMLSceneNode(config);
    ASSERT_NE(nullptr, node);
    ASSERT_NE(nullptr, node->scene());
    if (c.withObject) {
      auto* package = dynamic_cast<CZvSmartPackageScene*>(node->scene());
      ASSERT_NE(nullptr, package);
      auto object = std::make_shared<SmartPackageObject>();
      object->flags = c.flags;
      package->setPackageObject(object);
    }
    // The scene shows one placemark that every pick hits.
    auto point = Point("pm" + std::to_string(guid));
    auto grid = vitrel::MakeSmart<SmartGrid>(nullptr, view.Framework());
    grid->SetComponentApi(&api);
    // The component is registered under the item's object id, which links the grid's item to the
    // component that answers the pick.
    manager.RegisterComponent(static_cast<int32_t>(point->getObjectId()), std::make_shared<HitEverywhere>(point));
    grid->m_items.push_back(point);
    // The scene takes the grid through the parsed message and is then culled once with a framework
    // before it is picked.
    node->scene()->onMessage(kSceneMessageParsed, config.sceneIdText, grid);
    SmartCullFrame frame;
    frame.framework = view.Framework();
    node->scene()->OnCulling(frame);
    ClickData direct;
    // The direct pick goes past the gesture and must hit in every case. An empty result below is
    // then due to the flag and not to a scene without content.
    ASSERT_TRUE(node->taps().touchPick(kTouchPickModeTap, 10, 20, 5, direct)) << "the scene's own pick hits";

    std::string events;
    bool closed = false;
    int32_t result = 0;
    // Just this case's scene is passed in, so the scenes of earlier cases are not candidates.
    auto poi = gesture.onTouchToSelectRenderObjs(&host, {node->guid()}, 10, 20, 5, events, closed, &result);
    if (c.asked) {
      ASSERT_NE(nullptr, poi);
      EXPECT_EQ(point->placemarkId, poi->poiId);
      EXPECT_EQ(1, result);
    } else {
      // A scene that is not asked looks like a tap on nothing: no POI and a result of 0.
      EXPECT_EQ(nullptr, poi);
      EXPECT_EQ(0, result);
    }
    node->scene()->stop();
  }
}

}  // namespace
}  // namespace touchtest
}  // namespace smartmap
