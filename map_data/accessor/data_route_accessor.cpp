/*
 * Reads the routing tables of the offline region files and turns their rows into records for the
 * caller. A read raises the busy count, answers 4 while an offline update runs, and then either
 * goes through the base class or resolves a table and queries the store directly. Results are the
 * read-state numbers even where the return type is a plain integer. Region pairs are kept in a
 * table of their own under mPairMutex, beside the memory tile cache. After the region files
 * change, clearCaches has to run, or pairs of the old files would still be answered.
 */
#include "map_data/accessor/data_route_accessor.h"

#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "map_data/engine/busy_wait.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/strings.h"

namespace veld {

namespace {

constexpr uint8_t kPairDataType = 10;
constexpr uint8_t kLinkDataType = 11;
constexpr uint8_t kLinkRowDataType = 12;
constexpr uint8_t kKeyedBlobDataType = 13;
constexpr uint8_t kAllRowsDataTypeA = 17;
constexpr uint8_t kNamedRecordDataType = 18;
constexpr uint8_t kAllRowsDataTypeB = 19;
// Region number for the tables that are read without a region of the caller's choice, those of
// data types 17 and 18.
constexpr int16_t kRegionNone = 0;
// The link table's optional direction column.
constexpr const char* kDirectionColumn = "fdir";
constexpr const char* kBtiColumn = "bti";
constexpr const char* kCpiColumn = "cpi";
constexpr const char* kAukColumn = "auk";
constexpr const char* kDjtColumn = "djt";
constexpr const char* kEiiColumn = "eii";
// Entries are filled by column name, so the order here affects the query text and not the result.
constexpr const char* kLinkColumns[] = {kAukColumn, kDjtColumn, kEiiColumn};
// The routing data types that an offline update of routing data clears from
// the memory tile cache.
constexpr int32_t kClearedTypesFirst = 8;
// Both ends of the range are cleared, so 19 is included.
constexpr int32_t kClearedTypesLast = 19;
constexpr int32_t kClearedTypesExtra[] = {36, 37};

// "a=? and b=? ..." with the names quoted.
bool buildCondition(const std::vector<const char*>& columns, std::string& condition) {
  // The columns bti and cpi give a condition of the form bti=? and cpi=?, with each name quoted.
  // The placeholders carry no names, so the caller must bind its values in the order of this list.
  // On false the text is unfinished and must not be used.
  condition.clear();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) condition += " and ";
    if (!sqlAppendIdentifier(&condition, columns[i])) return false;
    condition += "=?";
  }
  return true;
}

// The names of a column list "a, b as c": the result names (alias when one
// is given).
std::vector<std::string> resultNames(const std::string& columns) {
  std::vector<std::string> names;
  size_t start = 0;
  // The end position itself is allowed, so a list that ends in a comma yields one more, empty
  // item, which is dropped below. The last item sets start to size + 1, which ends the loop.
  while (start <= columns.size()) {
    size_t end = columns.find(',', start);
    if (end == std::string::npos) end = columns.size();
    std::string item = columns.substr(start, end - start);
    // From "a, b as c" this yields a and c, since rows are keyed by the alias. The match is for
    // lower-case as with a space on each side, and the 4 skips exactly those characters. An item
    // must not contain a comma of its own.
    const size_t alias = item.rfind(" as ");
    if (alias != std::string::npos) item = item.substr(alias + 4);
    const size_t first = item.find_first_not_of(' ');
    const size_t last = item.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(item.substr(first, last - first + 1));
    start = end + 1;
  }
  return names;
}

int64_t valueOf(const std::map<std::string, int64_t>& row, const std::string& name) {
  auto found = row.find(name);
  // A missing column and a stored 0 look the same to the caller.
  return found == row.end() ? 0 : found->second;
}

}  // namespace

// Gives back the hold that getNamedRecords took with retainBlobBuffer. The buffer is freed when no
// hold is left, so another holder can outlive the record; it must come from malloc.
NamedRecord::~NamedRecord() {
  if (blob != nullptr && releaseBlobBuffer(blob) <= 0) free(blob);
}

DataRouteAccessorImp::DataRouteAccessorImp(IDataProvider* provider) : DataAccessorImp(provider) {}

DataRouteAccessorImp::~DataRouteAccessorImp() = default;

TileDataFlag DataRouteAccessorImp::getURTileData(int32_t tileId, int16_t urId, int32_t dataType, TileData* tileData,
                                                 bool useCache, int32_t handlerMode) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating() || isOfflineUpdating()) return kTileDataFlagUpdating;
  if (tileData == nullptr) return kTileDataFlagNothing;
  const TileDataFlag result = getTileData(static_cast<uint32_t>(tileId), urId, static_cast<uint8_t>(dataType), tileData,
                                          useCache, useCache, false, handlerMode, false, nullptr, nullptr);
  // The level field gets the region number whatever the read gave, so level() of such a tile must
  // not be taken for a zoom level.
  tileData->setLevel(urId);
  return result;
}

int32_t DataRouteAccessorImp::getPairedRegion(int32_t urId, int32_t id, PairAnswer* answer) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  if (answer == nullptr) return kTileDataFlagNothing;
  // The lock is held across the load as well, so a second thread asking about the same region
  // waits and then finds the pairs in the table.
  std::lock_guard<std::mutex> guard(mPairMutex);
  if (mPairTable) {
    auto known = mPairTable->find(id);
    if (known != mPairTable->end()) {
      // Each entry maps an id to the region it was loaded for and that region's partner, and it
      // answers from both sides. If region 5 was loaded with id 100 paired to 9, asking for region
      // 9 and id 100 gives 5 without reading region 9. A region that is neither of the two falls
      // through to a load.
      const int32_t loadedFor = known->second.first;
      const int32_t partner = known->second.second;
      if (urId == loadedFor) {
        *answer = PairAnswer{1, partner};
        return kTileDataFlagValid;
      }
      if (urId == partner) {
        *answer = PairAnswer{1, loadedFor};
        return kTileDataFlagValid;
      }
    }
  }
  *answer = PairAnswer{};
  if (!mPairTable) mPairTable = std::make_unique<PairTable>();
  std::unique_ptr<IntPairMap> keys = getAllKeys(static_cast<int16_t>(urId), kPairDataType);
  // A region without keys gives 0, whereas one that has keys but not this id gives 1.
  if (!keys || keys->empty()) return kTileDataFlagNothing;
  int32_t result = kTileDataFlagInvalid;
  for (const auto& entry : *keys) {
    // All pairs of the region are stored, not just the one asked for, so the loop runs on after a
    // match. An id has one entry: loading another region with the same id replaces the earlier
    // pair.
    const int16_t partner = entry.second.second;
    (*mPairTable)[entry.first] = {static_cast<int16_t>(urId), partner};
    if (entry.first == id) {
      *answer = PairAnswer{1, partner};
      result = kTileDataFlagValid;
    }
  }
  return result;
}

int32_t DataRouteAccessorImp::getAllRowsOfType17(TileDataSet* set) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  // Data type 17 is read for region 0, while data type 19 below takes the caller's region.
  return getAllBlobs(set, kAllRowsDataTypeA, kRegionNone);
}

int32_t DataRouteAccessorImp::getAllRowsOfType19(int32_t urId, TileDataSet* set) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  return getAllBlobs(set, kAllRowsDataTypeB, static_cast<int16_t>(urId));
}

int32_t DataRouteAccessorImp::getNamedRecords(std::unique_ptr<NamedRecord[]>& list, int32_t* count) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  // Old records are dropped before the table is looked up, so a failed read leaves an empty list
  // and a count of 0. During an update the method has already returned and both are untouched.
  list.reset();
  if (count != nullptr) *count = 0;
  StoreTarget target;
  if (getStore() == nullptr || !resolveTarget(kNamedRecordDataType, kRegionNone, true, false, 0, nullptr, target) ||
      !target.exists) {
    return kTileDataFlagNothing;
  }
  int32_t made = 0;
  // Columns: key, (unused), name text, blob, value.
  getStore()->queryTextBlobRecords("", target.valueColumn, target.table, target.path, nullptr,
                                   [&](TextBlobRecord* rows, int n) -> intptr_t {
                                     // No rows leaves made at 0, and so does a failed allocation
                                     // of the list; both end as state 1.
                                     if (n <= 0) return 0;
                                     list.reset(new (std::nothrow) NamedRecord[static_cast<size_t>(n)]);
                                     if (!list) return 0;
                                     for (int i = 0; i < n; ++i) {
                                       NamedRecord& record = list[static_cast<size_t>(i)];
                                       record.key = rows[i].column0;
                                       qtk::Utf8Decode(rows[i].column2, record.name, kNamedRecordNameUnits);
                                       if (rows[i].column3 != nullptr && rows[i].column3_length > 0) {
                                         // The bytes are copied so that the record does not depend
                                         // on the query's row after the callback. If the
                                         // allocation fails, the record is still listed, with its
                                         // other fields filled.
                                         void* copy = malloc(static_cast<size_t>(rows[i].column3_length));
                                         if (copy != nullptr) {
                                           memcpy(copy, rows[i].column3, static_cast<size_t>(rows[i].column3_length));
                                           // This hold is what the record's destructor releases;
                                           // the two calls must stay paired.
                                           retainBlobBuffer(copy);
                                           record.blob = copy;
                                           record.blobSize = rows[i].column3_length;
                                         }
                                       }
                                       record.value = rows[i].column4;
                                     }
                                     made = n;
                                     return n;
                                   });
  if (count != nullptr) *count = made;
  // An existing table without rows gives 1; a table that cannot be found has already given 0
  // above.
  return made >= 1 ? kTileDataFlagValid : kTileDataFlagInvalid;
}

int32_t DataRouteAccessorImp::getLinks(uint32_t bti, int32_t urId, uint32_t cpi, uint8_t fdir, LinkList* list) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  if (list == nullptr) return kTileDataFlagNothing;
  StoreTarget target;
  if (getStore() == nullptr ||
      !resolveTarget(kLinkDataType, static_cast<int16_t>(urId), true, false, 0, nullptr, target) || !target.exists) {
    return kTileDataFlagNothing;
  }
  int code = 0;
  // Not every file has the direction column. Without it the condition has two placeholders instead
  // of three, fdir is ignored, and the rows are not narrowed by direction.
  const bool withDirection = getStore()->tableExists(target.table, kDirectionColumn, target.path, &code);
  std::string condition;
  std::vector<const char*> columns = {kBtiColumn, kCpiColumn};
  if (withDirection) columns.push_back(kDirectionColumn);
  if (!buildCondition(columns, condition)) return kTileDataFlagInvalid;
  ::SqliteValue btiValue;
  ::SqliteValue cpiValue;
  ::SqliteValue fdirValue;
  // The 64-bit setter keeps large unsigned ids positive: 3000000000 would not fit a signed 32-bit
  // value.
  btiValue.setInt64(bti);
  cpiValue.setInt64(cpi);
  fdirValue.setInt(fdir);
  SqliteValueList binds = {&btiValue, &cpiValue};
  // The direction is bound last because buildCondition got its column last.
  if (withDirection) binds.push_back(&fdirValue);
  // Result columns that the table lacks stay 0 in the entries.
  std::string wanted;
  for (const char* column : kLinkColumns) {
    if (!getStore()->tableExists(target.table, column, target.path, &code)) continue;
    if (!wanted.empty()) wanted += ", ";
    if (!sqlAppendIdentifier(&wanted, column)) return kTileDataFlagInvalid;
  }
  // A table with none of the three columns has nothing to select, so no query is made.
  if (wanted.empty()) return kTileDataFlagInvalid;
  std::unique_ptr<Int64RowMapList> rows =
      getStore()->getInt64RowMaps(condition, wanted, target.table, target.path, binds);
  if (!rows || rows->empty()) return kTileDataFlagInvalid;
  list->entries.reset(new (std::nothrow) LinkEntry[rows->size()]);
  if (!list->entries) return kTileDataFlagInvalid;
  for (size_t i = 0; i < rows->size(); ++i) {
    const std::map<std::string, int64_t>& row = (*rows)[i];
    // Values are looked up by name, so a column left out of the query simply gives 0. The value of
    // eii keeps its 64 bits, the other two are cut to 32.
    list->entries[i].djt = static_cast<int32_t>(valueOf(row, kDjtColumn));
    list->entries[i].eii = valueOf(row, kEiiColumn);
    list->entries[i].auk = static_cast<int32_t>(valueOf(row, kAukColumn));
  }
  list->bti = bti;
  list->cpi = cpi;
  list->count = static_cast<int32_t>(rows->size());
  return kTileDataFlagValid;
}

int32_t DataRouteAccessorImp::getLinkRow(uint32_t bti, int32_t urId, uint32_t cpi, uint32_t auk, LinkRow* row) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  if (row == nullptr) return kTileDataFlagNothing;
  StoreTarget target;
  if (getStore() == nullptr ||
      !resolveTarget(kLinkRowDataType, static_cast<int16_t>(urId), true, false, 0, nullptr, target) || !target.exists) {
    return kTileDataFlagNothing;
  }
  std::string condition;
  // The order bti, auk, cpi must match the bind list of the query below; it differs from the order
  // of the parameters.
  if (!buildCondition({kBtiColumn, kAukColumn, kCpiColumn}, condition)) return kTileDataFlagInvalid;
  ::SqliteValue btiValue;
  ::SqliteValue aukValue;
  ::SqliteValue cpiValue;
  btiValue.setInt64(bti);
  aukValue.setInt64(auk);
  cpiValue.setInt64(cpi);
  std::unique_ptr<Int64RowMapList> rows = getStore()->getInt64RowMaps(condition, target.valueColumn, target.table,
                                                                      target.path, {&btiValue, &aukValue, &cpiValue});
  if (!rows || rows->empty()) return kTileDataFlagInvalid;
  // The column names come from the resolved table, so fields are assigned by position: with "x, y
  // as z", first takes x and second takes z.
  const std::vector<std::string> names = resultNames(target.valueColumn);
  // If several rows match, the first one the store returned is used.
  const std::map<std::string, int64_t>& first = rows->front();
  row->bti = bti;
  row->cpi = cpi;
  row->auk = auk;
  // A list with fewer than three names leaves the remaining fields at 0.
  row->first = names.size() > 0 ? static_cast<int32_t>(valueOf(first, names[0])) : 0;
  row->second = names.size() > 1 ? static_cast<uint32_t>(valueOf(first, names[1])) : 0;
  row->third = names.size() > 2 ? static_cast<uint64_t>(valueOf(first, names[2])) : 0;
  return kTileDataFlagValid;
}

int32_t DataRouteAccessorImp::getKeyedBlob(int32_t urId, int64_t key, KeyedBlob* record) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  if (record == nullptr) return kTileDataFlagInvalid;
  std::unique_ptr<BinaryDataMap> rows;
  if (getBlobRowsForKey(key, static_cast<int16_t>(urId), kKeyedBlobDataType, rows) != kTileDataFlagValid || !rows) {
    return kTileDataFlagInvalid;
  }
  bool handed = false;
  for (auto& entry : *rows) {
    if (!handed && entry.second.getData() != nullptr) {
      // The record's old buffer is freed only once a new one is there, so a failed read keeps the
      // old blob. The record must therefore arrive with a null blob or one from malloc.
      free(record->blob);
      record->blob = entry.second.getData();
      record->size = entry.second.getLength();
      record->key = key;
      // The buffer now belongs to the record. Clearing the entry keeps freeBinaryDataMapBuffers
      // from freeing it, which would leave record->blob dangling.
      entry.second.clear();
      handed = true;
    }
  }
  // Buffers that were not handed over, such as those of further rows, are released here.
  freeBinaryDataMapBuffers(rows.get());
  return handed ? kTileDataFlagValid : kTileDataFlagInvalid;
}

void DataRouteAccessorImp::clearCaches() {
  if (MemCacheHandler* cache = getMemCache()) {
    for (int32_t type = kClearedTypesFirst; type <= kClearedTypesLast; ++type) cache->clearDataType(type);
    for (int32_t type : kClearedTypesExtra) cache->clearDataType(type);
  }
  std::lock_guard<std::mutex> guard(mPairMutex);
  // The pairs are emptied even when there is no memory cache, and under the same mutex as the
  // lookups, so no lookup sees a half-cleared table.
  if (mPairTable) mPairTable->clear();
}

}  // namespace veld
