/*
 * Loads one region's tile map blob, checks it, and answers which areas cover a cell and which
 * cells an area covers. init must return 0 before any query runs: it fills the blob, levels, trees
 * and, for the nation, the UR table, which the const queries then only read. A cell query goes
 * from level id to level index, through that level's R-tree for box hits, and then through inCity
 * for the exact shape. The update-region queries add a translation between urId and adcode.
 */
#include "map_data/adcode/tile_map_parser.h"

#include <algorithm>
#include <utility>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/le_bytes.h"
#include "map_data/base/data_log.h"
#include "qtk/tile_math.h"

namespace adcode {

namespace {

const uint8_t* bytesOf(const Bytes& blob) { return reinterpret_cast<const uint8_t*>(blob.get()); }

}  // namespace

TileMapParser::TileMapParser(DataPersistence* persistence, uint32_t region)
    : persistence_(persistence), region_(region) {}

// The status is written on success as well as on failure. Only a parser whose init returned 0 is
// handed out, so holders can query it at once.
std::shared_ptr<TileMapParser> TileMapParser::getParser(DataPersistence* persistence, uint32_t region,
                                                        int32_t* status) {
  std::shared_ptr<TileMapParser> parser = std::make_shared<TileMapParser>(persistence, region);
  const int32_t result = parser->init();
  if (status != nullptr) *status = result;
  if (result == 0) return parser;
  if (region == kRegionNation) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "TileMapParser::getParser:%d", result);
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "TileMapParser::getParser:%d %d", static_cast<int32_t>(region),
            result);
  }
  return nullptr;
}

int32_t TileMapParser::init() {
  if (persistence_ == nullptr) return -1;
  Bytes blob;
  int32_t len = 0;
  const int32_t read = persistence_->readRegionTileMap(static_cast<int32_t>(region_), &blob, &len);
  if (read != 0 || blob == nullptr || len < 0) {
    // A read that reports success but gives no blob, or a negative length, has no error status of
    // its own and becomes -1.
    const int32_t status = read != 0 ? read : -1;
    if (region_ == kRegionNation) {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "TileMapParser::init:%d", status);
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "TileMapParser::init:%d %d", static_cast<int32_t>(region_),
              status);
    }
    return status;
  }
  // checkDataBufValid works on blob_ and length_, so both are set before it runs and emptied again
  // when it fails.
  blob_ = std::move(blob);
  length_ = static_cast<uint64_t>(len);
  if (!checkDataBufValid()) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagInit, "TileMapParser::init: checkDataBufValid failed");
    blob_.reset();
    length_ = 0;
    levels_.clear();
    return -1;
  }
  // A level without records still gets a tree, so trees_[i] belongs to levels_[i] and one index
  // serves both. The trees hold only record indexes; a hit is decoded from the blob again.
  for (size_t i = 0; i < levels_.size(); ++i) {
    std::unique_ptr<Tree> tree = std::make_unique<Tree>();
    for (uint32_t r = 0; r < levels_[i].recordCount; ++r) {
      const TileMapCity city = record(i, r);
      const uint32_t min[2] = {city.minX, city.minY};
      const uint32_t max[2] = {city.maxX, city.maxY};
      tree->Insert(min, max, r);
    }
    trees_.push_back(std::move(tree));
  }
  if (region_ == kRegionNation) {
    const uint8_t* table = bytesOf(blob_) + header_.urTableOffset;
    // cityTotal entries are copied although look-ups stop at urCount. checkDataBufValid has
    // already shown that this range lies inside the blob.
    urTable_.resize(header_.cityTotal);
    for (uint32_t i = 0; i < header_.cityTotal; ++i) {
      const uint8_t* entry = table + static_cast<uint64_t>(i) * kTileMapUrEntryBytes;
      urTable_[i].adcode = readLe32(entry);
      urTable_[i].urId = static_cast<uint16_t>(entry[4] | (entry[5] << 8));
    }
  }
  return 0;
}

bool TileMapParser::checkDataBufValid() {
  if (length_ < kTileMapHeaderBytes) return false;
  const uint8_t* base = bytesOf(blob_);
  const TileMapHeader header = TileMapHeader::decode(base);
  if (header.levelCount > kTileMapMaxLevels) return false;
  // With 3 levels the blob needs at least 24 + 3 * 12 = 60 bytes before the level entries can be
  // decoded.
  if (kTileMapHeaderBytes + static_cast<uint64_t>(header.levelCount) * kTileMapLevelBytes > length_) return false;
  std::vector<TileMapLevel> levels;
  for (uint32_t i = 0; i < header.levelCount; ++i) {
    const TileMapLevel level = TileMapLevel::decode(base + kTileMapHeaderBytes + i * kTileMapLevelBytes);
    if (level.recordCount > kTileMapMaxRecords) return false;
    // Summed in 64 bits, because an offset near 2^32 plus up to 10,000 * 28 = 280,000 bytes would
    // wrap in 32 bits and pass. record() relies on this check and makes none itself.
    if (static_cast<uint64_t>(level.recordsOffset) + static_cast<uint64_t>(level.recordCount) * kTileMapCityBytes >
        length_) {
      return false;
    }
    for (uint32_t r = 0; r < level.recordCount; ++r) {
      const TileMapCity city =
          TileMapCity::decode(base + level.recordsOffset + static_cast<uint64_t>(r) * kTileMapCityBytes);
      // Equal corners are a box of one cell and pass. The tree insertion and the unsigned width
      // and height in getTilesByUR need min <= max.
      if (city.maxX < city.minX || city.maxY < city.minY) return false;
    }
    levels.push_back(level);
  }
  if (region_ == kRegionNation) {
    if (static_cast<uint64_t>(header.cityTotal) * kTileMapUrEntryBytes + header.urTableOffset > length_) return false;
    // Only copied entries may be searched.
    if (header.urCount > header.cityTotal) return false;
  }
  // The members are assigned only after the last check, so a refused blob leaves no partial header
  // or level list.
  header_ = header;
  levels_ = std::move(levels);
  return true;
}

TileMapCity TileMapParser::record(size_t level, uint32_t index) const {
  return TileMapCity::decode(bytesOf(blob_) + levels_[level].recordsOffset +
                             static_cast<uint64_t>(index) * kTileMapCityBytes);
}

int32_t TileMapParser::levelIndexOf(uint32_t levelId) const {
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (levels_[i].levelId == levelId) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TileMapParser::inCity(uint32_t x, uint32_t y, const TileMapCity& city) const {
  // This must precede the subtraction below, which is unsigned and would turn an offset past the
  // end into a huge byte count. An offset equal to length_ passes with 0 bytes available.
  if (city.shapeOffset > length_) return false;
  return tileMapShapeContains(city, bytesOf(blob_) + city.shapeOffset, length_ - city.shapeOffset, x, y);
}

int32_t TileMapParser::getAdcodes(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out) const {
  if (persistence_ == nullptr) return kNoPersistence;
  const int32_t level = levelIndexOf(levelId);
  if (level < 0) return kNoLevel;
  uint32_t hits[kTileMapMaxCandidates];
  int32_t held = 0;
  const uint32_t cell[2] = {x, y};
  // The cap counts box hits, before shapes are tested. The 16th hit fills hits[15], and returning
  // false then ends the search, which keeps the writes inside the array.
  trees_[level]->Search(cell, cell, [&](uint32_t index) {
    hits[held++] = index;
    return held < kTileMapMaxCandidates;
  });
  std::vector<uint32_t> codes;
  for (int32_t i = 0; i < held; ++i) {
    if (hits[i] >= header_.cityTotal || hits[i] >= levels_[level].recordCount) continue;
    const TileMapCity city = record(static_cast<size_t>(level), hits[i]);
    if (inCity(x, y, city)) codes.push_back(city.adcode);
  }
  const int32_t count = static_cast<int32_t>(codes.size());
  if (out != nullptr) *out = std::move(codes);
  return count;
}

int32_t TileMapParser::getURsByTile(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out) const {
  std::vector<uint32_t> codes;
  const int32_t count = getAdcodes(x, y, levelId, &codes);
  if (count <= 0) {
    // An error status passes through with `out` untouched, while a cell without areas clears it.
    if (count == 0 && out != nullptr) out->clear();
    return count;
  }
  std::vector<uint32_t> urIds;
  for (uint32_t code : codes) {
    const uint32_t urId = getUrIDByAdcode(code);
    if (urId != 0) urIds.push_back(urId);
  }
  // Counts the ids kept, so the result can be 0 for a cell that does have areas.
  const int32_t kept = static_cast<int32_t>(urIds.size());
  if (out != nullptr) *out = std::move(urIds);
  return kept;
}

int32_t TileMapParser::getTilesByUR(uint32_t urId, uint32_t levelId, std::vector<uint32_t>* out) const {
  if (persistence_ == nullptr) return kNoPersistence;
  const int32_t level = levelIndexOf(levelId);
  if (level < 0) return kNoLevel;
  const uint32_t adcode = getAdcodeByUrID(urId);
  // The UR table is filled for the nation map only, so a parser of another region answers kNoArea
  // here for every urId.
  if (adcode == 0 || adcode > static_cast<uint32_t>(INT32_MAX)) return kNoArea;
  for (uint32_t r = 0; r < levels_[level].recordCount; ++r) {
    const TileMapCity city = record(static_cast<size_t>(level), r);
    if (city.adcode != adcode) continue;
    // A full box has 65,536 * 65,536 = 2^32 cells, one more than 32 bits can hold, hence the
    // widening. A box of 2,048 by 2,048 is exactly 4,194,304 cells and still passes the limit.
    const uint64_t cells =
        (static_cast<uint64_t>(city.maxX) - city.minX + 1) * (static_cast<uint64_t>(city.maxY) - city.minY + 1);
    if (cells > kTileMapMaxAreaCells) return kNoRecord;
    std::vector<uint32_t> tiles;
    const uint64_t available = city.shapeOffset <= length_ ? length_ - city.shapeOffset : 0;
    const uint8_t* shape = city.shapeOffset <= length_ ? bytesOf(blob_) + city.shapeOffset : nullptr;
    forEachShapeCell(city, shape, available, [&](uint32_t x, uint32_t y) {
      tiles.push_back(mortonTileId(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(levelId)));
    });
    const int32_t count = static_cast<int32_t>(tiles.size());
    if (out != nullptr) *out = std::move(tiles);
    return count;
  }
  return kNoRecord;
}

// A level without records counts as missing, so a caller can turn to another map instead of
// querying one that has nothing to give.
bool TileMapParser::hasLevel(uint32_t levelId) const {
  for (const TileMapLevel& level : levels_) {
    if (level.levelId == levelId && level.recordCount > 0) return true;
  }
  return false;
}

uint32_t TileMapParser::getUrIDByAdcode(uint32_t adcode) const {
  const uint32_t searched = std::min<uint32_t>(header_.urCount, static_cast<uint32_t>(urTable_.size()));
  size_t lo = 0;
  size_t hi = searched;
  // Narrows to the first entry not below adcode. For 120000 in {110000, 120000, 130000}: mid 1 is
  // not below, so hi = 1; mid 0 is below, so lo = 1, and entry 1 matches. An adcode above all
  // entries ends with lo == searched, which the return tests before reading the table.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (urTable_[mid].adcode < adcode) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < searched && urTable_[lo].adcode == adcode ? urTable_[lo].urId : 0;
}

uint32_t TileMapParser::getAdcodeByUrID(uint32_t urId) const {
  const uint16_t wanted = static_cast<uint16_t>(urId);
  const uint32_t searched = std::min<uint32_t>(header_.urCount, static_cast<uint32_t>(urTable_.size()));
  // The table is sorted by adcode, not by urId, so this direction needs a linear scan.
  for (uint32_t i = 0; i < searched; ++i) {
    if (urTable_[i].urId == wanted) return urTable_[i].adcode;
  }
  return 0;
}

}  // namespace adcode
