/*
 * Answers which areas contain a tile cell by narrowing in two stages: a level's R-tree yields
 * candidate bounding boxes, then each candidate's shape is tested exactly. init must succeed
 * first; it loads the header and level records that the later steps rely on. File reads go through
 * readBytes, which hides whether the bytes come from the container or from a blob in memory.
 * Trees, area records and shapes are guarded by three separate mutexes, so a slow read of one kind
 * does not block the others.
 */
#include "map_data/adcode/overseas_tile_map_parser.h"

#include <algorithm>
#include <utility>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/base/data_log.h"

namespace adcode {

// Reads nothing yet; init does the loading. The persistence pointer is not owned and must outlive
// the parser, as region 0 keeps reading through it.
OverseasTileMapParser::OverseasTileMapParser(DataPersistence* persistence, uint32_t region)
    : persistence_(persistence),
      region_(region),
      recordCache_(kOverseasRecordCacheSize),
      shapeCache_(kOverseasShapeCacheSize) {}

OverseasTileMapParser::~OverseasTileMapParser() {
  recordCache_.clear();
  shapeCache_.clear();
}

std::unique_ptr<OverseasTileMapParser> OverseasTileMapParser::getParser(DataPersistence* persistence, uint32_t region,
                                                                        int32_t* status) {
  auto parser = std::make_unique<OverseasTileMapParser>(persistence, region);
  *status = parser->init();
  if (*status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::getParser:%d", *status);
    // The parser that failed is destroyed on this return, so callers never receive one that is
    // half initialised.
    return nullptr;
  }
  return parser;
}

// *out is cleared first, so it is empty after any failure. On success it holds exactly len bytes,
// which the decoders rely on.
int32_t OverseasTileMapParser::readBytes(uint32_t off, uint32_t len, std::vector<uint8_t>* out) const {
  out->clear();
  if (region_ != kRegionNation) {
    // Summed in 64 bits: offset 4294967295 plus length 2 would wrap to 1 in 32 bits and pass the
    // check.
    if (static_cast<uint64_t>(off) + len > blob_.size()) return kGStatusOutOfRange;
    out->assign(blob_.begin() + off, blob_.begin() + off + len);
    return 0;
  }
  if (off > static_cast<uint32_t>(INT32_MAX) || len > static_cast<uint32_t>(INT32_MAX)) return kGStatusOutOfRange;
  Bytes bytes;
  const int32_t status = persistence_->readTileDataByOff(static_cast<int32_t>(off), static_cast<int32_t>(len), &bytes);
  if (status != 0) return status;
  // A missing buffer is an error only when bytes were asked for; a zero-length read succeeds with
  // an empty vector.
  if (len > 0 && bytes == nullptr) return kGStatusOutOfRange;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
  if (len > 0) out->assign(data, data + len);
  return 0;
}

// Works from the outside in: blob, header, level records, then the top trees. Each count is
// checked before it sizes the next read.
int32_t OverseasTileMapParser::init() {
  if (persistence_ == nullptr) return -1;
  if (region_ != kRegionNation) {
    Bytes bytes;
    int32_t length = 0;
    const int32_t status = persistence_->readRegionTileMap(static_cast<int32_t>(region_), &bytes, &length);
    if (status != 0) {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::init:%d", status);
      return status;
    }
    // An empty blob is not refused here; the header read that follows then fails with
    // kGStatusOutOfRange.
    if (bytes != nullptr && length > 0) {
      const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
      blob_.assign(data, data + length);
    }
  }
  std::vector<uint8_t> head;
  int32_t status = readBytes(0, kTileMapHeaderBytes, &head);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::init:%d adcode::TileMapHeader failed",
            status);
    return status;
  }
  header_ = TileMapHeader::decode(head.data());
  // Limits the level count before it is multiplied into a read length.
  if (header_.levelCount > kTileMapMaxLevels) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "%s", "OverseasTileMapParser::init: checkDataBufValid failed");
    return -1;
  }
  std::vector<uint8_t> levelBytes;
  status = readBytes(kTileMapHeaderBytes, header_.levelCount * kTileMapLevelBytes, &levelBytes);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::init:%d adcode::TileMapLevel failed",
            status);
    return status;
  }
  levels_.clear();
  for (uint32_t i = 0; i < header_.levelCount; ++i) {
    TileMapLevel level = TileMapLevel::decode(levelBytes.data() + i * kTileMapLevelBytes);
    // The same check for records: loadRtreeDataByLevel multiplies this count by the record size.
    if (level.recordCount > kTileMapMaxRecords) {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "%s", "OverseasTileMapParser::init: checkDataBufValid failed");
      return -1;
    }
    levels_.push_back(level);
  }
  std::lock_guard<std::mutex> hold(treeMutex_);
  // One slot per level record, indexed by position in levels_, not by level id.
  trees_.reset(new std::atomic<const Tree*>[levels_.size()]);
  ownedTrees_.clear();
  ownedTrees_.resize(levels_.size());
  // Needed because new[] may leave the atomics without a defined value, and treeOf takes null to
  // mean not yet built.
  for (size_t i = 0; i < levels_.size(); ++i) trees_[i].store(nullptr);
  // The trees of the highest level at once, the others when first asked.
  const uint32_t top = maxLevel();
  for (size_t i = 0; i < levels_.size(); ++i) {
    // Compares ids, not positions, so the levels may come in any order and several sharing the top
    // id all get a tree.
    if (levels_[i].levelId != top) continue;
    auto tree = std::make_unique<Tree>();
    if (loadRtreeDataByLevel(i, tree.get()) != 0) return -1;
    trees_[i].store(tree.get(), std::memory_order_release);
    ownedTrees_[i] = std::move(tree);
    ++treesBuilt_;
  }
  // Set last: until init succeeds it stays 0, and getAdcodes answers kNoLevel instead of touching
  // tree slots that are not ready.
  levelSlots_ = levels_.size();
  return 0;
}

uint32_t OverseasTileMapParser::maxLevel() const {
  uint32_t top = 0;
  for (const TileMapLevel& level : levels_) top = std::max(top, level.levelId);
  return top;
}

// Takes no lock itself; init and treeOf call it with treeMutex_ held and pass a tree that no other
// thread can see yet.
int32_t OverseasTileMapParser::loadRtreeDataByLevel(size_t level, Tree* tree) const {
  const TileMapLevel& entry = levels_[level];
  std::vector<uint8_t> records;
  const int32_t status = readBytes(entry.recordsOffset, entry.recordCount * kTileMapCityBytes, &records);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::loadRtreeDataByLevel:level %d failed",
            static_cast<int32_t>(entry.levelId));
    return status;
  }
  for (uint32_t i = 0; i < entry.recordCount; ++i) {
    const TileMapCity city = TileMapCity::decode(records.data() + i * kTileMapCityBytes);
    if (city.maxX < city.minX || city.maxY < city.minY) continue;  // an empty box holds no cell
    const uint32_t min[2] = {city.minX, city.minY};
    const uint32_t max[2] = {city.maxX, city.maxY};
    // The tree stores the record's index within the level, not its adcode, so that a hit can later
    // be read back through getTileMapCity.
    tree->Insert(min, max, i);
  }
  return 0;
}

const OverseasTileMapParser::Tree* OverseasTileMapParser::treeOf(size_t level, int32_t* status) {
  // The usual path takes no lock; acquire pairs with the release store below, making the whole
  // tree visible along with its pointer.
  const Tree* tree = trees_[level].load(std::memory_order_acquire);
  if (tree != nullptr) return tree;
  std::lock_guard<std::mutex> hold(treeMutex_);
  // Checked again because another thread may have built the tree while this one waited for the
  // mutex.
  tree = trees_[level].load(std::memory_order_acquire);
  if (tree != nullptr) return tree;
  auto built = std::make_unique<Tree>();
  // A failed build leaves the slot null, so a later query tries again.
  if (loadRtreeDataByLevel(level, built.get()) != 0) {
    *status = kNoPersistence;
    return nullptr;
  }
  tree = built.get();
  // Ownership is stored before the pointer is published. Moving the unique_ptr does not move the
  // tree, so the raw pointer stays valid.
  ownedTrees_[level] = std::move(built);
  trees_[level].store(tree, std::memory_order_release);
  ++treesBuilt_;
  return tree;
}

// Copies the record out, so the caller's copy does not depend on the cache entry. Failed reads are
// not cached.
bool OverseasTileMapParser::getTileMapCity(size_t level, uint32_t index, TileMapCity* record) {
  std::lock_guard<std::mutex> hold(recordMutex_);
  // The level position fills the bits from 24 up and the index those below: level 2, index 5 gives
  // 33554432 + 5 = 33554437. Indexes must stay below 16777216, or keys of different levels could
  // collide.
  const uint32_t key = (static_cast<uint32_t>(level) << kOverseasRecordKeyLevelShift) | index;
  std::shared_ptr<const TileMapCity> cached;
  if (recordCache_.get(key, &cached)) {
    *record = *cached;
    return true;
  }
  std::vector<uint8_t> bytes;
  // Computed in 64 bits so that an offset past the 32-bit range is refused below instead of
  // wrapping to another record.
  const uint64_t at = static_cast<uint64_t>(levels_[level].recordsOffset) + uint64_t(index) * kTileMapCityBytes;
  const int32_t status =
      at > UINT32_MAX ? kGStatusOutOfRange : readBytes(static_cast<uint32_t>(at), kTileMapCityBytes, &bytes);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::init:%d adcode::TileMapCity failed",
            status);
    return false;
  }
  auto city = std::make_shared<const TileMapCity>(TileMapCity::decode(bytes.data()));
  recordCache_.put(key, city, 1);
  *record = *city;
  return true;
}

bool OverseasTileMapParser::inCity(uint32_t x, uint32_t y, uint32_t levelId, const TileMapCity& record) {
  // Held through the read and the containment test, so shape tests run one at a time.
  std::lock_guard<std::mutex> hold(shapeMutex_);
  // The key includes offset and length, so areas that share an adcode but have different shapes
  // get separate entries.
  const ShapeKey key{record.adcode, levelId, record.shapeOffset, record.shapeLength};
  ShapeBytes shape;
  if (!shapeCache_.get(key, &shape)) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const int32_t status = readBytes(record.shapeOffset, record.shapeLength, bytes.get());
    if (status != 0) {
      DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "OverseasTileMapParser::inCity:%d", status);
      return false;
    }
    shape = bytes;
    shapeCache_.put(key, shape, 1);
  }
  return tileMapShapeContains(record, shape->data(), shape->size(), x, y);
}

// Returns the number of codes, with 0 meaning that no area contains the cell; negative values are
// errors. Codes follow the tree's search order and are not made unique.
int32_t OverseasTileMapParser::getAdcodes(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out) {
  if (persistence_ == nullptr) return kNoPersistence;
  size_t level = 0;
  while (level < levels_.size() && levels_[level].levelId != levelId) ++level;
  if (level == levels_.size() || level >= levelSlots_) return kNoLevel;
  int32_t status = 0;
  const Tree* tree = treeOf(level, &status);
  if (tree == nullptr) return status;
  std::vector<uint32_t> hits;
  hits.reserve(kOverseasMaxCandidates);
  const uint32_t cell[2] = {x, y};
  // The cell serves as both corners of the search box. Returning false ends the search once the
  // 256th candidate is stored.
  tree->Search(cell, cell, [&hits](uint32_t index) {
    hits.push_back(index);
    return hits.size() < static_cast<size_t>(kOverseasMaxCandidates);
  });
  std::vector<uint32_t> codes;
  for (uint32_t index : hits) {
    // An index at or beyond the header's total is passed over without a read.
    if (index >= header_.cityTotal) continue;
    TileMapCity record;
    if (!getTileMapCity(level, index, &record)) continue;  // an unread record contains nothing
    if (inCity(x, y, levelId, record)) codes.push_back(record.adcode);
  }
  // Replaces the earlier contents of *out; when nothing matches they stay, so callers should go by
  // the return value.
  if (out != nullptr && !codes.empty()) *out = codes;
  return static_cast<int32_t>(codes.size());
}

int32_t OverseasTileMapParser::getTilesByUR(uint32_t /*urId*/, uint32_t /*levelId*/, std::vector<uint32_t>* /*out*/) {
  return 0;
}

}  // namespace adcode
