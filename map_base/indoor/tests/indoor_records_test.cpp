// Indoor building and floor records: heights, names, the style look-up
// that fills the sub-resource arrays, POI labels, roofs, and the
// building's id set, base-map building lists and visibility.
#include <gtest/gtest.h>

#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using indoor_records_test::KeepingLogger;
using indoor_records_test::RecordingLabels;
using indoor_records_test::Rect;
using indoor_records_test::Styles;
using maco::IndoorFloor;

// The expected heights below are written in this unit, so a row such as 5 * kH is five height
// units.
constexpr float kH = maco::kIndoorHeightUnit;

// The rows cover three ranges. Storey 3 stands on two storeys of 5 units plus a gap of 3 each, and
// its top is 3 * 5 units. Storey 1 has nothing beneath it, so its base is the extra alone. For
// storeys 0 and below the base is the extra but at least 10: extras 0 and 4 both give 10, and 12
// stays 12. Their top is the same 5 units as for storey 1.
TEST(IndoorFloorTest, HeightsByStorey) {
  struct Case {
    int8_t storey;
    float extra;
    float base;
    float top;
  } cases[] = {
      {3, 0.0f, 2 * (5 * kH + 3), 15 * kH},
      {1, 2.0f, 2.0f, 5 * kH},
      {0, 0.0f, 10.0f, 5 * kH},
      {-1, 4.0f, 10.0f, 5 * kH},
      {-2, 12.0f, 12.0f, 5 * kH},
  };
  for (const Case& c : cases) {
    IndoorFloor floor;
    floor.SetStorey(c.storey);
    EXPECT_FLOAT_EQ(c.base, floor.GetBaseHeight(c.extra)) << int(c.storey);
    EXPECT_FLOAT_EQ(c.top, floor.GetFloorTop()) << int(c.storey);
  }
}

TEST(IndoorFloorTest, NameKeepsEightCharactersAndNumberEightBits) {
  IndoorFloor floor;
  // Ten characters go in, so the last two are cut off.
  floor.SetName("B2-Parking");
  EXPECT_EQ("B2-Parki", floor.Name());
  floor.SetName("F1");
  EXPECT_EQ("F1", floor.Name());
  // Null replaces the earlier "F1" with an empty name; it does not leave the old one in place.
  floor.SetName(nullptr);
  EXPECT_EQ("", floor.Name());
  // The ninth bit is dropped: 0x181 keeps 0x81, which reads as -127 in a signed byte.
  floor.SetNumber(0x181);
  EXPECT_EQ(static_cast<int8_t>(0x81), floor.Number());
  EXPECT_EQ(0, floor.Tag());
}

// Both lists share main key 7, and their level ranges do not overlap, so a level fits at most one
// of them. The logger is the first member and is therefore destroyed last: it stays installed
// while the floor and the styles go away.
class IndoorSubResourceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styles_.Add(7, 1, maco::kIndoorStyleTypeArea, 15, 18);
    styles_.Add(7, 2, maco::kIndoorStyleTypeArea, 10, 12);
    // Install hands over the lists collected so far, so both Add calls have to come first.
    manager_ = styles_.Install();
  }
  // Looks up in the fixture's own floor and tile (64, 32), so repeated calls see the entries made
  // by earlier ones. A null manager here means the fixture's manager; a test that wants a real
  // null has to call GetSubResource itself.
  maco::IndoorSubResource* Get(uint16_t sub, int32_t level, int32_t kind = maco::kIndoorKindFloor,
                               int32_t type = maco::kIndoorStyleTypeArea, maco::StyleManager* manager = nullptr) {
    indoor_parser::Indoor_Style style;
    style.mainKey = 7;
    style.subKey = sub;
    return floor_.GetSubResource(manager ? manager : manager_, &floor_.Floors(), style, level, {64, 32}, nullptr, type,
                                 kind);
  }

  KeepingLogger logger_;
  Styles styles_;
  maco::StyleManager* manager_ = nullptr;
  IndoorFloor floor_;
};

// Sharing goes by the style item that covers the level, not by the level asked for.
TEST_F(IndoorSubResourceLookupTest, SameStyleSharesOneSubResource) {
  maco::IndoorSubResource* first = Get(1, 16);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, Get(1, 16));
  EXPECT_EQ(first, Get(1, 17)) << "one item covers 15 to 18";
  // Level 11 is used because the list of sub key 2 covers 10 to 12; at 16 this look-up would find
  // no item.
  maco::IndoorSubResource* other = Get(2, 11);
  ASSERT_NE(nullptr, other);
  EXPECT_NE(first, other);
  // Four look-ups leave two entries: the first use of a style appends one and the repeats return
  // it.
  EXPECT_EQ(2u, floor_.Floors().size());
  EXPECT_EQ(64, first->TileX());
  EXPECT_EQ(32, first->TileY());
  EXPECT_EQ(7, first->Holder()->main_key);
  EXPECT_EQ(1, first->Holder()->sub_key);
  EXPECT_GE(first->Holder()->index, 0);
  EXPECT_TRUE(logger_.lines.empty());
}

// The rows stop the look-up at successive stages: manager, list, list type, level. Each ends in
// null, one log line and no new array entry. A list of the wrong type is reported with the same
// words as a missing list, so the log alone does not tell the two apart.
TEST_F(IndoorSubResourceLookupTest, MissingStyleIsLoggedAndLeftOut) {
  struct Case {
    const char* name;
    uint16_t sub;
    int32_t level;
    int32_t type;
    bool no_manager;
    const char* message;
  } cases[] = {
      {"no style manager", 1, 16, maco::kIndoorStyleTypeArea, true, "IndoorParking NoStyleManager"},
      {"no list", 9, 16, maco::kIndoorStyleTypeArea, false, "IndoorParking NoStyleRecord MainKey = 7 SubKey = 9"},
      {"list of another type", 1, 16, maco::kIndoorStyleTypeLine, false,
       "IndoorParking NoStyleRecord MainKey = 7 SubKey = 1"},
      {"no record at the level", 1, 19, maco::kIndoorStyleTypeArea, false, "IndoorParking NoStyle styleLevel = 19"},
  };
  Styles empty;
  for (const Case& c : cases) {
    // Cleared for each row, since the test counts exactly one line per failure.
    logger_.lines.clear();
    // The first row goes round the helper, which would put the fixture's manager in place of the
    // null.
    maco::IndoorSubResource* got =
        c.no_manager ? floor_.GetSubResource(nullptr, &floor_.Floors(), {}, c.level, {0, 0}, nullptr, c.type, 1)
                     : Get(c.sub, c.level, maco::kIndoorKindFloor, c.type);
    EXPECT_EQ(nullptr, got) << c.name;
    ASSERT_EQ(1u, logger_.lines.size()) << c.name;
    EXPECT_EQ(c.message, logger_.lines[0].text) << c.name;
    EXPECT_EQ(8u, logger_.lines[0].level);
    EXPECT_EQ("mapcore", logger_.lines[0].module);
    EXPECT_EQ("maps", logger_.lines[0].tag);
  }
  EXPECT_TRUE(floor_.Floors().empty());
  // A kind outside 1 to 5 makes nothing.
  EXPECT_EQ(nullptr, Get(1, 16, 6));
  // The style does exist at level 16, so the kind is the sole reason for the refusal, and no null
  // entry may be left behind in the array.
  EXPECT_TRUE(floor_.Floors().empty());
}

// Levels are tried from the highest down until the factory makes a label. In the first row 18 and
// 17 are refused and 16 succeeds. A minimum of 0 replaces both limits, so the second row starts at
// 20 although its maximum is 18. In the third row levels 20 to 17 have no style record, so the
// factory is first asked at 16. The last row accepts just level 3, which is outside 16 to 17, and
// ends without a label.
TEST(IndoorFloorPoiTest, LabelLevelsFromTheTopDown) {
  struct Case {
    const char* name;
    int16_t min_level;
    int16_t max_level;
    int16_t record_min;
    int16_t record_max;
    std::vector<int32_t> accept;
    std::vector<int32_t> asked;
    int32_t made_at;
  } cases[] = {
      {"levels 16 and 18, refused twice", 16, 18, 0, 22, {16}, {18, 17, 16}, 16},
      {"no minimum: 15 to 20", 0, 18, 0, 22, {}, {20}, 20},
      {"records only at 15 and 16", 16, 20, 15, 16, {}, {16}, 16},
      {"refused at every level", 16, 17, 0, 22, {3}, {17, 16}, -1},
  };
  for (const Case& c : cases) {
    Styles styles;
    styles.Add(3, 4, maco::kIndoorStyleTypePoi, c.record_min, c.record_max);
    RecordingLabels labels;
    // An empty list makes the factory accept whatever level it is asked for first.
    labels.accept = c.accept;
    maco::IndoorPoiContext context;
    context.style_manager = styles.Install();
    context.labels = &labels;
    IndoorFloor floor;
    // Set before the POI is added, because the label request carries the floor's storey.
    floor.SetStorey(2);
    maco::IndoorPoiData poi;
    poi.poi_id = 77;
    poi.style.mainKey = 3;
    poi.style.subKey = 4;
    poi.min_level = c.min_level;
    poi.max_level = c.max_level;
    poi.name = "Cafe";
    poi.world = {100, 200};
    floor.AddIndoorPOIData(context, poi);
    std::vector<int32_t> asked;
    // The factory sees a level after a style was found for it, so this list shows the levels that
    // were asked, not those skipped for lack of a record.
    for (const auto& request : labels.requests) asked.push_back(request.style_level);
    EXPECT_EQ(c.asked, asked) << c.name;
    // -1 stands for no label; neither a label nor a metric code may then remain.
    if (c.made_at < 0) {
      EXPECT_TRUE(floor.Labels().empty()) << c.name;
      EXPECT_TRUE(labels.codes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(1u, floor.Labels().size()) << c.name;
    ASSERT_EQ(1u, labels.codes.size());
    EXPECT_EQ("QXT100001", labels.codes[0]);
    // The search ends at the first label made, so the last request is the one that succeeded.
    const maco::IndoorPoiLabelRequest& made = labels.requests.back();
    EXPECT_EQ(c.made_at, made.style_level);
    EXPECT_EQ(2, made.storey);
    EXPECT_EQ(77u, made.poi_id);
    EXPECT_EQ(0x10040u, made.flags);
    EXPECT_EQ(50, made.trailer);
    EXPECT_EQ(100, made.world_x);
    EXPECT_EQ("Cafe", made.name);
  }
}

// The list covers levels 0 to 22, so a level miss cannot be the cause. The type check has to come
// before the factory is asked, which the empty request list shows.
TEST(IndoorFloorPoiTest, AreaOrLineStyleIsTheWrongStyleType) {
  for (int32_t type : {maco::kIndoorStyleTypeArea, maco::kIndoorStyleTypeLine}) {
    // A new logger per pass: its destructor uninstalls it, and the next one installs itself before
    // the POI is added.
    KeepingLogger logger;
    Styles styles;
    styles.Add(3, 4, type, 0, 22);
    RecordingLabels labels;
    maco::IndoorPoiContext context;
    context.style_manager = styles.Install();
    context.labels = &labels;
    IndoorFloor floor;
    maco::IndoorPoiData poi;
    poi.style.mainKey = 3;
    poi.style.subKey = 4;
    floor.AddIndoorPOIData(context, poi);
    EXPECT_TRUE(labels.requests.empty());
    EXPECT_TRUE(floor.Labels().empty());
    // Has compares the whole line, so the message must match exactly, keys included.
    EXPECT_TRUE(logger.Has("indoor poi wrong style type [mainKey:3,subKey:4]")) << type;
  }
}

// The answer is true when the list exists and has the type asked for. Another type, a missing list
// such as (1, 2) and a null manager all give false.
TEST(IndoorFloorTest, IsStyleTypeComparesTheListsType) {
  Styles styles;
  styles.Add(1, 1, maco::kIndoorStyleTypeBuilding, 0, 22);
  maco::StyleManager* manager = styles.Install();
  EXPECT_TRUE(IndoorFloor::IsStyleType(maco::kIndoorStyleTypeBuilding, manager, indoor_records_test::Key(1, 1)));
  EXPECT_FALSE(IndoorFloor::IsStyleType(maco::kIndoorStyleTypeArea, manager, indoor_records_test::Key(1, 1)));
  EXPECT_FALSE(IndoorFloor::IsStyleType(maco::kIndoorStyleTypeBuilding, manager, indoor_records_test::Key(1, 2)));
  EXPECT_FALSE(IndoorFloor::IsStyleType(maco::kIndoorStyleTypeBuilding, nullptr, indoor_records_test::Key(1, 1)));
}

// Two styles are looked up but polygons go into the first alone, so Finish has one area to mesh
// and one to pass over when it makes the roofs.
TEST(IndoorFloorTest, FinishBuildsAreasAndRoofsThatShareTheirItems) {
  Styles styles;
  styles.Add(7, 1, maco::kIndoorStyleTypeArea, 0, 22);
  styles.Add(7, 2, maco::kIndoorStyleTypeArea, 0, 22);
  maco::StyleManager* manager = styles.Install();
  IndoorFloor floor;
  indoor_parser::Indoor_Style style;
  style.mainKey = 7;
  style.subKey = 1;
  maco::IndoorSubResource* area =
      floor.GetSubResource(manager, &floor.Floors(), style, 16, {10, 20}, nullptr, maco::kIndoorStyleTypeArea, 1);
  ASSERT_NE(nullptr, area);
  ASSERT_TRUE(maco::AddIndoorAreaPolygon(area, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(maco::AddIndoorAreaPolygon(area, Rect(20, 0, 5, 5)));
  // An area sub-resource without items gets no roof.
  style.subKey = 2;
  ASSERT_NE(nullptr, floor.GetSubResource(manager, &floor.Floors(), style, 16, {10, 20}, nullptr,
                                          maco::kIndoorStyleTypeArea, 1));
  floor.Finish(false);

  ASSERT_EQ(1u, area->Items().size()) << "every polygon of an area goes into its one item";
  const maco::IndoorMeshItem& item = *area->Items()[0];
  // Two rectangles of 4 vertices give 8, and two triangles for each give 2 * 2 * 3 = 12 indexes.
  EXPECT_EQ(8u, item.parts[maco::kIndoorPartFlat].VertexCount());
  EXPECT_EQ(12u, item.parts[maco::kIndoorPartFlat].indices.size());
  EXPECT_TRUE(item.finished);
  // The box includes the tile position: the left edge is 10 + 0, and the right edge of the second
  // rectangle is 10 + 20 + 5 = 35.
  EXPECT_DOUBLE_EQ(10.0, item.box.minimum.x);
  EXPECT_DOUBLE_EQ(35.0, item.box.maximum.x);

  ASSERT_EQ(1u, floor.Roofs().size());
  maco::IndoorSubResource* roof = floor.Roofs()[0].Get();
  EXPECT_EQ(maco::kIndoorKindRoof, roof->Kind());
  EXPECT_EQ(7, roof->Holder()->main_key);
  EXPECT_EQ(1, roof->Holder()->sub_key);
  ASSERT_EQ(1u, roof->Items().size());
  // The roof refers to the very same item, so a change to the item's mesh shows in both the area
  // and its roof.
  EXPECT_EQ(area->Items()[0].Get(), roof->Items()[0].Get());
}

TEST(IndoorOverallBuildingTest, IdsAndBounds) {
  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  EXPECT_FLOAT_EQ(1.0f, building->scale);
  // With the minimum above the maximum, the first point added sets both ends.
  EXPECT_GT(building->bounds.minimum.x, building->bounds.maximum.x) << "bounds start empty";
  // Id 0 counts as no id and is not stored.
  building->AddId(0);
  building->AddId(42);
  EXPECT_TRUE(building->HasId(42));
  EXPECT_FALSE(building->HasId(0));
  building->GrowBounds(10, 20);
  building->GrowBounds(-5, 40);
  EXPECT_DOUBLE_EQ(-5.0, building->bounds.minimum.x);
  EXPECT_DOUBLE_EQ(40.0, building->bounds.maximum.y);
  // GrowBounds takes x and y; once points are in, the box lies at height 0.
  EXPECT_DOUBLE_EQ(0.0, building->bounds.maximum.z);
}

TEST(IndoorOverallBuildingTest, RefBuildingsPerFloor) {
  maco::IndoorOverallBuilding building;
  building.ref_buildings.push_back({1, {100, 101}});
  // Without a per-floor map every floor has the building's own list and
  // any two floors count as the same.
  EXPECT_EQ(&building.ref_buildings, &building.GetRefBuildings(3));
  EXPECT_TRUE(building.SameRefBuildings(1, 5));

  // Floors 1 and 2 get equal contents on purpose. They still count as different, because a floor
  // with its own entry matches itself alone. Floors 3 and 4 have no entry, both fall back to the
  // building's list and so match, while 1 and 3 mix the two kinds and do not.
  building.floor_ref_buildings[1] = {{1, {100}}};
  building.floor_ref_buildings[2] = {{1, {100}}};
  struct Case {
    int16_t a;
    int16_t b;
    bool same;
  } cases[] = {{1, 1, true}, {1, 2, false}, {3, 4, true}, {1, 3, false}, {5, 5, true}};
  for (const Case& c : cases) EXPECT_EQ(c.same, building.SameRefBuildings(c.a, c.b)) << c.a << " " << c.b;
  EXPECT_EQ(&building.floor_ref_buildings[2], &building.GetRefBuildings(2));
  EXPECT_EQ(&building.ref_buildings, &building.GetRefBuildings(9));
}

// The changed flag tells whether the last update flipped the visibility. The first update turns
// hidden entries visible and sets it, the second finds the same state and clears it, and the third
// hides them and sets it again.
TEST(IndoorOverallBuildingTest, VisibilityMarksChanges) {
  maco::IndoorOverallBuilding building;
  building.floor_grids.resize(2);
  building.main_pois.resize(1);
  bool visible = true;
  int tests = 0;
  // Captures by reference, so assigning to visible later changes the answer of the same callback.
  auto view = [&](const vitrel::AABBox3d&) {
    ++tests;
    return visible;
  };
  building.UpdateVisibility(view);
  // Two floor grids and one POI entry share the one result.
  EXPECT_EQ(1, tests) << "one view test per update";
  EXPECT_TRUE(building.floor_grids[0].visible);
  EXPECT_TRUE(building.floor_grids[1].changed);
  EXPECT_TRUE(building.main_pois[0].changed);
  building.UpdateVisibility(view);
  EXPECT_FALSE(building.floor_grids[0].changed);
  EXPECT_FALSE(building.main_pois[0].changed);
  visible = false;
  building.UpdateVisibility(view);
  EXPECT_FALSE(building.floor_grids[1].visible);
  EXPECT_TRUE(building.floor_grids[1].changed);
}

}  // namespace

namespace {

// Lines are first collected per width and turned into triangles by Finish, so the mesh is checked
// after that call.
TEST(IndoorFloorTest, RoadLinesShareAnItemPerWidthAndAreMeshedWhenFinished) {
  Styles styles;
  styles.Add(9, 1, maco::kIndoorStyleTypeLine, 0, 22);
  maco::StyleManager* manager = styles.Install();
  IndoorFloor floor;
  indoor_parser::Indoor_Style style;
  style.mainKey = 9;
  style.subKey = 1;
  maco::IndoorSubResource* road = floor.GetSubResource(manager, &floor.Roads(), style, 16, {100, 0}, nullptr,
                                                       maco::kIndoorStyleTypeLine, maco::kIndoorKindRoad);
  ASSERT_NE(nullptr, road);
  // An L shape: 20 along x, then 20 along y, with one corner to mitre at (20, 0).
  const maco::IndoorPolygon corridor = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  maco::IndoorMeshItem* narrow = maco::AddIndoorRoadLine(road, corridor, 1.0f);
  ASSERT_NE(nullptr, narrow);
  // This short line lies inside the corridor's box, so it joins the narrow item without changing
  // the bounds checked below.
  EXPECT_EQ(narrow, maco::AddIndoorRoadLine(road, {{0, 5, 0}, {5, 5, 0}}, 1.0f));
  maco::IndoorMeshItem* wide = maco::AddIndoorRoadLine(road, corridor, 2.0f);
  EXPECT_NE(narrow, wide);
  EXPECT_EQ(nullptr, maco::AddIndoorRoadLine(road, {{0, 0, 0}}, 1.0f)) << "a line needs two points";
  // Created directly, without a style look-up, so a line added to it is refused.
  auto unstyled = maco::CreateIndoorSubResource(maco::kIndoorKindRoad, 0, 0);
  EXPECT_EQ(nullptr, maco::AddIndoorRoadLine(unstyled.Get(), corridor, 1.0f));

  floor.Finish(false);
  for (maco::IndoorMeshItem* item : {narrow, wide}) {
    const maco::IndoorMeshPart& mesh = item->parts[maco::kIndoorPartFlat];
    ASSERT_TRUE(mesh.used);
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_EQ(0u, mesh.indices.size() % 3);
    // An index at or past the vertex count would read outside the vertex data when drawn.
    for (uint32_t index : mesh.indices) ASSERT_LT(index, mesh.VertexCount());
    EXPECT_TRUE(item->finished);
    // Butt ends, sides at the half width (the mitre's corner included).
    const float w = item->cap_value;
    EXPECT_NEAR(100.0, item->box.minimum.x, 1e-3);
    EXPECT_NEAR(-w, item->box.minimum.y, 1e-3);
    EXPECT_NEAR(120.0 + w, item->box.maximum.x, 1e-3);
    EXPECT_NEAR(20.0, item->box.maximum.y, 1e-3);
  }
}

}  // namespace
