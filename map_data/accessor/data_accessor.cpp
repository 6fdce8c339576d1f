/*
 * Stores and fetches tile blobs in offline and online store files, and keeps those files within
 * their size and version limits. A typical call turns data type, region and source into a
 * StoreTarget (path, table, columns) through the provider's name helpers and then runs a store
 * operation on it. Reads may answer from the memory cache first; offline tile reads then check the
 * file's model version, and a value read may go into the cache, which takes its own reference on
 * the buffer. Adding a row creates the file or table when it is not there, and an add to an online
 * file may post a trim to the cache thread. The store and the cache are borrowed pointers that may
 * be null, so the methods test them before use.
 */
#include "map_data/accessor/data_accessor.h"

#include <dirent.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "app/thread_service.h"
#include "map_data/accessor/data_accessor_constants.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_file_check.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "map_data/tile/tile_data_ext_info.h"
#include "map_data/tile/tile_key.h"
#include "qtk/clock.h"
#include "qtk/host_hooks.h"
#include "qtk/tile_math.h"

namespace veld {

namespace {

constexpr const char* kTagModel = "data.model";
constexpr const char* kTagInitDb = "init.db";

::FDHandlerMode toMode(int32_t mode) { return static_cast<::FDHandlerMode>(mode); }

// The table and columns of `dataType` in the target's file.
template <class Target>
void NameTables(DataTableNameHelper* tables, uint8_t dataType, bool offline, int32_t sourceId, Target* target) {
  // Just the table and columns change here; path and exists stay as they were. Combined reads rely
  // on this: they copy one resolved target and rename it for each part inside the same file.
  target->table = tables->getTableName(dataType, offline, sourceId);
  target->keyColumn = tables->getKeyColumn(dataType, offline, sourceId);
  target->valueColumn = tables->getValueColumn(dataType, offline, sourceId);
}

// Counts one part of a combined read; false when it was not found.
bool CountPart(bool found, const TileData* slot, bool* anyValid) {
  // The slot is looked at after found has been tested, because getTileDatas passes a null slot
  // together with found false. A part that was found but holds no data still counts as found; it
  // merely leaves anyValid alone, which later gives Invalid instead of Nothing.
  if (!found) return false;
  if (slot->isValid()) *anyValid = true;
  return true;
}

// Monotonic clock for measuring durations. Its values have no relation to the calendar, so start
// times for the profiler come from wallMicros instead.
int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Rounds to the nearest millisecond with halves away from zero: 1500 microseconds become 2, 499
// become 0.
int32_t roundedMillis(int64_t micros) {
  return static_cast<int32_t>(lround(static_cast<double>(micros) / kMicrosPerMilli));
}

// Both ends of a range are inclusive and the first matching range wins, so the order of
// overlapping entries would matter.
int32_t lookUpRange(const DataTypeRange* ranges, size_t count, int32_t dataType, int32_t fallback) {
  for (size_t i = 0; i < count; ++i) {
    if (dataType >= ranges[i].first && dataType <= ranges[i].last) return ranges[i].value;
  }
  return fallback;
}

// Types from 1 up to the limit are read as a bit mask of kCombinedPartTypes. A mask with a single
// bit is therefore combined too, with one part, and type 0 is not.
bool isCombined(int32_t dataType) { return dataType >= 1 && dataType <= kCombinedDataTypeMax; }

// The data type whose file a read of `dataType` uses: the lowest set bit of
// a combined type.
int32_t fileDataType(int32_t dataType) {
  if (!isCombined(dataType)) return dataType;
  // The first entry of the table that is in the mask wins, so the result is the lowest bit as long
  // as the table ascends. A mask without any listed part falls through and is returned as it is.
  for (int32_t part : kCombinedPartTypes) {
    if (dataType & part) return part;
  }
  return dataType;
}

// Sign-extends to 32 bits and then widens without sign: region -1 becomes 0xFFFFFFFF, with the
// upper half zero. Every place that builds a cache key must use the same form, or entries put by
// one are not found by another.
uint64_t regionSubKey(int16_t region) { return static_cast<uint32_t>(static_cast<int32_t>(region)); }

// Null and empty text mean the same to the readers: no fill-in.
bool hasFillIn(const char* fillIn) { return fillIn != nullptr && fillIn[0] != '\0'; }

// Level of a store key: a quadtree tile id below 2^32, else a GridKey; -1
// for a quadtree id without level.
int32_t keyLevel(uint64_t key, bool* quadtree) {
  *quadtree = key < kGridKeyMinimum;
  int32_t level = -1;
  int32_t column = 0;
  int32_t row = 0;
  if (*quadtree) {
    if (!qtk::geo::MortonDecode(static_cast<uint32_t>(key), column, row, level)) return -1;
    return level;
  }
  decodeGridKey(key, level, column, row);
  return level;
}

// Consecutive TileData of a caller and how many there are.
struct TileArray {
  // A borrowed view for the arraySlot callback; it must stay alive for the length of the read it
  // is passed to.
  TileData* first;
  int32_t count;
};

// An index past the end gives null, which tells plainRead to free the value instead of storing it.
TileData* arraySlot(void* owner, int32_t index) {
  const TileArray* array = static_cast<const TileArray*>(owner);
  return index >= 0 && index < array->count ? array->first + index : nullptr;
}

// The test for negative indexes has to come before the cast, which would turn -1 into 4294967295.
TileData* setSlot(void* owner, int32_t index) {
  if (index < 0) return nullptr;
  return static_cast<TileDataSet*>(owner)->getTileData(static_cast<uint32_t>(index));
}

// Both callers run this between lock and unlock of the cache, so the fields copied belong to the
// entry they have just found. The level is the region the entry was cached under.
void fillFromCache(TileData* out, const MemCacheValue& value, uint64_t tileKey, int16_t level, int32_t dataType) {
  out->setTileId(tileKey);
  out->setLevel(level);
  out->setDataType(dataType);
  out->setData(value.record.data, value.record.size);
  out->setReleaseCallback(value.record.freeFn);
  out->setInfo(value.info1, value.info2);
  out->setFlag(value.flag);
}

// One store operation on an online file, as the data profiler records it
// (posted to its thread; nothing while no profiler is installed). The data
// source stands in the event's region.
void reportFileIO(int32_t operation, bool isHit, uint8_t dataType, int32_t sourceId, uint64_t key, int64_t startMicros,
                  int64_t costMicros, int64_t size) {
  // Without a profiler nothing is built or sent, so callers can report unconditionally.
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  if (profiler == nullptr) return;
  data_profiler::FileIOEvent event;
  event.isRead = operation == data_profiler::kFileIOOperationRead;
  event.isHit = isHit;
  event.dataType = dataType;
  event.region = sourceId;
  event.tileKey = key;
  // Clamped, not wrapped: a negative cost becomes 0 and 5000000000 becomes 4294967295. The size
  // gets the same treatment.
  event.cost = static_cast<uint32_t>(std::clamp<int64_t>(costMicros, 0, UINT32_MAX));
  event.size = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
  event.startTime = static_cast<uint64_t>(std::max<int64_t>(startMicros, 0));
  event.operation = operation;
  profiler->recordFileIO(event);
}

// Wall-clock microseconds: the start time of a profiler record.
int64_t wallMicros() { return qtk::WallClockMicros(); }

// Deletes every other file of the file's directory whose name begins with
// the file's name up to and including its last ".".
void removeCompanionFiles(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const std::string& file : filesSharingStem(path)) {
    // For a path without a slash rfind gives npos, and npos + 1 is 0, so the whole text is
    // compared. The named file itself is skipped; for "a/x.db" a neighbour "a/x.db-journal" is
    // deleted and "a/x.db" stays for the caller to remove.
    if (file.compare(file.rfind('/') + 1, std::string::npos, name) != 0) unlink(file.c_str());
  }
}

}  // namespace

// Takes the store and the default memory cache from the provider. Without a provider neither is
// set here; setStoreAndCache can supply them.
DataAccessorImp::DataAccessorImp(IDataProvider* provider) : mProvider(provider) {
  if (provider == nullptr) return;
  if (DataFdHandlerManagerImp* handles = provider->getFdHandlerManager()) mStore = handles->getHandleStore();
  if (MemCacheManager* caches = provider->getMemCacheManager()) {
    // Ensuring comes first so that the look-up on the next line finds the cache.
    caches->ensureCache(kMemCacheIdDefault);
    mMemCache = caches->getCache(kMemCacheIdDefault);
  }
}

// The store and cache are plain borrowed pointers, so nothing of theirs is released here.
DataAccessorImp::~DataAccessorImp() = default;

// Replaces both borrowed pointers, whatever the constructor chose. Either may be null: the store
// is tested before it is used, and without a cache the reads go straight to the files.
bool DataAccessorImp::setStoreAndCache(fsdata::BinaryDataDiskStorage* store, MemCacheHandler* cache) {
  mStore = store;
  mMemCache = cache;
  return true;
}

// The number of consecutive TileData a read of this type fills, one for each part in the mask and
// one for a plain type. getTileData takes it as the room when its caller gives none.
int32_t DataAccessorImp::partCount(int32_t dataType) {
  if (!isCombined(dataType)) return 1;
  int32_t n = 0;
  for (int32_t part : kCombinedPartTypes) n += (dataType & part) ? 1 : 0;
  return n;
}

// A type outside every range gets kVersionKindNone, which switches the version check off in
// checkDataVersion.
int32_t DataAccessorImp::versionKind(int32_t dataType) {
  return lookUpRange(kVersionKinds, sizeof(kVersionKinds) / sizeof(kVersionKinds[0]), dataType, kVersionKindNone);
}

// The file kind sent with an error report; types outside the ranges share the default kind.
int32_t DataAccessorImp::errorFileType(int32_t dataType) {
  return lookUpRange(kErrorFileTypes, sizeof(kErrorFileTypes) / sizeof(kErrorFileTypes[0]), dataType,
                     kErrorFileTypeDefault);
}

DataURFileNameHelper* DataAccessorImp::fileNames() const {
  return mProvider != nullptr ? mProvider->getURFileNameHelper() : nullptr;
}

DataTableNameHelper* DataAccessorImp::tableNames() const {
  return mProvider != nullptr ? mProvider->getTableNameHelper() : nullptr;
}

// True means that the names are known, not that the file is there: callers that must not create it
// also test target.exists. It fails without a provider, without one of the name helpers, or when
// the path comes out empty.
bool DataAccessorImp::resolveTarget(uint8_t dataType, int32_t region, bool offline, bool grouped, int32_t sourceId,
                                    const char* fillIn, StoreTarget& target) {
  DataURFileNameHelper* names = fileNames();
  DataTableNameHelper* tables = tableNames();
  if (names == nullptr || tables == nullptr) return false;
  const char* text = hasFillIn(fillIn) ? fillIn : nullptr;
  bool exists = false;
  // Region and source exclude each other in the path: an offline file is chosen by region with
  // source 0, an online file by source with region 0. An online call may therefore pass any
  // region.
  names->getURFileName(target.path, offline ? region : 0, dataType, exists, offline, grouped, offline ? 0 : sourceId,
                       text, false);
  target.exists = exists;
  target.offline = offline;
  target.sourceId = sourceId;
  NameTables(tables, dataType, offline, sourceId, &target);
  return !target.path.empty();
}

// ---------------------------------------------------------------------------
// Reading

DataAccessorImp::PartRead DataAccessorImp::takeValue(char* bytes, uint32_t size, uint64_t tileKey, int16_t region,
                                                     uint8_t dataType, TileData* out, bool cacheResult, bool checkCrc) {
  // Owns bytes from here on: a bad checksum frees them, otherwise they go to out, so a caller must
  // not free them afterwards. The check comes before out is touched, so a damaged value leaves out
  // as it was.
  if (checkCrc && !checkBlobCrc(reinterpret_cast<const uint8_t*>(bytes), size)) {
    free(bytes);
    return PartRead::kBadCrc;
  }
  out->setTileId(tileKey);
  out->setLevel(region);
  out->setDataType(dataType);
  // When out already holds this very buffer, it is not set again and its release callback is kept.
  if (bytes != out->getData()) {
    out->setData(bytes, static_cast<int32_t>(size));
    // Clears a callback that an earlier fill from the memory cache may have left, as it belongs to
    // that other buffer.
    out->setReleaseCallback(nullptr);
  }
  // Type 0 is kept out of the cache, and so is one particular type when it is read for region 0;
  // that type is cached for other regions.
  if (cacheResult && dataType != 0 && !(dataType == kUncachedRegionZeroType && region == 0)) {
    cacheValue(tileKey, region, dataType, out);
  }
  return PartRead::kFound;
}

void DataAccessorImp::cacheValue(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* data) {
  // An empty TileData is not cached, so a tile that was found without data is read from the file
  // again next time.
  if (mMemCache == nullptr || data == nullptr || !data->isValid()) return;
  BlobReleaseRecord record;
  record.size = data->getSize();
  record.data = data->getData();
  record.freeFn = data->releaseCallback();
  MemCacheValue value;
  value.record = record;
  value.size = data->getSize();
  value.info1 = data->info1();
  value.info2 = data->info2();
  value.flag = data->flag();
  // The cache needs a reference of its own, because the TileData keeps using the same buffer. It
  // is taken before put, since the entry may be used or dropped as soon as it is in; a refused put
  // gives the reference back.
  retainBlobBuffer(record.data);
  if (!mMemCache->put(MemCacheKey(tileKey, regionSubKey(region), dataType), value, true)) {
    releaseBlobBuffer(record.data);
  }
}

// Reads the values of one key into slot(owner, first), slot(owner, first + 1) and so on, and sets
// taken to the number stored. With three values of which the second fails its checksum, and first
// 0, slots 0 and 1 are filled, taken is 2 and the result is kFound. kBadCrc is returned just when
// nothing was stored and at least one value was damaged. With a fill-in text at most one value is
// taken.
DataAccessorImp::PartRead DataAccessorImp::plainRead(uint64_t tileKey, int16_t region, uint8_t dataType,
                                                     const StoreTarget& target, const char* fillIn, void* owner,
                                                     TileSlot slot, int32_t first, int32_t* taken, bool cacheResult,
                                                     bool checkCrc, int32_t handlerMode, TileDataExtInfo* extInfo) {
  *taken = 0;
  if (mStore == nullptr) return PartRead::kMissing;
  const int64_t start = nowMicros();
  // The wall clock only stamps the profiler's record of an online read.
  const int64_t wallStart = !target.offline && data_profiler::getDataProfiler() != nullptr ? wallMicros() : 0;
  bool opened = false;
  // The read opens the store only where the table is there, so the online
  // store's table is made only after a read found it missing (once a store
  // file), not looked up before every read.
  std::unique_ptr<BinaryDataMap> map =
      mStore->getBlobDataForKey(static_cast<int64_t>(tileKey), target.valueColumn, target.table, target.path,
                                BmdBlobFunc(), &opened, toMode(handlerMode));
  // Making the table does not repeat the read: this call still reports what the first attempt
  // found, and later calls meet an existing table. Offline files are left alone.
  if (!opened && !target.offline) {
    int code = 0;
    if (!mStore->tableExists(target.table, target.valueColumn, target.path, &code)) {
      createStoreTable(dataType, target.path, false, target.sourceId, 0);
    }
  }
  // Taken after the table check, so the cost of a read that had to create the table includes that
  // work.
  const int64_t cost = nowMicros() - start;
  TileDataExtInfo::setReadCost(extInfo, roundedMillis(cost));
  // A read of an online file is reported once its outcome is known.
  struct OnlineReadReport {
    const StoreTarget& target;
    uint8_t dataType;
    uint64_t key;
    int64_t start;
    int64_t cost;
    void* owner;
    TileSlot slot;
    int32_t first;
    int32_t* taken;
    // Runs on each return below, so no exit path can forget the report. It reads taken at that
    // moment, which is why taken must be final before the method returns. The size reported is
    // that of the first value stored.
    ~OnlineReadReport() {
      if (target.offline) return;
      const bool hit = *taken > 0;
      TileData* found = hit ? slot(owner, first) : nullptr;
      reportFileIO(data_profiler::kFileIOOperationRead, hit, dataType, target.sourceId, key, start, cost,
                   found != nullptr ? found->getSize() : 0);
    }
  } report{target, dataType, tileKey, wallStart, cost, owner, slot, first, taken};
  if (!map) return PartRead::kMissing;
  bool bad = false;
  int32_t index = first;
  if (!hasFillIn(fillIn)) {
    for (auto& entry : *map) {
      char* bytes = entry.second.getData();
      const uint32_t size = entry.second.getLength();
      // The entry lets go of the buffer here, so from this line the loop owns bytes: every path
      // below has to free them or hand them to takeValue.
      entry.second.clear();
      if (bytes == nullptr) continue;
      TileData* out = slot(owner, index);
      // No room left. The index does not move, so with an array the remaining values end here too
      // and are freed one by one.
      if (out == nullptr) {
        free(bytes);
        continue;
      }
      // takeValue has already freed the damaged bytes. The index stays, so the next value takes
      // this slot and the stored values have no gaps.
      if (takeValue(bytes, size, tileKey, region, dataType, out, cacheResult, checkCrc) == PartRead::kBadCrc) {
        bad = true;
        continue;
      }
      ++index;
    }
  } else {
    // With a fill-in text the row is one blob that holds several named values; the map is keyed by
    // column, and the text picks the value inside the blob.
    auto list = map->find(target.valueColumn);
    TileData* out = slot(owner, index);
    if (list != map->end() && list->second.getData() != nullptr && out != nullptr) {
      const uint8_t* named = nullptr;
      size_t namedSize = 0;
      if (findNamedBlob(reinterpret_cast<const uint8_t*>(list->second.getData()), list->second.getLength(), fillIn,
                        strlen(fillIn), named, namedSize)) {
        if (namedSize == 0) {
          // Found, but empty: the TileData stays without data.
          out->setTileId(tileKey);
          out->setLevel(region);
          out->setDataType(dataType);
          ++index;
        } else if (char* copy = static_cast<char*>(malloc(namedSize))) {
          // The named bytes lie inside the row's buffer, which is freed below, so the value needs
          // a buffer of its own. If malloc fails nothing is stored and the read ends as missing.
          memcpy(copy, named, namedSize);
          if (takeValue(copy, static_cast<uint32_t>(namedSize), tileKey, region, dataType, out, cacheResult,
                        checkCrc) == PartRead::kBadCrc) {
            bad = true;
          } else {
            ++index;
          }
        }
      }
    }
    // In this branch the entries were not cleared, so their buffers still belong to the map and
    // are released here whether or not the name was found.
    freeBinaryDataMapBuffers(map.get());
  }
  *taken = index - first;
  if (*taken > 0) return PartRead::kFound;
  return bad ? PartRead::kBadCrc : PartRead::kMissing;
}

// Reads a tile whose value is stored together with those of its siblings, in one row under the
// parent's key. This applies at kFourPartChildLevel alone; at other levels a tile has a row of its
// own and goes through plainRead.
DataAccessorImp::PartRead DataAccessorImp::fourPartRead(uint64_t tileKey, int16_t region, uint8_t dataType,
                                                        const StoreTarget& target, const char* fillIn, TileData* out,
                                                        bool cacheResult, bool checkCrc, int32_t handlerMode,
                                                        TileDataExtInfo* extInfo) {
  bool quadtree = false;
  const int32_t level = keyLevel(tileKey, &quadtree);
  if (level != kFourPartChildLevel) {
    int32_t taken = 0;
    TileArray one{out, 1};
    return plainRead(tileKey, region, dataType, target, fillIn, &one, arraySlot, 0, &taken, cacheResult, checkCrc,
                     handlerMode, extInfo);
  }
  if (mStore == nullptr) return PartRead::kMissing;
  uint64_t parent = 0;
  // Gives the parent's key and this tile's place among its children. A negative place means that
  // there is no such parent, which counts as not found.
  const int32_t child = parentTileKey(tileKey, parent, quadtree);
  if (child < 0) return PartRead::kMissing;
  const int64_t start = nowMicros();
  char* partBytes = nullptr;
  uint32_t partSize = 0;
  if (!hasFillIn(fillIn)) {
    bool opened = false;
    fsdata::BlobHandle blob = mStore->openBlob(static_cast<int64_t>(parent), target.valueColumn, target.table,
                                               target.path, false, &opened, toMode(handlerMode));
    if (blob != nullptr) {
      const int blobSize = mStore->getBlobBytes(blob);
      uint8_t head[kMultiPartMaxHeaderBytes];
      const int headWanted =
          blobSize < static_cast<int>(kMultiPartMaxHeaderBytes) ? blobSize : static_cast<int>(kMultiPartMaxHeaderBytes);
      // Reads the header first; a blob shorter than the largest header is taken whole, and an
      // empty one gives 0 bytes, which the next test turns down.
      const int headRead = blobSize > 0 ? mStore->readBlobInto(blob, reinterpret_cast<char*>(head), 0, headWanted) : 0;
      if (headRead >= static_cast<int>(kMultiPartMinHeaderBytes)) {
        MultiPartHeader header;
        parseMultiPartHeader(head, headRead, blobSize, header);
        // Only the asked child's part is read; the others would be freed
        // unused.
        const MultiPartEntry& entry = header.parts[child];
        // An absent part and one of length 0 are both treated as missing here, unlike an empty
        // named value in plainRead, which counts as found.
        if (entry.present && entry.length > 0) {
          partBytes = static_cast<char*>(malloc(entry.length));
          if (partBytes != nullptr) {
            const int got =
                mStore->readBlobInto(blob, partBytes, static_cast<int>(entry.offset), static_cast<int>(entry.length));
            // A short read drops the whole part, so that no half-filled buffer reaches the caller.
            if (got != static_cast<int>(entry.length)) {
              free(partBytes);
              partBytes = nullptr;
            } else {
              partSize = entry.length;
            }
          }
        }
      }
      // Closed for every blob that was opened, whatever happened to the header or the part. The
      // false goes with a read; writeBlobPart passes true.
      mStore->closeBlob(blob, false);
    }
  } else {
    bool opened = false;
    std::unique_ptr<BinaryDataMap> map =
        mStore->getBlobDataForKey(static_cast<int64_t>(parent), target.valueColumn, target.table, target.path,
                                  BmdBlobFunc(), &opened, toMode(handlerMode));
    if (map) {
      auto list = map->find(target.valueColumn);
      const uint8_t* named = nullptr;
      size_t namedSize = 0;
      if (list != map->end() && list->second.getData() != nullptr &&
          findNamedBlob(reinterpret_cast<const uint8_t*>(list->second.getData()), list->second.getLength(), fillIn,
                        strlen(fillIn), named, namedSize)) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // The size is tested before the cast, because anything above 2147483647 would turn
        // negative as an int32_t.
        if (namedSize <= static_cast<size_t>(INT32_MAX) &&
            extractBlobPartBytes(named, static_cast<int32_t>(namedSize), static_cast<uint32_t>(child), data, size)) {
          partBytes = reinterpret_cast<char*>(data);
          partSize = size;
        }
      }
      // The extracted part has to outlive these buffers: it is handed on to takeValue after they
      // are gone.
      freeBinaryDataMapBuffers(map.get());
    }
  }
  TileDataExtInfo::setReadCost(extInfo, roundedMillis(nowMicros() - start));
  if (partBytes == nullptr) return PartRead::kMissing;
  return takeValue(partBytes, partSize, tileKey, region, dataType, out, cacheResult, checkCrc);
}

// True when every asked part is cached, and anyValid then tells whether at least one has data.
// Parts keep their places: of three parts with the second not cached, places 0 and 2 are filled
// and the result is false. The caller then reads from the file, starting at place 0 again.
// mMemCache must not be null.
bool DataAccessorImp::readCombinedFromMemCache(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out,
                                               int32_t room, bool* anyValid) {
  std::vector<int32_t> types;
  if (isCombined(dataType)) {
    for (int32_t part : kCombinedPartTypes) {
      if (dataType & part) types.push_back(part);
    }
  } else {
    types.push_back(dataType);
  }
  bool all = true;
  *anyValid = false;
  // One lock spans all parts, so they are looked up in one state of the cache.
  mMemCache->lock();
  // One place per asked part, whether it is found or not.
  for (size_t index = 0; index < types.size(); ++index) {
    // Too few places count as a miss, so a short array cannot produce a full answer.
    if (static_cast<int32_t>(index) >= room) {
      all = false;
      break;
    }
    const MemCacheValue value = mMemCache->get(MemCacheKey(tileKey, regionSubKey(region), types[index]));
    if (!value.valid()) {
      all = false;
      continue;
    }
    fillFromCache(out + index, value, tileKey, region, types[index]);
    if ((out + index)->isValid()) *anyValid = true;
  }
  mMemCache->unlock();
  return all;
}

// Reads one tile from the memory cache or its offline file. Valid means that all asked parts were
// found and at least one has data, Invalid that all were found but are empty, and Nothing that a
// part, the file or a matching version is lacking. After Nothing some of the places may still have
// been filled.
TileDataFlag DataAccessorImp::getTileData(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out,
                                          bool cacheResult, bool useMemCache, bool reportBadCrc, int32_t handlerMode,
                                          bool grouped, const char* fillIn, TileDataExtInfo* extInfo,
                                          int32_t outCount) {
  if (out == nullptr) return kTileDataFlagNothing;
  // A negative outCount stands for one TileData per part, so for a mask with two parts out must
  // point to at least two.
  const int32_t room = outCount < 0 ? partCount(dataType) : outCount;
  out->setTileId(tileKey);
  out->setLevel(region);
  out->setDataType(dataType);
  if (mMemCache != nullptr && useMemCache) {
    bool anyValid = false;
    if (readCombinedFromMemCache(tileKey, region, dataType, out, room, &anyValid)) {
      return anyValid ? kTileDataFlagValid : kTileDataFlagInvalid;
    }
  }
  const uint8_t fileType = static_cast<uint8_t>(fileDataType(dataType));
  StoreTarget target;
  if (!resolveTarget(fileType, region, true, grouped, 0, fillIn, target) || !target.exists) return kTileDataFlagNothing;
  // One check covers all parts, because they live in the same file. It follows the memory cache
  // look-up, so cached tiles are answered without it.
  if (!checkDataVersion(fileType, region, target.path, handlerMode)) return kTileDataFlagNothing;

  bool missing = false;
  bool anyValid = false;
  int32_t index = 0;
  auto readPart = [&](uint8_t partType) {
    // Running out of room marks the whole read as incomplete instead of writing past the caller's
    // array.
    if (index >= room) {
      missing = true;
      return;
    }
    StoreTarget partStore = target;
    // The target already carries the names of fileType, so the look-up is needed just for the
    // other parts.
    if (partType != fileType) NameTables(tableNames(), partType, true, 0, &partStore);
    TileData* slot = out + index;
    PartRead result;
    if (partType == kFourPartDataType || partType == kFourPartDataTypeB) {
      result = fourPartRead(tileKey, region, partType, partStore, fillIn, slot, cacheResult, reportBadCrc, handlerMode,
                            extInfo);
    } else {
      int32_t taken = 0;
      TileArray parts{out, room};
      result = plainRead(tileKey, region, partType, partStore, fillIn, &parts, arraySlot, index, &taken, cacheResult,
                         reportBadCrc, handlerMode, extInfo);
    }
    // reportBadCrc is also what switches the checksum test on in the calls above; with it off, a
    // damaged value passes as found and nothing is reported.
    if (result == PartRead::kBadCrc && reportBadCrc) reportOfflineError(kReportDamagedTile, partType, region, tileKey);
    if (!CountPart(result == PartRead::kFound, slot, &anyValid)) {
      // The place is not used up: if the second of three parts is missing, the third goes to place
      // 1. The remaining parts are still read, and cached if asked, although the answer will be
      // Nothing.
      missing = true;
      return;
    }
    ++index;
  };
  if (isCombined(dataType)) {
    for (int32_t part : kCombinedPartTypes) {
      if (dataType & part) readPart(static_cast<uint8_t>(part));
    }
  } else {
    readPart(dataType);
  }
  if (missing) return kTileDataFlagNothing;
  return anyValid ? kTileDataFlagValid : kTileDataFlagInvalid;
}

// Reads one tile from an online file. It does not look in the memory cache, though it may fill it,
// and it checks no model version; grouped files and combined masks are not handled here.
TileDataFlag DataAccessorImp::getOnlineTileData(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out,
                                                bool cacheResult, bool reportBadCrc, int32_t handlerMode,
                                                int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo) {
  if (out == nullptr) return kTileDataFlagNothing;
  out->setTileId(tileKey);
  out->setDataType(dataType);
  StoreTarget target;
  if (!resolveTarget(dataType, region, false, false, sourceId, fillIn, target) || !target.exists) {
    return kTileDataFlagNothing;
  }
  int32_t taken = 0;
  // The fill-in text only selects the file here.
  TileArray one{out, 1};
  const PartRead result = plainRead(tileKey, region, dataType, target, nullptr, &one, arraySlot, 0, &taken, cacheResult,
                                    reportBadCrc, handlerMode, extInfo);
  // A damaged value is not the same as a missing one: out is left as it came in, so a TileData
  // without data gives Invalid, while a missing row gives Nothing.
  if (result == PartRead::kMissing) return kTileDataFlagNothing;
  return out->isValid() ? kTileDataFlagValid : kTileDataFlagInvalid;
}

// Reads many tiles of one online file through a single batch. False means that the file is not
// there and the tiles are untouched; otherwise the result is true and each tile not marked skip
// has its own flag. No checksum is tested and nothing goes into the memory cache.
bool DataAccessorImp::getOnlineTileDatas(uint8_t dataType, int32_t sourceId, const char* fillIn, OnlineTileRead* tiles,
                                         size_t count) {
  StoreTarget target;
  if (!resolveTarget(dataType, 0, false, false, sourceId, fillIn, target) || !target.exists) return false;
  if (mStore == nullptr) {
    // Without a store the answer is still true, so the flags have to say that nothing was found.
    for (size_t i = 0; i < count; ++i) {
      if (!tiles[i].skip) tiles[i].flag = kTileDataFlagNothing;
    }
    return true;
  }
  const bool profiled = data_profiler::getDataProfiler() != nullptr;
  bool opened = false;
  {
    // The batch lives in this inner block alone, so it has ended before the table check and
    // creation below work on the same file.
    fsdata::BinaryDataDiskStorage::BatchRead batch(*mStore, target.path, target.table, target.valueColumn,
                                                   toMode(kHandleModeDefault));
    opened = batch.opened();
    for (size_t i = 0; i < count; ++i) {
      OnlineTileRead& tile = tiles[i];
      if (tile.skip) continue;
      // The clocks are read just when a profiler will use them, as this runs once per tile.
      const int64_t start = profiled ? nowMicros() : 0;
      const int64_t wallStart = profiled ? wallMicros() : 0;
      BinaryDataBuffer read = batch.read(static_cast<int64_t>(tile.tileId));
      tile.data = reinterpret_cast<uint8_t*>(read.getData());
      tile.size = static_cast<int32_t>(read.getLength());
      tile.flag = tile.data != nullptr ? kTileDataFlagValid : kTileDataFlagNothing;
      if (profiled) {
        reportFileIO(data_profiler::kFileIOOperationRead, tile.data != nullptr, dataType, sourceId, tile.tileId,
                     wallStart, nowMicros() - start, tile.size);
      }
    }
  }
  // As a single read does: the online store's table is made once a read
  // found it missing.
  if (!opened) {
    int code = 0;
    if (!mStore->tableExists(target.table, target.valueColumn, target.path, &code)) {
      createStoreTable(dataType, target.path, false, sourceId, 0);
    }
  }
  return true;
}

// Collects what the cache holds for a tile under every region and returns how many values were
// stored. For a combined type with everyPart each part needs at least one value; without it,
// whatever is there will do.
int32_t DataAccessorImp::getTileDatasFromMemCache(uint32_t tileKey, uint8_t dataType, TileDataSet* out,
                                                  int32_t firstIndex, bool everyPart) {
  if (mMemCache == nullptr || out == nullptr) return 0;
  std::vector<std::pair<int32_t, std::vector<std::pair<uint64_t, MemCacheValue>>>> found;
  size_t total = 0;
  int32_t filled = 0;
  mMemCache->lock();
  bool all = true;
  if (!isCombined(dataType)) {
    found.emplace_back(dataType, mMemCache->getAll(tileKey, dataType));
    all = !found.back().second.empty();
    total = found.back().second.size();
  } else {
    for (int32_t part : kCombinedPartTypes) {
      if ((dataType & part) == 0) continue;
      found.emplace_back(part, mMemCache->getAll(tileKey, part));
      if (found.back().second.empty() && everyPart) all = false;
      total += found.back().second.size();
    }
  }
  if (all && total > 0) {
    int32_t index = firstIndex;
    // A plain type or a negative firstIndex makes the set exactly as large as the result: two
    // values of one part and one of another give size 3, filled from 0. A combined type with an
    // index of 0 or more keeps the set's size and fills from that index.
    if (!isCombined(dataType) || firstIndex < 0) {
      out->resize(static_cast<uint32_t>(total));
      index = 0;
    }
    for (const auto& typeValues : found) {
      for (const auto& entry : typeValues.second) {
        TileData* slot = setSlot(out, index++);
        if (slot == nullptr) continue;
        // The cast undoes regionSubKey: 0xFFFFFFFF becomes region -1 again.
        fillFromCache(slot, entry.second, tileKey, static_cast<int16_t>(entry.first), typeValues.first);
        ++filled;
      }
    }
  }
  mMemCache->unlock();
  return filled;
}

// The set variant of getTileData. A plain type may fill several consecutive places with the values
// of one key; a combined type fills one place per part found. On the path through the file the set
// is not resized, so places it does not have are not filled.
TileDataFlag DataAccessorImp::getTileDatas(uint32_t tileKey, int16_t region, uint8_t dataType, TileDataSet* out,
                                           int32_t firstIndex, bool cacheResult, bool useMemCache, bool reportBadCrc,
                                           int32_t handlerMode) {
  if (out == nullptr) return kTileDataFlagNothing;
  out->setTileId(static_cast<int32_t>(tileKey));
  // One cached value is enough to answer Valid without opening the file.
  if (useMemCache && getTileDatasFromMemCache(tileKey, dataType, out, firstIndex) > 0) return kTileDataFlagValid;
  const uint8_t fileType = static_cast<uint8_t>(fileDataType(dataType));
  StoreTarget target;
  if (!resolveTarget(fileType, region, true, false, 0, nullptr, target) || !target.exists) return kTileDataFlagNothing;
  if (!checkDataVersion(fileType, region, target.path, handlerMode)) return kTileDataFlagNothing;
  const int32_t first = firstIndex < 0 ? 0 : firstIndex;

  if (!isCombined(dataType)) {
    int32_t taken = 0;
    plainRead(tileKey, region, dataType, target, nullptr, out, setSlot, first, &taken, cacheResult, reportBadCrc,
              handlerMode, nullptr);
    if (taken == 0) return kTileDataFlagNothing;
    // One value with data among those just stored makes the answer Valid; if all are empty it is
    // Invalid.
    for (int32_t i = first; i < first + taken; ++i) {
      TileData* slot = setSlot(out, i);
      if (slot != nullptr && slot->isValid()) return kTileDataFlagValid;
    }
    return kTileDataFlagInvalid;
  }
  bool missing = false;
  bool anyValid = false;
  int32_t index = first;
  for (int32_t part : kCombinedPartTypes) {
    if ((dataType & part) == 0) continue;
    const uint8_t partType = static_cast<uint8_t>(part);
    StoreTarget partStore = target;
    NameTables(tableNames(), partType, true, 0, &partStore);
    TileData* slot = setSlot(out, index);
    PartRead result = PartRead::kMissing;
    // No place for this part: it counts as missing below, and the null slot is not used because
    // the result stays kMissing.
    if (slot != nullptr) {
      if (partType == kFourPartDataType) {
        result = fourPartRead(tileKey, region, partType, partStore, nullptr, slot, cacheResult, reportBadCrc,
                              handlerMode, nullptr);
      } else {
        int32_t taken = 0;
        // A view of a single element, so further values of this key are freed and cannot spill
        // into the next part's place.
        TileArray one{slot, 1};
        result = plainRead(tileKey, region, partType, partStore, nullptr, &one, arraySlot, 0, &taken, cacheResult,
                           reportBadCrc, handlerMode, nullptr);
      }
    }
    if (result == PartRead::kBadCrc && reportBadCrc) reportOfflineError(kReportDamagedTile, partType, region, tileKey);
    if (!CountPart(result == PartRead::kFound, slot, &anyValid)) {
      missing = true;
      continue;
    }
    ++index;
  }
  if (missing) return kTileDataFlagNothing;
  return anyValid ? kTileDataFlagValid : kTileDataFlagInvalid;
}

// Reads an online value stored under a text key. Nothing means that there is no store or file; a
// key without a usable value gives Invalid, unlike the reads by number, which answer Nothing for a
// missing row.
int32_t DataAccessorImp::getTileDataFromStringKey(const std::string& key, int16_t region, uint8_t dataType,
                                                  TileData* out, bool crcCheck, int32_t sourceId, const char* fillIn) {
  if (out == nullptr) return kTileDataFlagNothing;
  out->setDataType(dataType);
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, false, false, sourceId, fillIn, target) || !target.exists) {
    return kTileDataFlagNothing;
  }
  // The key comes from outside: it is bound, never written into the SQL.
  std::string condition;
  // The column name cannot be bound, so it goes through the identifier helper, and a name it
  // refuses ends the read.
  if (!sqlAppendIdentifier(&condition, target.keyColumn)) return kTileDataFlagInvalid;
  condition += "=?";
  ::SqliteValue bound;
  bound.setText(key);
  const int64_t start = nowMicros();
  const int64_t wallStart = wallMicros();
  std::unique_ptr<BinaryDataMap> rows =
      mStore->getBlobMap(condition, target.valueColumn, target.table, target.path, BmdBlobFunc(),
                         ::kFDHandlerModeDefault, SqliteValueList{&bound});
  const int64_t cost = nowMicros() - start;
  bool found = false;
  if (rows) {
    for (auto& entry : *rows) {
      char* bytes = entry.second.getData();
      const uint32_t size = entry.second.getLength();
      entry.second.clear();
      if (bytes == nullptr) continue;
      // The first value with data wins and later ones are freed. A value found without data can
      // still be replaced by a later one.
      if (found && out->isValid()) {
        free(bytes);
        continue;
      }
      if (crcCheck && !checkBlobCrc(reinterpret_cast<const uint8_t*>(bytes), size)) {
        free(bytes);
        continue;
      }
      out->setData(bytes, static_cast<int32_t>(size));
      out->setReleaseCallback(nullptr);
      found = true;
    }
  }
  // Text keys are reported under key 0.
  reportFileIO(data_profiler::kFileIOOperationRead, found, dataType, sourceId, 0, wallStart, cost,
               found ? out->getSize() : 0);
  return found ? kTileDataFlagValid : kTileDataFlagInvalid;
}

// Hands over the raw rows of one offline key. The map is set just for Valid; it is cleared at the
// start, so an old result does not survive a failure.
int32_t DataAccessorImp::getBlobRowsForKey(int64_t key, int16_t region, uint8_t dataType,
                                           std::unique_ptr<BinaryDataMap>& out) {
  out.reset();
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, true, false, 0, nullptr, target) || !target.exists) {
    return kTileDataFlagNothing;
  }
  std::string condition;
  if (!sqlAppendIdentifier(&condition, target.keyColumn)) return kTileDataFlagInvalid;
  condition += "=?";
  ::SqliteValue bound;
  bound.setInt64(key);
  out = mStore->getBlobMap(condition, target.valueColumn, target.table, target.path, BmdBlobFunc(),
                           ::kFDHandlerModeDefault, SqliteValueList{&bound});
  // An empty map is dropped, so the caller sees either rows or null.
  if (!out || out->empty()) {
    if (out) out.reset();
    return kTileDataFlagInvalid;
  }
  return kTileDataFlagValid;
}

// Loads a whole offline table into the set, row i into place i. The integer keys are not passed
// on, so a caller gets the values by position.
int32_t DataAccessorImp::getAllBlobs(TileDataSet* out, uint8_t dataType, int16_t region) {
  StoreTarget target;
  if (out == nullptr || mStore == nullptr || !resolveTarget(dataType, region, true, false, 0, nullptr, target) ||
      !target.exists) {
    return kTileDataFlagNothing;
  }
  std::unique_ptr<std::vector<IntBlobRecord>> rows =
      mStore->getIntAndBlobList("", target.valueColumn, target.table, target.path, BmdBlobFunc());
  if (!rows || rows->empty()) return kTileDataFlagInvalid;
  out->resize(static_cast<uint32_t>(rows->size()));
  for (size_t i = 0; i < rows->size(); ++i) {
    IntBlobRecord& row = (*rows)[i];
    TileData* slot = out->getTileData(static_cast<uint32_t>(i));
    if (slot == nullptr) {
      free(row.blob);
      continue;
    }
    // The buffer passes to the slot, and the pointer in the record is cleared so that it has one
    // owner. A row without a blob keeps its place as an empty TileData.
    if (row.blob != nullptr) slot->setData(row.blob, static_cast<int32_t>(row.blob_length));
    row.blob = nullptr;
  }
  return kTileDataFlagValid;
}

std::unique_ptr<IntPairMap> DataAccessorImp::getAllKeys(int16_t region, uint8_t dataType) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, true, false, 0, nullptr, target) || !target.exists) {
    return nullptr;
  }
  // The key first, then the value; a value list that starts with the key
  // column already has that shape.
  std::string columns = target.valueColumn;
  // Without a comma find gives npos and the whole text is taken. With key column "k", the value
  // column "v" becomes "k, v", while "k,v" already starts with the key and is left as it is.
  const std::string lead = target.valueColumn.substr(0, target.valueColumn.find(','));
  if (lead != target.keyColumn) columns = target.keyColumn + ", " + target.valueColumn;
  return mStore->getIntPairMap("", columns, target.table, target.path, ::kFDHandlerModeCloseNow);
}

// Opens the blob and closes it again without reading any bytes, which is enough to know that the
// row is there.
bool DataAccessorImp::hasBlobForKey(int64_t key, int16_t region, uint8_t dataType, int32_t handlerMode) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, true, false, 0, nullptr, target) || !target.exists) {
    return false;
  }
  bool opened = false;
  fsdata::BlobHandle blob =
      mStore->openBlob(key, target.valueColumn, target.table, target.path, false, &opened, toMode(handlerMode));
  if (blob == nullptr) return false;
  mStore->closeBlob(blob, false);
  return true;
}

// Adds those of the given keys that the online table has to found, which is not emptied first.
// True means that the question was asked, even when no key matched.
bool DataAccessorImp::selectExistingKeys(const std::vector<int64_t>& keys, std::set<int64_t>& found, uint8_t dataType,
                                         int32_t sourceId, const char* fillIn) {
  StoreTarget target;
  if (keys.empty() || mStore == nullptr || !resolveTarget(dataType, 0, false, false, sourceId, fillIn, target) ||
      !target.exists) {
    return false;
  }
  std::string condition;
  if (!sqlAppendIdentifier(&condition, target.keyColumn)) return false;
  condition += " in (";
  // The longest number is -9223372036854775808 with 20 characters; with the comma and the final
  // zero it needs 22 bytes.
  char number[32];
  for (size_t i = 0; i < keys.size(); ++i) {
    snprintf(number, sizeof(number), "%" PRId64 ",", keys[i]);
    condition += number;
  }
  // Keys 3 and 7 give " in (3,7,", and the last comma is turned into the closing bracket. This
  // needs at least one key, which the test at the top makes sure of; with none the opening bracket
  // would be overwritten.
  condition.back() = ')';
  std::unique_ptr<std::vector<int64_t>> rows =
      mStore->getInt64List(condition, target.keyColumn, target.table, target.path, ::kFDHandlerModeDefault);
  if (rows) found.insert(rows->begin(), rows->end());
  return true;
}

// Overwrites bytes inside a value that is already stored. It creates neither file, table nor row,
// and fails if one of them is not there.
bool DataAccessorImp::writeBlobPart(int64_t key, uint8_t dataType, const void* data, int32_t offset, int32_t length,
                                    bool offline, int32_t sourceId, const char* fillIn) {
  StoreTarget target;
  if (data == nullptr || offset < 0 || length < 0 || mStore == nullptr ||
      !resolveTarget(dataType, 0, offline, false, sourceId, fillIn, target) || !target.exists) {
    return false;
  }
  bool opened = false;
  fsdata::BlobHandle blob =
      mStore->openBlob(key, target.valueColumn, target.table, target.path, true, &opened, ::kFDHandlerModeDefault);
  if (blob == nullptr) return false;
  const int written = mStore->writeBlob(blob, static_cast<const char*>(data), offset, length);
  mStore->closeBlob(blob, true);
  // A partial write counts as a failure, although the bytes already written are not undone here.
  return written == length;
}

// ---------------------------------------------------------------------------
// Writing

bool DataAccessorImp::createStoreTable(uint8_t dataType, const std::string& path, bool offline, int32_t sourceId,
                                       uint32_t flags) {
  // Makes the table under the names that reads and writes will look for. All three names have to
  // be known, as a table with a different column could not be found again.
  DataTableNameHelper* tables = tableNames();
  if (mStore == nullptr || tables == nullptr || path.empty()) return false;
  const std::string table = tables->getTableName(dataType, offline, sourceId);
  const std::string keyColumn = tables->getKeyColumn(dataType, offline, sourceId);
  const std::string valueColumn = tables->getValueColumn(dataType, offline, sourceId);
  if (table.empty() || keyColumn.empty() || valueColumn.empty()) return false;
  // The sort column is part of each table made here, because modifySortValue and the removal of
  // old rows in recyclePosBlobData work on it. The flag chooses a text key instead of an integer
  // one.
  return mStore->createBlobTable(path, table, keyColumn, valueColumn, kSortColumn, (flags & kStoreTableTextKey) != 0);
}

// Brings file and table into place before a row is written. If the file does not exist, creating
// the table makes it; an existing online file is checked for the table; an existing offline file
// is taken as having it.
bool DataAccessorImp::prepareWrite(uint8_t dataType, bool offline, int32_t sourceId, const char* fillIn,
                                   uint32_t tableFlags, StoreTarget& target) {
  if (mStore == nullptr || !resolveTarget(dataType, 0, offline, false, sourceId, fillIn, target)) return false;
  if (!target.exists) {
    const bool created = createStoreTable(dataType, target.path, offline, sourceId, tableFlags);
    // The name helper keeps a status of the online files, so it is asked to look again after the
    // attempt; otherwise later calls could still see the file as absent.
    if (DataURFileNameHelper* names = fileNames()) names->refeshOnlineURFileStatus(dataType, sourceId);
    return created;
  }
  if (!offline) {
    int code = 0;
    if (!mStore->tableExists(target.table, target.valueColumn, target.path, &code)) {
      return createStoreTable(dataType, target.path, offline, sourceId, tableFlags);
    }
  }
  return true;
}

// Shared by adding and updating a row under a number key. They differ in the preparation: an
// update creates the table along with a new file but does not look for it in an existing one,
// while an add does so for online files.
bool DataAccessorImp::writeBlob(bool update, int64_t key, uint8_t dataType, TileData* data, bool offline,
                                int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo) {
  if (data == nullptr) return false;
  StoreTarget target;
  if (update) {
    if (mStore == nullptr || !resolveTarget(dataType, 0, offline, false, sourceId, fillIn, target)) return false;
    if (!target.exists) {
      const bool created = createStoreTable(dataType, target.path, offline, sourceId, 0);
      if (DataURFileNameHelper* names = fileNames()) names->refeshOnlineURFileStatus(dataType, sourceId);
      if (!created) return false;
    }
  } else if (!prepareWrite(dataType, offline, sourceId, fillIn, 0, target)) {
    return false;
  }
  BinaryDataBuffer buffer;
  buffer.setData(static_cast<char*>(data->getData()), data->getSize());
  int code = 0;
  const int64_t start = nowMicros();
  const int64_t wallStart = wallMicros();
  const bool ok = update ? mStore->updateBlobDataForKey(key, target.keyColumn, target.valueColumn, target.table,
                                                        target.path, buffer, ::kFDHandlerModeDefault, &code)
                         : mStore->addBlobDataForKey(key, target.keyColumn, target.valueColumn, target.table,
                                                     target.path, buffer, ::kFDHandlerModeDefault, &code);
  // The code is set on failure alone, so extInfo keeps its earlier value after a success.
  if (!ok) TileDataExtInfo::setErrorCode(extInfo, code);
  reportFileIO(data_profiler::kFileIOOperationWrite, false, dataType, sourceId, static_cast<uint64_t>(key), wallStart,
               nowMicros() - start, data->getSize());
  // A store grows when rows are added, so updates, failed writes and offline files do not start
  // the size check.
  if (ok && !update && !offline) recycleOverCapacity(dataType, target.path);
  return ok;
}

// Posts a trim of an online file that has outgrown its capacity. It does nothing for types that
// are not source types, without a provider or cache manager, or for a capacity below 1.
void DataAccessorImp::recycleOverCapacity(uint8_t dataType, const std::string& path) {
  const data_engine::RenderStorageConfigManager& config = data_engine::RenderStorageConfigManager::getInstance();
  if (!config.isSourceDataType(dataType) || mProvider == nullptr) return;
  MemCacheManager* caches = mProvider->getMemCacheManager();
  const int32_t capacity = caches != nullptr ? caches->getMaxStoreCapacity(dataType) : 0;
  if (capacity < 1) return;
  struct stat info;
  // Compared as 64-bit values, and a file of exactly the capacity is still accepted.
  if (stat(path.c_str(), &info) != 0 || static_cast<uint64_t>(info.st_size) <= static_cast<uint64_t>(capacity)) {
    return;
  }
  orvo_app::MessageThread* thread = data_engine::getDataCacheThread();
  if (thread == nullptr) return;
  // The store shrinks to what it may hold less its discard share, on the
  // cache thread (which ends before the providers go).
  const float keep = static_cast<float>(capacity) * (1.0f - caches->getStoreDiscardRate(dataType));
  // With a capacity of 1000 and a discard rate of 0.25 the target is 750. A rate of 1 or more
  // gives 0; the test is needed because converting a negative float to an unsigned integer is
  // undefined.
  const uint32_t target = keep > 0.0f ? static_cast<uint32_t>(keep) : 0u;
  IDataProvider* provider = mProvider;
  // Captures the provider and copies of the values, not this accessor, so the task does not depend
  // on the accessor still being there when it runs.
  auto* task = new orvo_app::FunctionTask([provider, target, dataType, path]() {  // owns itself
    provider->recycleOnlineStore(target, dataType, path);
  });
  // A task that was not accepted will not run and so cannot end itself; it is given up through its
  // own discard.
  if (!thread->post(task)) task->discard(nullptr);
}

// The region has no effect: writeBlob resolves the target with region 0, and rows are told apart
// by key.
bool DataAccessorImp::addBlobData(int64_t key, int16_t region, uint8_t dataType, TileData* data, bool offline,
                                  int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo) {
  (void)region;
  return writeBlob(false, key, dataType, data, offline, sourceId, fillIn, extInfo);
}

// As with addBlobData, the region plays no part in choosing the file.
bool DataAccessorImp::updateBlobData(int64_t key, int16_t region, uint8_t dataType, TileData* data, bool offline,
                                     int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo) {
  (void)region;
  return writeBlob(true, key, dataType, data, offline, sourceId, fillIn, extInfo);
}

// The text-key counterpart of writeBlob. Adding and updating share the same preparation here, and
// a write does not start the size check.
bool DataAccessorImp::writeBlobForStringKey(bool update, const std::string& key, uint8_t dataType, TileData* data,
                                            bool offline, int32_t sourceId, const char* fillIn) {
  if (data == nullptr) return false;
  StoreTarget target;
  // The flag matters when the table has to be made: without it the key column would be made for
  // integers.
  if (!prepareWrite(dataType, offline, sourceId, fillIn, kStoreTableTextKey, target)) return false;
  BinaryDataBuffer buffer;
  buffer.setData(static_cast<char*>(data->getData()), data->getSize());
  const int64_t start = nowMicros();
  const int64_t wallStart = wallMicros();
  const bool ok = update ? mStore->updateBlobDataForStringKey(key, target.keyColumn, target.valueColumn, target.table,
                                                              target.path, buffer, ::kFDHandlerModeDefault)
                         : mStore->addBlobDataForStringKey(key, target.keyColumn, target.valueColumn, target.table,
                                                           target.path, buffer, ::kFDHandlerModeDefault);
  reportFileIO(data_profiler::kFileIOOperationWrite, false, dataType, sourceId, 0, wallStart, nowMicros() - start,
               data->getSize());
  return ok;
}

bool DataAccessorImp::addBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType, TileData* data,
                                              bool offline, int32_t sourceId, const char* fillIn,
                                              TileDataExtInfo* extInfo) {
  (void)region;
  (void)extInfo;
  return writeBlobForStringKey(false, key, dataType, data, offline, sourceId, fillIn);
}

bool DataAccessorImp::updateBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType,
                                                 TileData* data, bool offline, int32_t sourceId, const char* fillIn,
                                                 TileDataExtInfo* extInfo) {
  (void)region;
  (void)extInfo;
  return writeBlobForStringKey(true, key, dataType, data, offline, sourceId, fillIn);
}

// Removes the row from the file alone. A copy in the memory cache stays until removeFromMemCache
// or the cache itself drops it.
bool DataAccessorImp::removeBlobData(int64_t key, int16_t region, uint8_t dataType, bool offline, int32_t sourceId,
                                     const char* fillIn) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, offline, false, sourceId, fillIn, target) ||
      !target.exists) {
    return false;
  }
  const int64_t start = nowMicros();
  const int64_t wallStart = wallMicros();
  const bool ok =
      mStore->removeBlobDataForKey(key, target.keyColumn, target.table, target.path, ::kFDHandlerModeDefault);
  reportFileIO(data_profiler::kFileIOOperationRemove, false, dataType, sourceId, static_cast<uint64_t>(key), wallStart,
               nowMicros() - start, 0);
  return ok;
}

bool DataAccessorImp::removeBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType, bool offline,
                                                 int32_t sourceId, const char* fillIn) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, region, offline, false, sourceId, fillIn, target) ||
      !target.exists) {
    return false;
  }
  const int64_t start = nowMicros();
  const int64_t wallStart = wallMicros();
  const bool ok =
      mStore->removeBlobDataForStringKey(key, target.keyColumn, target.table, target.path, ::kFDHandlerModeDefault);
  reportFileIO(data_profiler::kFileIOOperationRemove, false, dataType, sourceId, 0, wallStart, nowMicros() - start, 0);
  return ok;
}

bool DataAccessorImp::removeDataTypeTable(uint8_t dataType, bool offline, int32_t sourceId, const char* fillIn) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, 0, offline, false, sourceId, fillIn, target) || !target.exists) {
    return false;
  }
  // The overload without a key works on the table as a whole and not on one row.
  return mStore->removeBlobDataForKey(target.table, target.path, ::kFDHandlerModeDefault);
}

// Sets the value by which recyclePosBlobData has old rows chosen, so this decides how early a row
// goes.
bool DataAccessorImp::modifySortValue(int64_t key, uint8_t dataType, int64_t value, bool offline, int32_t sourceId,
                                      const char* fillIn) {
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, 0, offline, false, sourceId, fillIn, target) || !target.exists) {
    return false;
  }
  return mStore->modifySortValue(kSortColumn, target.keyColumn, target.table, target.path, key, value,
                                 ::kFDHandlerModeDefault);
}

bool DataAccessorImp::updateTileDataFrequency(uint8_t dataType, const std::map<uint64_t, int32_t>& counts,
                                              bool sharedFile) {
  int32_t sourceId = DataSourceRegistry::kNoId;
  if (DataSourceRegistry* registry = mProvider != nullptr ? mProvider->getDataSourceRegistry() : nullptr) {
    // The highest id is included, and the first registered source of this type wins. If there is
    // none, the id stays kNoId and the target is resolved with that.
    for (int32_t id = DataSourceRegistry::kFirstId; id <= registry->getHighestId(); ++id) {
      if (registry->isRegistered(id) && registry->getDataType(id) == dataType) {
        sourceId = id;
        break;
      }
    }
  }
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(dataType, 0, false, false, sourceId, nullptr, target) || !target.exists) {
    return false;
  }
  // In a shared file the table and key column have fixed names; the path still comes from the data
  // type.
  const std::string table = sharedFile ? std::string(kSharedFileTable) : target.table;
  const std::string keyColumn = sharedFile ? std::string(kSharedFileKeyColumn) : target.keyColumn;
  return mStore->updateTileDataFrquency(keyColumn, table, target.path, counts, ::kFDHandlerModeDefault);
}

// ---------------------------------------------------------------------------
// Memory tile cache bridge

bool DataAccessorImp::putTileDataToMemCache(MemCacheHandler* cache, TileData* data) {
  // Caches a TileData under its own tile id, level and data type. A size of 0 is accepted, so this
  // can record an empty tile, which cacheValue does not do.
  if (cache == nullptr || data == nullptr || data->getSize() < 0) return false;
  MemCacheValue value;
  value.record.size = data->getSize();
  value.record.data = data->getData();
  value.size = data->getSize();
  value.info1 = data->info1();
  value.info2 = data->info2();
  value.flag = data->flag();
  // The cache's own reference, taken before put and given back below if the cache refuses the
  // entry.
  retainBlobBuffer(value.record.data);
  // The level is sign-extended to 32 bits exactly as regionSubKey does, so the reads find what was
  // put here.
  const MemCacheKey key(data->tileId(), static_cast<uint32_t>(static_cast<int32_t>(data->level())), data->dataType());
  if (!cache->put(key, value, true)) {
    releaseBlobBuffer(value.record.data);
    return false;
  }
  return true;
}

void DataAccessorImp::removeFromMemCache(MemCacheHandler* cache, int32_t key, int32_t subKey, int32_t dataType) {
  if (cache == nullptr) return;
  // The casts stop at 32 bits before the key widens: key -2147483648 becomes 2147483648 and not
  // 0xFFFFFFFF80000000, and sub key -1 becomes 0xFFFFFFFF, the form used when entries are put.
  cache->remove(MemCacheKey(static_cast<uint32_t>(key), static_cast<uint32_t>(subKey), dataType));
}

// ---------------------------------------------------------------------------
// Recycling and checks

bool DataAccessorImp::recyclePosBlobData(char dataType, int32_t& storedCount, int32_t& removedCount, float ratio,
                                         bool vacuum, int32_t handlerMode, bool offline) {
  (void)handlerMode;
  // char may be signed, in which case type 200 arrives as -56; the cast restores it.
  const uint8_t type = static_cast<uint8_t>(dataType);
  StoreTarget target;
  if (mStore == nullptr || !resolveTarget(type, 0, offline, false, 0, nullptr, target) || !target.exists) {
    return false;
  }
  int code = 0;
  const int32_t count =
      mStore->getCount(target.valueColumn, target.table, "", target.path, ::kFDHandlerModeDefault, &code);
  // Both counters are added to and not set, so one pair can sum several calls; the caller has to
  // start them at 0.
  if (count > 0) storedCount += count;
  // Cut down to a whole number: 1000 rows at ratio 0.25 give 250, while 3 rows give 0.75, which
  // becomes 0, and nothing is removed.
  const int32_t n = static_cast<int32_t>(static_cast<float>(count) * ratio);
  MemCacheManager* caches = mProvider != nullptr ? mProvider->getMemCacheManager() : nullptr;
  const float discardRate = caches != nullptr ? caches->getStoreDiscardRate(type) : 0.0f;
  // The discard rate serves as a switch here and the amount comes from ratio. A rate of 0, which
  // is also what a missing cache manager gives, keeps all rows.
  if (count >= 1 && n >= 1 && discardRate > 0.0f) {
    DBL_LOG(data_engine::kDataLogInfo, data_engine::kDataLogTagCache,
            "DataAccessorImp::recycleBlobData remove old item from file %s table %s , dataType %d itemCount %d "
            "discardCount %d",
            target.path.c_str(), target.table.c_str(), type, count, n);
    std::vector<int64_t> removed;
    mStore->removeOldItemForCount(target.keyColumn, kSortColumn, target.table, target.path, n, &removed,
                                  ::kFDHandlerModeDefault);
    removedCount += static_cast<int32_t>(removed.size());
  }
  // This tests the running sum, so rows removed by earlier calls with the same counter bring on
  // the compaction as well.
  if (vacuum && removedCount >= 1) mStore->vacuumTable(target.path, ::kFDHandlerModeDefault);
  return true;
}

// Trims a store file given by its path, by age and share. True means that the arguments were
// usable, not that rows were removed.
bool DataAccessorImp::recycleBlobDataByPathARC(const std::string& path, bool sharedFile, char dataType, bool vacuum) {
  const uint8_t type = static_cast<uint8_t>(dataType);
  DataTableNameHelper* tables = tableNames();
  if (mStore == nullptr || path.empty() || (!sharedFile && tables == nullptr)) return false;
  // A shared file has fixed table and column names, so the name helper is needed for the other
  // files alone.
  const std::string table = sharedFile ? std::string(kSharedFileTable) : tables->getTableName(type, false, 0);
  const std::string valueColumn =
      sharedFile ? std::string(kSharedFileValueColumn) : tables->getValueColumn(type, false, 0);
  const std::string keyColumn = sharedFile ? std::string(kSharedFileKeyColumn) : tables->getKeyColumn(type, false, 0);
  const data_engine::RenderStorageConfigManager& config = data_engine::RenderStorageConfigManager::getInstance();
  const int64_t age = config.getReserveTimeMs(type);
  // The data profiler's clean share of the type when it gives one, else the
  // storage kind's configured share.
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  // The preset marks that the profiler gave no answer. If it is still there after the question, or
  // there is no profiler, the configured share is used.
  int32_t ratio = kNoProfilerRatio;
  if (profiler != nullptr) profiler->getRatioGC(type, ratio);
  if (ratio == kNoProfilerRatio) ratio = config.getRatioSizeGC(type);
  int32_t removedCount = 0;
  // A negative reserve time or a share of 0 or less turns the removal off for this type; the
  // compaction below can still run.
  if (age >= 0 && ratio > 0) {
    int code = 0;
    const int32_t count = mStore->getCount(valueColumn, table, "", path, ::kFDHandlerModeDefault, &code);
    if (count > 0) {
      // The share is in percent: 20 of 250 rows gives 50, and 1 of 50 rows gives 0.5, which is cut
      // to 0 and removes nothing.
      const int32_t n = static_cast<int32_t>(static_cast<float>(ratio) * static_cast<float>(count) / kPercentScale);
      if (n > 0) {
        std::vector<int64_t> removed;
        removedCount =
            mStore->removeOldItemForCountARC(keyColumn, table, path, age, n, &removed, ::kFDHandlerModeDefault);
        // The profiler forgets the access counts of the rows that went.
        if (profiler != nullptr) {
          for (int64_t key : removed) profiler->removeDataAccess(type, static_cast<uint64_t>(key));
        }
      }
      DBL_LOG(data_engine::kDataLogInfo, kTagModel, "type=%d,ratio=%d,item total count=%d,remove count=%d", type, ratio,
              count, removedCount);
    }
  }
  // A file of its own is compacted whenever it is asked for, a shared file just when rows went.
  if (vacuum && (!sharedFile || removedCount > 0)) mStore->vacuumTable(path, ::kFDHandlerModeDefault);
  return true;
}

// Deletes an online file that is larger than maxSize; a file of exactly that size stays. False
// also covers a file that is not there or cannot be examined.
bool DataAccessorImp::checkAndRemoveLargeData(uint8_t dataType, uint64_t maxSize) {
  StoreTarget target;
  if (!resolveTarget(dataType, 0, false, false, 0, nullptr, target) || !target.exists) return false;
  struct stat info;
  if (stat(target.path.c_str(), &info) != 0) return false;
  // The whole size counts: a file of 4 GiB or more is not taken for a small
  // one.
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size <= maxSize) return false;
  DBL_LOG(data_engine::kDataLogError, kTagInitDb, "delete online file %s, dataType=%d, fileSize=%" PRIu64,
          target.path.c_str(), dataType, size);
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(data_engine::kDataLogModuleDbl, kTagInitDb, __func__, __LINE__, 0, data_engine::kDataHostSinkErrorLevel,
              "delete online file %s, dataType=%d, fileSize=%" PRIu64, target.path.c_str(), dataType, size);
  }
  // The rows go with the file, so their access counts would describe data that no longer exists.
  if (data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler()) profiler->clearDataTypeAccess(dataType);
  // Open handles are closed before the unlink: a handle left open would go on reading and writing
  // the nameless old file while a new one is made under the same path.
  if (DataFdHandlerManagerImp* handles = mProvider != nullptr ? mProvider->getFdHandlerManager() : nullptr) {
    handles->closeHandlerByPath(target.path.c_str());
  } else if (mStore != nullptr) {
    mStore->closeHandlerByPath(target.path, ::kFDHandlerModeCloseNow);
  }
  unlink(target.path.c_str());
  // Files such as an SQLite journal must not outlive their database, or they would be met by the
  // next file made under this name.
  removeCompanionFiles(target.path);
  // Lets the name helper see that the file is gone, so that the next write takes the path that
  // creates it.
  if (DataURFileNameHelper* names = fileNames()) names->refeshOnlineURFileStatus(dataType, 0);
  return true;
}

// Counts the rows of a render store and those among them that were not used lately. Both results
// are set to 0 first, so every early return leaves a defined answer.
void DataAccessorImp::getRenderCacheUseless(const std::string& path, bool sharedFile, uint8_t dataType,
                                            int32_t& useless, int32_t& total) {
  useless = 0;
  total = 0;
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  DataTableNameHelper* tables = tableNames();
  if (profiler == nullptr || mStore == nullptr || path.empty() || (!sharedFile && tables == nullptr)) return;
  // Rows not used since the last upload of the statistics are useless; before
  // a first upload nothing is.
  int64_t lastUploadMs = 0;
  profiler->getLastUploadTime(lastUploadMs);
  if (lastUploadMs <= 0) return;
  const std::string table = sharedFile ? std::string(kSharedFileTable) : tables->getTableName(dataType, false, 0);
  const std::string valueColumn =
      sharedFile ? std::string(kSharedFileValueColumn) : tables->getValueColumn(dataType, false, 0);
  const std::string keyColumn =
      sharedFile ? std::string(kSharedFileKeyColumn) : tables->getKeyColumn(dataType, false, 0);
  int code = 0;
  total = mStore->getCount(valueColumn, table, "", path, ::kFDHandlerModeDefault, &code);
  if (total > 0) useless = mStore->getRenderCacheUseless(keyColumn, table, path, lastUploadMs);
}

// Reads one named entry of a file's version table as text. text is changed just when an entry was
// found.
bool DataAccessorImp::readVersionText(const std::string& path, const char* name, std::string& text,
                                      int32_t handlerMode) {
  if (mStore == nullptr || path.empty()) return false;
  std::string condition;
  if (!sqlAppendIdentifier(&condition, kVersionNameColumn)) return false;
  condition += "=?";
  std::unique_ptr<std::vector<std::string>> texts =
      mStore->getTextList(condition, kVersionValueColumn, kVersionTable, path, toMode(handlerMode), {name});
  if (texts && !texts->empty()) {
    text = texts->front();
    return true;
  }
  ::SqliteValue bound;
  // The entry may be stored as a number, so the same row is asked for again as an integer and
  // turned into text.
  bound.setText(name);
  std::unique_ptr<std::vector<int64_t>> numbers = mStore->getInt64List(
      condition, kVersionValueColumn, kVersionTable, path, toMode(handlerMode), SqliteValueList{&bound});
  if (!numbers || numbers->empty()) return false;
  text = std::to_string(numbers->front());
  return true;
}

// version keeps its old value when the file has no such entry.
bool DataAccessorImp::getDataVersion(const std::string& path, std::string& version, int32_t handlerMode) {
  std::string text;
  if (!readVersionText(path, kModuleVersionName, text, handlerMode)) return false;
  version = text;
  DBL_LOG(data_engine::kDataLogDebug, data_engine::kDataLogTagOffline, "filePath=%s, dataVersion=%s", path.c_str(),
          version.c_str());
  return true;
}

bool DataAccessorImp::readModelVersion(const std::string& path, uint32_t& version, int32_t handlerMode) {
  std::string text;
  if (!readVersionText(path, kModelVersionName, text, handlerMode)) return false;
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, 10);
  // Leading digits are enough, so "12a" gives 12. Text without digits is refused, and so is a
  // value above 4294967295; "-1" also falls under this, because strtoull wraps it to a huge
  // number.
  if (end == text.c_str() || value > UINT32_MAX) return false;
  version = static_cast<uint32_t>(value);
  return true;
}

// Tells whether an offline file may be read. A mismatch is reported on each call, including those
// answered from the version cache.
bool DataAccessorImp::checkDataVersion(uint8_t dataType, int16_t region, const std::string& path, int32_t handlerMode) {
  const int32_t kind = versionKind(dataType);
  DataVersionManagerImp* versions = mProvider != nullptr ? mProvider->getDataVersionManager() : nullptr;
  const uint32_t expected = kind != kVersionKindNone && versions != nullptr ? versions->getVersionStamp(kind) : 0;
  // 0 stands for no expectation: the type has no version kind, there is no version manager, or it
  // has no stamp.
  if (expected == 0) return true;
  // Region and file type share one key. The region passes through uint16_t first, so the sign bits
  // of a negative region cannot spread through the upper half.
  const uint32_t cacheKey = (static_cast<uint32_t>(static_cast<uint16_t>(region)) << kVersionCacheRegionShift) |
                            DataURFileNameHelper::fileTypeForDataType(dataType, true, false);
  int32_t stored = 0;
  bool known = false;
  {
    // Held for the look-up alone, so the file is read without a lock. Two threads may then both
    // read the version of the same file and store the result, the later one replacing the earlier.
    std::shared_lock<std::shared_mutex> guard(mLock);
    auto found = mVersionCache.find(cacheKey);
    if (found != mVersionCache.end()) {
      stored = found->second;
      known = true;
    }
  }
  if (!known) {
    uint32_t version = 0;
    // A file without a readable version is accepted. The outcome is not remembered, so the next
    // read asks the file again.
    if (!readModelVersion(path, version, handlerMode)) return true;
    // Integer division drops the lower part of the number, so versions that differ just below the
    // scale count as equal.
    stored = static_cast<int32_t>(version / kModelVersionScale);
    std::unique_lock<std::shared_mutex> guard(mLock);
    mVersionCache[cacheKey] = stored;
  }
  if (static_cast<uint32_t>(stored) == expected) return true;
  reportOfflineError(kReportVersionMismatch, dataType, region, 0);
  return false;
}

void DataAccessorImp::reportOfflineError(int32_t code, uint8_t dataType, int16_t region, uint64_t tileKey) {
  if (mProvider == nullptr) return;
  if (region != 0) {
    int32_t adcode = 0;
    // The code itself is not used further; the look-up acts as a filter, and a region without a
    // known code is not reported. Region 0 skips it.
    if (mProvider->getAdcodeByUrID(static_cast<uint32_t>(static_cast<uint16_t>(region)), &adcode) != 0) return;
  }
  // The detail is the lower 32 bits of the tile key, and it is sent for damaged tiles alone; a
  // version mismatch concerns the whole file.
  const uint32_t detail = code == kReportDamagedTile ? static_cast<uint32_t>(tileKey) : 0;
  mProvider->setDataParserError(code, errorFileType(dataType), static_cast<uint16_t>(region), detail, false);
}

// Appends the regions that a tile touches to ids, without clearing it, and returns how many were
// added. A tile id that cannot be decoded adds nothing and gives 0.
uint32_t DataAccessorImp::getRegionIdsForTile(int32_t tileId, std::vector<int32_t>& ids) {
  int32_t column = 0;
  int32_t row = 0;
  int32_t level = 0;
  if (!qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), column, row, level)) return 0;
  if (level > kRegionTileMaxLevel) {
    // Halving column and row gives the parent tile: column 13 and row 6 become 6 and 3. Its
    // regions then stand for the tile's.
    column >>= 1;
    row >>= 1;
    level = kRegionTileMaxLevel;
  }
  // Tiles this coarse are not looked up by region; region 0 answers for them.
  if (level <= kRegionLevelWhole) {
    ids.push_back(0);
    return 1;
  }
  int32_t* list = nullptr;
  const int32_t n = mProvider != nullptr
                        ? mProvider->getURsByTile(static_cast<uint32_t>(column), static_cast<uint32_t>(row),
                                                  static_cast<uint32_t>(level), &list)
                        : 0;
  uint32_t appended = 0;
  if (n >= 1 && list != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      // Negative ids are skipped, so the result can be smaller than n, down to 0.
      if (list[i] < 0) continue;
      ids.push_back(list[i]);
      ++appended;
    }
  }
  // The provider hands the list over as malloc memory and this method frees it; a null list is
  // fine for free.
  free(list);
  // An empty or failed look-up still adds one entry, kRegionNoneFound, so the caller can tell it
  // from an id that could not be decoded.
  if (n < 1) {
    ids.push_back(kRegionNoneFound);
    return 1;
  }
  return appended;
}

// This question and the two below pass straight to the provider; without one nothing is taken to
// be updating.
bool DataAccessorImp::isLndsParserUpdating() { return mProvider != nullptr && mProvider->isLndsParserUpdating(); }

bool DataAccessorImp::isSecondLndsParserUpdating() {
  return mProvider != nullptr && mProvider->isSecondLndsParserUpdating();
}

bool DataAccessorImp::isOfflineUpdating() { return mProvider != nullptr && mProvider->isOfflineUpdating(); }

}  // namespace veld
