// The overseas administrative-code look-up: the twin of the domestic one
// for every country outside the domestic set. Records, names and lists come
// from the overseas region information decoder; cells resolve to area codes
// through the overseas tile map (cell only, no boundary shapes). Overseas
// codes carry their country as code / 1,000,000.
//
// Operations may run on several threads: the decoder serialises record
// access with its process-wide lock, and the look-up's two caches have a
// read-write lock of their own.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "map_data/adcode/adcode_types.h"
#include "map_data/adcode/overseas_region_info.h"
#include "map_data/adcode/overseas_tile_map_parser.h"

namespace adcode {

// Cells to overseas area codes, through the overseas nation map.
class OverseasTileURDataParser {
 public:
  explicit OverseasTileURDataParser(DataPersistence* persistence) : persistence_(persistence) {}
  // 0, or the map parser's status.
  int32_t init();
  // Codes of the areas at a cell (a level above the map's highest, at most
  // 14, is taken to its cell there); 0 without a map.
  int32_t getAdcodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out);
  // -1 without a map; the overseas map lists no tiles (0).
  int32_t getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out);

 private:
  DataPersistence* const persistence_;
  std::unique_ptr<OverseasTileMapParser> mapParser_;
};

}  // namespace adcode

namespace veld {

// The highest level the overseas cell queries are asked at.
constexpr uint32_t kOverseasTopLevel = 14;

class OverseasAdcode {
 public:
  explicit OverseasAdcode(adcode::DataPersistence* persistence);
  ~OverseasAdcode();
  OverseasAdcode(const OverseasAdcode&) = delete;
  OverseasAdcode& operator=(const OverseasAdcode&) = delete;

  int32_t init();
  int32_t getAdmincodes(const AdMapPoint& point, AdminCodeArray& array);
  int32_t getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out);
  int32_t getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out);
  // Built afresh, not cached; the level is not used.
  int32_t getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel level);
  int32_t getAreaInfo(int32_t country, int32_t adcode, AreaInfo& out);
  std::vector<AreaInfo> getAreaListByType(int32_t country, AreaLevel level);
  std::shared_ptr<const std::vector<AdCityInfo>> getCityInfoList(int32_t country);
  int32_t getCityInfoForAdcodeEx(int32_t country, uint32_t code, AdCityInfo& out);
  std::vector<AreaInfo> getRegionList();
  int32_t getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out);
  int32_t getTilesByAdcode(uint32_t adcode, uint32_t level, std::vector<uint32_t>* out);

 private:
  int32_t buildExtraInfo(const AdminCode& code, AreaExtraInfo* out);

  adcode::DataPersistence* const persistence_;
  PersistenceRegionSource source_;
  std::unique_ptr<adcode::OverseasTileURDataParser> tileParser_;
  std::unique_ptr<OverseasRegionInfoDecoder> regionInfo_;
  std::shared_mutex cacheLock_;
  std::unordered_map<uint32_t, AreaExtraInfo> extraInfoCache_;
  std::unordered_map<uint32_t, AreaInfo> areaInfoCache_;
};

}  // namespace veld
