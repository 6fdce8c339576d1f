/*
 * Loads one tile content index store into memory and answers lookups between tiles, update regions
 * and codes from it. init reads the table into plain rows and closes the database; loadRows then
 * fills two code maps and an R-tree each for levels 14 and 15. The trees hold positions in rows_,
 * so the rows must stay put once indexed. A tile question takes candidate rectangles from a tree
 * and lets each row's bitmap decide, whereas the tile list of a region scans the rows directly.
 * Lookups are refused until a load has succeeded.
 */
#include "map_data/adcode/share_tile_ur_db_parser.h"

#include <unistd.h>

#include <utility>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/base/data_log.h"
#include "map_data/sqlite/sqlite_database.h"
#include "qtk/tile_math.h"

namespace adcode {

namespace {

constexpr const char* kRowQuery =
    "select updateRegionId, adcode, levelNumber, southWestTileId, numRows, numColumns, tileContentIndex "
    "from KpzTileContentIndexTable";
// Positions in the select list of kRowQuery; the two must change together, since columns are read
// by index.
enum RowColumn { kColUrId, kColAdcode, kColLevel, kColSouthWest, kColRows, kColColumns, kColBitmap };

// Codes whose country is not the mainland's.
constexpr int32_t kAdcodeTaiwan = 710000;
constexpr int32_t kAdcodeHongKong = 810000;
constexpr int32_t kAdcodeMacao = 820000;
constexpr int32_t kCountryTaiwan = 158;
constexpr int32_t kCountryHongKong = 344;
constexpr int32_t kCountryMacao = 446;

const char* fileOfKind(int32_t kind) {
  switch (kind) {
    case kShareIndexKindShare:
      return kShareIndexFileShare;
    case kShareIndexKindUrTile:
      return kShareIndexFileUrTile;
    case kShareIndexKindDataTile:
      return kShareIndexFileDataTile;
    default:
      return "";
  }
}

// The south-west tile of a row (the level marker is not used: a key
// without one reads as column 0, row 0).
void southWestOf(const ContentIndexRow& row, int64_t* x0, int64_t* y0) {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = static_cast<int32_t>(kShareIndexCityLevel);
  qtk::geo::MortonDecode(row.southWestTileId, x, y, level);
  *x0 = x;
  *y0 = y;
}

}  // namespace

ShareTileUrDBParser::ShareTileUrDBParser(int32_t kind) : kind_(kind) { reset(); }

// Leaves path_ alone, because init reaches this through loadRows and the path must survive. The
// trees are allocated here, so neither pointer is null after construction.
void ShareTileUrDBParser::reset() {
  initialised_ = false;
  rows_.clear();
  urToAdcode_.clear();
  adcodeToUr_.clear();
  cityTree_ = std::make_unique<CellTree>();
  countyTree_ = std::make_unique<CellTree>();
}

// With kind 1, both "/data" and "/data/" give "/data/share.kpz". A null or empty directory leaves
// the path empty, which makes init fail.
void ShareTileUrDBParser::setPath(const char* dir) {
  reset();
  path_.clear();
  std::string base = dir != nullptr ? dir : "";
  if (base.empty()) return;
  if (base.back() != '/') base += '/';
  path_ = base + fileOfKind(kind_);
}

// A failure before loadRows keeps whatever was loaded earlier; an empty table gets as far as
// loadRows and clears it.
int32_t ShareTileUrDBParser::init() {
  if (path_.empty() || access(path_.c_str(), F_OK) != 0) return -1;
  std::vector<ContentIndexRow> rows;
  {
    SqliteDatabase db(path_.c_str());
    if (!db.open(true)) return -1;
    std::unique_ptr<SqliteResultSet> result = db.execQuery(kRowQuery);
    if (result == nullptr) return -1;
    int rc = 0;
    while (result->next(&rc)) {
      ContentIndexRow row;
      row.urId = static_cast<uint16_t>(result->getInt(kColUrId));
      row.adcode = result->getInt(kColAdcode);
      row.level = static_cast<uint16_t>(result->getInt(kColLevel));
      row.southWestTileId = static_cast<uint32_t>(result->getInt(kColSouthWest));
      row.numRows = static_cast<uint16_t>(result->getInt(kColRows));
      row.numColumns = static_cast<uint16_t>(result->getInt(kColColumns));
      int size = 0;
      const void* blob = result->getBlob(kColBitmap, &size);
      // SQLite's blob memory lasts only until the statement steps on, so the bytes are copied. A
      // row without a blob keeps an empty bitmap and covers no cell.
      if (blob != nullptr && size > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(blob);
        row.bitmap.assign(bytes, bytes + size);
      }
      rows.push_back(std::move(row));
    }
    // The result set goes before its database, as SQLite does not fully close a connection with
    // live statements.
    result.reset();
    db.close();
  }
  if (loadRows(std::move(rows)) != 0) return -1;
  DBL_LOG(data_engine::kDataLogInfo, kLogTagAdcode, "ShareTileUrDBParser init success:type %d, path %s, citycount %d, ",
          kind_, path_.c_str(), rowCount());
  return 0;
}

int32_t ShareTileUrDBParser::loadRows(std::vector<ContentIndexRow> rows) {
  reset();
  if (rows.empty()) return -1;
  rows_ = std::move(rows);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const ContentIndexRow& row = rows_[i];
    // Rows of other levels stay in rows_, where getTilesByUR can still find them, but add nothing
    // to the code maps or trees.
    if (row.level != kShareIndexCityLevel && row.level != kShareIndexCountyLevel) continue;
    // On duplicates the last row wins. This runs before the size check, so a row without a
    // rectangle still translates its code.
    urToAdcode_[row.urId] = row.adcode;
    adcodeToUr_[static_cast<uint32_t>(row.adcode)] = row.urId;
    int64_t x0 = 0;
    int64_t y0 = 0;
    southWestOf(row, &x0, &y0);
    // A row without tiles, or one reaching north of row 0, has no
    // rectangle on the grid.
    if (row.numRows == 0 || row.numColumns == 0 || y0 - row.numRows + 1 < 0) continue;
    // The south-west tile has the smallest column but the largest row. From (50, 100), 20 rows by
    // 20 columns span columns 50 to 69 and rows 81 to 100. The check above keeps a negative row
    // from wrapping to a huge unsigned value.
    const uint32_t min[2] = {static_cast<uint32_t>(x0), static_cast<uint32_t>(y0 - row.numRows + 1)};
    const uint32_t max[2] = {static_cast<uint32_t>(x0 + row.numColumns - 1), static_cast<uint32_t>(y0)};
    CellTree* tree = row.level == kShareIndexCityLevel ? cityTree_.get() : countyTree_.get();
    tree->Insert(min, max, static_cast<uint32_t>(i));
  }
  initialised_ = true;
  return 0;
}

bool ShareTileUrDBParser::bitSet(const ContentIndexRow& row, uint32_t x, uint32_t y) const {
  int64_t x0 = 0;
  int64_t y0 = 0;
  southWestOf(row, &x0, &y0);
  // Signed 64-bit differences make cells west or south of the corner negative instead of wrapped.
  // With corner (50, 100) and 20 columns, cell (53, 98) is column 3, step 2, so bit 43: byte 5,
  // mask 0x10.
  const int64_t column = static_cast<int64_t>(x) - x0;
  const int64_t rowStep = y0 - static_cast<int64_t>(y);
  if (column < 0 || column >= row.numColumns || rowStep < 0 || rowStep >= row.numRows) return false;
  const uint64_t bit = static_cast<uint64_t>(rowStep) * row.numColumns + static_cast<uint64_t>(column);
  if (bit / 8 >= row.bitmap.size()) return false;
  return (row.bitmap[bit / 8] & (0x80u >> (bit % 8))) != 0;
}

int32_t ShareTileUrDBParser::getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<int32_t>* out) const {
  if (!initialised_) return -1;
  if (level > kShareIndexCountyLevel) {
    // Each level halves the coordinates, so column 403 at level 17 shifts by 3 to column 50.
    // Shifting a 32-bit value by 32 or more is undefined, hence the explicit 0.
    const uint32_t shift = level - kShareIndexCityLevel;
    x = shift < 32 ? x >> shift : 0;
    y = shift < 32 ? y >> shift : 0;
    level = kShareIndexCityLevel;
  }
  const CellTree* tree = level == kShareIndexCityLevel     ? cityTree_.get()
                         : level == kShareIndexCountyLevel ? countyTree_.get()
                                                           : nullptr;
  if (tree == nullptr) return 0;
  uint32_t hits[kShareIndexMaxHits];
  int32_t held = 0;
  const uint32_t cell[2] = {x, y};
  // The query is a single cell, which works because rectangles include both ends. Stopping once
  // the 16th hit is stored keeps the writes inside the array.
  tree->Search(cell, cell, [&](uint32_t index) {
    hits[held++] = index;
    return held < kShareIndexMaxHits;
  });
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < held; ++i) {
    if (hits[i] >= rows_.size()) continue;
    const ContentIndexRow& row = rows_[hits[i]];
    // Rectangles of neighbouring regions may overlap, so a hit counts only if the row's own bit is
    // set.
    if (bitSet(row, x, y)) kept.push_back(row.urId);
  }
  const int32_t count = static_cast<int32_t>(kept.size());
  if (out != nullptr && count > 0) *out = std::move(kept);
  return count;
}

int32_t ShareTileUrDBParser::getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) const {
  if (!initialised_) return -1;
  const ContentIndexRow* found = nullptr;
  for (const ContentIndexRow& row : rows_) {
    if (row.urId == urId && row.level == level) {
      found = &row;
      break;
    }
  }
  if (found == nullptr) return -2;
  int64_t x0 = 0;
  int64_t y0 = 0;
  southWestOf(*found, &x0, &y0);
  std::vector<uint32_t> tiles;
  // Only the bits the bitmap holds can be set.
  const uint64_t cells = static_cast<uint64_t>(found->numRows) * found->numColumns;
  // Padding bits after the last cell are ignored: 3 by 3 tiles use 9 of 16 bits. A row with zero
  // columns gives zero bits, so the divisions below never see a zero divisor.
  const uint64_t bits = cells < found->bitmap.size() * 8 ? cells : found->bitmap.size() * 8;
  for (uint64_t bit = 0; bit < bits; ++bit) {
    if ((found->bitmap[bit / 8] & (0x80u >> (bit % 8))) == 0) continue;
    // Inverse of the numbering in bitSet: bit 43 with 20 columns is again column 3, step 2.
    const int64_t x = x0 + static_cast<int64_t>(bit % found->numColumns);
    const int64_t y = y0 - static_cast<int64_t>(bit / found->numColumns);
    if (y < 0) continue;
    tiles.push_back(mortonTileId(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(level)));
  }
  const int32_t count = static_cast<int32_t>(tiles.size());
  // Unlike in getURsByTile, an empty result also replaces the caller's vector.
  if (out != nullptr) *out = std::move(tiles);
  return count;
}

int32_t ShareTileUrDBParser::getAdcodeByUrID(uint32_t urId, int32_t* country, int32_t* adcode) const {
  // The range check precedes the narrowing below, which would otherwise turn 65537 into urId 1.
  if (!initialised_ || urId > UINT16_MAX) return -1;
  auto found = urToAdcode_.find(static_cast<uint16_t>(urId));
  if (found == urToAdcode_.end() || found->second <= 0) return -1;
  const int32_t code = found->second;
  const int32_t countryOf = code == kAdcodeTaiwan     ? kCountryTaiwan
                            : code == kAdcodeHongKong ? kCountryHongKong
                            : code == kAdcodeMacao    ? kCountryMacao
                                                      : kCountryChina;
  if (country != nullptr) *country = countryOf;
  if (adcode != nullptr) *adcode = code;
  return 0;
}

uint32_t ShareTileUrDBParser::getUrIDByAdcode(int32_t adcode) const {
  if (!initialised_) return 0;
  // The same cast as in loadRows, so a negative code would still meet its own key.
  auto found = adcodeToUr_.find(static_cast<uint32_t>(adcode));
  return found != adcodeToUr_.end() ? found->second : 0;
}

}  // namespace adcode
