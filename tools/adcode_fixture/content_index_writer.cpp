/*
 * Packs text bitmaps and writes SQLite stores from nothing. Both store writers delete the file at
 * the path, open a database there and hand it to one shared helper, which creates the content
 * table and inserts the rows. The lane-level writer then adds a second table over the same
 * connection. The first step that fails ends the call with false.
 */
#include "tools/adcode_fixture/content_index_writer.h"

#include <stdio.h>

#include "map_data/sqlite/sqlite_database.h"

namespace adcode_fixture {

std::vector<uint8_t> bitsMsbFirst(const std::string& bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    // A character other than '1' leaves its bit clear. "1010000011" gives 0xA0, 0xC0: index 9
    // falls in byte 1 under the mask 0x40.
    if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  }
  return out;
}

namespace {

bool writeContentRows(SqliteDatabase& db, const std::vector<adcode::ContentIndexRow>& rows) {
  int rc = 0;
  if (!db.execUpdate("create table KpzTileContentIndexTable (updateRegionId integer, adcode integer, "
                     "levelNumber integer, southWestTileId integer, numRows integer, numColumns integer, "
                     "tileContentIndex blob)",
                     &rc)) {
    return false;
  }
  for (const adcode::ContentIndexRow& row : rows) {
    SqliteValue values[7];
    values[0].setInt(row.urId);
    values[1].setInt(row.adcode);
    values[2].setInt(row.level);
    values[3].setInt64(row.southWestTileId);
    values[4].setInt(row.numRows);
    values[5].setInt(row.numColumns);
    values[6].setBlob(row.bitmap.data(), static_cast<int>(row.bitmap.size()), true, false);
    // The insert names no columns, so this order must match the create statement. The list points
    // into `values`, which has to outlive the call.
    const SqliteValueList list = {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6]};
    if (!db.execUpdate("insert into KpzTileContentIndexTable values (?, ?, ?, ?, ?, ?, ?)", &rc, list)) return false;
  }
  return true;
}

}  // namespace

bool writeContentIndexStore(const std::string& path, const std::vector<adcode::ContentIndexRow>& rows) {
  // The table is created without "if not exists", so an old store must go first. A missing file is
  // no error here.
  remove(path.c_str());
  SqliteDatabase db(path.c_str());
  if (!db.open(false)) return false;
  if (!writeContentRows(db, rows)) return false;
  return db.close();
}

bool writeLaneDataTileIndex(const std::string& path, const std::vector<adcode::ContentIndexRow>& rows,
                            const std::vector<BmdIdRow>& bmdRows) {
  remove(path.c_str());
  SqliteDatabase db(path.c_str());
  if (!db.open(false)) return false;
  if (!writeContentRows(db, rows)) return false;
  int rc = 0;
  if (!db.execUpdate("create table KpzBmdIdTable (updateRegionId integer, adcode integer, type integer, "
                     "bmdTileList blob)",
                     &rc)) {
    return false;
  }
  for (const BmdIdRow& row : bmdRows) {
    SqliteValue values[4];
    values[0].setInt(row.updateRegionId);
    values[1].setInt(row.adcode);
    values[2].setInt(row.type);
    values[3].setBlob(row.bmdTileList.data(), static_cast<int>(row.bmdTileList.size()), true, false);
    const SqliteValueList list = {&values[0], &values[1], &values[2], &values[3]};
    if (!db.execUpdate("insert into KpzBmdIdTable values (?, ?, ?, ?)", &rc, list)) return false;
  }
  // A failed close counts as a failed write.
  return db.close();
}

}  // namespace adcode_fixture
