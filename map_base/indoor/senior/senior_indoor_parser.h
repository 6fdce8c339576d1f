// The parser of detailed indoor and indoor parking tiles: it decodes the
// tile's records (indoor_tile_records.h) and turns each building into an
// IndoorOverallBuilding of the tile's grid resource, with one floor grid
// (and its floor resource holding an IndoorFloor) per built floor: floor
// areas with their side walls, shops, POI labels and, in the parking
// scene, roads.
//
// Runs on a loading worker thread; it writes only the resource it parses
// into and what it creates.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_geometry.h"
#include "map_base/indoor/senior/indoor_tile_records.h"
#include "qtk/codec/etc_helper.h"
#include "render/framework/layout/visitor.h"

namespace maco {

class IndoorOverallBuilding;
class SeniorIndoorGridResource;
class SeniorIndoorFloorResource;
class StyleManager;
class TileSource;

// One converted outline of a building's pool: world pixels at zoom 20,
// consecutive duplicates removed, a rounding flag per kept point.
struct FloorShape {
  bool shapeFlag = true;
  std::vector<vitrel::Vector2i> points;
  std::vector<bool> roundCorner;
};

// The three corner parameters (float user parameters 20, 21 and 22).
struct IndoorCornerParameters {
  float scale = 0.0f;
  float offset = 0.0f;
  float max_radius = 0.0f;
};

// What a parse reads besides the bytes: the style manager and label
// component of the scene, the scene's type code, the on flags of the two
// indoor display switches, the engine and user parameters the parser
// reads, and the tile group's refresh flag (set by the cull visitor).
struct IndoorParseContext {
  vitrel::Framework* framework = nullptr;
  StyleManager* style_manager = nullptr;
  IndoorPoiLabelFactory* labels = nullptr;
  int32_t scene_type = 0;
  bool switch_a_on = true;
  bool switch_b_on = true;
  bool corner_rounding = false;
  IndoorCornerParameters corners;
  bool keep_shapes = false;
  bool refresh_flag = false;
  // The source that owns the floor grids made here.
  TileSource* owner = nullptr;
};

// (main key, sub key) of a 64-bit style key: bits 32 to 47 and 0 to 15.
indoor_parser::Indoor_Style IndoorStyleOfKey(int64_t key);
// World pixels (zoom 20) of an offset from a building origin, both in
// 1/3,600,000 degree.
vitrel::Vector2i IndoorWorldPoint(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y);
// One pool entry converted: flag true when absent, equal consecutive points
// dropped, a point's rounding flag its own and `rounding`.
FloorShape ConvertIndoorShape(const IndoorTileShape& shape, int32_t origin_x, int32_t origin_y, bool rounding);
// Floor numbers below 0 map to themselves; those at 0 or above, sorted,
// to 1, 2, 3 and so on.
std::map<int32_t, int16_t> IndoorFloorOrder(const std::vector<IndoorTileFloor>& floors);
// Whether a floor of order `order` is built for default floor
// `default_floor`: both on the same side of 0 and order <= default.
bool IndoorFloorPasses(int32_t default_floor, int32_t order);
// The corner parameters with their defaults for values not above 0.
IndoorCornerParameters IndoorCornerDefaults(const IndoorCornerParameters& given);
// The outline (relative to the origin) thinned and with its flagged
// corners replaced by 3-point arcs; empty below 3 points (before or after
// thinning).
IndoorPolygon RoundIndoorOutline(const std::vector<vitrel::Vector3f>& points, const std::vector<bool>& flags,
                                 const IndoorCornerParameters& parameters);
// The arc radius of a flagged corner with sides of these lengths.
float IndoorArcRadius(float previous_length, float next_length, const IndoorCornerParameters& parameters);
// The grid key of a covered base-map tile key text (decimal; level marker
// bit 16 + level, x and y interleaved below it); 0 for level 0 and x, y 0
// when no marker bit is set or the text is not a number.
uint64_t IndoorRefTileKey(const std::string& text);
// A shop's height in world units.
float IndoorShopHeight(bool has_storeys, int32_t storeys);
// Shops of main key 50005 with sub key 2 to 6 are flat.
bool IsFlatIndoorShop(const indoor_parser::Indoor_Style& style);
// The shop key: MurmurHash64B of the shop id text.
uint64_t IndoorShopKey(const std::string& shop_id);
// The floor grid id: MurmurHash64B of "%s-%x-%x" (building id, floor
// number, level).
uint64_t IndoorFloorGridId(const std::string& building_id, int32_t floor_number, int32_t level);

class SeniorIndoorParser : public vitrel::Parser {
 public:
  // `parking_flag`: enter the buildings with their heads only (parking
  // data type 26).
  explicit SeniorIndoorParser(bool parking_flag = false);
  ~SeniorIndoorParser() override;

  void SetContext(const IndoorParseContext& context) { context_ = context; }
  const IndoorParseContext& Context() const { return context_; }
  // The load task's part of the context: the group's refresh flag and the
  // source that owns the floor grids.
  void SetRefreshFlag(bool flag) { context_.refresh_flag = flag; }
  void SetOwner(TileSource* owner) { context_.owner = owner; }
  bool ParkingFlag() const { return parking_flag_; }

  // `param->data` is the loaded record (CZvCommonGridData) and
  // `param->resource` the group's SeniorIndoorGridResource. The resource
  // on success; null without a record, bytes or resource, or when the
  // tile does not decode.
  void* DoParse(vitrel::ParserParameter* param) override;
  // The same for bytes of `data_type` (inflated first for parking types 25
  // and 26 with a zlib or gzip header).
  bool ParseBytes(const uint8_t* bytes, size_t length, int32_t data_type, SeniorIndoorGridResource* resource);

 private:
  void ParseBuilding(const IndoorTileBuilding& data, SeniorIndoorGridResource* resource);
  void ParseOverview(IndoorOverallBuilding* building, const IndoorTileBuilding& data,
                     const std::vector<FloorShape>& shapes);
  void ParseFloor(IndoorOverallBuilding* building, const IndoorTileBuilding& data, const IndoorTileFloor& floor,
                  int16_t order, const std::vector<FloorShape>& shapes, bool rounding,
                  SeniorIndoorGridResource* resource);
  void ParseMainPOI(IndoorFloor* floor, const vitrel::Vector2i& world, const IndoorTilePoi& poi, int16_t order,
                    uint64_t building_hash);
  void ParseFloorData(IndoorFloor* floor, const IndoorTileFloor& info, const FloorShape& shape, bool rounding,
                      bool flag_a, SeniorIndoorFloorResource* resource);
  void ParseFloorShop(IndoorOverallBuilding* building, const IndoorTileHead& head, const IndoorTileFloor& info,
                      IndoorFloor* floor, const std::vector<FloorShape>& shapes, SeniorIndoorFloorResource* resource);
  void ParseFloorRoad(const IndoorTileHead& head, const IndoorTileFloor& info, IndoorFloor* floor,
                      SeniorIndoorFloorResource* resource);
  void AddPoi(IndoorOverallBuilding* building, IndoorFloor* floor, const IndoorTilePoi& poi, int32_t origin_x,
              int32_t origin_y);

  bool parking_flag_;
  IndoorParseContext context_;
  // Shop styles already reported as not of the building type: one line a
  // style, not one a shop.
  std::set<std::pair<int32_t, int32_t>> reported_styles_;
};

}  // namespace maco
