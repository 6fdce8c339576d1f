// The domestic administrative-code look-up: which city or county contains a
// point, the chain of higher areas of a code, area names and lists,
// update-region ids and the tiles of an update region. It owns the region
// information decoder and the tile-to-update-region parser, keeps a cache of
// chain records and one of boundary shape parsers, and decides between the
// counties of a border cell with their exact boundaries.
//
// Every operation may run on several threads at once: the two caches are
// guarded by their own read-write locks, boundary parsers are shared
// through counted references (an eviction never frees one in use), and
// everything handed out is a copy.
#pragma once

#include <stdint.h>

#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "map_data/adcode/adcode_types.h"
#include "map_data/adcode/boundary_shape.h"
#include "map_data/adcode/region_info_decoder.h"
#include "map_data/store/lru_cache.h"

namespace adcode {
class DataPersistence;
class TileURDataParser;
}  // namespace adcode

namespace veld {

// Walks up the chain of parents stop after this many steps: a parent
// offset of 0 or a cycle in the data never loops.
constexpr int kAdcodeMaxParentSteps = 8;
// Levels of the domestic tile maps: cities at 14, counties at 15.
constexpr int32_t kAdcodeCityLevel = 14;
constexpr int32_t kAdcodeCountyLevel = 15;
// getUpLevelAdCode status for a level outside 2..4.
constexpr int32_t kAdcodeLevelOutOfRange = 1;

class Adcode : public fsdata::LRUCacheListener<uint32_t, std::shared_ptr<BoundaryShapeParser>> {
 public:
  // `persistence` (not owned) outlives the look-up.
  explicit Adcode(adcode::DataPersistence* persistence);
  ~Adcode() override;
  Adcode(const Adcode&) = delete;
  Adcode& operator=(const Adcode&) = delete;

  // Initialises the decoder, then the tile parser: 0 or the failing part's
  // status.
  int32_t init();

  // The codes of the areas at a point; 0, or -1 when no entry was filled.
  int32_t getAdmincodes(const AdMapPoint& point, AdminCodeArray& array);
  // The city codes at a point (level-14 cells); 0 or -1.
  int32_t checkPointFeatures(const AdMapPoint& point, AdminCodeArray& array);
  // The area of `level` (2..4) above a code: 0; 1 for another level; -1
  // when a record is missing.
  int32_t getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out);
  int32_t getAdcodeByUrID(uint32_t urId, AdminCode& out);
  uint32_t getUrIDByAdcode(uint32_t code);
  AreaLevel getAreaLevelByAdCode(uint32_t code);
  int32_t getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out);
  int32_t getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel level);
  int32_t getAreaInfo(uint32_t code, AreaInfo& out);
  std::vector<AreaInfo> getSubAreaList(uint32_t code);
  std::vector<AreaInfo> getSubAreaList(uint32_t code, AreaLevel level);
  std::vector<AreaInfo> getAreaListByType(AreaLevel level);
  std::shared_ptr<const std::vector<AdCityInfo>> getCityInfoList();
  int32_t getCityInfoForAdcodeEx(uint32_t code, AdCityInfo& out);
  // The nation queries: update regions and city codes of a cell, cells of
  // an update region; -1 without a tile parser.
  int32_t getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out);
  int32_t getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out);
  int32_t getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out);

  // The boundary parser of a county (through its city), or null.
  std::shared_ptr<BoundaryShapeParser> boundaryParserOf(uint32_t code);
  // The county containing a point among candidates: positive code, -1 when
  // a candidate's boundary file is missing, 0 without candidates.
  int64_t checkBoundary(const AdMapPoint& point, const std::vector<uint32_t>& codes);

  const RegionInfoDecoder& regionInfo() const { return regionInfo_; }

  void valueDepreted(const uint32_t& key, const std::shared_ptr<BoundaryShapeParser>& value) override;

 private:
  void fillArray(const std::vector<uint32_t>& codes, int32_t foundLevel, AdminCodeArray& array);
  std::vector<uint32_t> reduceToCities(const std::vector<uint32_t>& codes);
  int32_t buildExtraInfo(const RegionRecord& start, const AdminCode& code, AreaExtraInfo* out);

  adcode::DataPersistence* const persistence_;
  std::unique_ptr<adcode::TileURDataParser> tileParser_;
  RegionInfoDecoder regionInfo_;
  std::shared_mutex extraInfoLock_;
  std::unordered_map<uint32_t, AreaExtraInfo> extraInfoCache_;
  std::unique_ptr<fsdata::LRUCache<uint32_t, std::shared_ptr<BoundaryShapeParser>>> boundaryCache_;
};

}  // namespace veld
