/*
 * Builds indoor tiles field by field, parses them and checks the buildings, floor grids and floor
 * resources that come out. The fixture holds what a parse needs, styles, label recorder and
 * context, and the result lands in resource_. Styles have to be added and installed, and context
 * fields set, before the parse that should see them. Tests that count buildings over several
 * parses put a new resource in place each time. Other tests call the parser's helpers directly:
 * floor order and filter, corner rounding, shop heights, style keys and covered tile keys.
 */
#include "map_base/indoor/senior/senior_indoor_parser.h"

#include <gtest/gtest.h>
#include <math.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "devkit/fixture/fixture_indoor.h"
#include "devkit/fixture/indoor_tile_writer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/senior/indoor_tile_records.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"
#include "qtk/checksum.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"

namespace {

using indoor_fixture::Building;
using indoor_fixture::Floor;
using indoor_fixture::Head;
using indoor_fixture::Poi;
using indoor_fixture::Pt;
using indoor_fixture::Shape;
using indoor_fixture::Shop;
using indoor_fixture::Square;
using indoor_fixture::StyleKey;
using indoor_fixture::Tile;
using indoor_fixture::Wire;
using maco::IndoorOverallBuilding;
using maco::SeniorIndoorFloorGrid;
using maco::SeniorIndoorFloorResource;
using maco::SeniorIndoorGridResource;

constexpr uint16_t kAreaMain = 3001;
// The value matters: flat shops are recognised by this main key together with the sub key, and sub
// key 3 under 50006 is not flat.
constexpr uint16_t kShopMain = 50005;
constexpr uint16_t kPoiMain = 4001;

// The single building of a parsed resource (null when there is not
// exactly one).
IndoorOverallBuilding* OnlyBuilding(SeniorIndoorGridResource* resource) {
  if (resource->Buildings().size() != 1) return nullptr;
  return resource->Buildings().begin()->second.Get();
}

// Both casts are unchecked, so the entry must be one the parser made, whose grid is a
// SeniorIndoorFloorGrid holding a SeniorIndoorFloorResource.
SeniorIndoorFloorResource* FloorResource(const maco::IndoorFloorGridEntry& entry) {
  auto* grid = static_cast<SeniorIndoorFloorGrid*>(entry.grid.Get());
  return static_cast<SeniorIndoorFloorResource*>(grid->GetCurrentResource());
}

class SeniorIndoorParserTest : public ::testing::Test {
 protected:
  SeniorIndoorParserTest() {
    styles_.Add(kAreaMain, 1, maco::kIndoorStyleTypeArea, 0, 22);
    // Registers every shop sub key from 1 to 8, because a shop whose style is not found is left
    // out of its floor.
    for (uint16_t sub = 1; sub <= 8; ++sub) styles_.AddPart(kShopMain, sub, 0x100 * sub);
    styles_.Add(kPoiMain, 1, maco::kIndoorStyleTypePoi, 0, 22);
    context_.style_manager = styles_.Install();
    context_.labels = &labels_;
    resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
  }

  // A new parser takes the context as it is now, so tests change context_ beforehand. The parking
  // flag is separate from the data type: car park tiles parsed with it false still get floors,
  // while the preload type with it true gives building heads only.
  bool Parse(const Wire& tile, int32_t data_type = maco::kIndoorDetailDataType, bool parking = false) {
    maco::SeniorIndoorParser parser(parking);
    parser.SetContext(context_);
    return parser.ParseBytes(tile.Ptr(), tile.Size(), data_type, resource_.Get());
  }

  indoor_records_test::KeepingLogger logger_;
  indoor_records_test::Styles styles_;
  indoor_records_test::RecordingLabels labels_;
  maco::IndoorParseContext context_;
  vitrel::SmartPtr<SeniorIndoorGridResource> resource_;
};

// The mall of the fixture city in small: floors -2 to 3, default floor 2.
Wire MallTile(int32_t default_floor = 2) {
  std::vector<Wire> floors;
  // Each floor takes two consecutive ids, its POI first and then its shop: 100 and 101 for floor
  // -2, up to 108 and 109 for floor 3.
  int64_t poi = 100;
  for (int32_t number : {-2, -1, 1, 2, 3}) {
    // The name is longer than 8 bytes on purpose, so that cutting shows: "F1-long-name" has 12 and
    // keeps "F1-long-".
    Wire floor = Floor(number, "F" + std::to_string(number) + "-long-name", StyleKey(kAreaMain, 1));
    // Field 4 is an index into the building's shape pool, here the 10000 square. The shop's third
    // argument is such an index too and picks entry 2, so the order of the shapes in the tile
    // below must not change.
    floor.Signed(4, 1);
    floor.Message(7, Poi(poi++, "poi", StyleKey(kPoiMain, 1), {500, 500}));
    floor.Message(11, Shop("shop" + std::to_string(number), StyleKey(kShopMain, 7), 2, poi++));
    floors.push_back(floor);
  }
  Wire head = Head("B0017", default_floor);
  head.Message(11, Poi(1, "Mall", StyleKey(kPoiMain, 1)).Bytes(13, "cp-1"));
  return Tile({Building(
      head, floors, {Shape(Square(0, 0, 20000)), Shape(Square(1000, 1000, 10000)), Shape(Square(2000, 2000, 3000))})});
}

// With default floor 2, floors 1 and 2 get grids; floor 3 lies above the default and the basements
// on the other side of the ground. Unbuilt floors still count in floor_numbers, and their POI and
// shop ids are still known to the building.
TEST_F(SeniorIndoorParserTest, DefaultFloorBuildsItsSideOfTheGroundUpToItAndRegistersTheRest) {
  ASSERT_TRUE(Parse(MallTile()));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_NE(nullptr, building);
  // Two different numbers come from the same id text: the map key is a seeded MurmurHash64B of its
  // 5 bytes, while building_id_hash is the text read as base 36. One cannot be used to look up the
  // other.
  EXPECT_EQ(resource_->Buildings().begin()->first, qtk::MurmurHash64B("B0017", 5, qtk::kMurmurIndoorSeed));
  EXPECT_EQ("B0017", building->info.building_id);
  EXPECT_EQ(maco::DecodeBase36("B0017"), building->info.building_id_hash);
  EXPECT_EQ("cp-1", building->info.cpid);
  EXPECT_EQ("Mall", building->info.name);
  EXPECT_EQ(2, building->info.default_floor);
  EXPECT_EQ((std::vector<int32_t>{-2, -1, 1, 2, 3}), building->info.floor_numbers);

  std::vector<int32_t> built;
  for (const auto& entry : building->floor_grids) {
    auto* grid = static_cast<SeniorIndoorFloorGrid*>(entry.grid.Get());
    built.push_back(grid->floor_index);
    EXPECT_EQ("B0017", grid->building_id);
    EXPECT_EQ(maco::IndoorFloorGridId("B0017", grid->floor_index, grid->level), grid->grid_id);
    EXPECT_FLOAT_EQ(17.0f, grid->min_zoom);
    SeniorIndoorFloorResource* floor_resource = FloorResource(entry);
    ASSERT_NE(nullptr, floor_resource);
    EXPECT_EQ(vitrel::kTileExpanded, floor_resource->GetState());
    ASSERT_EQ(1u, floor_resource->Floors().size());
    maco::IndoorFloor* floor = floor_resource->Floors()[0].get();
    EXPECT_EQ(grid->floor_index, floor->Number());
    EXPECT_EQ(8u, floor->Name().size()) << "a floor keeps 8 bytes of its name";
    auto record = CZvCommonGridData::Create(maco::kIndoorDetailDataType);
    auto other = vitrel::MakeSmart<SeniorIndoorFloorResource>();
    EXPECT_TRUE(grid->AcceptData(record.Get(), floor_resource, false));
    EXPECT_FALSE(grid->AcceptData(record.Get(), other.Get(), false)) << "only the current resource takes data";
    EXPECT_FALSE(floor->Floors().empty()) << "floor " << grid->floor_index << " has its area";
    EXPECT_EQ(1u, floor_resource->floor_outlines.size());
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2}), built);
  // Every POI and shop id is known, built or not (ids 100 to 109).
  for (uint64_t id = 100; id < 110; ++id) EXPECT_TRUE(building->HasId(id)) << id;
}

TEST_F(SeniorIndoorParserTest, FloorOrderAndFilter) {
  std::vector<maco::IndoorTileFloor> floors(5);
  const int32_t numbers[] = {3, -1, 1, -2, 0};
  for (size_t i = 0; i < floors.size(); ++i) floors[i].number = numbers[i];
  const std::map<int32_t, int16_t> order = maco::IndoorFloorOrder(floors);
  // The order is a rank on each side of the ground, not the floor number. Floors from 0 up are
  // ranked from 1 without gaps, so 0, 1 and 3 become 1, 2 and 3; basements count down from -1. No
  // floor gets rank 0.
  EXPECT_EQ((std::map<int32_t, int16_t>{{-2, -2}, {-1, -1}, {0, 1}, {1, 2}, {3, 3}}), order);

  // One rule covers the rows: the order must be on the default's side of the ground and not above
  // it. For default 2 that admits 1 and 2 and refuses 3. Below ground it works downwards: default
  // -1 admits -1 and -2, but default -2 refuses -1, which lies above it.
  struct Case {
    int32_t default_floor;
    int32_t order;
    bool passes;
  } cases[] = {{2, 1, true},   {2, 2, true},    {2, 3, false},  {2, -1, false}, {-1, -1, true},
               {-1, -2, true}, {-2, -1, false}, {-1, 1, false}, {0, 0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.passes, maco::IndoorFloorPasses(c.default_floor, c.order)) << c.default_floor << " " << c.order;
  }
}

TEST_F(SeniorIndoorParserTest, VariantBuildsEveryFloorAndParkingHeadsBuildNone) {
  // The parser reads this flag from the resource it fills, so it has to be set before the parse.
  // It lifts the default floor filter, and all five floors are built.
  resource_->variant_at_build = true;
  ASSERT_TRUE(Parse(MallTile()));
  EXPECT_EQ(5u, OnlyBuilding(resource_.Get())->floor_grids.size());

  resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
  ASSERT_TRUE(Parse(MallTile(), maco::kIndoorParkingPreloadType, true));
  IndoorOverallBuilding* head_only = OnlyBuilding(resource_.Get());
  ASSERT_NE(nullptr, head_only);
  EXPECT_TRUE(head_only->floor_grids.empty());
  EXPECT_EQ(8u, head_only->outline.size()) << "the head keeps its outline";
  EXPECT_EQ("B0017", head_only->info.building_id);
}

// Each building answers to one switch: A when it carries flag A, B otherwise. With that switch off
// the building is dropped, though the parse still succeeds. A flag B building without a refresh
// list is kept but gets no floors, and has_refresh_buildings records it; that is what lets the
// group expire once a list arrives. Fields 13 and 14 of the head carry the two flags.
TEST_F(SeniorIndoorParserTest, SwitchesAndRefreshListDecideWhatIsBuilt) {
  struct Case {
    const char* name;
    bool flag_a;
    bool flag_b;
    bool switch_a;
    bool switch_b;
    bool refresh;
    size_t buildings;
    size_t floors;
  } cases[] = {
      {"switch B governs a plain building", false, false, true, false, false, 0, 0},
      {"switch A governs a flag A building", true, false, false, true, false, 0, 0},
      {"flag A with switch A on", true, false, true, false, false, 1, 2},
      {"flag B without a refresh list", false, true, true, true, false, 1, 0},
      {"flag B with a refresh list", false, true, true, true, true, 1, 2},
  };
  for (const Case& c : cases) {
    resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
    context_.switch_a_on = c.switch_a;
    context_.switch_b_on = c.switch_b;
    context_.refresh_flag = c.refresh;
    Wire head = Head("B0017", 2);
    if (c.flag_a) head.Varint(13, 1);
    if (c.flag_b) head.Varint(14, 1);
    std::vector<Wire> floors = {Floor(1, "1F"), Floor(2, "2F"), Floor(3, "3F")};
    ASSERT_TRUE(Parse(Tile({Building(head, floors, {Shape(Square(0, 0, 20000))})}))) << c.name;
    ASSERT_EQ(c.buildings, resource_->Buildings().size()) << c.name;
    if (c.buildings == 0) continue;
    // Two at most, although the tile has three floors: the default floor 2 keeps floor 3 out.
    EXPECT_EQ(c.floors, OnlyBuilding(resource_.Get())->floor_grids.size()) << c.name;
    EXPECT_EQ(c.flag_b, resource_->has_refresh_buildings) << c.name;
    EXPECT_EQ(c.refresh, resource_->refresh_at_parse) << c.name;
  }
}

// A missing required field anywhere in the tile fails the whole parse and leaves no building
// behind, not even a partly read one. Unknown fields are tolerated.
TEST_F(SeniorIndoorParserTest, DecodingFailsOnMissingRequiredFieldsAndDamage) {
  const Wire good = MallTile();
  ASSERT_TRUE(Parse(good));
  // Zero buildings (a field the list does not know) parse to nothing.
  resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
  EXPECT_TRUE(Parse(Wire().Varint(2, 5)));
  EXPECT_TRUE(resource_->Buildings().empty());

  Wire no_zoom;
  no_zoom.Signed(2, 0).Signed(3, 1).Signed(4, 1).Signed(5, 1).Signed(6, 0).Signed(7, 0);
  Wire poi_without_name;
  poi_without_name.Signed(1, 1).Signed(5, 1).Signed(6, 0).Signed(7, 0).Float(8, 1).Message(11,
                                                                                           indoor_fixture::Line1({}));
  Wire shop_without_id;
  shop_without_id.Signed(7, 1).Message(8, indoor_fixture::Line1({})).Signed(9, 0);
  Wire point_without_y;
  point_without_y.Signed(1, 1).Fixed64(3, 0);
  // Wraps the incomplete point in four nested messages, so the failure has to travel up through
  // each of them to reach the tile.
  Wire geometry;
  geometry.Message(1, point_without_y);
  Wire l1;
  l1.Message(1, geometry);
  Wire l2;
  l2.Message(1, l1);
  Wire bad_shape;
  bad_shape.Message(1, l2);
  Wire floor_without_style;
  floor_without_style.Signed(1, 1).Bytes(2, "1F");
  Wire ref_without_key;
  ref_without_key.Varint(2, 7);

  struct Case {
    const char* name;
    Wire tile;
  } cases[] = {
      {"head without its show zoom", Tile({Building(no_zoom, {}, {})})},
      {"building without a head", Tile({Wire().Bytes(2, "c")})},
      {"main POI without a name", Tile({Building(Head("B1", 1).Message(11, poi_without_name), {}, {})})},
      {"shop without an id", Tile({Building(Head("B1", 1), {Floor(1, "1F", 1).Message(11, shop_without_id)}, {})})},
      {"point without y", Tile({Building(Head("B1", 1), {}, {bad_shape})})},
      {"floor without its area style", Tile({Building(Head("B1", 1), {floor_without_style}, {})})},
      {"covered building without its tile key", Tile({Building(Head("B1", 1).Message(9, ref_without_key), {}, {})})},
  };
  for (const Case& c : cases) {
    resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
    EXPECT_FALSE(Parse(c.tile)) << c.name;
    EXPECT_TRUE(resource_->Buildings().empty()) << c.name;
  }
  // A cut message fails at every cut.
  for (size_t cut : {good.Size() / 3, good.Size() / 2, good.Size() - 1}) {
    maco::IndoorTile tile;
    EXPECT_FALSE(maco::DecodeIndoorTile(good.Ptr(), cut, &tile)) << cut;
    EXPECT_TRUE(tile.buildings.empty());
  }
  maco::IndoorTile tile;
  // The length passed is larger than the buffer behind it, so the size has to be checked before
  // the first read; otherwise the decoder would run past the end.
  EXPECT_FALSE(maco::DecodeIndoorTile(good.Ptr(), maco::kIndoorTileMaxBytes + size_t{1}, &tile))
      << "more bytes than the cap are refused before reading";
  EXPECT_FALSE(maco::DecodeIndoorTile(nullptr, 4, &tile));
}

// A bad pool index costs only the thing that uses it, and the parse goes on. The pool has one
// shape, so index 0 is the only valid one: 5 on the head, 7 and -1 on the floor and 9 on the shop
// are skipped, with a log line for each.
TEST_F(SeniorIndoorParserTest, OutlineIndexesOutsideThePoolAreSkipped) {
  Wire floor = Floor(1, "1F", StyleKey(kAreaMain, 1));
  floor.Signed(4, 7).Signed(4, -1).Signed(4, 0);
  floor.Message(11, Shop("far", StyleKey(kShopMain, 7), 9));
  ASSERT_TRUE(Parse(Tile({Building(Head("B0017", 1, 5), {floor}, {Shape(Square(0, 0, 20000))})})));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_NE(nullptr, building);
  EXPECT_TRUE(building->outline.empty()) << "head outline 5 is outside a pool of 1";
  ASSERT_EQ(1u, building->floor_grids.size());
  SeniorIndoorFloorResource* floor_resource = FloorResource(building->floor_grids[0]);
  EXPECT_EQ(1u, floor_resource->floor_outlines.size()) << "only pool entry 0 is built";
  // With no outline the box was never widened, so its minimum is still above its maximum.
  // Converting a float outside the int32_t range is undefined in C++, hence the clamp to the
  // limits.
  EXPECT_EQ(INT32_MAX, floor_resource->bounds[0]) << "an empty building box is clamped, not converted";
  EXPECT_EQ(INT32_MIN, floor_resource->bounds[2]);
  int skipped = 0;
  for (const auto& line : logger_.lines) skipped += line.text.find("outside pool") != std::string::npos;
  EXPECT_EQ(4, skipped) << "one line per index not followed (head, two areas, shop)";
}

TEST_F(SeniorIndoorParserTest, ShopsOfTheFlatStylesStayFlatOthersAreExtruded) {
  struct Case {
    uint16_t sub;
    bool flat;
  } cases[] = {{1, false}, {2, true}, {3, true}, {6, true}, {7, false}, {8, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.flat, maco::IsFlatIndoorShop({kShopMain, c.sub})) << c.sub;
  }
  EXPECT_FALSE(maco::IsFlatIndoorShop({kShopMain + 1, 3}));

  Wire floor = Floor(1, "1F", StyleKey(kAreaMain, 1));
  floor.Message(11, Shop("flat-shop", StyleKey(kShopMain, 6), 0, 901));
  floor.Message(11, Shop("tall-shop", StyleKey(kShopMain, 7), 0, 902).Signed(5, 2));
  // No style is registered under 9/9. The shop is dropped with a log line, and its id 903 does not
  // become known either.
  floor.Message(11, Shop("unstyled", StyleKey(9, 9), 0, 903));
  ASSERT_TRUE(Parse(Tile({Building(Head("B0017", 1), {floor}, {Shape(Square(0, 0, 5000))})})));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_EQ(1u, building->floor_grids.size());
  maco::IndoorFloor* parsed = FloorResource(building->floor_grids[0])->Floors()[0].get();
  // Shops were batched on finishing: the extruded shop is found by its key
  // with a top, the flat one only as flat geometry.
  ASSERT_EQ(1u, parsed->ShopBatches().size());
  auto* batch = static_cast<maco::IndoorShopBatchSubResource*>(parsed->ShopBatches()[0].Get())->BatchIfMade();
  ASSERT_NE(nullptr, batch);
  // Only the extruded shop can be looked up by key; the flat one leaves geometry in the batch but
  // no record.
  EXPECT_NE(nullptr, batch->FindRecord(maco::IndoorShopKey("tall-shop")));
  EXPECT_EQ(nullptr, batch->FindRecord(maco::IndoorShopKey("flat-shop")));
  EXPECT_FALSE(batch->Geometries(maco::kIndoorPartFlat).empty());
  EXPECT_FALSE(batch->Geometries(maco::kIndoorPartTop).empty());
  EXPECT_FALSE(batch->Geometries(maco::kIndoorPartSide).empty());
  EXPECT_TRUE(building->HasId(901));
  EXPECT_TRUE(building->HasId(902));
  EXPECT_FALSE(building->HasId(903)) << "a shop without its style is left out";
  EXPECT_TRUE(logger_.Has("senior indoor wrong style type [mainKey:9,subKey:9]"));
  // The count matters only when the first argument is true and the count is above 0: 2 gives 4.9
  // units times 2, floored. Otherwise the height is 0.3 units, as for a count of 0 or a false
  // first argument with 3.
  EXPECT_FLOAT_EQ(floorf(4.9f * maco::kIndoorHeightUnit * 2), maco::IndoorShopHeight(true, 2));
  EXPECT_FLOAT_EQ(0.3f * maco::kIndoorHeightUnit, maco::IndoorShopHeight(true, 0));
  EXPECT_FLOAT_EQ(0.3f * maco::kIndoorHeightUnit, maco::IndoorShopHeight(false, 3));
}

// The arc radius is the smallest of the cap, the shorter side and a share of that side plus an
// offset. Sides 20 and 30 give 0.15 x 20 + 0.15 = 3.15; sides of 100 give 15.15, so the cap of 15
// wins. With share and offset both 1, a side of 2 would give 3, more than the side itself, so 2 is
// used.
TEST_F(SeniorIndoorParserTest, CornerRoundingThinsAndArcs) {
  const maco::IndoorCornerParameters defaults = maco::IndoorCornerDefaults({});
  EXPECT_FLOAT_EQ(15.0f, maco::IndoorArcRadius(100.0f, 100.0f, defaults)) << "min(15, 100, 15.15)";
  EXPECT_FLOAT_EQ(3.15f, maco::IndoorArcRadius(20.0f, 30.0f, defaults)) << "0.15 x 20 + 0.15";
  EXPECT_FLOAT_EQ(2.0f, maco::IndoorArcRadius(2.0f, 30.0f, {1.0f, 1.0f, 15.0f})) << "the shorter side";

  // Equilateral triangle of side 100, corner 0 flagged.
  const float h = 100.0f * sqrtf(3.0f) / 2.0f;
  const std::vector<vitrel::Vector3f> triangle = {{0, 0, 0}, {100, 0, 0}, {50, h, 0}};
  maco::IndoorPolygon rounded = maco::RoundIndoorOutline(triangle, {true, false, false}, defaults);
  ASSERT_EQ(5u, rounded.size()) << "two plain corners and a 3-point arc";
  // The walk starts at the first plain corner, so the arc comes last.
  EXPECT_FLOAT_EQ(100.0f, rounded[0].x);
  // The rounded corner is the origin, so a point's own length is its distance from that corner;
  // both arc ends lie 15 along their sides.
  const vitrel::Vector3f arc_first = rounded[2];
  const vitrel::Vector3f arc_last = rounded[4];
  EXPECT_NEAR(15.0f, sqrtf(arc_first.x * arc_first.x + arc_first.y * arc_first.y), 1e-3f);
  EXPECT_NEAR(15.0f, sqrtf(arc_last.x * arc_last.x + arc_last.y * arc_last.y), 1e-3f);
  // The middle point lies on the bisector (30 degrees), inside the corner.
  EXPECT_NEAR(tanf(static_cast<float>(M_PI) / 6.0f), rounded[3].y / rounded[3].x, 1e-3f);
  EXPECT_LT(sqrtf(rounded[3].x * rounded[3].x + rounded[3].y * rounded[3].y), 15.0f);

  // No corner is flagged here, so only the thinning acts. An outline that is too short or too
  // small gives an empty polygon, not an error: the 5 by 5 square has a diagonal of 7.07 and
  // vanishes. Repeated closing points and points on a straight line are dropped, 4 becoming 3.
  struct Case {
    const char* name;
    std::vector<vitrel::Vector3f> points;
    size_t size;
  } cases[] = {
      {"two points", {{0, 0, 0}, {100, 0, 0}}, 0},
      {"all within 7.07", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}}, 0},
      {"a closing point equal to the first", {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 0, 0}}, 3},
      {"a straight middle point", {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 100, 0}}, 3},
  };
  for (const Case& c : cases) {
    const std::vector<bool> flags(c.points.size(), false);
    EXPECT_EQ(c.size, maco::RoundIndoorOutline(c.points, flags, defaults).size()) << c.name;
  }
}

// The third point repeats the second, so thinning leaves two and no polygon. The floor grid is
// still made; it just has neither an area nor an outline.
TEST_F(SeniorIndoorParserTest, TwoPointOutlineGivesNoFloorArea) {
  Wire floor = Floor(1, "1F", StyleKey(kAreaMain, 1));
  floor.Signed(4, 0);
  ASSERT_TRUE(Parse(Tile({Building(Head("B0017", 1), {floor}, {Shape({{0, 0}, {20000, 0}, {20000, 0}})})})));
  SeniorIndoorFloorResource* floor_resource = FloorResource(OnlyBuilding(resource_.Get())->floor_grids[0]);
  EXPECT_TRUE(floor_resource->floor_outlines.empty());
  EXPECT_TRUE(floor_resource->Floors()[0]->Floors().empty());
}

TEST_F(SeniorIndoorParserTest, StyleKeysAndCoveredTileKeys) {
  // The bits set from 48 up are extra and must not leak into the main or sub key.
  const indoor_parser::Indoor_Style style = maco::IndoorStyleOfKey(StyleKey(50005, 7) | (int64_t{0x7F} << 48));
  EXPECT_EQ(50005, style.mainKey);
  EXPECT_EQ(7, style.subKey);

  // Level 3 marker (bit 19), x = 5 (bits 0, 4), y = 2 (bit 3).
  const uint64_t text_value = (1u << 19) | (1u << 0) | (1u << 4) | (1u << 3);
  struct Case {
    std::string text;
    uint64_t key;
  } cases[] = {
      {std::to_string(text_value), qtk::MakeGridKey(3, 5, 2)},
      {std::to_string((uint64_t{1} << 40) | text_value), qtk::MakeGridKey(3, 5, 2)},
      {"65535", qtk::MakeGridKey(0, 0, 0)},
      {"12ab", qtk::MakeGridKey(0, 0, 0)},
      {"", qtk::MakeGridKey(0, 0, 0)},
  };
  // Bit 40 is ignored. Text that gives no level marker, such as 65535 or an empty string, yields
  // the key of tile 0/0/0, which a caller cannot tell from the real tile with that key.
  for (const Case& c : cases) EXPECT_EQ(c.key, maco::IndoorRefTileKey(c.text)) << c.text;

  // Per-floor covered buildings start from the building's list.
  Wire head = Head("B0017", 1);
  head.Message(9, Wire().Bytes(1, std::to_string(text_value)).Varint(2, 11));
  Wire floor = Floor(1, "1F");
  // Same tile key as the building's entry, so 12 joins 11 in one entry for floor 1; 65536 has
  // another key and becomes a second entry. The merge works on the floor's own list: the
  // building's still holds 11 alone.
  floor.Message(16, Wire().Bytes(1, std::to_string(text_value)).Varint(2, 12));
  floor.Message(16, Wire().Bytes(1, "65536").Varint(2, 13));
  ASSERT_TRUE(Parse(Tile({Building(head, {floor, Floor(2, "2F")}, {Shape(Square(0, 0, 20000))})})));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_EQ(1u, building->ref_buildings.size());
  EXPECT_EQ((std::vector<uint64_t>{11}), building->ref_buildings[0].building_ids);
  const auto& first = building->GetRefBuildings(1);
  ASSERT_EQ(2u, first.size());
  EXPECT_EQ((std::vector<uint64_t>{11, 12}), first[0].building_ids);
  EXPECT_EQ(qtk::MakeGridKey(0, 0, 0), first[1].tile_key);
  EXPECT_EQ(1u, building->GetRefBuildings(2).size()) << "floor 2 uses the building's list";
}

TEST_F(SeniorIndoorParserTest, ParkingRoadsAreAsWideAsTheirStyleDrawsThem) {
  constexpr uint16_t kRoadMain = 6001;
  auto wide = vitrel::MakeSmart<maco::StyleLevelItem>();
  wide->width = 3.0f;
  styles_.Add(kRoadMain, 1, maco::kIndoorStyleTypeLine, 0, 22, wide.Get());
  styles_.Add(kRoadMain, 2, maco::kIndoorStyleTypeLine, 0, 22, vitrel::MakeSmart<maco::StyleLevelItem>().Get());
  // Installed again because the constructor's call came before the road styles were added.
  context_.style_manager = styles_.Install();
  context_.scene_type = maco::kIndoorParkingSceneType;

  auto road = [](uint16_t sub, int32_t first, int32_t second) {
    Wire w;
    w.Bytes(1, "r" + std::to_string(sub)).Signed(3, StyleKey(kRoadMain, sub)).Signed(4, 3);
    w.Message(5, indoor_fixture::Line2({{0, 0}, {400, 0}, {400, 300}}));
    return w.Signed(6, first).Signed(7, second);
  };
  Wire floor = Floor(1, "B1", StyleKey(kAreaMain, 1));
  floor.Signed(4, 1);
  floor.Message(15, road(1, 11, 5));
  floor.Message(15, road(2, 21, 7));
  const Wire tile = Tile({Building(Head("P0001", 1), {floor}, {Shape(Square(0, 0, 20000))})});
  ASSERT_TRUE(Parse(tile, maco::kIndoorParkingDataType));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_NE(nullptr, building);
  ASSERT_EQ(1u, building->floor_grids.size());
  SeniorIndoorFloorResource* floor_resource = FloorResource(building->floor_grids[0]);
  ASSERT_EQ(1u, floor_resource->Floors().size());
  maco::IndoorSubResources& roads = floor_resource->Floors()[0]->Roads();
  ASSERT_EQ(2u, roads.size());
  for (const auto& sub : roads) {
    const bool styled_wide = sub->Holder()->sub_key == 1;
    EXPECT_EQ(styled_wide ? 11 : 21, sub->Value());
    EXPECT_EQ(styled_wide ? 5 : 7, sub->SecondValue()) << "the second value is no width";
    if (styled_wide) {
      // 3 style pixels at level 17 are 24 world pixels of zoom 20.
      ASSERT_EQ(1u, sub->Items().size());
      // Zooms 17 and 20 are three doublings apart, so 3 pixels become 3 x 8 = 24, and the cap
      // value is half of that. Neither the road's own 11 nor its 5 enters the result.
      EXPECT_FLOAT_EQ(12.0f, sub->Items()[0]->cap_value);
      EXPECT_EQ(1u, sub->Items()[0]->lines.size());
    } else {
      EXPECT_TRUE(sub->Items().empty()) << "a style without a width draws no line";
    }
  }
}

TEST_F(SeniorIndoorParserTest, CompressedParkingTilesAreInflated) {
  const Wire tile = MallTile();
  // compressBound gives the largest size the output can need. compress then writes the real size
  // into packed_size, and the vector is cut to it so that the parser gets the stream without
  // trailing zeros.
  std::vector<uint8_t> packed(compressBound(tile.Size()));
  uLongf packed_size = packed.size();
  ASSERT_EQ(Z_OK, compress(packed.data(), &packed_size, tile.Ptr(), tile.Size()));
  packed.resize(packed_size);
  maco::SeniorIndoorParser parser(false);
  parser.SetContext(context_);
  EXPECT_TRUE(parser.ParseBytes(packed.data(), packed.size(), maco::kIndoorParkingDataType, resource_.Get()));
  EXPECT_EQ(1u, resource_->Buildings().size());
  resource_ = vitrel::MakeSmart<SeniorIndoorGridResource>();
  // The data type decides whether inflating is tried. Under the detailed type the same packed
  // bytes go to the decoder as they are and fail. Car park tiles may also arrive unpacked, as in
  // the road test.
  EXPECT_FALSE(parser.ParseBytes(packed.data(), packed.size(), maco::kIndoorDetailDataType, resource_.Get()))
      << "detailed tiles are never inflated";
  // A damaged stream fails.
  packed.resize(packed.size() / 2);
  EXPECT_FALSE(parser.ParseBytes(packed.data(), packed.size(), maco::kIndoorParkingDataType, resource_.Get()));
}

}  // namespace

namespace {

// The fixture city's mall: floors -2 to 3 at default floor 2 build floors 1
// and 2 with their areas and shops; all 40 shops' POIs are known.
TEST_F(SeniorIndoorParserTest, FixtureMallOpensAtItsDefaultFloor) {
  // The mall has style keys of its own, so they are added to the fixture's and the manager is
  // installed once more.
  styles_.Add(bmd::kFixtureMallAreaMain, bmd::kFixtureMallAreaSub, maco::kIndoorStyleTypeArea, 0, 22);
  styles_.AddPart(bmd::kFixtureMallSideMain, bmd::kFixtureMallSideSub, 0x500);
  styles_.Add(bmd::kFixtureMallLabelMain, bmd::kFixtureMallLabelSub, maco::kIndoorStyleTypePoi, 0, 22);
  context_.style_manager = styles_.Install();
  const std::string tile = bmd::MakeFixtureMallTile();
  maco::SeniorIndoorParser parser(false);
  parser.SetContext(context_);
  ASSERT_TRUE(parser.ParseBytes(reinterpret_cast<const uint8_t*>(tile.data()), tile.size(), maco::kIndoorDetailDataType,
                                resource_.Get()));
  IndoorOverallBuilding* building = OnlyBuilding(resource_.Get());
  ASSERT_NE(nullptr, building);
  EXPECT_EQ(bmd::kFixtureMallId, building->info.building_id);
  EXPECT_EQ((std::vector<int32_t>{-2, -1, 1, 2, 3}), building->info.floor_numbers);
  ASSERT_EQ(2u, building->floor_grids.size());
  for (const auto& entry : building->floor_grids) {
    maco::IndoorFloor* floor = FloorResource(entry)->Floors()[0].get();
    EXPECT_FALSE(floor->Floors().empty());
    EXPECT_FALSE(floor->Sides().empty());
    EXPECT_FALSE(floor->ShopBatches().empty());
    EXPECT_FALSE(floor->Labels().empty()) << "shop labels and the floor POI";
  }
  // Counts over a range wider than the ids in use, so an unexpected extra id would show as well.
  // Only two of the five floors are built, yet the ids of all five are counted.
  int known = 0;
  for (uint64_t id = 1000; id < 1100; ++id) known += building->HasId(id);
  EXPECT_EQ(40 + 5, known) << "40 shops and one POI per floor";
  // Each floor's record names its floor and keeps the building's floor
  // lists whole, so that a floor number still finds its name.
  for (const auto& entry : building->floor_grids) {
    // The record belongs to one floor: current_floor and floor_name are its own, while the name
    // and number lists match the building's and are not cut down to the floors that were built.
    const maco::IndoorBuilding* info = FloorResource(entry)->BuildingInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(building->info.floor_names, info->floor_names);
    EXPECT_EQ(building->info.floor_numbers, info->floor_numbers);
    EXPECT_EQ(info->current_floor == 2 ? "2F" : "1F", info->floor_name) << info->current_floor;
  }
}

}  // namespace
