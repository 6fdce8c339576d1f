// The records of a detailed indoor or indoor parking tile as the parser
// reads them: every building of the tile with its head, floors (areas,
// shops, POIs, roads, covered base-map buildings) and the pool of outlines
// they refer to by index. Fields the parser does not read are decoded (so
// that required ones are enforced) but not kept.
//
// DecodeIndoorTile reads outside bytes: it caps the input and the number of
// records, and fails on a missing required field or a damaged message.
// Outline indexes are kept as they come; the parser checks them against
// the pool.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace maco {

struct IndoorTilePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool round = false;
};

struct IndoorTilePoi {
  int64_t poi_id = 0;
  std::string name;
  bool has_second_name = false;
  std::string second_name;
  int64_t style_key = 0;
  int32_t min_zoom = 0;
  int32_t max_zoom = 0;
  float weight = 0.0f;
  std::vector<IndoorTilePoint> position;
  bool has_cpid = false;
  std::string cpid;
};

struct IndoorTileShop {
  std::string shop_id;
  bool has_poi_id = false;
  int64_t poi_id = 0;
  std::string name;
  float weight = 0.0f;
  bool has_storeys = false;
  int32_t storeys = 0;
  int64_t label_style = 0;
  int64_t area_style = 0;
  std::vector<IndoorTilePoint> position;
  int32_t outline = 0;
  // -1 when absent.
  int32_t min_zoom = -1;
  int32_t max_zoom = -1;
};

struct IndoorTileRoad {
  bool has_style_key = false;
  int64_t style_key = 0;
  int32_t point_count = 0;
  std::vector<IndoorTilePoint> line;
  bool has_value_a = false;
  int32_t value_a = 0;
  bool has_value_b = false;
  int32_t value_b = 0;
};

struct IndoorTileRefBuilding {
  std::string tile_key;
  std::vector<uint64_t> building_ids;
};

struct IndoorTileFloor {
  int32_t number = 0;
  std::string name;
  bool has_second_name = false;
  std::string second_name;
  std::vector<int32_t> areas;
  int64_t area_style = 0;
  std::vector<IndoorTilePoi> pois;
  bool has_side_style = false;
  int64_t side_style = 0;
  bool flagged = false;
  std::vector<IndoorTileShop> shops;
  std::vector<IndoorTilePoi> more_pois;
  std::vector<IndoorTilePoi> last_pois;
  int64_t second_sub_key = 0;
  std::vector<IndoorTileRoad> roads;
  std::vector<IndoorTileRefBuilding> ref_buildings;
};

struct IndoorTileShape {
  std::vector<IndoorTilePoint> points;
  // True when absent.
  bool flag = true;
};

struct IndoorTileHead {
  int32_t show_zoom = 0;
  int32_t default_floor = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  int32_t info_value = 0;
  int32_t outline = 0;
  std::vector<IndoorTileRefBuilding> ref_buildings;
  bool has_building_id = false;
  std::string building_id;
  std::vector<IndoorTilePoi> main_pois;
  bool flag_a = false;
  bool flag_b = false;
};

struct IndoorTileBuilding {
  IndoorTileHead head;
  // Only the count of the corner entries is used.
  uint32_t corner_entries = 0;
  std::vector<IndoorTileFloor> floors;
  std::vector<IndoorTileShape> shapes;
};

struct IndoorTile {
  std::vector<IndoorTileBuilding> buildings;
};

// Decodes a whole tile into `tile` (emptied first). False, with `tile`
// left empty, for null bytes with a length, more than
// kIndoorTileMaxBytes, more than kIndoorTileMaxRecords records, a missing
// required field or a damaged message.
bool DecodeIndoorTile(const uint8_t* bytes, size_t length, IndoorTile* tile);

// The bytes of a parking tile of data type 25 or 26 that start with a
// gzip or zlib header, inflated into `inflated` (capped at
// kIndoorTileMaxBytes); other bytes are used as they are. Sets `*data` and
// `*size` to the bytes to decode; false when inflating fails.
bool PrepareIndoorTileBytes(const uint8_t* bytes, size_t length, int32_t data_type, std::vector<uint8_t>* inflated,
                            const uint8_t** data, size_t* size);

}  // namespace maco
