/*
 * Answers overseas code queries from two sources set up by init(): a region decoder for records,
 * names and parents, and a tile map for the codes at a cell. A point is turned into a cell at the
 * top level and then into codes, while queries by code read a record and climb its parents where a
 * higher level is needed. Until init() has set up the source a query needs, that query fails or
 * comes back empty. Two caches under one read-write lock keep finished answers by area code.
 */
#include "map_data/adcode/overseas_adcode.h"

#include <algorithm>
#include <utility>

#include "map_data/adcode/adcode.h"
#include "map_data/adcode/adcode_constants.h"
#include "map_data/base/data_log.h"

namespace adcode {

int32_t OverseasTileURDataParser::init() {
  DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "%s", "OverseasTileURDataParser::init:ADCODE_NATION");
  int32_t status = 0;
  mapParser_ = OverseasTileMapParser::getParser(persistence_, kRegionNation, &status);
  return mapParser_ != nullptr ? 0 : status;
}

int32_t OverseasTileURDataParser::getAdcodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) {
  if (mapParser_ == nullptr) return 0;
  const uint32_t top = std::min(mapParser_->maxLevel(), veld::kOverseasTopLevel);
  if (level > top) {
    // Each level up halves the cell coordinates. With top 14, a query for x = 13 at level 16 has
    // shift 2 and asks for x = 3 at level 14.
    const uint32_t shift = level - top;
    // Shifting a 32-bit value by 32 or more is undefined, so such a level finds no codes.
    if (shift >= 32) return 0;
    return mapParser_->getAdcodes(x >> shift, y >> shift, top, out);
  }
  return mapParser_->getAdcodes(x, y, level, out);
}

int32_t OverseasTileURDataParser::getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) {
  if (mapParser_ == nullptr) return -1;
  return mapParser_->getTilesByUR(urId, level, out);
}

}  // namespace adcode

namespace veld {

namespace {

// The one code fills both the city and the area field, and the country is its leading part:
// 250011000 gives country 250.
AdminCode overseasCode(uint32_t code) { return AdminCode{code / kOverseasCountryDivisor, code, code}; }

}  // namespace

OverseasAdcode::OverseasAdcode(adcode::DataPersistence* persistence)
    : persistence_(persistence), source_(persistence) {}

OverseasAdcode::~OverseasAdcode() {
  tileParser_.reset();
  regionInfo_.reset();
}

int32_t OverseasAdcode::init() {
  auto decoder = std::make_unique<OverseasRegionInfoDecoder>();
  int32_t status = decoder->init(&source_);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "mRegionInfo->init():%d", status);
    return status;
  }
  // Kept before the tile parser is tried, so if that fails, init() reports an error but record and
  // name queries still work; only the cell queries answer -1.
  regionInfo_ = std::move(decoder);
  auto parser = std::make_unique<adcode::OverseasTileURDataParser>(persistence_);
  status = parser->init();
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "mTileParser->init():%d", status);
    return status;
  }
  tileParser_ = std::move(parser);
  return 0;
}

int32_t OverseasAdcode::getAdmincodes(const AdMapPoint& point, AdminCodeArray& array) {
  // Cleared before anything can fail, so a caller that gets -1 sees an empty array.
  array.count = 0;
  array.level = kAreaLevelCity;
  if (tileParser_ == nullptr) return -1;
  int32_t column = 0, row = 0;
  adcodeCellOf(point, static_cast<int32_t>(kOverseasTopLevel), &column, &row);
  std::vector<uint32_t> codes;
  if (tileParser_->getAdcodes(static_cast<uint32_t>(column), static_cast<uint32_t>(row), kOverseasTopLevel, &codes) <=
      0) {
    return -1;
  }
  // Codes beyond the array's fixed capacity are dropped.
  const size_t count = std::min<size_t>(codes.size(), kAdminCodeArrayCapacity);
  for (size_t i = 0; i < count; ++i) array.entries[i] = overseasCode(codes[i]);
  array.count = static_cast<int32_t>(count);
  return array.count >= 1 ? 0 : -1;
}

int32_t OverseasAdcode::getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out) {
  if (level < kAreaLevelProvince || level > kAreaLevelCounty) return kAdcodeLevelOutOfRange;
  if (regionInfo_ == nullptr) return -1;
  const int32_t country = static_cast<int32_t>(code.country);
  OverseasRegionRecord record;
  if (regionInfo_->getRecord(country, code.adcode, &record) != 0) return -1;
  // Starts from the area itself, so asking for its own level or a finer one returns its own code
  // without climbing.
  out = overseasCode(record.code);
  AreaLevel current = areaLevelOfType(record.type);
  uint32_t c = code.adcode;
  // Climbs until the level is no longer finer than the one asked for. If a parent skips a level,
  // the result can be coarser than requested: a county directly under a province yields the
  // province when the city is asked for. The step limit ends a chain of parents that loops. On -1,
  // out may already hold a code from partway up.
  for (int step = 0; level < current; ++step) {
    OverseasRegionRecord parent;
    if (step == kAdcodeMaxParentSteps || regionInfo_->getParentRecord(country, c, &parent) != 0) return -1;
    current = areaLevelOfType(parent.type);
    c = parent.code;
    out = overseasCode(c);
  }
  return 0;
}

int32_t OverseasAdcode::buildExtraInfo(const AdminCode& code, AreaExtraInfo* out) {
  if (regionInfo_ == nullptr) return -1;
  const int32_t country = static_cast<int32_t>(code.country);
  OverseasRegionRecord record;
  if (regionInfo_->getRecord(country, code.adcode, &record) != 0) return -1;
  AreaExtraInfo info;
  info.country = code.country;
  info.cityCode = code.cityCode;
  info.adcode = code.adcode;
  info.pointLon = record.pointLon;
  info.pointLat = record.pointLat;
  // Stores a name in the field of its level; names of other levels are ignored.
  auto place = [&info](AreaLevel level, const std::u16string& name) {
    if (level == kAreaLevelProvince) info.provinceName = name;
    if (level == kAreaLevelCity) info.cityName = name;
    if (level == kAreaLevelCounty) info.countyName = name;
  };
  AreaLevel level = areaLevelOfType(record.type);
  place(level, record.name);
  uint32_t c = code.adcode;
  // Unlike getUpLevelAdCode(), a missing parent is no error here: the climb stops and the names
  // found so far are returned.
  for (int step = 0; level > kAreaLevelProvince && step < kAdcodeMaxParentSteps; ++step) {
    OverseasRegionRecord parent;
    if (regionInfo_->getParentRecord(country, c, &parent) != 0) break;
    level = areaLevelOfType(parent.type);
    // A city found among the parents replaces the city code the caller passed in.
    if (level == kAreaLevelCity) info.cityCode = parent.code;
    place(level, parent.name);
    c = parent.code;
  }
  *out = std::move(info);
  return 0;
}

int32_t OverseasAdcode::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out) {
  {
    std::shared_lock<std::shared_mutex> hold(cacheLock_);
    auto found = extraInfoCache_.find(code.adcode);
    if (found != extraInfoCache_.end()) {
      out = found->second;
      return 0;
    }
  }
  AreaExtraInfo info;
  if (buildExtraInfo(code, &info) != 0) return -1;
  // The record was read without holding the cache lock, so two threads may build the same entry.
  // emplace() keeps the first one and both return it. Failures are not cached, so a later call
  // tries again.
  std::unique_lock<std::shared_mutex> hold(cacheLock_);
  out = extraInfoCache_.emplace(code.adcode, std::move(info)).first->second;
  return 0;
}

int32_t OverseasAdcode::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel /*level*/) {
  return buildExtraInfo(code, &out);
}

int32_t OverseasAdcode::getAreaInfo(int32_t country, int32_t adcode, AreaInfo& out) {
  const uint32_t key = static_cast<uint32_t>(adcode);
  {
    std::shared_lock<std::shared_mutex> hold(cacheLock_);
    auto found = areaInfoCache_.find(key);
    if (found != areaInfoCache_.end()) {
      out = found->second;
      return 0;
    }
  }
  OverseasRegionRecord record;
  if (regionInfo_ == nullptr || regionInfo_->getRecord(country, key, &record) != 0) {
    // Only the valid flag is reset on failure; the other fields keep what the caller had in them.
    out.valid = 0;
    return -1;
  }
  AreaInfo area;
  area.valid = 1;
  area.country = record.code / kOverseasCountryDivisor;
  // Only a city has a city code here; for other levels it is 0.
  area.cityCode = areaLevelOfType(record.type) == kAreaLevelCity ? record.code : 0;
  area.adcode = record.code;
  area.name = record.name;
  std::unique_lock<std::shared_mutex> hold(cacheLock_);
  out = areaInfoCache_.emplace(key, std::move(area)).first->second;
  return 0;
}

std::vector<AreaInfo> OverseasAdcode::getAreaListByType(int32_t country, AreaLevel level) {
  if (regionInfo_ == nullptr) return {};
  return regionInfo_->getAreaList(country, static_cast<uint8_t>(level));
}

std::shared_ptr<const std::vector<AdCityInfo>> OverseasAdcode::getCityInfoList(int32_t country) {
  if (regionInfo_ == nullptr) return nullptr;
  return regionInfo_->getCityInfoList(country);
}

int32_t OverseasAdcode::getCityInfoForAdcodeEx(int32_t country, uint32_t code, AdCityInfo& out) {
  if (regionInfo_ == nullptr) return -1;
  return regionInfo_->getCityInfo(country, code, &out);
}

std::vector<AreaInfo> OverseasAdcode::getRegionList() {
  if (regionInfo_ == nullptr) return {};
  return regionInfo_->getRegionList();
}

int32_t OverseasAdcode::getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out) {
  if (tileParser_ == nullptr) return -1;
  out->clear();
  std::vector<uint32_t> codes;
  const int32_t n = tileParser_->getAdcodes(x, y, level, &codes);
  // Zero and negative results pass through unchanged, with the list already emptied.
  if (n <= 0) return n;
  for (uint32_t c : codes) out->push_back(overseasCode(c));
  return n;
}

int32_t OverseasAdcode::getTilesByAdcode(uint32_t adcode, uint32_t level, std::vector<uint32_t>* out) {
  if (tileParser_ == nullptr) return -1;
  // The area code itself is passed as the update-region id.
  return tileParser_->getTilesByUR(adcode, level, out);
}

}  // namespace veld
