/*
 * Finds the administrative areas at a point and answers questions about area codes, their parents
 * and their names. A point is mapped to a grid cell, the tile parser lists the candidate codes of
 * that cell, and if several counties remain their boundary rings decide. The region information
 * supplies the parent links that turn counties into cities and choose which boundary data to load.
 * Point and tile queries return -1 until init() has succeeded, because only then is the tile
 * parser set. Boundary parsers and extra area information are cached between calls.
 */
#include "map_data/adcode/adcode.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/tile_ur_data_parser.h"
#include "map_data/base/data_log.h"

namespace veld {

namespace {

constexpr size_t kDefaultBoundaryCacheCapacity = 10;

// A zero or negative result counts as no codes, and the list is cleared in case a failed call left
// something in it. Callers therefore need to test only for an empty list.
std::vector<uint32_t> cityCodesOf(const adcode::TileURDataParser& parser, uint32_t x, uint32_t y, uint32_t level) {
  std::vector<uint32_t> codes;
  if (parser.getCityCodes(x, y, level, &codes) <= 0) codes.clear();
  return codes;
}

}  // namespace

Adcode::Adcode(adcode::DataPersistence* persistence) : persistence_(persistence) {
  const uint32_t capacity = persistence_ != nullptr ? persistence_->cacheCapacity() : kDefaultBoundaryCacheCapacity;
  boundaryCache_ = std::make_unique<fsdata::LRUCache<uint32_t, std::shared_ptr<BoundaryShapeParser>>>(
      static_cast<int32_t>(capacity), this);
}

// The cache holds this object as its listener, so it is emptied here, while all members still
// exist.
Adcode::~Adcode() {
  tileParser_.reset();
  boundaryCache_->clear();
}

void Adcode::valueDepreted(const uint32_t& /*key*/, const std::shared_ptr<BoundaryShapeParser>& /*value*/) {
  // The cache's reference goes with its entry; a parser in use stays alive.
}

int32_t Adcode::init() {
  int32_t status = regionInfo_.init(persistence_);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeInitLogTag, "mRegionInfo init failed:%d", status);
    return status;
  }
  // The parser stays in a local until its own init succeeds, so a non-null tileParser_ is one that
  // is ready for use.
  auto parser = std::make_unique<adcode::TileURDataParser>(persistence_);
  status = parser->init();
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeInitLogTag, "mTileParser init failed:%d", status);
    return status;
  }
  tileParser_ = std::move(parser);
  return 0;
}

// array.level is both input and output: the caller sets the level wanted and gets back the level
// of the codes found.
int32_t Adcode::getAdmincodes(const AdMapPoint& point, AdminCodeArray& array) {
  array.count = 0;
  if (tileParser_ == nullptr) return -1;
  int32_t column = 0, row = 0;
  // The county grid is used even when a city is asked for, so that the city list and the county
  // list below describe the same cell.
  adcodeCellOf(point, kAdcodeCountyLevel, &column, &row);
  const uint32_t x = static_cast<uint32_t>(column), y = static_cast<uint32_t>(row);
  std::vector<uint32_t> codes;
  int32_t foundLevel = kAreaLevelCity;
  if (array.level == kAreaLevelCity) {
    codes = cityCodesOf(*tileParser_, x, y, kAdcodeCountyLevel);
    // One city settles the answer, but with two or more the cell lies on a border. The counties
    // are fetched because the boundary test works on them, and fillArray later turns the chosen
    // county into its city. If no real county list exists, all the city codes are returned.
    if (codes.size() >= 2) {
      int32_t mode = adcode::kCountyModeCounties;
      std::vector<uint32_t> counties;
      if (tileParser_->getCountyCodes(x, y, kAdcodeCountyLevel, &counties, &mode) <= 0) counties.clear();
      if (!counties.empty() && mode == adcode::kCountyModeCounties) {
        codes = std::move(counties);
        foundLevel = kAreaLevelCounty;
      }
    }
  } else {
    int32_t mode = adcode::kCountyModeCounties;
    if (tileParser_->getCountyCodes(x, y, kAdcodeCountyLevel, &codes, &mode) <= 0) codes.clear();
    // The county query can deliver city codes instead, which the mode reports. Such codes skip the
    // boundary test and are returned as cities.
    foundLevel = !codes.empty() && mode == adcode::kCountyModeCities ? kAreaLevelCity : kAreaLevelCounty;
  }
  if (codes.empty()) {
    array.level = foundLevel;
    return -1;
  }
  if (codes.size() >= 2 && foundLevel == kAreaLevelCounty) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "Adcode::getAdmincodes match city count %d",
            static_cast<int32_t>(codes.size()));
    const int64_t found = checkBoundary(point, codes);
    // A positive result leaves one county. With -1 some boundary could not be loaded, so the
    // answer falls back to the coarser cities; with 0 all candidates are kept.
    if (found > 0) {
      codes.assign(1, static_cast<uint32_t>(found));
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "checkBoundary error, point:%d,%d ", point.x, point.y);
      if (found == -1) {
        codes = reduceToCities(codes);
        foundLevel = kAreaLevelCity;
      }
    }
  }
  // Must run before array.level is overwritten, because fillArray reads the level asked for from
  // it.
  fillArray(codes, foundLevel, array);
  array.level = foundLevel;
  return array.count < 1 ? -1 : 0;
}

// County codes become their distinct parent cities; a county under a
// province stays itself.
std::vector<uint32_t> Adcode::reduceToCities(const std::vector<uint32_t>& codes) {
  // Order of first appearance is kept. Two counties of city A and one of city B give A, B. A code
  // without a known parent is dropped, so the result can be empty and the caller then reports -1.
  std::vector<uint32_t> cities;
  for (uint32_t code : codes) {
    uint32_t parentCode = 0, parentType = 0;
    if (!regionInfo_.parentOf(code, &parentCode, &parentType)) continue;
    const AreaLevel level = areaLevelOfType(parentType);
    uint32_t add = 0;
    if (level == kAreaLevelCity) {
      add = parentCode;
    } else if (level == kAreaLevelProvince) {
      add = code;
    } else {
      continue;
    }
    if (std::find(cities.begin(), cities.end(), add) == cities.end()) cities.push_back(add);
  }
  return cities;
}

// Works in two passes: first the rings that contain the point, then the nearest boundary points if
// none does. The signed 64-bit result has room for every 32-bit code as well as -1.
int64_t Adcode::checkBoundary(const AdMapPoint& point, const std::vector<uint32_t>& codes) {
  if (codes.empty()) return 0;
  const ShapePoint p{point.x, point.y};
  bool missing = false;
  for (uint32_t code : codes) {
    std::shared_ptr<BoundaryShapeParser> parser = boundaryParserOf(code);
    if (parser == nullptr) {
      // Not final yet, since a later candidate may still contain the point. The gap counts only
      // when no ring matches.
      missing = true;
      continue;
    }
    for (const ShapeIndexRecord& record : parser->getPieces(code, point)) {
      std::shared_ptr<const ShapeRing> ring = parser->getRing(code, record);
      if (ring == nullptr) continue;
      // A point on the edge counts as inside, so on a shared border the county listed first wins.
      if (BoundaryShapeParser::pointInRing(ring->points.data(), ring->points.size(), p) != kRingOutside) {
        return code;
      }
    }
  }
  if (missing) return -1;
  // No ring holds the point: the county whose boundary points come nearest.
  int64_t answer = 0;
  float best = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    std::shared_ptr<BoundaryShapeParser> parser = boundaryParserOf(codes[i]);
    // The parser was available in the first pass but may have left the cache since and fail to
    // load again. The search then ends with the best county so far, or 0 if there is none.
    if (parser == nullptr) break;
    const std::vector<ShapePoint> firsts = parser->getFirstPoints(codes[i]);
    const float distance = static_cast<float>(BoundaryShapeParser::nearestDistance(firsts.data(), firsts.size(), p));
    // best starts at 0, so the first candidate is taken whatever its distance. On a tie the
    // earlier candidate stays.
    if (i == 0 || distance < best) {
      best = distance;
      answer = codes[i];
    }
  }
  return answer;
}

void Adcode::fillArray(const std::vector<uint32_t>& codes, int32_t foundLevel, AdminCodeArray& array) {
  const int32_t askedLevel = array.level;
  // Codes beyond the capacity of the array are dropped.
  const size_t count = std::min<size_t>(codes.size(), kAdminCodeArrayCapacity);
  array.count = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    AdminCode& entry = array.entries[i];
    entry.country = countryOfAreaCode(codes[i]);
    entry.adcode = codes[i];
    // For a county in a city, the city code is the parent, and the adcode becomes the parent too
    // if a city was asked for. A county directly under a province has no city above it and serves
    // as its own.
    if (foundLevel == kAreaLevelCounty) {
      uint32_t parentCode = 0, parentType = 0;
      if (regionInfo_.parentOf(codes[i], &parentCode, &parentType)) {
        const AreaLevel level = areaLevelOfType(parentType);
        if (level == kAreaLevelCity) {
          entry.cityCode = parentCode;
          if (askedLevel == kAreaLevelCity) entry.adcode = parentCode;
        } else if (level == kAreaLevelProvince) {
          entry.cityCode = codes[i];
        }
      }
    } else if (foundLevel == kAreaLevelCity) {
      entry.cityCode = codes[i];
    }
  }
}

// Boundary data is kept per city, so all counties of one city share a parser and a cache entry. A
// county directly under a province has data under its own code.
std::shared_ptr<BoundaryShapeParser> Adcode::boundaryParserOf(uint32_t code) {
  uint32_t parentCode = 0, parentType = 0;
  if (!regionInfo_.parentOf(code, &parentCode, &parentType) || parentCode == 0) return nullptr;
  const AreaLevel level = areaLevelOfType(parentType);
  uint32_t key = 0;
  if (level == kAreaLevelCity) {
    key = parentCode;
  } else if (level == kAreaLevelProvince) {
    key = code;
  } else {
    return nullptr;
  }
  std::shared_ptr<BoundaryShapeParser> parser;
  if (boundaryCache_->get(key, &parser)) return parser;
  if (persistence_ == nullptr) return nullptr;
  // Loaded outside the cache's lock: two threads may load the same city,
  // the later insertion replaces the earlier.
  adcode::Bytes bytes;
  int32_t length = 0;
  // Failures are not cached, so the next call for the same city reads again.
  if (persistence_->readRegionShape(static_cast<int32_t>(key), &bytes, &length) != 0 || bytes == nullptr ||
      length <= 0) {
    return nullptr;
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
  parser = std::make_shared<BoundaryShapeParser>();
  if (parser->load(std::vector<uint8_t>(data, data + length)) != 0) return nullptr;
  parser->setCityCode(key);
  // Stored only after loading and setting the city code, so other threads never get a
  // half-prepared parser.
  boundaryCache_->put(key, parser, 1);
  return parser;
}

// The incoming level is ignored and no boundary is tested: a cell shared by two cities returns
// both, up to the capacity of the array.
int32_t Adcode::checkPointFeatures(const AdMapPoint& point, AdminCodeArray& array) {
  array.count = 0;
  array.level = kAreaLevelCity;
  if (tileParser_ == nullptr) return -1;
  int32_t column = 0, row = 0;
  adcodeCellOf(point, kAdcodeCityLevel, &column, &row);
  const std::vector<uint32_t> codes =
      cityCodesOf(*tileParser_, static_cast<uint32_t>(column), static_cast<uint32_t>(row), kAdcodeCityLevel);
  fillArray(codes, kAreaLevelCity, array);
  array.level = kAreaLevelCity;
  return array.count < 1 ? -1 : 0;
}

int32_t Adcode::getUpLevelAdCode(const AdminCode& code, AreaLevel level, AdminCode& out) {
  if (level < kAreaLevelProvince || level > kAreaLevelCounty) return kAdcodeLevelOutOfRange;
  RegionRecord record;
  if (regionInfo_.getRecord(code.adcode, &record) != 0) return -1;
  // Written before the climb, so a code already at or above the asked level is returned as itself.
  // If the climb fails later, out holds the last area reached.
  out = AdminCode{countryOfAreaCode(code.adcode), code.adcode, code.adcode};
  AreaLevel current = areaLevelOfType(record.type);
  // Higher areas have smaller level values. From a county in a city up to its province the loop
  // reads two parents; after eight it gives up with -1, which also ends a circular chain.
  for (int step = 0; level < current; ++step) {
    RegionRecord parent;
    if (step == kAdcodeMaxParentSteps || !regionInfo_.readParent(record, &parent)) return -1;
    record = parent;
    current = areaLevelOfType(record.type);
    out = AdminCode{countryOfAreaCode(record.code), record.code, record.code};
  }
  return 0;
}

int32_t Adcode::getAdcodeByUrID(uint32_t urId, AdminCode& out) {
  const uint32_t code = regionInfo_.getAdcodeByUrID(urId);
  // Code 0 means that the id is unknown; out is then left unchanged.
  if (code == 0) return -1;
  out = AdminCode{countryOfAreaCode(code), code, code};
  return 0;
}

// Only the low 16 bits are handed out: 0x12345 would become 0x2345.
uint32_t Adcode::getUrIDByAdcode(uint32_t code) { return regionInfo_.getUrIDByAdcode(code) & 0xFFFF; }

AreaLevel Adcode::getAreaLevelByAdCode(uint32_t code) {
  uint32_t offset = 0;
  return areaLevelOfType(regionInfo_.lookupCode(code, &offset));
}

int32_t Adcode::buildExtraInfo(const RegionRecord& start, const AdminCode& code, AreaExtraInfo* out) {
  // Filled locally and moved out as a whole, so nothing from the caller's earlier content
  // survives.
  AreaExtraInfo info;
  info.country = code.country;
  info.cityCode = code.cityCode;
  info.adcode = code.adcode;
  info.pointLon = start.pointLon;
  info.pointLat = start.pointLat;
  auto place = [&info](AreaLevel level, std::u16string name) {
    if (level == kAreaLevelProvince) info.provinceName = std::move(name);
    if (level == kAreaLevelCity) info.cityName = std::move(name);
    if (level == kAreaLevelCounty) info.countyName = std::move(name);
  };
  RegionRecord record = start;
  AreaLevel level = areaLevelOfType(record.type);
  place(level, regionInfo_.text(record.name));
  for (int step = 0; level > kAreaLevelProvince && step < kAdcodeMaxParentSteps; ++step) {
    RegionRecord parent;
    // A broken chain is no error here: the names gathered so far are kept and the result is still
    // 0.
    if (!regionInfo_.readParent(record, &parent)) break;
    record = parent;
    level = areaLevelOfType(record.type);
    // Only a city met on the way up replaces the caller's city code. A county directly under a
    // province keeps the one passed in and gets no city name.
    if (level == kAreaLevelCity) info.cityCode = record.code;
    place(level, regionInfo_.text(record.name));
  }
  *out = std::move(info);
  return 0;
}

// The shared lock covers only the search. The record is read without a lock, and the exclusive
// lock is taken just for the insertion, so slow reads do not hold up other threads.
int32_t Adcode::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out) {
  {
    std::shared_lock<std::shared_mutex> hold(extraInfoLock_);
    auto found = extraInfoCache_.find(code.adcode);
    if (found != extraInfoCache_.end()) {
      out = found->second;
      return 0;
    }
  }
  RegionRecord record;
  if (regionInfo_.getRecord(code.adcode, &record) != 0) return -1;
  AreaExtraInfo info;
  buildExtraInfo(record, code, &info);
  std::unique_lock<std::shared_mutex> hold(extraInfoLock_);
  // Another thread may have stored one first; that one is kept.
  auto stored = extraInfoCache_.emplace(code.adcode, std::move(info)).first;
  // Copied from the stored entry, not from info, which emplace may have moved from even when it
  // inserted nothing. Threads that raced thus return the same record.
  out = stored->second;
  return 0;
}

// Does not use the cache: its key is the code alone and could not tell two levels of the same code
// apart.
int32_t Adcode::getAreaExtraInfo(const AdminCode& code, AreaExtraInfo& out, AreaLevel level) {
  RegionRecord record;
  if (regionInfo_.getRecordAtType(code.adcode, &record, static_cast<uint32_t>(level)) != 0) return -1;
  return buildExtraInfo(record, code, &out);
}

int32_t Adcode::getAreaInfo(uint32_t code, AreaInfo& out) {
  RegionRecord record;
  if (regionInfo_.getRecord(code, &record) != 0) {
    // On failure only this flag is written; the other fields keep what the caller had in them.
    out.valid = 0;
    return -1;
  }
  out.valid = 1;
  out.country = countryOfAreaCode(code);
  out.adcode = code;
  if (areaLevelOfType(record.type) == kAreaLevelCity) out.cityCode = code;
  out.name = regionInfo_.text(record.name);
  out.name2 = regionInfo_.text(record.name2);
  out.name3 = regionInfo_.text(record.name3);
  return 0;
}

std::vector<AreaInfo> Adcode::getSubAreaList(uint32_t code) { return regionInfo_.getSubAreaList(code); }

std::vector<AreaInfo> Adcode::getSubAreaList(uint32_t code, AreaLevel level) {
  return regionInfo_.getSubAreaList(code, static_cast<uint32_t>(level));
}

std::vector<AreaInfo> Adcode::getAreaListByType(AreaLevel level) { return regionInfo_.getAreaListByType(level); }

std::shared_ptr<const std::vector<AdCityInfo>> Adcode::getCityInfoList() { return regionInfo_.getCityInfoList(); }

int32_t Adcode::getCityInfoForAdcodeEx(uint32_t code, AdCityInfo& out) { return regionInfo_.getCityInfo(code, &out); }

int32_t Adcode::getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) {
  if (tileParser_ == nullptr) return -1;
  return tileParser_->getURsByTile(x, y, level, out);
}

// Returns the number of codes, so 0 means a cell without cities and -1 a missing tile parser, in
// which case out is not cleared.
int32_t Adcode::getAdcodesByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<AdminCode>* out) {
  if (tileParser_ == nullptr) return -1;
  out->clear();
  for (uint32_t code : cityCodesOf(*tileParser_, x, y, level)) {
    out->push_back(AdminCode{countryOfAreaCode(code), code, code});
  }
  return static_cast<int32_t>(out->size());
}

int32_t Adcode::getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) {
  if (tileParser_ == nullptr) return -1;
  return tileParser_->getTilesByUR(urId, level, out);
}

}  // namespace veld
