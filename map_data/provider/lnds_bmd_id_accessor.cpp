/*
 * Reads the avoid lists of one update region from a SQLite index file and merges them into a map
 * keyed by tile. The path is set first, through init or setShareDBPath, and guarded by a mutex;
 * query copies it, reads the region's rows and blobs into memory and closes the database before
 * buildAllMap decodes them. Merging appends, so the results of several queries can gather in one
 * map.
 */
#include "map_data/provider/lnds_bmd_id_accessor.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "map_data/base/data_log.h"
#include "map_data/lnds_blob/lnds_bmd_id_blob.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/sqlite/sqlite_database.h"
#include "qtk/host_hooks.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kBmdTagLnds = "lnds";
constexpr const char* kBmdTagTile = "lnds.tile";
constexpr int32_t kBmdLaneDataType = 36;
constexpr size_t kBmdConditionBytes = 128;
// Column positions in the select of query; the two must change together.
enum BmdColumn : int { kBmdColRegion = 0, kBmdColAdcode = 1, kBmdColType = 2, kBmdColBlob = 3 };

}  // namespace

void LndsBmdIdAccessor::init(IDataProvider* provider) {
  provider_ = provider;
  if (provider == nullptr) return;
  std::string dir;
  if (DataURFileNameHelper* names = provider->getURFileNameHelper())
    names->getFilePathForDataType(dir, kBmdLaneDataType);
  if (!dir.empty()) setShareDBPath(dir.c_str());
}

void LndsBmdIdAccessor::setShareDBPath(const char* dir) {
  if (dir == nullptr) return;
  std::string path = dir;
  // "/data/lnds" and "/data/lnds/" both give "/data/lnds/data_tile_index_v4.kpz".
  if (path.empty() || path.back() != '/') path += '/';
  path += kLndsBmdIdFile;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
  }
  DBL_LOG(data_engine::kDataLogInfo, kBmdTagLnds, "LndsBmdIdAccessor init, path=%s", path.c_str());
}

std::string LndsBmdIdAccessor::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

bool LndsBmdIdAccessor::query(int32_t regionId, std::map<uint32_t, TileAvoidIdList>& avoidMap) {
  const std::string file = path();
  struct stat info;
  if (file.empty() || stat(file.c_str(), &info) != 0) return false;
  // The condition holds a number only.
  char condition[kBmdConditionBytes];
  // The longest text, for -2147483648, has 26 characters and fits the buffer.
  snprintf(condition, sizeof(condition), "updateRegionId=%d", regionId);
  const std::string sql =
      std::string("select updateRegionId, adcode, type, bmdTileList from ") + kLndsBmdIdTable + " where " + condition;
  std::vector<BmdIdBlobStruct> rows;
  std::vector<std::vector<uint8_t>> blobs;
  {
    SqliteDatabase db(file.c_str());
    if (!db.open(true)) return false;
    std::unique_ptr<SqliteResultSet> result = db.execQuery(sql.c_str());
    if (result == nullptr) return false;
    int rc = 0;
    while (result->next(&rc)) {
      BmdIdBlobStruct row;
      row.updateRegionId = result->getInt(kBmdColRegion);
      row.adcode = result->getInt(kBmdColAdcode);
      row.type = result->getInt(kBmdColType);
      int size = 0;
      const void* blob = result->getBlob(kBmdColBlob, &size);
      const uint8_t* bytes = static_cast<const uint8_t*>(blob);
      // The bytes are copied because SQLite keeps a blob valid only until the statement moves on.
      // A null or empty blob still adds an entry, which keeps blobs[i] matched with rows[i].
      blobs.emplace_back(bytes != nullptr && size > 0 ? std::vector<uint8_t>(bytes, bytes + size)
                                                      : std::vector<uint8_t>());
      rows.push_back(row);
    }
    // The statement goes before its connection, which SQLite will not close normally while a
    // statement is open.
    result.reset();
    db.close();
  }
  if (rows.empty()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The rows borrow from blobs, which must stay unchanged until buildAllMap returns.
    rows[i].bmdTileList = blobs[i].empty() ? nullptr : blobs[i].data();
    rows[i].length = static_cast<uint32_t>(blobs[i].size());
  }
  buildAllMap(rows.data(), static_cast<int32_t>(rows.size()), avoidMap);
  // True means that rows were found; their blobs may still have failed to decode.
  return true;
}

void LndsBmdIdAccessor::buildAllMap(const BmdIdBlobStruct* rows, int32_t count,
                                    std::map<uint32_t, TileAvoidIdList>& avoidMap) {
  for (int32_t r = 0; r < count; ++r) {
    const BmdIdBlobStruct& row = rows[r];
    BmdIdTileRecord* record = nullptr;
    const int32_t status = DecodeBlobWithRetry(row.bmdTileList, row.length, &record);
    if (status != 0 || record == nullptr) {
      DBL_LOG(data_engine::kDataLogError, kBmdTagTile, "parse bmdid tile failed! ur:%d,decodeRet %d",
              row.updateRegionId, status);
      if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
        sink->Log(data_engine::kDataLogModuleDbl, kBmdTagTile, __func__, __LINE__, 0,
                  data_engine::kDataHostSinkErrorLevel, "parse bmdid tile failed! ur:%d,decodeRet %d",
                  row.updateRegionId, status);
      }
      continue;
    }
    for (uint32_t e = 0; e < record->entryCount; ++e) {
      const BmdIdEntry& entry = record->entries[e];
      // Creates the key on first sight, even when the entry has no ids or the row's type is
      // unknown. Under one key, a type 1 row with ids {10, 11} and a type 2 row with {12} give
      // firstIds {10, 11} and secondIds {12}. Repeated ids are kept.
      TileAvoidIdList& lists = avoidMap[entry.key];
      for (uint16_t i = 0; i < entry.idCount; ++i) {
        if (row.type == kLndsBmdIdTypeFirst) {
          lists.firstIds.push_back(entry.ids[i]);
        } else if (row.type == kLndsBmdIdTypeSecond) {
          lists.secondIds.push_back(entry.ids[i]);
        } else {
          DBL_LOG(data_engine::kDataLogWarning, kBmdTagTile, "parse bmdid tile type error");
        }
      }
    }
    // The lists hold copies of the ids, so nothing in avoidMap points into the record.
    free(record);
  }
}

}  // namespace lnds
}  // namespace veld
