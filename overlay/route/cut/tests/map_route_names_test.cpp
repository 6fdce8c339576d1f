// The route's road names: the bounded reader of the name blob, the ranks,
// the parsed group with its settings, and its registration with the view's
// label scene (a recording stand-in under the scene's registry key).
#include "overlay/route/cut/map_route_names.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/default_host_services.h"
#include "labels/route/navi_route_name_group.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/map_route_overlay_custom_parser.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/geo_converter.h"
#include "qtk/host_hooks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/scenes/scene_api.h"

namespace veld {
namespace {

// The route's points start at this longitude and step only eastwards by kGeoStep, all on one
// latitude: point 3 lies at 419000000 + 3 * 3600 = 419010800. Two different points therefore
// always differ in longitude, which the area test case further down relies on to tell the route's
// ends apart.
constexpr int32_t kGeoStart = 419000000;
constexpr int32_t kGeoStep = 3600;
constexpr int32_t kGeoLat = 143000000;
constexpr vitrel::ServiceKey<SceneApi> kLabelSceneKey{vitrel::ServiceSlot::kLabelSceneOperations};

// One entry: name, 2D index and size, road length and class.
std::vector<uint8_t> Entry(const std::string& name, int32_t index, int32_t size, int32_t length, int32_t roadClass) {
  std::vector<uint8_t> blob;
  // The order of these four words is the order the reader takes them in after the name, so
  // swapping two here would show up as swapped record fields.
  const int32_t tail[] = {index, size, length, roadClass};
  EXPECT_TRUE(route_data::AppendRoadNameEntry(blob, name, tail, 4));
  return blob;
}

// Collects records until next() returns false. The loop cannot tell a clean end from a refused
// entry, so the tests judge by how many records came out. has3D must match the tail the blob was
// written with, as the blob itself is not asked for it.
std::vector<RouteRoadNameRecord> ReadAll(const std::vector<uint8_t>& blob, bool has3D = false) {
  RouteRoadNameReader reader(blob.data(), static_cast<uint32_t>(blob.size()), has3D);
  std::vector<RouteRoadNameRecord> out;
  RouteRoadNameRecord r;
  while (reader.next(r)) out.push_back(r);
  return out;
}

// Overwrites four bytes in place, low byte first. The range is not checked, so at + 4 must not
// exceed the blob's size.
void SetWord(std::vector<uint8_t>& blob, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) blob[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(RouteRoadNameReader, ReadsWholeEntriesAndStopsAtABrokenOne) {
  std::vector<uint8_t> two = Entry("Elm", 0, 5, 300, 2);
  const std::vector<uint8_t> second = Entry("Oak Road", 4, 3, 120, 5);
  // Taken before the second entry is appended, so it is the offset of that entry's length word.
  // The Elm entry takes 4 bytes of length, 8 of name and 16 of tail, which makes it 28.
  const size_t secondAt = two.size();
  two.insert(two.end(), second.begin(), second.end());
  std::vector<RouteRoadNameRecord> records = ReadAll(two);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].nameBytes, 8u);  // three units, a zero unit: 4 x 2 bytes
  EXPECT_EQ(records[0].name[0], 'E');
  EXPECT_EQ(records[0].point2DSize, 5);
  EXPECT_EQ(records[0].roadLength, 300);
  EXPECT_EQ(records[1].point2DIndex, 4);
  EXPECT_EQ(records[1].roadClass, 5);

  // Only the second entry is damaged, so a result of 1 means the first record survives and reading
  // ends at the bad one. Lengths 400 and 512 are multiples of 4 within the bound, so only the end
  // of the blob can refuse them; 6 would fit in the bytes left, so only the multiple-of-4 rule
  // can.
  struct Case {
    const char* name;
    uint32_t length;  // written into the second entry's length word
    size_t cut;       // bytes dropped from the end
    size_t read;
  } cases[] = {
      {"length 0", 0, 0, 1},
      {"length above 512", 516, 0, 1},
      {"length not a multiple of 4", 6, 0, 1},
      {"length past the end", 400, 0, 1},
      {"tail cut short", 16, 1, 1},
      {"length 512 past the end", 512, 0, 1},
      {"whole", 16, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> blob = two;
    SetWord(blob, secondAt, c.length);
    // The cut comes after the length word is written. "Oak Road" is eight units, 16 bytes, so
    // length 16 with the 16-byte tail uses the blob to its last byte, and dropping a single byte
    // already leaves the tail incomplete.
    blob.resize(blob.size() - c.cut);
    EXPECT_EQ(ReadAll(blob).size(), c.read);
  }
  // The 3D form's entries carry the 3D index and size between the 2D
  // words and the road's length and class; they are skipped.
  std::vector<uint8_t> blob3D;
  // Six words: 2D index 0 and size 5, the two 3D words, then length 300 and class 2. Read as the
  // 2D form, the two zeros would be taken for length and class, which is why the length and class
  // are what gets checked.
  const int32_t tail3D[] = {0, 5, 0, 0, 300, 2};
  ASSERT_TRUE(route_data::AppendRoadNameEntry(blob3D, "Elm", tail3D, 6));
  records = ReadAll(blob3D, true);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].roadLength, 300);
  EXPECT_EQ(records[0].roadClass, 2);
  // An empty vector may hand over a null data pointer with size 0; the reader has to report the
  // end without touching it.
  EXPECT_TRUE(ReadAll({}).empty());
}

// Class 5 weighs 1, so length 100 gives 100; class 3 weighs 1.04, so 200 gives 208. Classes 0 and
// 41000 both come out at 110 for length 100. A select value of 0 or 2 lowers the result by a flat
// 0.05, as 100 to 99.95 shows, while 1 leaves it whole.
TEST(RouteNameRank, LengthTimesClassWeight) {
  struct Case {
    int32_t length;
    int32_t roadClass;
    int32_t select;
    float rank;
  } cases[] = {
      {100, 5, 0, 99.95f},     {100, 5, 2, 99.95f}, {100, 5, 1, 100.0f},  {100, 0, 1, 110.0f},
      {100, 41000, 1, 110.0f}, {200, 3, 1, 208.0f}, {100, 8, 2, 104.95f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(RouteNameRank(c.length, c.roadClass, c.select), c.rank) << c.length << " " << c.roadClass;
  }
}

// The label scene stand-in: records the groups added and removed and
// answers true to every add.
class RecordingLabelScene : public SceneApi {
 public:
  // The handlers capture this and fill the two vectors, so they are usable only while this object
  // lives. Both are registered by name before Start() is called.
  RecordingLabelScene() {
    Register(kInputOutput, "AddNaviRouteNameGroup", [this](const vitrel::Variants* in, vitrel::Variants* out) {
      added.push_back(GroupOf(in));
      vitrel::Value answer;
      // The answer travels as a one-byte bool value, and is added only if the caller passed a
      // place for results.
      const uint8_t yes = 1;
      answer.SetBytes(&yes, 1, vitrel::kValueBool);
      if (out != nullptr) out->Add(answer);
      return kCallOk;
    });
    Register(kInput, "RemoveNaviRouteNameGroup", [this](const vitrel::Variants* in, vitrel::Variants*) {
      removed.push_back(GroupOf(in));
      return kCallOk;
    });
    Start();
  }
  // The argument's bytes hold the group's address itself, not a copy of the group, so the pointer
  // is copied out with memcpy. A missing argument or one without data yields null, which would
  // then appear in the recorded list.
  static NaviRouteNameGroup* GroupOf(const vitrel::Variants* in) {
    const vitrel::Value* v = in != nullptr ? in->Get(0) : nullptr;
    if (v == nullptr || v->Data() == nullptr) return nullptr;
    NaviRouteNameGroup* group = nullptr;
    memcpy(&group, v->Data(), sizeof group);
    return group;
  }
  // These raw pointers own nothing. The tests compare them as addresses and do not read a group
  // through them.
  std::vector<NaviRouteNameGroup*> added;
  std::vector<NaviRouteNameGroup*> removed;
};

class RouteNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = vitrel::MakeSmart<RecordingLabelScene>();
    // The scene has to be in the framework's table before a test adds or removes names, since the
    // key is how it is found. scene_ stays with the fixture so that the tests can read what was
    // recorded.
    ASSERT_TRUE(vitrel::ServiceTable(&view_.framework).Add(kLabelSceneKey, scene_.Get()));
  }
  // A route of `points` points with the given roads.
  std::unique_ptr<CMapRouteOverLayParser> Route(int32_t points, const std::vector<MapRouteOverlayRoadName>& roads) {
    MapRouteOverlayData data;
    for (int32_t i = 0; i < points; ++i) {
      data.point2DVector.push_back({kGeoStart + kGeoStep * i, kGeoLat});
      // One flag is pushed for each point, which keeps the two vectors the same length.
      data.point2DFlagVector.push_back(4);
    }
    data.trafficStateVector = {{3, 0, 0, 0}};
    data.roadNameVector = roads;
    std::unique_ptr<CMapRouteOverLayParser> parser;
    // A refused route is reported here but does not stop the test; the parser is returned as
    // createRouteParser left it.
    EXPECT_TRUE(createRouteParser(parser, data, 0.0f, 0.0f));
    return parser;
  }
  static MapRouteOverlayRoadName Road(const std::string& name, int32_t index, int32_t size, int32_t length,
                                      int32_t roadClass) {
    MapRouteOverlayRoadName r;
    r.name = name;
    r.point2DIndex = index;
    r.point2DSize = size;
    r.roadLength = length;
    r.roadClass = roadClass;
    return r;
  }

  route_item_test::RouteTestView view_;
  vitrel::SmartPtr<RecordingLabelScene> scene_;
  // Declared last and so destroyed first, while the scene and the view still exist.
  MapRouteNames names_{this};
};

// The select value decides two things separately: 1 and 2 both make the group main, but only 1
// gives the selected style and the full rank. With 0 the group is neither.
TEST_F(RouteNamesTest, ParsedGroupHoldsTheRoadsAndSettings) {
  struct Case {
    int32_t select;
    bool main;
    int32_t subId;
    float firstRank;
  } cases[] = {{1, true, kRouteNameStyleSelected, 100.0f},
               {2, true, kRouteNameStyleOther, 99.95f},
               {0, false, kRouteNameStyleOther, 99.95f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    std::unique_ptr<CMapRouteOverLayParser> parser =
        Route(10, {Road("Elm Street", 0, 5, 100, 5), Road("Oak", 4, 6, 200, 0)});
    names_.parseRouteName(parser.get(), c.select, 12, false, &view_);
    NaviRouteNameGroup* group = names_.routeNameGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->styleClass, kRouteNameStyleClass);
    EXPECT_EQ(group->styleSubId, c.subId);
    EXPECT_EQ(group->main, c.main);
    ASSERT_EQ(group->roads.size(), 2u);
    EXPECT_EQ(group->roads[0].NameUtf8(), "Elm Street");
    EXPECT_EQ(group->roads[0].start2D, 0);
    EXPECT_EQ(group->roads[0].count2D, 5);
    EXPECT_EQ(group->roads[0].type, 5);
    EXPECT_DOUBLE_EQ(group->roads[0].length, 100.0);
    // Road numbers count from 1, so the road at index 1 carries number 2.
    EXPECT_EQ(group->roads[1].roadNumber, 2);
    EXPECT_FLOAT_EQ(group->roads[0].rank, c.firstRank);
    // The group stores the hash as a signed word, so the computed hash is cast the same way before
    // comparing.
    EXPECT_EQ(group->roads[0].nameHash, static_cast<int32_t>(TextHash(group->roads[0].name->GetUnits())));
    EXPECT_NE(group->roads[0].nameHash, group->roads[1].nameHash);
    // The group carries the whole route's points, not just those under a road, and the roads refer
    // to them by start and count.
    ASSERT_EQ(group->pointCount2D, 10);
    EXPECT_EQ(group->points2D[3].x, parser->GetPt2DXs()[3]);
    EXPECT_EQ(group->points2D[3].y, parser->GetPt2DYs()[3]);
  }
}

TEST_F(RouteNamesTest, BufferWithoutNamesKeepsTheGroupAndSettingsTravel) {
  std::unique_ptr<CMapRouteOverLayParser> named = Route(10, {Road("Elm", 0, 5, 100, 5)});
  names_.parseRouteName(named.get(), 1, 12, false, &view_);
  NaviRouteNameGroup* first = names_.routeNameGroup();
  // Both settings are changed after the first group was built. They are kept by names_ and applied
  // to the next group it parses, which is what the last part of this test checks.
  names_.setShowNaviRouteNameCountMap({{15, 3}}, &view_);
  names_.setRouteNameVisible(false, &view_);
  EXPECT_EQ(view_.framework.GetStateMachine()->GetInt(vitrel::kIntStateFramesSinceChange), 0);

  std::unique_ptr<CMapRouteOverLayParser> unnamed = Route(10, {});
  names_.parseRouteName(unnamed.get(), 1, 12, false, &view_);
  // A route without names leaves the earlier group in place, the same object, instead of clearing
  // it or building an empty one.
  EXPECT_EQ(names_.routeNameGroup(), first);

  names_.parseRouteName(named.get(), 1, 12, false, &view_);
  NaviRouteNameGroup* second = names_.routeNameGroup();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->countLimits[15], 3);
  EXPECT_FALSE(second->visible);
}

// A parsed route whose road-name blob is handed on as given: the parsers
// refuse roads outside the route, and the names keep their own bound.
class RoadBlobRoute : public CMapRouteOverLayCustomParser {
 public:
  // The count, the bytes and the size must describe the same entries. AddRoad may move the
  // vector's storage, so a pointer from GetRoadNames() does not outlast the next road added.
  int32_t GetRoadNameNum() const override { return count; }
  const uint8_t* GetRoadNames() const override { return blob.data(); }
  uint32_t GetRoadNamesSize() const override { return static_cast<uint32_t>(blob.size()); }
  void AddRoad(const MapRouteOverlayRoadName& road) {
    const int32_t tail[] = {road.point2DIndex, road.point2DSize, road.roadLength, road.roadClass};
    // A failed append returns from here before the count is raised, so the count covers only
    // entries that were written.
    ASSERT_TRUE(route_data::AppendRoadNameEntry(blob, road.name, tail, 4));
    ++count;
  }
  std::vector<uint8_t> blob;
  int32_t count = 0;
};

// A road whose points lie outside the route is left out of the group.
TEST_F(RouteNamesTest, RoadsOutsideTheRouteAreSkipped) {
  MapRouteOverlayData data;
  for (int32_t i = 0; i < 10; ++i) {
    data.point2DVector.push_back({kGeoStart + kGeoStep * i, kGeoLat});
    data.point2DFlagVector.push_back(4);
  }
  data.trafficStateVector = {{3, 0, 0, 0}};
  RoadBlobRoute route;
  // The record is parsed with no roads of its own; they are added to the blob afterwards, so the
  // index and size reach the names unfiltered.
  ASSERT_TRUE(route.ParseRecord(data, 0.0f, 0.0f));
  for (const MapRouteOverlayRoadName& road :
       {Road("Elm", 0, 5, 100, 5), Road("Far", 8, 5, 100, 5), Road("Oak", 5, 5, 100, 5)}) {
    route.AddRoad(road);
  }
  const CMapRouteOverLayParser* parser = &route;
  names_.parseRouteName(parser, 1, 12, false, &view_);
  NaviRouteNameGroup* group = names_.routeNameGroup();
  ASSERT_EQ(group->roads.size(), 2u);
  EXPECT_EQ(group->roads[0].NameUtf8(), "Elm");
  EXPECT_EQ(group->roads[1].NameUtf8(), "Oak");
}

TEST_F(RouteNamesTest, SecondAddRemovesTheFirstRegistration) {
  std::unique_ptr<CMapRouteOverLayParser> parser = Route(10, {Road("Elm", 0, 5, 100, 5)});
  names_.parseRouteName(parser.get(), 1, 12, false, &view_);
  NaviRouteNameGroup* first = names_.routeNameGroup();
  names_.addRouteName(&view_);
  ASSERT_EQ(names_.registeredGroup(), first);
  // Parsing builds a new group but does not register it; the scene hears of it only through
  // addRouteName, which also takes the earlier registration back.
  names_.parseRouteName(parser.get(), 1, 12, false, &view_);
  NaviRouteNameGroup* second = names_.routeNameGroup();
  names_.addRouteName(&view_);
  EXPECT_EQ(scene_->added, (std::vector<NaviRouteNameGroup*>{first, second}));
  EXPECT_EQ(scene_->removed, (std::vector<NaviRouteNameGroup*>{first}));
  EXPECT_EQ(names_.registeredGroup(), second);

  names_.removeRouteName(&view_);
  EXPECT_EQ(scene_->removed.back(), second);
  EXPECT_EQ(names_.registeredGroup(), nullptr);
  // Nothing registered, nothing to remove; no view, nothing added.
  names_.removeRouteName(&view_);
  EXPECT_EQ(scene_->removed.size(), 2u);
  names_.addRouteName(nullptr);
  EXPECT_EQ(scene_->added.size(), 2u);
}

// The host's information service with its international-map switch
// answered or not.
class SwitchService : public orvo_app::AppInfoProvider {
 public:
  bool internationalMapSwitch(bool* on) override {
    // Without an answer, *on is left unwritten, so the caller must go by the return value and not
    // by the flag.
    if (!answers) return false;
    *on = value;
    return true;
  }
  bool answers = true;
  bool value = true;
};

// Which layout the group takes: the forced one, or, when the host's switch
// asks for the route's ends to be tested, the view's map-core flag or the
// first end point the area test reports inside.
TEST_F(RouteNamesTest, AdvanceLayoutFollowsTheForceTheHostSwitchTheFlagAndTheAreaTest) {
  SwitchService service;
  qtk::HostHooks hooks;
  hooks.SetServiceHook(&service);
  // Install() replaces what the whole process uses, and hooks and service are locals of this test,
  // so the earlier hooks are kept to be put back at the end.
  qtk::HostHooks* before = qtk::HostHooks::Installed();
  struct Case {
    const char* what;
    bool force;
    bool hook;
    bool answers;
    bool value;
    int32_t flag;
    int32_t insideFrom;  // the area test answers inside from this point on; -1: none
    int32_t points;
    bool alternative;
    int32_t asked;  // points the area test was asked about
  } cases[] = {
      {"forced", true, false, false, false, 0, -1, 10, true, 0},
      {"no service hook", false, false, false, false, 3, 0, 10, false, 0},
      {"the host gives no switch", false, true, false, false, 3, 0, 10, false, 0},
      {"the switch is off", false, true, true, false, 3, 0, 10, false, 0},
      {"map-core flag on", false, true, true, true, 3, -1, 10, true, 0},
      {"flag off, start inside", false, true, true, true, 0, 0, 10, true, 1},
      {"flag off, end inside", false, true, true, true, 0, 1, 10, true, 2},
      {"flag off, both outside", false, true, true, true, 0, -1, 10, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qtk::HostHooks::Install(c.hook ? &hooks : nullptr);
    service.answers = c.answers;
    service.value = c.value;
    view_.framework.GetStateMachine()->SetInt(maco::kIntStateMapCoreFlag, c.flag);
    std::vector<std::pair<int32_t, int32_t>> asked;
    names_.setAreaTest([&](int32_t lon, int32_t lat) {
      asked.emplace_back(lon, lat);
      // The point is recorded first, so the size is the number of this call. With insideFrom 1 the
      // first call gives 1 > 1, outside, and the second 2 > 1, inside. The check for -1 is needed
      // because any size is greater than -1.
      return c.insideFrom >= 0 && static_cast<int32_t>(asked.size()) > c.insideFrom;
    });
    // The area test holds references to this round's asked and c, so it is set anew each round
    // before the route is parsed.
    std::unique_ptr<CMapRouteOverLayParser> parser = Route(c.points, {Road("Elm", 0, 1, 100, 5)});
    names_.parseRouteName(parser.get(), 1, 12, c.force, &view_);
    ASSERT_NE(names_.routeNameGroup(), nullptr);
    EXPECT_EQ(names_.routeNameGroup()->international, c.alternative);
    ASSERT_EQ(static_cast<int32_t>(asked.size()), c.asked);
    if (c.asked > 0) {
      // The first point, in millionths of a degree.
      double lon = 0.0;
      double lat = 0.0;
      PixelToLonLat(20, parser->GetPt2DXs()[0], parser->GetPt2DYs()[0], lon, lat);
      // The cast drops the fraction instead of rounding, and the comparison is exact, so the
      // converted level and the truncation must match what the area test was given.
      EXPECT_EQ(asked[0].first, static_cast<int32_t>(lon * 1000000.0));
      EXPECT_EQ(asked[0].second, static_cast<int32_t>(lat * 1000000.0));
    }
    if (c.asked > 1) EXPECT_NE(asked[1].first, asked[0].first);
  }
  qtk::HostHooks::Install(before);
}

}  // namespace
}  // namespace veld
