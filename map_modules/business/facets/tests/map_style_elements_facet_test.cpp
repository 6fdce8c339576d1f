/*
 * Exercises the style-elements facet, the parse task behind its updates and the functions that
 * read its JSON, from the outside in. The facet tests bind a fixture's view and call settle()
 * before they read results, because opening, updating by data and closing take effect on the logic
 * thread. The parse-task tests leave the facet out: they run tasks directly on one shared
 * container, with a maker that records what it is asked to create or update. The data tests need
 * neither view nor container and check how JSON and points become properties, notes, keys and
 * looks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/keys/base36.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"
#include "map_modules/business/map_style_elements_data.h"

namespace veld {
namespace {

// Sets only the name, which is what the tests compare; the recording maker below passes the point
// id here, so a name read back from a container is the id of its point.
StyleElementRef Item(const std::string& name) {
  StyleElementRef item = vitrel::MakeSmart<BaseLabelItem>();
  item->name = name;
  return item;
}

TEST(MapStyleElementsFacetTest, UnboundFacetsRefuseAndMakeNoManager) {
  maptest::MapLogCapture log;
  MapStyleElementsOperatorImpl facet(nullptr);
  EXPECT_EQ(facet.getFacetId(), kFacetStyleElements);
  EXPECT_EQ(facet.getElementsVersion(), "1610");
  facet.openBusiness({"biz"});
  facet.updateElements("biz", "module", {MapStyleElementData{}});
  EXPECT_FALSE(facet.updateElements("biz", {Item("p")}, "module"));
  EXPECT_FALSE(facet.ensureManager());
  EXPECT_EQ(facet.getManager(), nullptr);
  // openBusiness(), both forms of updateElements() and ensureManager() have run by now, yet two
  // lines are expected: not every refusal logs this text.
  EXPECT_EQ(log.Count("]Elements manager is NULL."), 2);
  // Binding a null view leaves the facet as unready as before, and reading the style name in that
  // state gives an empty string.
  facet.bindView(nullptr);
  EXPECT_FALSE(facet.isReady());
  EXPECT_EQ(facet.getStyleName(), "");
}

// The view's services: each update's points are looked up in the style the
// view shows as the update runs (the mark carries its name), the manager
// goes to the label controller once made and leaves it on unbind, and each
// update ends with a label refresh.
TEST(MapStyleElementsFacetTest, UpdatesTakeTheViewsCurrentStyleNameAndRefreshItsLabels) {
  biztest::FacetViewFixture fixture({});
  std::string shown = "day";
  std::vector<std::string> marks;
  std::vector<bool> registered;
  int refreshes = 0;
  StyleElementsViewServices services;
  services.loader = [&marks](const std::vector<uint8_t>&, const std::string& styleName,
                             std::vector<StyleElementPoint>& points) {
    // A load that succeeds with no points is enough here, since the test follows the style name
    // and the refresh, not the items.
    marks.push_back(styleName);
    points.clear();
    return true;
  };
  // The update reads `shown` by reference as it runs, so the test changes the string only after
  // settle(), when no update is left to read it.
  services.styleName = [&shown] { return shown; };
  services.registerManager = [&registered](const std::weak_ptr<MapStyleElementsManager>& manager) {
    // Whether the manager is alive is judged during the call: true when it has just been made,
    // false for the pointer passed on unbind. Keeping the flag and not the pointer leaves the
    // manager's lifetime alone.
    registered.push_back(!manager.expired());
  };
  services.refreshLabels = [&refreshes] { ++refreshes; };
  MapStyleElementsOperatorImpl facet(nullptr);
  // The services are in place before openBusiness() leads to a manager, so the registration
  // expected below has a callback to reach.
  facet.setViewServices(services);
  facet.bindView(&fixture.view());
  facet.openBusiness({"biz"});
  fixture.settle();
  EXPECT_EQ(registered, std::vector<bool>{true});
  // The view already shows "day", but the facet reports the name used by an update, and none has
  // run yet.
  EXPECT_EQ(facet.getStyleName(), "");

  // The three fields are the base64 data, the properties JSON and the notes JSON; the last two may
  // be empty.
  const std::vector<MapStyleElementData> elements = {{"TWFu", "", ""}};
  facet.updateElements("biz", kStyleElementsRecommendModule, elements);
  fixture.settle();
  EXPECT_EQ(facet.getStyleName(), "day");
  shown = "night";  // the view switched its style
  facet.updateElements("biz", kStyleElementsRecommendModule, elements);
  fixture.settle();
  EXPECT_EQ(facet.getStyleName(), "night");
  EXPECT_EQ(marks, (std::vector<std::string>{"day", "night"}));
  // Two updates give two refreshes, so opening the business caused none.
  EXPECT_EQ(refreshes, 2);

  facet.unbindView();
  fixture.settle();
  EXPECT_EQ(registered, (std::vector<bool>{true, false}));
  EXPECT_EQ(facet.getStyleName(), "");
}

TEST(MapStyleElementsFacetTest, BoundFacetsOpenUpdateAndCloseBusinessesOnTheLogicThread) {
  biztest::FacetViewFixture fixture({});
  MapStyleElementsOperatorImpl facet(nullptr);
  facet.bindView(&fixture.view());
  ASSERT_TRUE(facet.isReady());

  facet.openBusiness({"biz"});
  fixture.settle();
  std::shared_ptr<MapStyleElementsManager> manager = facet.getManager();
  ASSERT_NE(manager, nullptr);
  std::shared_ptr<MapStyleElementsContainer> container = manager->FindContainer("biz");
  ASSERT_NE(container, nullptr);

  // This overload takes finished items and writes them during the call: the text is read back with
  // no settle() in between. The business must already be open, or the answer is false, as for
  // "other" below.
  EXPECT_TRUE(facet.updateElements("biz", {Item("p")}, "style text"));
  EXPECT_EQ(container->GetText(), "style text");
  EXPECT_FALSE(facet.updateElements("other", {Item("p")}, "t"));

  // An empty business name is refused; an update whose data does not
  // load names no point, so the container's items go; the update records
  // the module name.
  facet.updateElements("", "m", {});
  fixture.settle();
  std::vector<StyleElementRef> items;
  container->GetElements(items);
  EXPECT_EQ(items.size(), 1u);
  facet.updateElements("biz", kStyleElementsRecommendModule, {MapStyleElementData{"TWFu", "", ""}});
  fixture.settle();
  // The container's text carries the module name, and the parse task takes the module value of new
  // items from that text, as the parse-task tests show.
  EXPECT_EQ(container->GetText(), kStyleElementsRecommendModule);
  // The vector still holds the item from the first read, so the check for empty also shows that
  // GetElements() replaces the contents and does not append.
  container->GetElements(items);
  EXPECT_TRUE(items.empty());

  facet.closeBusiness({"biz"});
  fixture.settle();
  // The test's own shared pointer keeps the manager alive, so a null answer here means that the
  // business is gone, not the manager.
  EXPECT_EQ(manager->FindContainer("biz"), nullptr);

  facet.unbindView();
  EXPECT_FALSE(facet.isReady());
  // The facet lets go of its manager within unbindView(), without a settle(), even while the test
  // still owns a reference to it.
  EXPECT_EQ(facet.getManager(), nullptr);
  EXPECT_FALSE(facet.ensureManager());
}

// Items named by their point id; keys, updates and notes recorded.
class RecordingMaker : public StyleElementItemMaker {
 public:
  // An item this maker did not create reads as key 0, because operator[] inserts a zero entry for
  // it.
  uint64_t KeyOf(BaseLabelItem* item) override { return keys[item]; }
  StyleElementRef Create(const StyleElementPoint& point, uint64_t key, int32_t moduleValue,
                         const StyleElementPointLook& look, int32_t zoom) override {
    // A null item makes the task leave the point out; the "NOSTYLE" point of the first parse-task
    // test goes this way.
    if (point.styleKey < 0) return StyleElementRef();  // no style record
    StyleElementRef item = Item(point.id);
    keys[item.Get()] = key;
    modules[item.Get()] = moduleValue;
    looks[item.Get()] = look;
    lastZoom = zoom;
    return item;
  }
  void Update(BaseLabelItem* item, const StyleElementPoint&, const StyleElementPointLook& look, int32_t) override {
    ++updates[item];
    // Only the look is replaced; key and module stay as Create() recorded them. That lets a test
    // tell an update in place from a new item.
    looks[item] = look;
  }
  void ApplyNote(BaseLabelItem* item, const StyleElementNote& note) override { notes[item] = note.extendNote; }

  // The maps are keyed by address, own nothing and are not cleared during a test. Look up only
  // items that something still references, since a new item may get the address of a freed one.
  std::map<BaseLabelItem*, uint64_t> keys;
  std::map<BaseLabelItem*, int32_t> modules;
  std::map<BaseLabelItem*, StyleElementPointLook> looks;
  std::map<BaseLabelItem*, int32_t> updates;
  std::map<BaseLabelItem*, std::string> notes;
  // Starts at a zoom that no test passes (they use 15 and -1), so it cannot be mistaken for one
  // that Create() received.
  int32_t lastZoom = -100;
};

// Element data "TWFu" ("Man" in base64) loads the points of `scene`.
class MapStyleElementsParseTaskTest : public ::testing::Test {
 protected:
  // `scene` is read when the task runs, so a test sets the scene first and then calls Run(). Bytes
  // other than the three of "Man" count as a failed load and leave `points` untouched.
  StyleElementSceneLoader Loader() {
    return [this](const std::vector<uint8_t>& bytes, const std::string&, std::vector<StyleElementPoint>& points) {
      if (bytes != std::vector<uint8_t>{'M', 'a', 'n'}) return false;
      points = scene;
      return true;
    };
  }
  StyleElementPoint Point(const std::string& id, int64_t styleKey = 1) {
    StyleElementPoint point;
    point.id = id;
    point.styleKey = styleKey;
    point.minZoom = 3;
    point.maxZoom = 17;
    // Shows up in a rank key as 0.5 * 1000000 = 500000 above kStyleElementsRankBase.
    point.rank = 0.5f;
    return point;
  }
  // Makes a new task for each call, so what carries over between runs is what the shared container
  // and maker hold. `logic` only tells the task whether it is on the logic thread; the call itself
  // stays on the test's thread.
  int32_t Run(const std::vector<MapStyleElementData>& elements, int32_t zoom = 15, bool logic = true) {
    MapStyleElementsParseTask task("biz", container, elements, Loader(), maker);
    return task.run(zoom, logic);
  }
  // Keeps the container's order, which the tests compare too: it follows the order of the points
  // in the latest scene.
  std::vector<std::string> Names() {
    std::vector<StyleElementRef> items;
    container->GetElements(items);
    std::vector<std::string> names;
    for (const StyleElementRef& item : items) names.push_back(item->name);
    return names;
  }

  std::shared_ptr<MapStyleElementsContainer> container = std::make_shared<MapStyleElementsContainer>();
  std::shared_ptr<RecordingMaker> maker = std::make_shared<RecordingMaker>();
  std::vector<StyleElementPoint> scene;
};

TEST_F(MapStyleElementsParseTaskTest, PointsBecomeItemsAndNamedAgainAreUpdatedInPlace) {
  // One point for each path: A gets properties, B comes twice in one update, NOSTYLE is turned
  // down by the maker, and S is marked as skipped on the next line. Three items are left of the
  // five points.
  scene = {Point("A"), Point("B"), Point("B"), Point("NOSTYLE", -1), Point("S")};
  scene[4].skipped = true;
  const std::string properties = R"({"element_properties": [{"id": "A", "min_zoom": 0, "rank": 2.5}]})";
  const std::string notes = R"({"poi_ex_notes": [{"id": "B", "extend_note": "hello"}]})";
  container->SetText(kStyleElementsRecommendModule);
  // The empty data and "!!", which is not base64, give no points but do not stop the third
  // element. The result is 1 although five points were loaded, so it does not count points.
  EXPECT_EQ(Run({{"", "", ""}, {"!!", "", ""}, {"TWFu", properties, notes}}), 1);
  // Two records of one id in one update give two items.
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "B"}));
  std::vector<StyleElementRef> first;
  container->GetElements(first);
  // `first` holds references until the test ends, so `a` stays valid and no later item can take
  // its address. The identity check further down depends on that.
  BaseLabelItem* a = first[0].Get();
  EXPECT_EQ(maker->keys[a], StyleElementPointKey("A"));
  EXPECT_EQ(maker->modules[a], kStyleElementsRecommendModuleValue);
  // The properties ask for min_zoom 0, which does not override, so the point's own 3 stays.
  EXPECT_EQ(maker->looks[a].minZoom, 3);
  // The rank of the properties wins over the point's 0.5: 2.5 * 1000000 = 2500000, plus the base.
  EXPECT_EQ(maker->looks[a].rankKey, 2500000u + kStyleElementsRankBase);
  EXPECT_EQ(maker->notes[first[1].Get()], "hello");
  EXPECT_EQ(maker->lastZoom, 15);

  // The next update names A again (updated in place) and C (new); B goes.
  scene = {Point("C"), Point("A")};
  // A text that is not a known module name gives new items the module value 0.
  container->SetText("other");
  Run({{"TWFu", "", ""}});
  std::vector<StyleElementRef> second;
  container->GetElements(second);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0]->name, "C");
  EXPECT_EQ(maker->modules[second[0].Get()], 0);
  // A has moved behind C to match the new scene, yet it is the same object as before.
  EXPECT_EQ(second[1].Get(), a);
  EXPECT_EQ(maker->updates[a], 1);
  // This update has no properties, so the rank falls back to the point's 0.5; the earlier 2.5 is
  // not remembered.
  EXPECT_EQ(maker->looks[a].rankKey, 500000u + kStyleElementsRankBase);
}

TEST_F(MapStyleElementsParseTaskTest, NegativeZoomsAndOtherThreadsChangeNothing) {
  scene = {Point("A")};
  Run({{"TWFu", "", ""}});
  ASSERT_EQ(Names(), std::vector<std::string>{"A"});

  // Off the logic thread nothing is committed.
  scene = {Point("B")};
  // The result is the same 1 as for a committed update, so it does not tell a caller whether the
  // items changed.
  EXPECT_EQ(Run({{"TWFu", "", ""}}, 15, false), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});

  // A negative zoom makes and updates no item.
  scene = {Point("A"), Point("B")};
  // A is named again and stays, but gets no update; B would be a new item and is not made.
  Run({{"TWFu", "", ""}}, -1);
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});
  std::vector<StyleElementRef> items;
  container->GetElements(items);
  EXPECT_EQ(maker->updates[items[0].Get()], 0);
}

TEST(MapStyleElementsDataTest, ElementPropertiesReadTheirKindsAndKeepDefaults) {
  const std::string json = R"({"element_properties": [
      {"id": "A1", "element_type": 3, "min_zoom": 0, "max_zoom": 18, "rank": 2.5,
       "style_slots": {"icon": "pin", "size": 12, "flag": true, "skip": {}}},
      {"id": 42, "rankStr": "18446744073709551615", "element_type": "x", "min_zoom": true},
      {"id": "B", "rankStr": "12a", "rank": "high"},
      {"id": "C", "rankStr": "18446744073709551616", "max_zoom": 99999},
      {"id": "A1", "element_type": 9},
      {"id": ""}, {"id": null}, {"element_type": 1}, 7]})";
  StyleElementPropertiesMap map;
  ASSERT_TRUE(ParseStyleElementProperties(json, map));
  // Nine entries leave four ids: A1, 42, B and C. The second A1, the empty, null and missing ids
  // and the bare 7 add nothing, and the number 42 becomes the text "42".
  ASSERT_EQ(map.size(), 4u);
  const StyleElementProperties& a = map.at("A1");
  EXPECT_EQ(a.elementType, 3);  // the first entry of an id stays
  EXPECT_EQ(a.minZoom, 0);
  EXPECT_EQ(a.maxZoom, 18);
  EXPECT_FLOAT_EQ(a.rank, 2.5f);
  EXPECT_EQ(a.rankKey, 0u);
  // Numbers and booleans are turned into text, while the nested object is left out.
  EXPECT_EQ(a.styleSlots, (std::map<std::string, std::string>{{"icon", "pin"}, {"size", "12"}, {"flag", "true"}}));
  const StyleElementProperties& n = map.at("42");
  // 18446744073709551615 is the largest 64-bit value and is still read; one more, as in entry C,
  // overflows and leaves the key at 0.
  EXPECT_EQ(n.rankKey, UINT64_MAX);
  EXPECT_EQ(n.elementType, 0);
  // A JSON true is read as the number 1, whereas the text "x" above leaves the element type at its
  // default 0.
  EXPECT_EQ(n.minZoom, 1);
  const StyleElementProperties& b = map.at("B");
  // "12a" is turned down as a whole and not read as 12.
  EXPECT_EQ(b.rankKey, 0u);
  EXPECT_FLOAT_EQ(b.rank, -1.0f);
  const StyleElementProperties& c = map.at("C");
  EXPECT_EQ(c.rankKey, 0u);
  // 99999 is above 32767, the most a 16-bit zoom can hold, so the default -1 stays.
  EXPECT_EQ(c.maxZoom, -1);

  // No text, an array as root, a list of the wrong kind, JSON that breaks off and a null root:
  // each must fail and leave the map empty.
  for (const char* bad : {"", "[]", "{\"element_properties\": {}}", "{\"element_properties\": [", "null"}) {
    SCOPED_TRACE(bad);
    StyleElementPropertiesMap none;
    EXPECT_FALSE(ParseStyleElementProperties(bad, none));
    EXPECT_TRUE(none.empty());
  }
}

TEST(MapStyleElementsDataTest, NotesNeedAnIdAndANoteAndTheLastEntryWins) {
  const std::string json = R"({"poi_ex_notes": [
      {"id": "A", "extend_note": "first", "only_attribution": true},
      {"id": "A", "extend_note": "second", "only_attribution": 0},
      {"id": "B", "extend_note": 5, "only_attribution": 2e-8},
      {"id": "C", "extend_note": "tiny", "only_attribution": 1e-9},
      {"id": "D"}, {"extend_note": "no id"}]})";
  StyleElementNotesMap map;
  ASSERT_TRUE(ParseStyleElementNotes(json, map));
  ASSERT_EQ(map.size(), 3u);
  // The last entry of an id wins here, the reverse of the element properties, where the first one
  // stays.
  EXPECT_EQ(map.at("A").extendNote, "second");
  EXPECT_FALSE(map.at("A").onlyAttribution);
  EXPECT_EQ(map.at("B").extendNote, "5");
  // A number counts as true only when it is clearly off zero: 2e-8 does, while the 1e-9 of entry C
  // does not.
  EXPECT_TRUE(map.at("B").onlyAttribution);
  EXPECT_FALSE(map.at("C").onlyAttribution);
  StyleElementNotesMap none;
  EXPECT_FALSE(ParseStyleElementNotes("{}", none));
}

TEST(MapStyleElementsDataTest, PointKeysAndLooks) {
  EXPECT_EQ(StyleElementPointKey("Z"), 35u);
  // The id is read as a base-36 number: "10" is 1 * 36 + 0 = 36.
  EXPECT_EQ(StyleElementPointKey("10"), 36u);
  EXPECT_EQ(StyleElementPointKey("ABCDEFGHIJ"), maco::DecodeBase36("ABCDEFGHIJ"));
  // Eleven characters give 0 although 36^11 still fits in 64 bits, so the limit is one of length
  // and not of overflow.
  EXPECT_EQ(StyleElementPointKey("ABCDEFGHIJK"), 0u);

  StyleElementPoint point;
  point.id = "P";
  point.minZoom = 4;
  point.maxZoom = 16;
  point.rank = 1.5f;
  point.attributes = {{"name", "Cafe"}, {kStyleElementsForeignName, "Kafe"}};
  StyleElementPointLook look = StyleElementLookOf(point, nullptr);
  EXPECT_EQ(look.minZoom, 4);
  EXPECT_EQ(look.rankKey, 1500000u + kStyleElementsRankBase);
  EXPECT_EQ(look.foreignName, "Kafe");
  // The foreign name moves to its own field and is taken out of the text attributes.
  EXPECT_EQ(look.textAttributes, (std::map<std::string, std::string>{{"name", "Cafe"}}));

  // Each case lists the values of the properties and then the look expected for the point above. A
  // zoom of 0 or -1 and a rank of 0 or -1 leave the point's own values in place, and a rank key
  // other than 0 goes before a rank.
  const struct {
    const char* what;
    int16_t minZoom;
    int16_t maxZoom;
    float rank;
    uint64_t rankKey;
    int16_t expectMin;
    int16_t expectMax;
    uint64_t expectKey;
  } cases[] = {
      {"zoom 0 keeps the point's", 0, 0, -1.0f, 0, 4, 16, 1500000u + kStyleElementsRankBase},
      {"own bounds and rank", 2, 19, 2.5f, 0, 2, 19, 2500000u + kStyleElementsRankBase},
      {"rank string wins", -1, -1, 2.5f, 77, 4, 16, 77},
      {"rank 0 keeps the point's key", -1, -1, 0.0f, 0, 4, 16, 1500000u + kStyleElementsRankBase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StyleElementProperties properties;
    properties.minZoom = c.minZoom;
    properties.maxZoom = c.maxZoom;
    properties.rank = c.rank;
    properties.rankKey = c.rankKey;
    properties.elementType = 6;
    properties.styleSlots = {{"name", "Slot"}};
    look = StyleElementLookOf(point, &properties);
    EXPECT_EQ(look.minZoom, c.expectMin);
    EXPECT_EQ(look.maxZoom, c.expectMax);
    EXPECT_EQ(look.rankKey, c.expectKey);
    EXPECT_EQ(look.elementType, 6);
    // The point has "Cafe" under the same name, so this shows that a style slot replaces the
    // point's attribute.
    EXPECT_EQ(look.textAttributes.at("name"), "Slot");
  }
  point.rankKey = 5;
  // The point's own rank key is used as it is, ahead of its rank 1.5.
  EXPECT_EQ(StyleElementLookOf(point, nullptr).rankKey, 5u);
}

}  // namespace
}  // namespace veld
