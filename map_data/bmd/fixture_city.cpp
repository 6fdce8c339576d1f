/*
 * Grows a small made-up city from a seed and cuts it into encoded map tiles: base map, roads,
 * traffic and subway. The constructor lays everything out once in world units, and the const
 * methods after it only read that layout. For a tile, a TileFrame picks the features whose
 * bounding box meets it and maps them to tile-local coordinates. The result passes from tile to
 * blob to envelope, and each step returns false as soon as the one before it fails. Road tiles are
 * carved out of base-map tiles and traffic out of road tiles, so the three agree on which roads a
 * tile has.
 */
#include "map_data/bmd/fixture_city.h"

#include <algorithm>
#include <string>

namespace bmd {
namespace {

// Side of the city in world units, the side of one tile at kCityLevel. With 16 cells of 1024 units
// it is 16384.
constexpr int64_t kCitySpan = int64_t{1} << (kWorldLevelBits - kCityLevel);
constexpr int kGridCells = 16;                     // side roads every span/16
constexpr int kMainEvery = 4;                      // every fourth road is a main road
constexpr int64_t kCell = kCitySpan / kGridCells;  // 1024 units
// Small against a cell: two neighbouring side roads moved towards each other by 64 each are still
// 1024 - 128 = 896 units apart, so the roads keep their order.
constexpr int64_t kJitter = 64;
constexpr int64_t kRiverHalfWidth = 160;
constexpr int kRiverPoints = 33;
constexpr int kBuildingsPerCellSide = 2;
// Keeps footprints the right way round. In a 512-unit plot the near edge falls at 96 to 192 and
// the far edge at 368 to 464, so a building is at least 176 units wide. A larger margin can turn
// the edges over.
constexpr int64_t kBuildingMargin = 96;
constexpr int kPoiCount = 40;
constexpr uint16_t kMainWidthDm = 240;
constexpr uint16_t kSideWidthDm = 90;
constexpr uint32_t kFirstTpid = 1000;
constexpr uint32_t kFirstRoadNameId = 5000;
constexpr uint8_t kTrafficStates = 4;     // 0 free .. 3 jammed
// Traffic data: the state codes of the traffic blobs are the fixture's
// states plus this (2 free .. 5 jammed; 1 fills gaps).
constexpr uint8_t kTrafficStateBase = 2;
// Positions along a road run from 0 to this.
constexpr uint32_t kTrafficPositionMax = 255;
// The mapping range of a main road: both directions from the lowest level.
constexpr uint8_t kTrafficBothDirections = 2;
// A band's code has the direction in bits 0-1 and the level above them, so the level has six bits
// and must stay below 64. Level 10 in both directions would be 2 | 10 << 2 = 42.
constexpr uint8_t kTrafficLevelShift = 2;
// Keys of the traffic message: the state blob.
constexpr uint32_t kTrafficStateKey = 5;
// Protocol-buffers wire types of the traffic message.
constexpr uint8_t kWireVarint = 0;
constexpr uint8_t kWireBytes = 2;
// A tag is the field number shifted by this, or-ed with the wire type: field 1 as a varint is 8,
// field 1 as bytes is 10, field 2 as bytes is 18.
constexpr int kWireTagShift = 3;
constexpr uint8_t kVarintLow = 0x7F;
constexpr uint8_t kVarintMore = 0x80;
constexpr int kVarintBits = 7;
constexpr uint16_t kMinHeightDm = 60;     // 6 m
constexpr uint16_t kMaxHeightDm = 2400;   // 240 m
constexpr uint8_t kRoofKinds = 3;

constexpr uint8_t kAreaWater = 1;
constexpr uint8_t kAreaPark = 2;
constexpr uint8_t kRoadClassMain = 1;
constexpr uint8_t kRoadClassSide = 3;

// Style ids and level ranges of the city's features.
constexpr uint32_t kStyleMainRoad = 101;
constexpr uint32_t kStyleSideRoad = 102;
constexpr uint32_t kStyleWater = 201;
constexpr uint32_t kStylePark = 202;
constexpr uint32_t kStylePoi = 301;
constexpr uint32_t kStyleBuilding = 401;
constexpr int kSideRoadMinLevel = 13;
constexpr int kPoiMinLevel = 14;
constexpr int kAllPoisMinLevel = 16;
// Priorities are drawn from 0 to 1000, so between kPoiMinLevel and kAllPoisMinLevel roughly a
// fifth of the points can show.
constexpr uint16_t kHighPriority = 800;
constexpr int kBuildingMinLevel = 15;

// The subway: its styles (line, station areas, station names), the line's
// bends and the stations, in cells of the street grid (a half cell puts
// them between the roads), the side of a station area and the name ids.
constexpr uint32_t kStyleSubwayLine = 501;
constexpr uint32_t kStyleSubwayStation = 502;
constexpr uint32_t kStyleSubwayStationName = 503;
constexpr uint8_t kSubwayLineKind = 1;
constexpr uint8_t kSubwayAreaKind = 2;
constexpr uint16_t kSubwayWidthDm = 60;
constexpr uint32_t kFirstSubwayNameId = 8001;
constexpr int64_t kHalfCell = kCell / 2;
constexpr int64_t kStationHalfSide = kCell / 4;
// Column and row pairs. {8, 3} becomes 8 * 1024 + 512 = 8704 units east and 3584 south of the
// city's origin. Each station below lies on the line through these bends, so moving a bend means
// moving its stations too.
constexpr int kSubwayBends[][2] = {{0, 3}, {8, 3}, {8, 12}, {15, 12}};
constexpr int kSubwayStations[][2] = {{0, 3}, {4, 3}, {8, 3}, {8, 8}, {8, 12}, {12, 12}};
constexpr uint16_t kStationPriority = 900;

// splitmix64: the same numbers on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t Range(int64_t lo, int64_t hi) {
    // Both ends are included: Range(-64, 64) is Next() % 129 - 64. `hi` must not be below `lo`,
    // since hi = lo - 1 would divide by zero. Each call uses up exactly one number, even when lo
    // equals hi.
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

// The constructor takes its index modulo a literal 17, the number of names here. Change both
// together.
const char* const kStreetNames[] = {"Oak", "Elm", "Birch", "Cedar", "Maple", "Pine", "Willow",
                                    "Ash", "Linden", "Poplar", "Alder", "Rowan", "Hazel",
                                    "Spruce", "Larch", "Yew", "Holly"};
// The three tables are read with the same index, so entry n must mean the same kind in each of
// them, and kPoiKinds must be their common length.
const char* const kPoiKindsEn[] = {"Cafe", "Bank", "School", "Museum", "Hotel", "Pharmacy"};
const char* const kPoiKindsZh[] = {"咖啡馆", "银行", "学校", "博物馆", "酒店", "药店"};
const char* const kPoiKindsFr[] = {"Café", "Banque", "École", "Musée", "Hôtel", "Pharmacie"};
constexpr int kPoiKinds = 6;

// The two words are derived from the id so that each style can be told apart in the encoded bytes:
// style 101 gets word0 707 and word1 0xFF000065. The lowest level is stored twice, as the integer
// level and as the float min_level.
StyleRecord MakeStyle(uint32_t id, uint8_t kind, int min_level) {
  StyleRecord s;
  s.word0 = id * 7u;
  s.word1 = 0xFF000000u | id;
  s.kind = kind;
  s.level = static_cast<uint8_t>(min_level);
  s.min_level = static_cast<float>(min_level);
  s.max_level = static_cast<float>(kFixtureMaxLevel + 2);
  s.style_id = id;
  return s;
}

// Maps world units to one tile. Nothing is clipped: a feature reaching past the tile gets
// coordinates below 0 or above kTileExtent. All three fields must be set first, as span is the
// divisor.
struct TileFrame {
  int64_t origin_x;
  int64_t origin_y;
  int64_t span;
  // Multiplies before dividing to keep the precision. At the city's own level 1024 world units
  // become 1024 * 4096 / 16384 = 256. Division rounds towards zero, so a point one unit west of
  // the tile also lands on 0.
  int32_t X(int64_t wx) const { return static_cast<int32_t>((wx - origin_x) * kTileExtent / span); }
  int32_t Y(int64_t wy) const { return static_cast<int32_t>((wy - origin_y) * kTileExtent / span); }
  // Compares bounding boxes only, so a bent line can be kept by a tile it never crosses. Reads
  // pts[0], so the list must not be empty.
  bool Touches(const std::vector<FixtureCity::Point>& pts) const {
    int64_t x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    // The near edges belong to the tile and the far edges to its neighbour. A single point is
    // therefore in exactly one tile of a level.
    return x1 >= origin_x && x0 < origin_x + span && y1 >= origin_y && y0 < origin_y + span;
  }
  std::vector<Coord> Coords(const std::vector<FixtureCity::Point>& pts, bool ring) const {
    std::vector<Coord> out;
    for (const auto& p : pts) {
      Coord c;
      c.x = X(p.x);
      c.y = Y(p.y);
      out.push_back(c);
    }
    // The first point is not repeated at the end of a ring; the flags on the last one close it.
    // Open lines keep all flags 0.
    if (ring && !out.empty()) out.back().flags = kCoordClosed | kCoordRingEnd;
    return out;
  }
};

}  // namespace

namespace {

// The subway follows from the street grid alone (no random numbers), so it
// never changes the rest of the city.
FixtureCity::Subway MakeFixtureSubway(int64_t ox, int64_t oy) {
  FixtureCity::Subway subway;
  subway.name_id = kFirstSubwayNameId;
  subway.name = "Line 1";
  for (const auto& bend : kSubwayBends) {
    subway.line.push_back({ox + bend[0] * kCell + kHalfCell, oy + bend[1] * kCell + kHalfCell});
  }
  // The line itself has 8001, so the stations get 8002 to 8007, in step with the names "Station 1"
  // to "Station 6".
  uint32_t name_id = kFirstSubwayNameId + 1;
  int number = 1;
  for (const auto& at : kSubwayStations) {
    FixtureCity::SubwayStation station;
    station.at = {ox + at[0] * kCell + kHalfCell, oy + at[1] * kCell + kHalfCell};
    station.name_id = name_id++;
    station.name = "Station " + std::to_string(number++);
    const int64_t x = station.at.x, y = station.at.y, h = kStationHalfSide;
    // The corners in order around the square. The first station, 512 east and 3584 south of the
    // origin, covers 256 to 768 by 3328 to 3840.
    station.area = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
    subway.stations.push_back(std::move(station));
  }
  return subway;
}

}  // namespace

// Packs level, row and column into one number. Each part is masked first, so a value too large for
// its field loses its high bits instead of spilling into the next field, and would then share a
// key with another tile.
uint64_t MakeTileKey(int level, uint32_t column, uint32_t row) {
  return (static_cast<uint64_t>(level) & kKeyLevelMask) << kKeyLevelShift |
         (static_cast<uint64_t>(row) & kKeyRowMask) << kKeyRowShift |
         (static_cast<uint64_t>(column) & kKeyColumnMask);
}

// The inverse of MakeTileKey for parts that fit their fields. The key is kept as given, including
// bits outside the three masks.
FixtureTileId TileIdFromKey(uint64_t key) {
  FixtureTileId id;
  id.key = key;
  id.level = static_cast<int>((key >> kKeyLevelShift) & kKeyLevelMask);
  id.row = static_cast<uint32_t>((key >> kKeyRowShift) & kKeyRowMask);
  id.column = static_cast<uint32_t>(key & kKeyColumnMask);
  return id;
}

// One generator serves roads, river, buildings and points in that order, so adding, dropping or
// moving a single draw changes everything placed after it for every seed. The park and the subway
// draw nothing.
FixtureCity::FixtureCity(uint64_t seed) {
  Rng rng(seed);
  const int64_t ox = int64_t{kCityColumn14} * kCitySpan;
  const int64_t oy = int64_t{kCityRow14} * kCitySpan;

  // Street grid: vertical roads (i) and horizontal roads (i), main ones
  // every fourth line with one point per cell so that traffic bands can name
  // stretches.
  uint32_t tpid = kFirstTpid;
  uint32_t road_name_id = kFirstRoadNameId;
  for (int dir = 0; dir < 2; ++dir) {
    for (int i = 0; i <= kGridCells; ++i) {
      Road road;
      road.main = i % kMainEvery == 0;
      // Main roads stay exactly on the grid and skip the draw. The park's edges are computed from
      // the same grid lines and so coincide with main roads.
      const int64_t offset = i * kCell + (road.main ? 0 : rng.Range(-kJitter, kJitter));
      // A main road gets 17 points, one per cell border, and a side road just its two ends. The
      // traffic stretches below use these point numbers, 0 to 16.
      const int steps = road.main ? kGridCells : 1;
      for (int s = 0; s <= steps; ++s) {
        const int64_t along = s * kCitySpan / steps;
        road.points.push_back(dir == 0 ? Point{ox + offset, oy + along} : Point{ox + along, oy + offset});
      }
      road.name = std::string(kStreetNames[(i + rng.Range(0, 3)) % 17]) +
                  (dir == 0 ? " Avenue " : " Street ") + std::to_string(i);
      road.width_dm = road.main ? kMainWidthDm : kSideWidthDm;
      if (road.main) {
        road.tpid = tpid++;
        road.name_id = road_name_id++;
        // One band over the whole road, positions 0 to 255. It says where traffic can be shown;
        // the states themselves are in road.traffic.
        road.bands.push_back({road.tpid, 0, static_cast<uint8_t>(kTrafficPositionMax),
                              static_cast<uint8_t>(kTrafficBothDirections | (kFixtureMinLevel << kTrafficLevelShift))});
        uint16_t from = 0;
        // Splits the road into stretches of 1 to 5 cells without gaps or overlaps. The last one is
        // cut at the end: from 14, a draw of 4 gives 16 rather than 18. Each draw is at least 1,
        // so the loop ends.
        while (from < kGridCells) {
          const uint16_t to = static_cast<uint16_t>(std::min<int64_t>(kGridCells, from + rng.Range(1, 5)));
          road.traffic.push_back({from, to, static_cast<uint8_t>(rng.Range(0, kTrafficStates - 1))});
          from = to;
        }
      }
      roads_.push_back(std::move(road));
    }
  }

  // River: a band west to east a little below the middle, bending.
  Area river;
  river.kind = kAreaWater;
  river.name = "Silver River";
  std::vector<Point> north, south;
  // 10240 units south of the origin, the border between cell rows 9 and 10. The bends move the
  // middle by at most 384 and the half width is at most 240, so the water stays within 624 units
  // of this line.
  const int64_t river_y = oy + kCitySpan * 5 / 8;
  for (int s = 0; s < kRiverPoints; ++s) {
    const int64_t x = ox + s * kCitySpan / (kRiverPoints - 1);
    const int64_t y = river_y + rng.Range(-3, 3) * kCell / 8;
    const int64_t half = kRiverHalfWidth + rng.Range(0, kRiverHalfWidth / 2);
    north.push_back({x, y - half});
    south.push_back({x, y + half});
  }
  river.ring = north;
  // The south bank is added backwards, east to west, so that the 66 points run once around the
  // water. In its own order the outline would cross itself.
  river.ring.insert(river.ring.end(), south.rbegin(), south.rend());
  areas_.push_back(river);

  // Park: one main-road block north-west of the middle.
  Area park;
  park.kind = kAreaPark;
  park.name = "Central Park";
  // Covers the cells 4 to 7 both ways, between main roads 4 and 8.
  const int64_t px0 = ox + kMainEvery * kCell, py0 = oy + kMainEvery * kCell;
  const int64_t px1 = px0 + kMainEvery * kCell, py1 = py0 + kMainEvery * kCell;
  park.ring = {{px0, py0}, {px1, py0}, {px1, py1}, {px0, py1}};
  areas_.push_back(park);

  // Buildings: a few per cell, rectangles and L shapes, away from the park
  // and the river.
  const int64_t sub = kCell / kBuildingsPerCellSide;
  for (int cy = 0; cy < kGridCells; ++cy) {
    for (int cx = 0; cx < kGridCells; ++cx) {
      const int64_t x = ox + cx * kCell, y = oy + cy * kCell;
      if (x >= px0 && x < px1 && y >= py0 && y < py1) continue;
      // Leaves out rows 9 and 10 whole, 1024 units on either side of the river's line, more than
      // the 624 the water can reach. Together with the 16 park cells this leaves 208 cells of four
      // buildings, 832 in all. Widening the river means checking this test.
      if (y + kCell > river_y - 3 * kRiverHalfWidth && y < river_y + 3 * kRiverHalfWidth) continue;
      for (int by = 0; by < kBuildingsPerCellSide; ++by) {
        for (int bx = 0; bx < kBuildingsPerCellSide; ++bx) {
          const int64_t x0 = x + bx * sub + kBuildingMargin + rng.Range(0, kBuildingMargin);
          const int64_t y0 = y + by * sub + kBuildingMargin + rng.Range(0, kBuildingMargin);
          const int64_t x1 = x + (bx + 1) * sub - kBuildingMargin / 2 - rng.Range(0, kBuildingMargin);
          const int64_t y1 = y + (by + 1) * sub - kBuildingMargin / 2 - rng.Range(0, kBuildingMargin);
          Building b;
          // One in three buildings is L-shaped: the quarter at (x1, y1) is missing and the outline
          // turns in at the middle (mx, my).
          if (rng.Range(0, 2) == 0) {
            const int64_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            b.footprint = {{x0, y0}, {x1, y0}, {x1, my}, {mx, my}, {mx, y1}, {x0, y1}};
          } else {
            b.footprint = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
          }
          b.height_dm = static_cast<uint16_t>(rng.Range(kMinHeightDm, kMaxHeightDm));
          // About one building in ten starts above the ground, at a quarter of its height: 1000
          // decimetres gives a base of 250.
          b.base_height_dm = rng.Range(0, 9) == 0 ? static_cast<uint16_t>(b.height_dm / 4) : 0;
          b.roof_kind = static_cast<uint8_t>(rng.Range(0, kRoofKinds - 1));
          b.colour = 0xFF000000u | static_cast<uint32_t>(rng.Next() & 0xFFFFFF);
          buildings_.push_back(std::move(b));
        }
      }
    }
  }

  // Named points.
  for (int i = 0; i < kPoiCount; ++i) {
    Poi poi;
    // The braces fix the order of the two draws, x before y. Function arguments in parentheses
    // would leave it to the compiler, and the city could differ between platforms.
    poi.at = {ox + rng.Range(0, kCitySpan - 1), oy + rng.Range(0, kCitySpan - 1)};
    poi.name_id = static_cast<uint32_t>(i + 1);
    const int kind = static_cast<int>(rng.Range(0, kPoiKinds - 1));
    poi.icon = static_cast<uint16_t>(kind + 1);
    poi.priority = static_cast<uint16_t>(rng.Range(0, 1000));
    poi.name_en = std::string(kPoiKindsEn[kind]) + " " + std::to_string(i + 1);
    poi.name_zh = std::string(kPoiKindsZh[kind]) + std::to_string(i + 1);
    poi.name_fr = std::string(kPoiKindsFr[kind]) + " " + std::to_string(i + 1);
    pois_.push_back(std::move(poi));
  }

  subway_ = MakeFixtureSubway(ox, oy);
}

// Lists tiles by level, then row, then column. From kCityLevel on, the city is a square of 2^shift
// tiles a side, so two levels further in it has 4 x 4 = 16. Above that it is the single tile that
// contains the city; the separate branch is needed because shifting by a negative count is
// undefined.
std::vector<FixtureTileId> FixtureCity::Tiles() const {
  std::vector<FixtureTileId> out;
  for (int level = kFixtureMinLevel; level <= kFixtureMaxLevel; ++level) {
    const int shift = level - kCityLevel;
    uint32_t c0, r0, n;
    if (shift >= 0) {
      c0 = kCityColumn14 << shift;
      r0 = kCityRow14 << shift;
      n = 1u << shift;
    } else {
      c0 = kCityColumn14 >> -shift;
      r0 = kCityRow14 >> -shift;
      n = 1;
    }
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        FixtureTileId id;
        id.level = level;
        id.column = c0 + c;
        id.row = r0 + r;
        id.key = MakeTileKey(level, id.column, id.row);
        out.push_back(id);
      }
    }
  }
  return out;
}

// False, with an empty tile, for a level outside the fixture's range or a tile off the city.
// Feature ids count from 1 in each tile, so the same road can have different ids in two tiles.
bool FixtureCity::MakeTile(const FixtureTileId& id, TileData* tile) const {
  *tile = TileData();
  if (id.level < kFixtureMinLevel || id.level > kFixtureMaxLevel) return false;
  TileFrame frame;
  frame.span = int64_t{1} << (kWorldLevelBits - id.level);
  frame.origin_x = int64_t{id.column} * frame.span;
  frame.origin_y = int64_t{id.row} * frame.span;
  const int64_t cx = int64_t{kCityColumn14} * kCitySpan, cy = int64_t{kCityRow14} * kCitySpan;
  // The second corner is the last unit inside the city, hence the -1. Without it the tiles that
  // begin right at its far edge would count as touching it.
  if (!frame.Touches({{cx, cy}, {cx + kCitySpan - 1, cy + kCitySpan - 1}})) return false;

  std::vector<MultiLangName> en, zh, fr;
  StyleGroup<LineData> main_roads{MakeStyle(kStyleMainRoad, kRoadClassMain, kFixtureMinLevel), {}};
  StyleGroup<LineData> side_roads{MakeStyle(kStyleSideRoad, kRoadClassSide, kSideRoadMinLevel), {}};
  uint32_t feature_id = 1;
  for (const Road& road : roads_) {
    if (!road.main && id.level < kSideRoadMinLevel) continue;
    if (!frame.Touches(road.points)) continue;
    LineData line;
    line.f.id = feature_id++;
    line.f.road_class = road.main ? kRoadClassMain : kRoadClassSide;
    line.f.width_dm = road.width_dm;
    line.f.tpid = road.tpid;
    // A road gives no level of its own: the expansion takes the zoom it
    // runs at, which decides whether the tile keeps the road's lines for
    // the direction arrows (from zoom 17). The tile's data level (at most
    // 14 for roads) would have every line dropped.
    line.f.level = 0;
    line.f.name_id = road.name_id;
    line.name = road.name;
    line.points = frame.Coords(road.points, false);
    if (road.main) {
      // The bands go in road by road, which keeps those of one tpid next to each other.
      // MakeTrafficTile relies on that.
      tile->traffic.insert(tile->traffic.end(), road.bands.begin(), road.bands.end());
      en.push_back({road.name_id, road.name});
      main_roads.features.push_back(std::move(line));
    } else {
      side_roads.features.push_back(std::move(line));
    }
  }
  // The group is added even when no main road touches the tile, so a tile can carry a style
  // without features.
  tile->lines.push_back(std::move(main_roads));
  if (id.level >= kSideRoadMinLevel) tile->lines.push_back(std::move(side_roads));

  StyleGroup<PolygonData> water{MakeStyle(kStyleWater, kAreaWater, kFixtureMinLevel), {}};
  StyleGroup<PolygonData> parks{MakeStyle(kStylePark, kAreaPark, kFixtureMinLevel), {}};
  for (const Area& area : areas_) {
    if (!frame.Touches(area.ring)) continue;
    PolygonData poly;
    poly.f.id = feature_id++;
    poly.f.area_kind = area.kind;
    poly.f.level = static_cast<uint8_t>(id.level);
    poly.name = area.name;
    poly.points = frame.Coords(area.ring, true);
    (area.kind == kAreaWater ? water : parks).features.push_back(std::move(poly));
  }
  tile->polygons.push_back(std::move(water));
  tile->polygons.push_back(std::move(parks));

  if (id.level >= kPoiMinLevel) {
    StyleGroup<PointData> points{MakeStyle(kStylePoi, 0, kPoiMinLevel), {}};
    for (const Poi& poi : pois_) {
      // Thins out the points on the lower levels; from kAllPoisMinLevel on, priority no longer
      // matters.
      if (id.level < kAllPoisMinLevel && poi.priority < kHighPriority) continue;
      if (!frame.Touches({poi.at})) continue;
      PointData p;
      p.p.id_a = static_cast<uint16_t>(poi.name_id);
      p.p.id_b = static_cast<uint16_t>(id.level);
      p.p.priority = poi.priority;
      p.p.text_size = 12;
      p.p.icons = {poi.icon};
      p.p.name_id = poi.name_id;
      p.p.x = p.p.alt_x = frame.X(poi.at.x);
      p.p.y = p.p.alt_y = frame.Y(poi.at.y);
      p.name = poi.name_en;
      p.sub_texts = {poi.name_fr};
      en.push_back({poi.name_id, poi.name_en});
      zh.push_back({poi.name_id, poi.name_zh});
      fr.push_back({poi.name_id, poi.name_fr});
      points.features.push_back(std::move(p));
    }
    tile->points.push_back(std::move(points));
  }

  if (id.level >= kBuildingMinLevel) {
    StyleGroup<BuildingData> blocks{MakeStyle(kStyleBuilding, 0, kBuildingMinLevel), {}};
    for (const Building& b : buildings_) {
      // A building on a tile border goes whole into every tile its box touches, so neighbouring
      // tiles repeat it.
      if (!frame.Touches(b.footprint)) continue;
      BuildingData d;
      d.f.id = feature_id++;
      d.f.height_dm = b.height_dm;
      d.f.base_height_dm = b.base_height_dm;
      d.f.roof_kind = b.roof_kind;
      d.f.colour = b.colour;
      d.footprint = frame.Coords(b.footprint, true);
      blocks.features.push_back(std::move(d));
    }
    tile->buildings.push_back(std::move(blocks));
  }

  // A language without names gets no entry. MakeBlob depends on this: an empty table means that no
  // names buffer is written.
  if (!en.empty()) tile->names["en"] = std::move(en);
  if (!zh.empty()) tile->names["zh"] = std::move(zh);
  if (!fr.empty()) tile->names["fr"] = std::move(fr);
  return true;
}

// The names go into a buffer of their own, apart from the main one. On false the blob may already
// be partly filled, so its contents must not be used.
bool FixtureCity::MakeBlob(const FixtureTileId& id, TileBlob* blob) const {
  TileData tile;
  if (!MakeTile(id, &tile)) return false;
  blob->key = id.key;
  blob->data_type = kDataTypeBaseMap;
  blob->version = kDataVersion;
  if (!EncodeTile(tile, &blob->main)) return false;
  // Cleared before the early way out below, so a reused blob does not keep the names of an earlier
  // tile.
  blob->names.clear();
  return tile.names.empty() || EncodeNames(tile.names, &blob->names);
}

bool FixtureCity::MakeEnvelope(const FixtureTileId& id, std::string* bytes) const {
  TileResponse response;
  response.blobs.resize(1);
  return MakeBlob(id, &response.blobs[0]) && EncodeResponse(response, bytes);
}

// Builds the full base-map tile and keeps its lines and traffic, so roads have the same ids and
// coordinates in both kinds of tile. The price is that all the other features are made and
// dropped.
bool FixtureCity::MakeRoadTile(const FixtureTileId& id, TileData* tile) const {
  TileData full;
  if (!MakeTile(id, &full)) {
    *tile = TileData();
    return false;
  }
  *tile = TileData();
  tile->lines = std::move(full.lines);
  tile->traffic = std::move(full.traffic);
  // The names are collected again from the lines because the full tile's table also holds those of
  // the named points.
  std::vector<MultiLangName> names;
  for (const StyleGroup<LineData>& group : tile->lines) {
    for (const LineData& line : group.features) {
      if (line.f.name_id != kNoNameId) names.push_back({line.f.name_id, line.name});
    }
  }
  if (!names.empty()) tile->names["en"] = std::move(names);
  return true;
}

bool FixtureCity::MakeRoadBlob(const FixtureTileId& id, TileBlob* blob) const {
  TileData tile;
  if (!MakeRoadTile(id, &tile)) return false;
  blob->key = id.key;
  blob->data_type = kDataTypeRoad;
  blob->version = kDataVersion;
  if (!EncodeTile(tile, &blob->main)) return false;
  blob->names.clear();
  return tile.names.empty() || EncodeNames(tile.names, &blob->names);
}

bool FixtureCity::MakeRoadEnvelope(const FixtureTileId& id, std::string* bytes) const {
  TileResponse response;
  response.blobs.resize(1);
  return MakeRoadBlob(id, &response.blobs[0]) && EncodeResponse(response, bytes);
}

namespace {

// Seven bits a byte, lowest group first, with the top bit set on all but the last byte: 300
// becomes 0xAC 0x02. The last byte is written after the loop, so 0 still gives one byte.
void WireVarint(std::string* out, uint64_t value) {
  while (value > kVarintLow) {
    out->push_back(static_cast<char>((value & kVarintLow) | kVarintMore));
    value >>= kVarintBits;
  }
  out->push_back(static_cast<char>(value));
}

void BlobU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One entry of the traffic message: key and bytes.
void TrafficEntry(std::string* message, uint32_t key, const std::string& value) {
  // Built apart because its length has to come before it. Key 5 with a 3-byte value is 8, 5, 18, 3
  // and the value, 7 bytes, and goes into the message as 10, 7 and those bytes.
  std::string entry;
  WireVarint(&entry, (1u << kWireTagShift) | kWireVarint);
  WireVarint(&entry, key);
  WireVarint(&entry, (2u << kWireTagShift) | kWireBytes);
  WireVarint(&entry, value.size());
  entry += value;
  WireVarint(message, (1u << kWireTagShift) | kWireBytes);
  WireVarint(message, entry.size());
  *message += entry;
}

// A position 0..255 of point `point` of a main road's kGridCells steps.
uint8_t TrafficPosition(uint16_t point) {
  // Point 0 gives 0, point 8 gives 127 and point 16 gives 255. A stretch ends on the same position
  // the next one starts on, so rounding opens no gaps.
  return static_cast<uint8_t>(static_cast<uint32_t>(point) * kTrafficPositionMax / kGridCells);
}

}  // namespace

// Takes its roads from the road tile of the same id, so a state refers only to roads that tile
// has. A city tile without main roads still succeeds, with a road count of 0. On false `bytes` is
// empty.
bool FixtureCity::MakeTrafficTile(const FixtureTileId& id, std::string* bytes) const {
  bytes->clear();
  TileData road;
  if (!MakeRoadTile(id, &road)) return false;
  std::vector<uint32_t> tpids;
  for (const TrafficBand& band : road.traffic) {
    // Only compares with the last tpid, which is enough because a road's bands follow one another.
    if (tpids.empty() || tpids.back() != band.tpid) tpids.push_back(band.tpid);
  }
  // The state blob: a header, then per road and direction its key
  // (tpid << 1 | direction) and segments (start, end, state).
  std::string states;
  BlobU32(&states, 0);
  // Twice the number of roads, since each one is written once per direction. The loop below must
  // write exactly that many records, which is why a road that is not found still gets its key and
  // a segment count of 0.
  WireVarint(&states, tpids.size() * 2);
  for (uint32_t tpid : tpids) {
    const Road* found = nullptr;
    for (const Road& r : roads_) {
      if (r.tpid == tpid) found = &r;
    }
    for (uint32_t direction = 0; direction < 2; ++direction) {
      // Tpid 1000 has the keys 2000 and 2001.
      WireVarint(&states, (static_cast<uint64_t>(tpid) << 1) | direction);
      WireVarint(&states, found != nullptr ? found->traffic.size() : 0);
      if (found == nullptr) continue;
      for (const TrafficStretch& s : found->traffic) {
        states.push_back(static_cast<char>(TrafficPosition(s.from_point)));
        states.push_back(static_cast<char>(TrafficPosition(s.to_point)));
        // The way back is a little freer than the way in.
        const uint8_t state = direction == 0 || s.state == 0 ? s.state : static_cast<uint8_t>(s.state - 1);
        // A jammed stretch, state 3, is written as 5 in direction 0 and 4 in direction 1; a free
        // one is 2 in both. Start and end are the same for both directions, counted along the
        // road's points.
        states.push_back(static_cast<char>(kTrafficStateBase + state));
      }
    }
  }
  TrafficEntry(bytes, kTrafficStateKey, states);
  return true;
}

bool FixtureCity::MakeTrafficEnvelope(const FixtureTileId& id, std::string* bytes) const {
  TileResponse response;
  response.blobs.resize(1);
  TileBlob& blob = response.blobs[0];
  blob.key = id.key;
  blob.data_type = kDataTypeTraffic;
  blob.version = kDataVersion;
  // The traffic message becomes the blob's main bytes as it is, without EncodeTile.
  return MakeTrafficTile(id, &blob.main) && EncodeResponse(response, bytes);
}

namespace {

// Every tile of the city encoded by `envelope`, by grid key; empty and false
// when one fails.
bool MakeCityTileSet(uint64_t seed, bool (FixtureCity::*envelope)(const FixtureTileId&, std::string*) const,
                     std::map<uint64_t, std::string>* tiles) {
  tiles->clear();
  const FixtureCity city(seed);
  for (const FixtureTileId& id : city.Tiles()) {
    // The map entry is created before the envelope is made, so a failed tile leaves an entry
    // behind; clearing the map removes it with the rest. Keys include the level, so tiles of
    // different levels do not overwrite each other.
    if (!(city.*envelope)(id, &(*tiles)[id.key])) {
      tiles->clear();
      return false;
    }
  }
  return true;
}

}  // namespace

bool MakeFixtureTrafficTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles) {
  return MakeCityTileSet(seed, &FixtureCity::MakeTrafficEnvelope, tiles);
}

// Accepts the same tiles as MakeTile and reads only the subway. The line, area and name groups are
// always added, even with nothing in them.
bool FixtureCity::MakeSubwayTile(const FixtureTileId& id, TileData* tile) const {
  *tile = TileData();
  if (id.level < kFixtureMinLevel || id.level > kFixtureMaxLevel) return false;
  TileFrame frame;
  frame.span = int64_t{1} << (kWorldLevelBits - id.level);
  frame.origin_x = int64_t{id.column} * frame.span;
  frame.origin_y = int64_t{id.row} * frame.span;
  const int64_t cx = int64_t{kCityColumn14} * kCitySpan, cy = int64_t{kCityRow14} * kCitySpan;
  if (!frame.Touches({{cx, cy}, {cx + kCitySpan - 1, cy + kCitySpan - 1}})) return false;

  std::vector<MultiLangName> en;
  uint32_t feature_id = 1;
  StyleGroup<LineData> lines{MakeStyle(kStyleSubwayLine, kSubwayLineKind, kFixtureMinLevel), {}};
  // The line's box spans cells 0 to 15 by 3 to 12, so a tile around cell (12, 5) carries the line
  // although it passes elsewhere.
  if (frame.Touches(subway_.line)) {
    LineData line;
    line.f.id = feature_id++;
    line.f.width_dm = kSubwayWidthDm;
    line.f.level = static_cast<uint8_t>(id.level);
    line.f.name_id = subway_.name_id;
    line.name = subway_.name;
    line.points = frame.Coords(subway_.line, false);
    lines.features.push_back(std::move(line));
    en.push_back({subway_.name_id, subway_.name});
  }
  tile->lines.push_back(std::move(lines));

  StyleGroup<PolygonData> areas{MakeStyle(kStyleSubwayStation, kSubwayAreaKind, kFixtureMinLevel), {}};
  StyleGroup<PointData> names{MakeStyle(kStyleSubwayStationName, 0, kFixtureMinLevel), {}};
  for (const SubwayStation& station : subway_.stations) {
    if (frame.Touches(station.area)) {
      PolygonData area;
      area.f.id = feature_id++;
      area.f.area_kind = kSubwayAreaKind;
      area.f.level = static_cast<uint8_t>(id.level);
      area.f.name_id = station.name_id;
      area.name = station.name;
      // A ring continues with points relative to the one before; an
      // absolute point starts a new ring.
      area.points = frame.Coords(station.area, true);
      // Runs from the last point back, so that the point before is still absolute when it is
      // subtracted. At the city's level the first station (64, 832), (192, 832), (192, 960), (64,
      // 960) becomes (64, 832), (128, 0), (0, 128), (-128, 0). Point 0 is left absolute.
      for (size_t i = area.points.size(); i-- > 1;) {
        area.points[i].x -= area.points[i - 1].x;
        area.points[i].y -= area.points[i - 1].y;
        // Or-ed in, so that the last point keeps its closed and ring-end flags.
        area.points[i].flags |= kCoordDelta;
      }
      areas.features.push_back(std::move(area));
    }
    // Tests the centre alone: an area on a tile border is in several tiles, but its name is in
    // just one tile per level and is not drawn twice.
    if (frame.Touches({station.at})) {
      PointData point;
      point.p.id_a = static_cast<uint16_t>(station.name_id);
      point.p.id_b = static_cast<uint16_t>(id.level);
      point.p.priority = kStationPriority;
      point.p.text_size = 12;
      point.p.name_id = station.name_id;
      point.p.x = point.p.alt_x = frame.X(station.at.x);
      point.p.y = point.p.alt_y = frame.Y(station.at.y);
      point.name = station.name;
      names.features.push_back(std::move(point));
      en.push_back({station.name_id, station.name});
    }
  }
  tile->polygons.push_back(std::move(areas));
  tile->points.push_back(std::move(names));
  if (!en.empty()) tile->names["en"] = std::move(en);
  return true;
}

bool FixtureCity::MakeSubwayBlob(const FixtureTileId& id, TileBlob* blob) const {
  TileData tile;
  if (!MakeSubwayTile(id, &tile)) return false;
  blob->key = id.key;
  blob->data_type = kDataTypeSubway;
  blob->version = kDataVersion;
  if (!EncodeTile(tile, &blob->main)) return false;
  blob->names.clear();
  return tile.names.empty() || EncodeNames(tile.names, &blob->names);
}

bool FixtureCity::MakeSubwayEnvelope(const FixtureTileId& id, std::string* bytes) const {
  TileResponse response;
  response.blobs.resize(1);
  return MakeSubwayBlob(id, &response.blobs[0]) && EncodeResponse(response, bytes);
}

// The seed does not affect the contents of these tiles, since the subway uses no random numbers.
// The rest of the city is still built on the way.
bool MakeFixtureSubwayTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles) {
  return MakeCityTileSet(seed, &FixtureCity::MakeSubwayEnvelope, tiles);
}

bool MakeFixtureRoadTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles) {
  return MakeCityTileSet(seed, &FixtureCity::MakeRoadEnvelope, tiles);
}

bool MakeFixtureTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles) {
  return MakeCityTileSet(seed, &FixtureCity::MakeEnvelope, tiles);
}

}  // namespace bmd
