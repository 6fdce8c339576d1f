/*
 * Answers cell queries by choosing the map to ask and fitting the cell to that map's level. City
 * and update-region queries go to the nation map. County queries prefer the all-counties map and
 * otherwise find the cell's cities first, then ask each city's own map through the cache. init has
 * to run before the queries, since without it both fixed maps are null.
 */
#include "map_data/adcode/tile_ur_data_parser.h"

#include <utility>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/base/data_log.h"

namespace adcode {

namespace {

// The code of a county that is not one (an unassigned remainder): dropped
// when a cell has other codes.
constexpr uint32_t kRemainderCodeModulo = 100;
constexpr uint32_t kRemainderCode = 99;

int32_t capacityOf(const DataPersistence* persistence) {
  // A capacity above INT32_MAX is clamped, as a plain cast could make it negative.
  const uint32_t capacity = persistence != nullptr ? persistence->cacheCapacity() : kSmallCacheCapacity;
  return capacity > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(capacity);
}

// Drops remainder codes when there are two codes or more, order kept.
void dropRemainders(std::vector<uint32_t>* codes) {
  // A lone code is kept even if it is a remainder, so the cell still gets an answer. With {110101,
  // 110199}, 110199 % 100 = 99 is dropped and 110101 stays.
  if (codes->size() < 2) return;
  std::vector<uint32_t> kept;
  for (uint32_t code : *codes) {
    if (code % kRemainderCodeModulo != kRemainderCode) kept.push_back(code);
  }
  codes->swap(kept);
}

}  // namespace

TileURDataParser::TileURDataParser(DataPersistence* persistence)
    : persistence_(persistence), cityCache_(capacityOf(persistence)) {}

int32_t TileURDataParser::init() {
  DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "TileURDataParser::init:ADCODE_NATION");
  int32_t status = 0;
  nationParser_ = TileMapParser::getParser(persistence_, kRegionNation, &status);
  if (nationParser_ == nullptr) return status;
  DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "TileURDataParser::init:ADCODE_ALL");
  // The status of this load is not returned: a null allParser_ just sends county queries to the
  // city maps.
  allParser_ = TileMapParser::getParser(persistence_, kRegionAllCounties, &status);
  return 0;
}

int32_t TileURDataParser::getCityCodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) const {
  if (nationParser_ == nullptr) {
    if (out != nullptr) out->clear();
    return 0;
  }
  // Each level halves the cell size, so the enclosing level-14 cell is found by dropping one bit
  // per extra level: x = 27000 at level 16 becomes 27000 >> 2 = 6750. Shifting a 32-bit value by
  // 32 or more is undefined, so such depths use 0.
  const uint32_t shift = level > kTileMapCityLevel ? level - kTileMapCityLevel : 0;
  const uint32_t nationLevel = level < kTileMapCityLevel ? level : kTileMapCityLevel;
  return nationParser_->getAdcodes(shift < 32 ? x >> shift : 0, shift < 32 ? y >> shift : 0, nationLevel, out);
}

int32_t TileURDataParser::getCountyCodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out,
                                         int32_t* mode) {
  std::vector<uint32_t> result;
  int32_t modeOut = 0;
  if (allParser_ != nullptr && allParser_->hasLevel(kTileMapCountyLevel)) {
    modeOut = kCountyModeCounties;
    if (allParser_->getAdcodes(x, y, level, &result) > 0) dropRemainders(&result);
    else result.clear();
  } else {
    std::vector<uint32_t> cities;
    if (getCityCodes(x, y, level, &cities) > 0) {
      modeOut = kCountyModeCities;
      for (uint32_t city : cities) {
        if (result.size() >= static_cast<size_t>(kMaxCountyCodes)) break;
        std::shared_ptr<TileMapParser> parser = getCityParser(city);
        if (parser == nullptr) {
          // A city without a loadable map stands in for its counties with its own code.
          result.push_back(city);
          continue;
        }
        std::vector<uint32_t> counties;
        if (parser->getAdcodes(x, y, level, &counties) <= 0) continue;
        dropRemainders(&counties);
        for (uint32_t county : counties) {
          if (result.size() >= static_cast<size_t>(kMaxCountyCodes)) break;
          result.push_back(county);
        }
        // One city map that yields codes is enough to raise the mode, even if other cities in the
        // same answer gave their own code.
        modeOut = kCountyModeCounties;
      }
    }
  }
  // *mode stays as the caller set it when no city was found, so it needs an initial value.
  if (mode != nullptr && modeOut != 0) *mode = modeOut;
  const int32_t count = static_cast<int32_t>(result.size());
  if (out != nullptr) *out = std::move(result);
  return count;
}

int32_t TileURDataParser::getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) const {
  if (nationParser_ == nullptr) {
    if (out != nullptr) out->clear();
    return -1;
  }
  const uint32_t shift = level >= kTileMapCityLevel ? level - kTileMapCityLevel : 0;
  const uint32_t nationLevel = level < kTileMapCityLevel ? level : kTileMapCityLevel;
  return nationParser_->getURsByTile(shift < 32 ? x >> shift : 0, shift < 32 ? y >> shift : 0, nationLevel, out);
}

int32_t TileURDataParser::getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) const {
  if (nationParser_ == nullptr) {
    if (out != nullptr) out->clear();
    return -1;
  }
  // Unlike the cell queries, the level is passed on unchanged; one the nation map lacks gives
  // kNoLevel.
  return nationParser_->getTilesByUR(urId, level, out);
}

std::shared_ptr<TileMapParser> TileURDataParser::getCityParser(uint32_t cityCode) {
  std::shared_ptr<TileMapParser> parser;
  if (cityCache_.get(cityCode, &parser)) return parser;
  int32_t status = 0;
  // The city code doubles as the region number of the city's map.
  parser = TileMapParser::getParser(persistence_, cityCode, &status);
  if (parser != nullptr) cityCache_.put(cityCode, parser, 1);
  return parser;
}

}  // namespace adcode
