/*
 * Turns the bytes of an indoor tile into buildings with floor grids, meshes and labels. DoParse
 * checks its input, ParseBytes inflates and decodes it, and ParseBuilding handles each building
 * whose switch is on. There the outline pool is converted first, then ParseOverview sets the
 * origin, outline and bounds that ParseFloor copies into each floor before adding areas, shops and
 * roads. Positions are whole world pixels at one fixed level, while mesh points are floats
 * relative to the building's origin. A bad index, style or outline costs the item concerned and
 * not the whole tile.
 */
#include "map_base/indoor/senior/senior_indoor_parser.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/keys/base36.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/util/diagnostics_log.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/checksum.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "render/base/log.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

constexpr char kIndoorLogTag[] = "indoor";

// The arguments are evaluated only when a logger exists, so they must not have side effects the
// parser depends on.
#define SENIOR_INDOOR_LOG(level, tag, ...)                                                                          \
  do {                                                                                                              \
    if (vitrel::EngineLogger* senior_logger = vitrel::GetLogger()) {                                                \
      senior_logger->Log(level, 0, kDiagnosticsLogGroup, kDiagnosticsLogModule, tag, __PRETTY_FUNCTION__, __LINE__, \
                         __VA_ARGS__);                                                                              \
    }                                                                                                               \
  } while (0)

// Outside coordinates can put points anywhere: conversions to int32 are
// clamped, differences taken in 64 bits.
int32_t ClampToInt32(double value) {
  // Written as a negated comparison so that NaN also ends up here; converting NaN or an
  // out-of-range double to int32 would be undefined.
  if (!(value > static_cast<double>(INT32_MIN))) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Label zoom ranges come from outside; the label look-up walks them level
// by level, so levels above the last style level are cut off.
int16_t LabelLevel(int32_t level) { return static_cast<int16_t>(std::min(level, kIndoorLabelMaxLevel)); }

// A float holds whole numbers exactly only up to 16777216, which is why mesh points are stored as
// distances from the building's origin and not as world pixels.
float Difference(int32_t a, int32_t b) { return static_cast<float>(static_cast<int64_t>(a) - b); }

float Length(const vitrel::Vector3f& v) { return sqrtf(v.x * v.x + v.y * v.y); }

vitrel::Vector3f Unit(const vitrel::Vector3f& v) {
  const float length = Length(v);
  // Two equal points give the zero vector instead of a division by zero. Callers see it as a zero
  // cross product or a zero length.
  if (length <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, 0.0f};
}

vitrel::Vector3f Sub(const vitrel::Vector3f& a, const vitrel::Vector3f& b) { return {a.x - b.x, a.y - b.y, 0.0f}; }

// The points of a floor shape relative to the origin.
std::vector<vitrel::Vector3f> Relative(const FloorShape& shape, const vitrel::Vector2i& origin) {
  std::vector<vitrel::Vector3f> points;
  points.reserve(shape.points.size());
  for (const vitrel::Vector2i& p : shape.points) {
    points.push_back({Difference(p.x, origin.x), Difference(p.y, origin.y), 0.0f});
  }
  return points;
}

// The pool entry at `index`, or null (with one log line) for an index
// outside the pool.
const FloorShape* PoolEntry(const std::vector<FloorShape>& shapes, int32_t index, const char* what) {
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  if (index >= 0 && static_cast<size_t>(index) < shapes.size()) return &shapes[static_cast<size_t>(index)];
  SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor %s outline %d outside pool of %zu", what,
                    static_cast<int>(index), shapes.size());
  return nullptr;
}

}  // namespace

// --- helpers ------------------------------------------------------------------------------

indoor_parser::Indoor_Style IndoorStyleOfKey(int64_t key) {
  // The main key sits in bits 32 to 47 and the sub key in bits 0 to 15; the other bits are
  // ignored. The key 0x0000000500000007 gives main key 5 and sub key 7.
  const uint64_t bits = static_cast<uint64_t>(key);
  indoor_parser::Indoor_Style style;
  style.mainKey = static_cast<uint16_t>((bits >> 32) & 0xFFFFu);
  style.subKey = static_cast<uint16_t>(bits & 0xFFFFu);
  return style;
}

vitrel::Vector2i IndoorWorldPoint(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y) {
  // The origin and the offset are added as doubles because the sum of two int32 values from the
  // tile could overflow.
  const double lon = (static_cast<double>(origin_x) + x) / kIndoorCoordinateUnit;
  const double lat = (static_cast<double>(origin_y) + y) / kIndoorCoordinateUnit;
  vitrel::Vector2i world;
  veld::LonLatToPixelInt(kIndoorWorldLevel, lon, lat, world.x, world.y);
  return world;
}

// Converts one pool outline to world pixels. Points and corner flags are pushed together, so both
// lists keep the same length, which RoundIndoorOutline demands.
FloorShape ConvertIndoorShape(const IndoorTileShape& shape, int32_t origin_x, int32_t origin_y, bool rounding) {
  FloorShape out;
  out.shapeFlag = shape.flag;
  out.points.reserve(shape.points.size());
  for (const IndoorTilePoint& point : shape.points) {
    const vitrel::Vector2i world = IndoorWorldPoint(origin_x, origin_y, point.x, point.y);
    // Different tile points can fall on the same pixel, so the test follows the conversion. Only
    // neighbours are compared: A, A, B becomes A, B with the flag of the first A, while a closing
    // point equal to the first one stays.
    if (!out.points.empty() && out.points.back().x == world.x && out.points.back().y == world.y) continue;
    out.points.push_back(world);
    out.roundCorner.push_back(point.round && rounding);
  }
  return out;
}

// Numbers the floors without gaps from 0 upwards and leaves negative ones as they are. Floors -2,
// 0, 1 and 3 get the orders -2, 1, 2 and 3. The set sorts the numbers and merges duplicates, so
// the order of floors in the tile does not matter.
std::map<int32_t, int16_t> IndoorFloorOrder(const std::vector<IndoorTileFloor>& floors) {
  std::map<int32_t, int16_t> order;
  std::set<int32_t> above;
  for (const IndoorTileFloor& floor : floors) {
    if (floor.number < 0) {
      order[floor.number] = static_cast<int16_t>(floor.number);
    } else {
      above.insert(floor.number);
    }
  }
  int16_t next = 1;
  for (int32_t number : above) order[number] = next++;
  return order;
}

// With a default floor of 2 the orders 1 and 2 pass, while 3 and -1 do not. With a default of -1
// the orders -1 and -2 pass, but 1 does not.
bool IndoorFloorPasses(int32_t default_floor, int32_t order) {
  const bool same_side = (default_floor >= 0 && order >= 0) || (default_floor < 0 && order < 0);
  return same_side && order <= default_floor;
}

IndoorCornerParameters IndoorCornerDefaults(const IndoorCornerParameters& given) {
  IndoorCornerParameters out;
  // Each value falls back by itself when it is zero, negative or NaN, so a caller can set just one
  // of the three.
  out.scale = given.scale > 0.0f ? given.scale : kIndoorCornerScaleDefault;
  out.offset = given.offset > 0.0f ? given.offset : kIndoorCornerOffsetDefault;
  out.max_radius = given.max_radius > 0.0f ? given.max_radius : kIndoorCornerMaxRadiusDefault;
  return out;
}

float IndoorArcRadius(float previous_length, float next_length, const IndoorCornerParameters& parameters) {
  const float shorter = std::min(previous_length, next_length);
  // The result cannot exceed the shorter edge, so the arc's ends stay on both edges. With scale
  // 0.25, offset 2 and maximum 10, edges of 20 and 40 give 7, while a shorter edge of 2 would give
  // 2.5 and is held to 2.
  return std::min({parameters.max_radius, shorter, parameters.scale * shorter + parameters.offset});
}

// Thins the outline, then replaces each flagged corner by an arc and copies the others. The result
// is an implicitly closed ring. It is empty when the flags do not match the points or when fewer
// than three points remain, and callers must test for that.
IndoorPolygon RoundIndoorOutline(const std::vector<vitrel::Vector3f>& points, const std::vector<bool>& flags,
                                 const IndoorCornerParameters& parameters) {
  const size_t n = points.size();
  if (n < 3 || flags.size() != n) return {};
  // Thinning: keep the first point, then points far enough from the last
  // kept one where the direction turns.
  std::vector<vitrel::Vector3f> kept{points[0]};
  std::vector<bool> kept_flags{flags[0]};
  for (size_t i = 1; i < n; ++i) {
    const vitrel::Vector3f& p = points[i];
    // A last point that repeats the first only closes the ring. The ring is closed by index
    // arithmetic below, so the repeat would add an edge of no length.
    if (i == n - 1 && fabsf(p.x - points[0].x) < kIndoorThinSameEpsilon &&
        fabsf(p.y - points[0].y) < kIndoorThinSameEpsilon) {
      break;
    }
    const vitrel::Vector3f from_last = Sub(p, kept.back());
    // Measured from the last kept point and not from the previous one, so a run of tiny steps
    // still yields a point once it has gone far enough.
    if (Length(from_last) <= kIndoorThinDistance) continue;
    const vitrel::Vector3f& next = i + 1 < n ? points[i + 1] : points[0];
    const vitrel::Vector3f u = Unit(from_last);
    const vitrel::Vector3f v = Unit(Sub(next, p));
    // The cross product of two unit vectors is the sine of the turn. For (0,0), (5,0), (10,0) it
    // is 0 and the middle point goes; a right angle gives 1 in size. A next point equal to this
    // one gives 0 too.
    if (fabsf(u.x * v.y - u.y * v.x) <= kIndoorThinTurn) continue;
    kept.push_back(p);
    kept_flags.push_back(flags[i]);
  }
  const size_t m = kept.size();
  if (m < 3) return {};
  size_t start = 0;
  while (start < m && kept_flags[start]) ++start;
  // The ring starts at the first corner that is not rounded, or at the first kept point when all
  // are rounded. This shifts the starting point and leaves the order unchanged.
  if (start == m) start = 0;
  IndoorPolygon out;
  // Enough for the case where all corners become arcs; a plain corner adds one point.
  out.reserve(m * kIndoorArcPoints);
  for (size_t step = 0; step < m; ++step) {
    const size_t i = (start + step) % m;
    const vitrel::Vector3f& p = kept[i];
    if (!kept_flags[i]) {
      out.push_back({p.x, p.y, 0.0f});
      continue;
    }
    // m is added before 1 is taken away because the index is unsigned: for i = 0 and m = 4 this
    // gives 3 and does not wrap.
    const vitrel::Vector3f& a = kept[(i + m - 1) % m];
    const vitrel::Vector3f& c = kept[(i + 1) % m];
    const vitrel::Vector3f u1 = Unit(Sub(a, p));
    const vitrel::Vector3f u2 = Unit(Sub(c, p));
    const float r = IndoorArcRadius(Length(Sub(a, p)), Length(Sub(c, p)), parameters);
    // Rounding can push the product of two unit vectors slightly past 1 or -1, and below -1 the
    // square root in the next step would be NaN.
    const float dot = std::max(-1.0f, std::min(1.0f, u1.x * u2.x + u1.y * u2.y));
    // Cosine of half the corner angle, from the half-angle formula. For a right angle dot is 0 and
    // the result is about 0.707.
    const float half_cos = sqrtf((1.0f + dot) / 2.0f);
    const vitrel::Vector3f bisector = Unit({u1.x + u2.x, u1.y + u2.y, 0.0f});
    if (half_cos <= 1e-6f || Length(bisector) <= 0.0f) {
      // A straight or folded-back corner has no arc.
      out.push_back({p.x, p.y, 0.0f});
      continue;
    }
    // r is the distance cut off along each edge, so the centre lies at r divided by the cosine of
    // the half angle. For a 60 degree corner with r = 6 the centre is about 6.93 from the corner.
    const float centre_distance = r / half_cos;
    const vitrel::Vector3f centre = {p.x + bisector.x * centre_distance, p.y + bisector.y * centre_distance, 0.0f};
    const vitrel::Vector3f first = {p.x + u1.x * r, p.y + u1.y * r, 0.0f};
    const vitrel::Vector3f last = {p.x + u2.x * r, p.y + u2.y * r, 0.0f};
    const float a0 = atan2f(first.y - centre.y, first.x - centre.x);
    // Angles from atan2f jump at pi, so the plain difference can be nearly a full turn too large:
    // from 3.0 to -3.0 it is -6.0, which the loops below turn into about 0.28.
    float a1 = atan2f(last.y - centre.y, last.x - centre.x);
    // The arc takes the short way (its sweep is pi minus the corner angle).
    float sweep = a1 - a0;
    while (sweep > static_cast<float>(M_PI)) sweep -= 2.0f * static_cast<float>(M_PI);
    while (sweep < -static_cast<float>(M_PI)) sweep += 2.0f * static_cast<float>(M_PI);
    // The true radius of the arc differs from r unless the corner is a right angle: in the 60
    // degree case with r = 6 it is about 3.46.
    const float radius = Length(Sub(first, centre));
    for (int32_t k = 0; k < kIndoorArcPoints; ++k) {
      // Dividing by one less than the number of points puts the first and last of them on the two
      // edges, where the arc meets the straight parts.
      const float angle = a0 + sweep * static_cast<float>(k) / static_cast<float>(kIndoorArcPoints - 1);
      out.push_back({centre.x + radius * cosf(angle), centre.y + radius * sinf(angle), 0.0f});
    }
  }
  return out;
}

// Reads a tile key given as decimal text. The highest set bit in the marker range tells the level,
// and the bits below hold x and y interleaved, x in the even places. At level 2 the low bits 0110
// give x = 2 and y = 1. Text that cannot be read gives the key of level 0, x 0, y 0.
uint64_t IndoorRefTileKey(const std::string& text) {
  if (text.empty()) return qtk::MakeGridKey(0, 0, 0);
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  // Rejects text with anything left after the number, such as 12a, and also text without digits,
  // where the end pointer stays at the start.
  if (end == nullptr || *end != '\0') return qtk::MakeGridKey(0, 0, 0);
  const uint32_t low = static_cast<uint32_t>(value);
  int32_t level = -1;
  // Searched from the top down so that the highest set bit decides when several are set in the
  // range.
  for (int32_t bit = kIndoorRefMarkerLastBit; bit >= kIndoorRefMarkerFirstBit; --bit) {
    if (low & (uint32_t{1} << bit)) {
      level = bit - kIndoorRefMarkerFirstBit;
      break;
    }
  }
  if (level < 0) return qtk::MakeGridKey(0, 0, 0);
  int32_t x = 0;
  int32_t y = 0;
  for (int32_t k = 0; k < level; ++k) {
    if (low & (uint32_t{1} << (2 * k))) x |= 1 << k;
    if (low & (uint32_t{1} << (2 * k + 1))) y |= 1 << k;
  }
  return qtk::MakeGridKey(level, x, y);
}

float IndoorShopHeight(bool has_storeys, int32_t storeys) {
  // A missing, zero or negative storey count gets the low fixed height. Counted storeys are
  // multiplied first and rounded down once, so at 10.5 per storey three storeys would give 31 and
  // not 30.
  if (!has_storeys || storeys <= 0) return kIndoorLowShopUnits * kIndoorHeightUnit;
  return floorf(kIndoorShopStoreyUnits * kIndoorHeightUnit * static_cast<float>(storeys));
}

bool IsFlatIndoorShop(const indoor_parser::Indoor_Style& style) {
  return style.mainKey == kIndoorFlatShopMainKey && style.subKey >= kIndoorFlatShopSubFirst &&
         style.subKey <= kIndoorFlatShopSubLast;
}

uint64_t IndoorShopKey(const std::string& shop_id) {
  return qtk::MurmurHash64B(shop_id.data(), shop_id.size(), qtk::kMurmurIndoorSeed);
}

uint64_t IndoorFloorGridId(const std::string& building_id, int32_t floor_number, int32_t level) {
  char text[kIndoorGridIdTextSize];
  // Both numbers are printed as unsigned hexadecimal, so floor -1 at level 19 of building B1 reads
  // B1-ffffffff-13.
  const int length = snprintf(text, sizeof(text), "%s-%x-%x", building_id.c_str(), static_cast<unsigned>(floor_number),
                              static_cast<unsigned>(level));
  // snprintf returns the length it wanted to write, which for a long building id exceeds the
  // buffer. The limit keeps the hash within the text that was stored.
  const size_t used = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof(text) - 1);
  return qtk::MurmurHash64B(text, used, qtk::kMurmurIndoorSeed);
}

// --- parser -------------------------------------------------------------------------------

SeniorIndoorParser::SeniorIndoorParser(bool parking_flag) : parking_flag_(parking_flag) {}

SeniorIndoorParser::~SeniorIndoorParser() = default;

// The resource itself is returned as the sign of success; the load task only tests the result for
// null and marks the resource as failed in that case.
void* SeniorIndoorParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  auto* resource = dynamic_cast<SeniorIndoorGridResource*>(param->resource);
  if (record == nullptr || resource == nullptr || record->GetDataSize() <= 0 || record->GetData() == nullptr) {
    return nullptr;
  }
  // A framework set in the context beforehand wins over the one in the parameter.
  if (context_.framework == nullptr) context_.framework = param->framework;
  const bool parsed =
      ParseBytes(record->GetData(), static_cast<size_t>(record->GetDataSize()), resource->GetDataType(), resource);
  return parsed ? static_cast<void*>(param->resource) : nullptr;
}

bool SeniorIndoorParser::ParseBytes(const uint8_t* bytes, size_t length, int32_t data_type,
                                    SeniorIndoorGridResource* resource) {
  if (resource == nullptr || bytes == nullptr || length == 0) return false;
  // Must live until decoding is done, since `data` points into it whenever the tile was
  // compressed.
  std::vector<uint8_t> inflated;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!PrepareIndoorTileBytes(bytes, length, data_type, &inflated, &data, &size)) return false;
  IndoorTile tile;
  if (!DecodeIndoorTile(data, size, &tile)) {
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor decode failed (%zu bytes)", size);
    return false;
  }
  for (const IndoorTileBuilding& building : tile.buildings) {
    const bool switch_on = building.head.flag_a ? context_.switch_a_on : context_.switch_b_on;
    // Buildings that are switched off leave no trace in the resource. The tile still counts as
    // parsed, even when no building is left.
    if (!switch_on) continue;
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor parse %s",
                      building.head.building_id.c_str());
    ParseBuilding(building, resource);
  }
  return true;
}

void SeniorIndoorParser::ParseBuilding(const IndoorTileBuilding& data, SeniorIndoorGridResource* resource) {
  auto building = vitrel::MakeSmart<IndoorOverallBuilding>();
  // Corners are rounded only for a building with exactly one corner entry, without flag A, and
  // with rounding enabled in the context.
  const bool rounding = data.corner_entries == 1 && !data.head.flag_a && context_.corner_rounding;
  std::vector<FloorShape> shapes;
  shapes.reserve(data.shapes.size());
  for (const IndoorTileShape& shape : data.shapes) {
    // Each shape gets its place in the list even when it has no points, because floors and shops
    // refer to the pool by position.
    shapes.push_back(ConvertIndoorShape(shape, data.head.origin_x, data.head.origin_y, rounding));
  }
  // Has to come before the floors, which copy the building's info, origin, outline and bounds as
  // they stand at that moment.
  ParseOverview(building.Get(), data, shapes);
  // With the parking flag set, a building gets its overview and no floor grids.
  if (!parking_flag_) {
    if (data.head.flag_b) resource->has_refresh_buildings = true;
    resource->refresh_at_parse = context_.refresh_flag;
    // A refresh building parsed without the refresh flag stays without floors. The two marks set
    // above let IsDataExpired ask for the tile again when the flag appears.
    if (!(data.head.flag_b && !context_.refresh_flag)) {
      const std::map<int32_t, int16_t> order = IndoorFloorOrder(data.floors);
      for (const IndoorTileFloor& floor : data.floors) {
        // The lookup cannot fail, since the map was built from this same list of floors.
        const int16_t value = order.at(floor.number);
        // A resource made for the variant builds all floors; otherwise only those on the default
        // floor's side, up to its order, are built.
        if (resource->variant_at_build || IndoorFloorPasses(data.head.default_floor, value)) {
          ParseFloor(building.Get(), data, floor, value, shapes, rounding, resource);
          continue;
        }
        for (const auto* list : {&floor.pois, &floor.more_pois, &floor.last_pois}) {
          // Floors that are not built still add the ids of their POIs and shops, so the building
          // knows them without any geometry.
          for (const IndoorTilePoi& poi : *list) building->AddId(static_cast<uint64_t>(poi.poi_id));
        }
        for (const IndoorTileShop& shop : floor.shops) {
          if (shop.has_poi_id) building->AddId(static_cast<uint64_t>(shop.poi_id));
        }
      }
    }
  }
  const std::string& id = building->info.building_id;
  // A later building with the same id replaces an earlier one. This key is a Murmur hash of the id
  // text and differs from building_id_hash, the base-36 value the labels carry.
  resource->Buildings()[qtk::MurmurHash64B(id.data(), id.size(), qtk::kMurmurIndoorSeed)] = building;
}

void SeniorIndoorParser::ParseOverview(IndoorOverallBuilding* building, const IndoorTileBuilding& data,
                                       const std::vector<FloorShape>& shapes) {
  const IndoorTileHead& head = data.head;
  IndoorBuilding& info = building->info;
  info.show_zoom = static_cast<float>(head.show_zoom);
  info.default_floor = static_cast<int16_t>(head.default_floor);
  info.current_floor = static_cast<int16_t>(head.default_floor);
  if (head.has_building_id) {
    info.building_id = head.building_id;
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor id = %s", head.building_id.c_str());
    info.building_id_hash = DecodeBase36(head.building_id.c_str());
  }
  if (!head.main_pois.empty()) {
    const IndoorTilePoi& first = head.main_pois.front();
    if (first.has_cpid) info.cpid = first.cpid;
    info.name = first.name;
    if (first.has_second_name) info.texts.push_back(first.second_name);
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor cpid = %s, name = %s", info.cpid.c_str(),
                      info.name.c_str());
  }
  // The converted origin of the tile's building becomes the zero point of all its meshes, so floor
  // points must be taken relative to this same value.
  const vitrel::Vector2i origin = IndoorWorldPoint(head.origin_x, head.origin_y, 0, 0);
  building->origin_x = origin.x;
  building->origin_y = origin.y;
  std::map<uint64_t, size_t> positions;
  for (const IndoorTileRefBuilding& ref : head.ref_buildings) {
    const uint64_t tile_key = IndoorRefTileKey(ref.tile_key);
    for (uint64_t id : ref.building_ids) {
      SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag,
                        "senior indoor refBuilding - tildID: %lu, buildingId: %lu",
                        static_cast<unsigned long>(tile_key), static_cast<unsigned long>(id));
    }
    // The size before the push is the index of the new entry. When a tile key occurs twice, the
    // later entry is the one that floors add to.
    positions[tile_key] = building->ref_buildings.size();
    building->ref_buildings.push_back({tile_key, ref.building_ids});
  }
  // Without a usable outline the building is kept, with an empty outline and the bounds it was
  // created with.
  if (const FloorShape* outline = PoolEntry(shapes, head.outline, "building")) {
    for (const vitrel::Vector2i& p : outline->points) {
      building->outline.push_back(p.x);
      building->outline.push_back(p.y);
      building->GrowBounds(p.x, p.y);
    }
  }
  for (const IndoorTileFloor& floor : data.floors) {
    info.floor_numbers.push_back(floor.number);
    info.floor_names.push_back(floor.name);
    // A floor without a second name adds an empty text, so the three lists keep one entry per
    // floor at the same index.
    info.third_floor_texts.push_back(floor.has_second_name ? floor.second_name : std::string());
    if (floor.flagged) building->flagged_floors.push_back(floor.number);
    if (floor.ref_buildings.empty()) continue;
    // The floor starts from a copy of the building's list, so the indexes in `positions` fit it
    // too. With 1 under tile T for the building, and 2 under T and 3 under U for the floor, the
    // floor's list holds 1 and 2 under T and 3 under U. The building's own list does not change.
    std::vector<IndoorRefBuildings> list = building->ref_buildings;
    for (const IndoorTileRefBuilding& ref : floor.ref_buildings) {
      const uint64_t tile_key = IndoorRefTileKey(ref.tile_key);
      auto found = positions.find(tile_key);
      if (found != positions.end()) {
        auto& ids = list[found->second].building_ids;
        ids.insert(ids.end(), ref.building_ids.begin(), ref.building_ids.end());
      } else {
        list.push_back({tile_key, ref.building_ids});
      }
    }
    // Only floors that name buildings of their own get an entry here.
    building->floor_ref_buildings[static_cast<int16_t>(floor.number)] = std::move(list);
  }
  building->first_overview = head.flag_a;
  building->second_overview = head.flag_b;
}

void SeniorIndoorParser::ParseFloor(IndoorOverallBuilding* building, const IndoorTileBuilding& data,
                                    const IndoorTileFloor& info, int16_t order, const std::vector<FloorShape>& shapes,
                                    bool rounding, SeniorIndoorGridResource* resource) {
  auto floor_grid = vitrel::MakeSmart<SeniorIndoorFloorGrid>(context_.owner);
  floor_grid->SetGuid(resource->GetFullKey());
  floor_grid->SetDataType(resource->GetDataType());
  floor_grid->Touch();
  auto* floor_resource = static_cast<SeniorIndoorFloorResource*>(floor_grid->GetCurrentResource());
  // Without a resource the floor is left out; nothing has been added to the building yet.
  if (floor_resource == nullptr) return;
  floor_resource->origin_x = building->origin_x;
  floor_resource->origin_y = building->origin_y;
  const vitrel::AABBox3d& box = building->bounds;
  // The order is minimum x, minimum y, maximum x, maximum y. The box is kept in doubles, so it is
  // clamped to int32.
  floor_resource->bounds[0] = ClampToInt32(box.minimum.x);
  floor_resource->bounds[1] = ClampToInt32(box.minimum.y);
  floor_resource->bounds[2] = ClampToInt32(box.maximum.x);
  floor_resource->bounds[3] = ClampToInt32(box.maximum.y);
  // Each floor owns its copy of the building's info, because the current floor and the floor name
  // differ from floor to floor.
  auto record = std::make_unique<IndoorBuilding>(building->info);
  record->current_floor = static_cast<int16_t>(info.number);
  // The floor is named; the building's floor lists stay whole (they run
  // parallel to its floor numbers).
  record->floor_name = info.name;
  floor_resource->outline = building->outline;
  floor_resource->floor_number = info.number;
  const int32_t level = GetDataLevelRange(kIndoorFloorLevelMin, kIndoorFloorLevelMax);
  floor_resource->second_value = level;
  floor_resource->SetBuildingInfo(std::move(record));

  floor_resource->Floors().push_back(std::make_unique<IndoorFloor>());
  IndoorFloor* floor = floor_resource->Floors().back().get();
  // The storey is the order without gaps, the number is the one from the tile: in a building with
  // floors 1 and 3, floor 3 has storey 2 and number 3.
  floor->SetStorey(static_cast<int8_t>(order));
  floor->SetNumber(info.number);
  // Cut to a fixed number of bytes here, while the record above keeps the whole name.
  floor->SetName(info.name.substr(0, kIndoorFloorNameLength).c_str());
  const vitrel::Vector2i raw_origin{data.head.origin_x, data.head.origin_y};
  // The building's main POIs are added to each floor that is built, at a height that depends on
  // the floor's order.
  for (const IndoorTilePoi& poi : data.head.main_pois) {
    ParseMainPOI(floor, raw_origin, poi, order, building->info.building_id_hash);
  }
  for (const auto* list : {&info.pois, &info.more_pois, &info.last_pois}) {
    for (const IndoorTilePoi& poi : *list) AddPoi(building, floor, poi, data.head.origin_x, data.head.origin_y);
  }
  for (int32_t index : info.areas) {
    if (const FloorShape* shape = PoolEntry(shapes, index, "floor area")) {
      ParseFloorData(floor, info, *shape, rounding, data.head.flag_a, floor_resource);
    }
  }
  ParseFloorShop(building, data.head, info, floor, shapes, floor_resource);
  ParseFloorRoad(data.head, info, floor, floor_resource);
  // Comes after the areas, shops and roads, when all the floor's items have been added.
  floor->Finish(context_.keep_shapes);

  floor_grid->building_id = building->info.building_id;
  floor_grid->floor_index = static_cast<int16_t>(info.number);
  floor_grid->level = static_cast<int16_t>(level);
  floor_grid->grid_id = IndoorFloorGridId(building->info.building_id, info.number, level);
  floor_grid->min_zoom = building->info.show_zoom;
  // Built: the floor grid's update commits it for its GPU buffers.
  floor_resource->SetState(vitrel::kTileExpanded);
  // Added last, so the building's list holds only floors that are completely filled.
  building->floor_grids.push_back({floor_grid, false, false});
}

void SeniorIndoorParser::AddPoi(IndoorOverallBuilding* building, IndoorFloor* floor, const IndoorTilePoi& poi,
                                int32_t origin_x, int32_t origin_y) {
  building->AddId(static_cast<uint64_t>(poi.poi_id));
  IndoorPoiData data;
  data.weight = poi.weight;
  data.poi_id = static_cast<uint64_t>(poi.poi_id);
  // Only the first point is used as the label's anchor; without one the world position keeps its
  // default.
  if (!poi.position.empty()) {
    data.world = IndoorWorldPoint(origin_x, origin_y, poi.position[0].x, poi.position[0].y);
  }
  data.name = poi.name;
  data.style = IndoorStyleOfKey(poi.style_key);
  data.building_hash = building->info.building_id_hash;
  data.min_level = LabelLevel(poi.min_zoom);
  data.max_level = LabelLevel(poi.max_zoom);
  data.base_height = floor->GetBaseHeight(0.0f);
  data.top_height = floor->GetFloorTop();
  IndoorPoiContext context{context_.framework, context_.style_manager, context_.labels};
  floor->AddIndoorPOIData(context, data);
}

void SeniorIndoorParser::ParseMainPOI(IndoorFloor* floor, const vitrel::Vector2i& origin, const IndoorTilePoi& poi,
                                      int16_t order, uint64_t building_hash) {
  if (poi.style_key < 1) return;
  const indoor_parser::Indoor_Style style = IndoorStyleOfKey(poi.style_key);
  if (!IndoorFloor::IsStyleType(kIndoorStyleTypePoi, context_.style_manager, style.Key())) {
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag,
                      "senior indoor main poi wrong style type [mainKey:%d,subKey:%d]", style.mainKey, style.subKey);
    return;
  }
  IndoorPoiData data;
  if (!poi.position.empty()) data.world = IndoorWorldPoint(origin.x, origin.y, poi.position[0].x, poi.position[0].y);
  data.weight = poi.weight;
  data.poi_id = static_cast<uint64_t>(poi.poi_id);
  data.name = poi.name;
  data.style = style;
  data.building_hash = building_hash;
  // A zoom below 1 counts as not given and takes the default level. Ordinary floor POIs have no
  // such fallback and keep the tile's values up to the cut-off.
  data.min_level = LabelLevel(poi.min_zoom < 1 ? kIndoorPoiDefaultMinLevel : poi.min_zoom);
  data.max_level = LabelLevel(poi.max_zoom < 1 ? kIndoorPoiDefaultMaxLevel : poi.max_zoom);
  // Order 3 puts the label three storeys up. Orders below 1 are raised to 1, so on underground
  // floors it stands one storey above zero.
  const float height = static_cast<float>(std::max<int32_t>(order, 1)) * kIndoorMainPoiStoreyMetres * kIndoorHeightUnit;
  data.base_height = height;
  data.top_height = height;
  IndoorPoiContext context{context_.framework, context_.style_manager, context_.labels};
  floor->AddIndoorPOIData(context, data);
}

// Builds one floor area: its outline for hit tests, its flat polygon and, with a side style, its
// side walls. Each step returns early when it cannot go on, and what was added before stays.
void SeniorIndoorParser::ParseFloorData(IndoorFloor* floor, const IndoorTileFloor& info, const FloorShape& shape,
                                        bool rounding, bool flag_a, SeniorIndoorFloorResource* resource) {
  const indoor_parser::Indoor_Style style = IndoorStyleOfKey(info.area_style);
  if (!IndoorFloor::IsStyleType(kIndoorStyleTypeArea, context_.style_manager, style.Key())) {
    SENIOR_INDOOR_LOG(vitrel::kLogLevelInfo, kIndoorLogTag, "senior indoor wrong region [mainKey:%d,subKey:%d]",
                      style.mainKey, style.subKey);
    return;
  }
  const IndoorCornerParameters corners = IndoorCornerDefaults(context_.corners);
  const vitrel::Vector2i origin{resource->origin_x, resource->origin_y};
  IndoorPolygon outline = RoundIndoorOutline(Relative(shape, origin), shape.roundCorner, corners);
  if (outline.empty()) return;
  // From here on the area, its hit outline and its walls run in the opposite order to the tile's
  // points, whereas shop outlines keep the order of the tile.
  std::reverse(outline.begin(), outline.end());
  const float shift = flag_a ? kIndoorAreaShiftFlagA : kIndoorAreaShiftPlain;
  IndoorPolygon area;
  OffsetIndoorPolygon(outline, &area, shift);
  if (area.size() < 3) return;
  std::vector<int32_t> hit_outline;
  hit_outline.reserve(area.size() * 2);
  for (const vitrel::Vector3f& p : area) {
    // Hit outlines are kept in world pixels, so the origin taken off for the mesh is added back,
    // in doubles and clamped.
    hit_outline.push_back(ClampToInt32(static_cast<double>(p.x) + origin.x));
    hit_outline.push_back(ClampToInt32(static_cast<double>(p.y) + origin.y));
  }
  // Stored before the sub-resource is requested, so the area keeps its hit outline even when no
  // mesh can be made for it.
  resource->floor_outlines.push_back(std::move(hit_outline));
  IndoorSubResource* sub =
      floor->GetSubResource(context_.style_manager, &floor->Floors(), style, kIndoorParseStyleLevel, origin, resource,
                            kIndoorStyleTypeArea, kIndoorKindFloor);
  if (sub == nullptr) return;
  AddIndoorAreaPolygon(sub, area);
  // The side walls are extruded from the area's own (already rounded)
  // outline, so `rounding` needs no corner type of its own here.
  (void)rounding;
  if (!info.has_side_style) return;
  const indoor_parser::Indoor_Style side_style = IndoorStyleOfKey(info.side_style);
  IndoorSubResource* side =
      floor->GetSubResource(context_.style_manager, &floor->Sides(), side_style, kIndoorParseStyleLevel, origin,
                            resource, kIndoorStyleTypeBuilding, kIndoorKindSide);
  if (side == nullptr) return;
  std::vector<vitrel::Vector3f> normals;
  if (!IndoorVertexNormals(area, &normals)) return;
  IndoorExtrusion walls;
  walls.polygon = &area;
  walls.normals = &normals;
  walls.height = kIndoorSideWallUnits * kIndoorHeightUnit;
  walls.keep_shapes = context_.keep_shapes;
  AddIndoorExtrudedItem(side, walls);
}

// Adds each shop's label and body. A shop with a wrong style type is dropped entirely, but the
// label comes before the outline is checked, so a shop with an unusable outline still shows its
// name.
void SeniorIndoorParser::ParseFloorShop(IndoorOverallBuilding* building, const IndoorTileHead& head,
                                        const IndoorTileFloor& info, IndoorFloor* floor,
                                        const std::vector<FloorShape>& shapes, SeniorIndoorFloorResource* resource) {
  const vitrel::Vector2i origin{resource->origin_x, resource->origin_y};
  IndoorPoiContext context{context_.framework, context_.style_manager, context_.labels};
  for (const IndoorTileShop& shop : info.shops) {
    const indoor_parser::Indoor_Style style = IndoorStyleOfKey(shop.area_style);
    if (!IndoorFloor::IsStyleType(kIndoorStyleTypeBuilding, context_.style_manager, style.Key())) {
      // The shop is left out; the data's style is the one to mend, said
      // once for all its shops.
      if (reported_styles_.insert({style.mainKey, style.subKey}).second) {
        SENIOR_INDOOR_LOG(vitrel::kLogLevelWarn, kLogTagMaps, "senior indoor wrong style type [mainKey:%d,subKey:%d]",
                          style.mainKey, style.subKey);
      }
      continue;
    }
    IndoorSubResource* sub =
        floor->GetSubResource(context_.style_manager, &floor->Shops(), style, kIndoorParseStyleLevel, origin, resource,
                              kIndoorStyleTypeBuilding, kIndoorKindShop);
    if (sub == nullptr) continue;
    if (shop.has_poi_id) building->AddId(static_cast<uint64_t>(shop.poi_id));
    const float height = IndoorShopHeight(shop.has_storeys, shop.storeys);
    const indoor_parser::Indoor_Style label_style = IndoorStyleOfKey(shop.label_style);
    // A label needs both halves of the key: main key 5 with sub key 0 gives none.
    if (label_style.mainKey != 0 && label_style.subKey != 0) {
      IndoorPoiData data;
      data.weight = shop.weight;
      data.poi_id = static_cast<uint64_t>(shop.poi_id);
      if (!shop.position.empty()) {
        data.world = IndoorWorldPoint(head.origin_x, head.origin_y, shop.position[0].x, shop.position[0].y);
      }
      data.name = shop.name;
      data.style = label_style;
      data.building_hash = building->info.building_id_hash;
      // A zoom absent from the tile is -1 and passes through the cut-off unchanged.
      data.min_level = LabelLevel(shop.min_zoom);
      data.max_level = LabelLevel(shop.max_zoom);
      // The shop's own height goes in here, where ordinary POIs pass 0.
      data.base_height = floor->GetBaseHeight(height);
      data.top_height = floor->GetFloorTop();
      floor->AddIndoorPOIData(context, data);
    }
    const FloorShape* outline = PoolEntry(shapes, shop.outline, "shop");
    if (outline == nullptr) continue;
    IndoorPolygon polygon = Relative(*outline, origin);
    if (polygon.size() < 3) continue;
    IndoorShopIds ids;
    ids.shop_id = IndoorShopKey(shop.shop_id);
    ids.second_id = shop.has_poi_id ? static_cast<uint64_t>(shop.poi_id) : 0;
    // Shops in this style range get a flat polygon without walls or top, and their ids are not
    // attached to it.
    if (IsFlatIndoorShop(style)) {
      AddIndoorAreaPolygon(sub, polygon);
      continue;
    }
    std::vector<vitrel::Vector3f> normals;
    if (!IndoorVertexNormals(polygon, &normals)) continue;
    IndoorExtrusion body;
    body.polygon = &polygon;
    body.normals = &normals;
    body.height = height;
    body.top = true;
    body.value = 0;
    body.shop = ids;
    body.has_shop = true;
    body.keep_shapes = context_.keep_shapes;
    IndoorMeshItem* item = AddIndoorExtrudedItem(sub, body);
    if (item == nullptr) continue;
    IndoorPolygon top;
    // The top face uses its own offset outline but goes into the same item as the walls, so both
    // belong to one shop.
    OffsetIndoorPolygon(polygon, &top, kIndoorShopTopOffset);
    AddIndoorTopFace(item, top, height);
  }
}

// Builds road lines, and only for the parking scene. Each road needs a style key, at least two
// distinct points and a line style; otherwise it is skipped and the rest go on.
void SeniorIndoorParser::ParseFloorRoad(const IndoorTileHead& head, const IndoorTileFloor& info, IndoorFloor* floor,
                                        SeniorIndoorFloorResource* resource) {
  if (context_.scene_type != kIndoorParkingSceneType || info.roads.empty()) return;
  int32_t largest = 0;
  // The point counts stated in the tile are used to skip the floor early. The real length of each
  // line is tested again after duplicates are removed.
  for (const IndoorTileRoad& road : info.roads) largest = std::max(largest, road.point_count);
  if (largest <= 1) return;
  const vitrel::Vector2i origin{resource->origin_x, resource->origin_y};
  for (const IndoorTileRoad& road : info.roads) {
    if (!road.has_style_key) continue;
    IndoorPolygon line;
    line.reserve(road.line.size());
    for (const IndoorTilePoint& point : road.line) {
      const vitrel::Vector2i world = IndoorWorldPoint(head.origin_x, head.origin_y, point.x, point.y);
      const vitrel::Vector3f p{Difference(world.x, origin.x), Difference(world.y, origin.y), 0.0f};
      // Compared with the last point kept, so a whole run of equal points shrinks to one and no
      // segment of zero length reaches the line builder.
      if (!line.empty() && fabs(p.x - line.back().x) <= kIndoorRoadSameEpsilon &&
          fabs(p.y - line.back().y) <= kIndoorRoadSameEpsilon) {
        continue;
      }
      line.push_back(p);
    }
    if (line.size() < 2) continue;
    const indoor_parser::Indoor_Style style = IndoorStyleOfKey(road.style_key);
    if (!IndoorFloor::IsStyleType(kIndoorStyleTypeLine, context_.style_manager, style.Key())) {
      SENIOR_INDOOR_LOG(vitrel::kLogLevelError, kLogTagMaps,
                        "senior indoor wrong road style type [mainKey:%d,subKey:%d]", style.mainKey, style.subKey);
      continue;
    }
    IndoorSubResource* sub =
        floor->GetSubResource(context_.style_manager, &floor->Roads(), style, kIndoorParseStyleLevel, origin, resource,
                              kIndoorStyleTypeLine, kIndoorKindRoad);
    if (sub == nullptr) continue;
    // The values are set only when the tile has them; otherwise the sub-resource keeps what it
    // holds.
    if (road.has_value_a) sub->SetValue(road.value_a);
    if (road.has_value_b) sub->SetSecondValue(road.value_b);
    // The line is as wide as its style draws it at the parse level.
    AddIndoorRoadLine(sub, line, IndoorRoadHalfWidth(sub, kIndoorParseStyleLevel));
  }
}

}  // namespace maco
