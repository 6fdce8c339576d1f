// The data accessor: the common machinery of every object that reads or
// writes map data in the provider's on-device stores. It turns a data type,
// a tile key, an update region or data source and the choice of offline or
// online data into the store file (the provider's file names), table and
// columns (its table names), calls the blob store of its file-handle
// manager, and adds what every caller needs around that: the memory tile
// cache in front of the store, CRC-32 checks of stored blobs, data-version
// checks of offline files with error reports, and the recycling of online
// store files.
//
// Data managers derive from it or build one on the stack for a single call.
// A subclass gets the provider, the blob store, the memory tile cache 0, the
// version cache with its lock and the operations below.
//
// Read answers are TileDataFlag values (kTileDataFlag...): 0 nothing (no
// file, a version mismatch or a part not found), 1 found but no TileData
// valid, 2 data.
//
// Every read, write and removal of an online store is reported to the data
// profiler (when one is installed); the render-cache usage figures count the
// rows not used since the profiler's last upload, recycling takes the
// profiler's clean share and tells it of the rows that went, and a write
// that takes an online position store over its capacity has the online
// manager shrink it on the data engine's cache thread.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_data/sqlite/binary_data_buffer.h"
#include "map_data/sqlite/storage_handler.h"
#include "map_data/tile/mem_tile_cache.h"

namespace fsdata {
class BinaryDataDiskStorage;
}  // namespace fsdata

namespace veld {

class DataTableNameHelper;
class DataURFileNameHelper;
class IDataProvider;
class TileData;
class TileDataExtInfo;
class TileDataSet;

using TileDataFlag = int32_t;

// One tile of a batch read of an online store.
struct OnlineTileRead {
  uint64_t tileId = 0;
  // In: true when the tile is answered elsewhere and not to be read.
  bool skip = false;
  // Out: a TileDataFlag; with kTileDataFlagValid `data` holds `size` malloc'd
  // bytes that belong to the caller.
  int32_t flag = 0;
  // Out: how the tile was answered (the online manager's read states).
  int32_t state = 0;
  uint8_t* data = nullptr;
  int32_t size = 0;
};

class DataAccessorImp {
 public:
  // Keeps the provider; takes the blob store of its file-handle manager and
  // its memory cache 0 (made when missing). Without a provider (or without
  // those managers) the accessor has no store or cache.
  explicit DataAccessorImp(IDataProvider* provider);
  virtual ~DataAccessorImp();
  DataAccessorImp(const DataAccessorImp&) = delete;
  DataAccessorImp& operator=(const DataAccessorImp&) = delete;

  // Answers 0; a place that subclasses may fill.
  virtual int32_t reservedOperation() { return 0; }

  // Replaces the blob store and the memory cache; true.
  bool setStoreAndCache(fsdata::BinaryDataDiskStorage* store, MemCacheHandler* cache);
  MemCacheHandler* getMemCache() const { return mMemCache; }
  fsdata::BinaryDataDiskStorage* getStore() const { return mStore; }
  IDataProvider* getProvider() const { return mProvider; }

  // Number of TileData that a read of `dataType` fills: one per set bit of
  // the combined data types 1 to 4, else one.
  static int32_t partCount(int32_t dataType);
  static int32_t versionKind(int32_t dataType);
  static int32_t errorFileType(int32_t dataType);

  // --- Reading tiles

  // Offline read of a tile of a region. For data types 1 to 4 `out` is the
  // first of one TileData per set bit of the data type (consecutive, filled
  // in the order 1, 2, 4); every other data type fills `out` alone.
  // `outCount` is the number of consecutive TileData at `out` (negative: as
  // many as the data type has parts); a part without room counts as not
  // found.
  TileDataFlag getTileData(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out, bool cacheResult,
                           bool useMemCache, bool reportBadCrc, int32_t handlerMode, bool grouped, const char* fillIn,
                           TileDataExtInfo* extInfo, int32_t outCount = -1);
  // Plain read of the online file of the data type and data source; no
  // memory-cache look-up, version check or damaged-tile report.
  TileDataFlag getOnlineTileData(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out, bool cacheResult,
                                 bool reportBadCrc, int32_t handlerMode, int32_t sourceId, const char* fillIn,
                                 TileDataExtInfo* extInfo);
  // getOnlineTileData of every tile of `tiles` not skipped, in order, from
  // one store file: the file, table and columns are resolved, the store
  // acquired and its table checked once for the batch. A tile without row
  // or with an empty blob answers kTileDataFlagNothing. False (every tile
  // left as it is) when the file is not there.
  bool getOnlineTileDatas(uint8_t dataType, int32_t sourceId, const char* fillIn, OnlineTileRead* tiles, size_t count);
  // The memory-cache part of getTileDatas: every value of the key (all
  // sub-keys) into the set; for data types 1 to 4 every asked part must have
  // one unless `everyPart` is false. A negative `firstIndex` (and every data
  // type other than 1 to 4) sizes the set to the values. Answers the number
  // of entries filled, 0 on a miss.
  int32_t getTileDatasFromMemCache(uint32_t tileKey, uint8_t dataType, TileDataSet* out, int32_t firstIndex,
                                   bool everyPart = true);
  // Every stored value of the key into the set's entries from `firstIndex`
  // on (a negative index starts at 0).
  TileDataFlag getTileDatas(uint32_t tileKey, int16_t region, uint8_t dataType, TileDataSet* out, int32_t firstIndex,
                            bool cacheResult, bool useMemCache, bool reportBadCrc, int32_t handlerMode);
  // Online read under a text key; the key is bound as a parameter of the
  // query. 2 found, 1 none, 0 without the file.
  int32_t getTileDataFromStringKey(const std::string& key, int16_t region, uint8_t dataType, TileData* out,
                                   bool crcCheck, int32_t sourceId, const char* fillIn);
  // Offline rows of a key: 2 found (`out` holds the row's named buffers,
  // whose bytes the caller frees), 1 none, 0 no file.
  int32_t getBlobRowsForKey(int64_t key, int16_t region, uint8_t dataType, std::unique_ptr<BinaryDataMap>& out);
  // Every row of the data type's offline table, one entry each: 2 rows, 1
  // none, 0 no file.
  int32_t getAllBlobs(TileDataSet* out, uint8_t dataType, int16_t region);
  // Every key of the offline table with the low 16 bits of its value as the
  // pair's second half; null without the file or rows.
  std::unique_ptr<IntPairMap> getAllKeys(int16_t region, uint8_t dataType);
  bool hasBlobForKey(int64_t key, int16_t region, uint8_t dataType, int32_t handlerMode);
  // Inserts into `found` every key of `keys` stored in the online file; true
  // when the query ran.
  bool selectExistingKeys(const std::vector<int64_t>& keys, std::set<int64_t>& found, uint8_t dataType,
                          int32_t sourceId, const char* fillIn);
  // Writes `length` bytes at `offset` of the stored blob in place.
  bool writeBlobPart(int64_t key, uint8_t dataType, const void* data, int32_t offset, int32_t length, bool offline,
                     int32_t sourceId, const char* fillIn);

  // --- Writing and removing (online unless `offline`)

  bool addBlobData(int64_t key, int16_t region, uint8_t dataType, TileData* data, bool offline, int32_t sourceId,
                   const char* fillIn, TileDataExtInfo* extInfo);
  bool updateBlobData(int64_t key, int16_t region, uint8_t dataType, TileData* data, bool offline, int32_t sourceId,
                      const char* fillIn, TileDataExtInfo* extInfo);
  bool addBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType, TileData* data, bool offline,
                               int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo);
  bool updateBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType, TileData* data,
                                  bool offline, int32_t sourceId, const char* fillIn, TileDataExtInfo* extInfo);
  bool removeBlobData(int64_t key, int16_t region, uint8_t dataType, bool offline, int32_t sourceId,
                      const char* fillIn);
  bool removeBlobDataForStringKey(const std::string& key, int16_t region, uint8_t dataType, bool offline,
                                  int32_t sourceId, const char* fillIn);
  // Empties the data type's table.
  bool removeDataTypeTable(uint8_t dataType, bool offline, int32_t sourceId, const char* fillIn);
  bool modifySortValue(int64_t key, uint8_t dataType, int64_t value, bool offline, int32_t sourceId,
                       const char* fillIn);
  // Adds the counts to the use counts of the keys in the online file of the
  // first registered data source of the data type (the provider's own file
  // when none); `sharedFile` addresses the shared table "sfcTable".
  bool updateTileDataFrequency(uint8_t dataType, const std::map<uint64_t, int32_t>& counts, bool sharedFile);
  // Creates the data type's table in `path` when missing; bit 0 of `flags`
  // (kStoreTableTextKey) asks for a text key.
  bool createStoreTable(uint8_t dataType, const std::string& path, bool offline, int32_t sourceId, uint32_t flags);

  // --- Memory tile cache bridge (see also putBlobToMemCache and
  // getTileDataFromMemCache in mem_cache_manager.h)

  // Puts the TileData's bytes under {tile id, level, data type} with its two
  // values and flag; the cache becomes one more holder of the bytes.
  static bool putTileDataToMemCache(MemCacheHandler* cache, TileData* data);
  static void removeFromMemCache(MemCacheHandler* cache, int32_t key, int32_t subKey, int32_t dataType);

  // --- Recycling and checks

  // Removes `ratio` of the rows of the data type's store, oldest by "st"
  // first, when its store discard rate is above 0; adds the row count to
  // `storedCount` and the removed rows to `removedCount`.
  bool recyclePosBlobData(char dataType, int32_t& storedCount, int32_t& removedCount, float ratio, bool vacuum,
                          int32_t handlerMode, bool offline);
  // Removes the configured share of the rows older than the storage kind's
  // recycle age from one store file.
  bool recycleBlobDataByPathARC(const std::string& path, bool sharedFile, char dataType, bool vacuum);
  // Deletes the online file of the data type and its companion files when
  // it is larger than `maxSize` bytes; answers whether it was.
  bool checkAndRemoveLargeData(uint8_t dataType, uint64_t maxSize);
  void getRenderCacheUseless(const std::string& path, bool sharedFile, uint8_t dataType, int32_t& useless,
                             int32_t& total);
  // Whether the offline file's model version matches the expected version of
  // the data type's version kind; a mismatch is reported (-2).
  bool checkDataVersion(uint8_t dataType, int16_t region, const std::string& path, int32_t handlerMode);
  bool getDataVersion(const std::string& path, std::string& version, int32_t handlerMode);
  bool readModelVersion(const std::string& path, uint32_t& version, int32_t handlerMode);
  // The update regions that hold a quadtree tile, appended to `ids`;
  // answers how many were appended.
  uint32_t getRegionIdsForTile(int32_t tileId, std::vector<int32_t>& ids);

  // The offline data manager's updating flags.
  bool isLndsParserUpdating();
  bool isSecondLndsParserUpdating();
  bool isOfflineUpdating();

 protected:
  // Resolved store file and names of one operation.
  struct StoreTarget {
    std::string path;
    std::string table;
    std::string keyColumn;
    std::string valueColumn;
    bool exists = false;
    bool offline = false;
    int32_t sourceId = 0;
  };
  // Resolves the file (region for offline files, data source for online
  // ones) and the names. False when the path is empty.
  bool resolveTarget(uint8_t dataType, int32_t region, bool offline, bool grouped, int32_t sourceId, const char* fillIn,
                     StoreTarget& target);
  DataURFileNameHelper* fileNames() const;
  DataTableNameHelper* tableNames() const;

 private:
  // Outcome of reading one part of a tile.
  enum class PartRead { kMissing, kFound, kBadCrc };
  // Where the values of a read go: the index-th TileData, or null when there
  // is no room for it.
  using TileSlot = TileData* (*)(void* owner, int32_t index);

  // Reads the stored values of the key into consecutive slots from `first`;
  // `*taken` receives the number of values handed out.
  PartRead plainRead(uint64_t tileKey, int16_t region, uint8_t dataType, const StoreTarget& target, const char* fillIn,
                     void* owner, TileSlot slot, int32_t first, int32_t* taken, bool cacheResult, bool checkCrc,
                     int32_t handlerMode, TileDataExtInfo* extInfo);
  // Reads the part of a level-15 tile from its level-14 parent's four-part
  // blob; a tile of another level is read like a plain read.
  PartRead fourPartRead(uint64_t tileKey, int16_t region, uint8_t dataType, const StoreTarget& target,
                        const char* fillIn, TileData* out, bool cacheResult, bool checkCrc, int32_t handlerMode,
                        TileDataExtInfo* extInfo);
  // Hands `bytes` (malloc'd, taken over) to `out` after the CRC check and
  // keeps it in the memory cache when asked.
  PartRead takeValue(char* bytes, uint32_t size, uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out,
                     bool cacheResult, bool checkCrc);
  void cacheValue(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* data);
  // The combined read of data types 1 to 4 from the memory cache; true when
  // every asked part was there.
  bool readCombinedFromMemCache(uint64_t tileKey, int16_t region, uint8_t dataType, TileData* out, int32_t room,
                                bool* anyValid);
  void reportOfflineError(int32_t code, uint8_t dataType, int16_t region, uint64_t tileKey);
  bool writeBlob(bool update, int64_t key, uint8_t dataType, TileData* data, bool offline, int32_t sourceId,
                 const char* fillIn, TileDataExtInfo* extInfo);
  bool writeBlobForStringKey(bool update, const std::string& key, uint8_t dataType, TileData* data, bool offline,
                             int32_t sourceId, const char* fillIn);
  // After an add to the online store of a position data type (storage kind
  // 1): a file larger than the type's store capacity is shrunk to the
  // capacity less its discard share, on the cache thread.
  void recycleOverCapacity(uint8_t dataType, const std::string& path);
  // Resolves the file for a write and creates the data type's table when the
  // file is new or (online) lacks it.
  bool prepareWrite(uint8_t dataType, bool offline, int32_t sourceId, const char* fillIn, uint32_t tableFlags,
                    StoreTarget& target);
  // The store's first text or integer of table "ac" under a name.
  bool readVersionText(const std::string& path, const char* name, std::string& text, int32_t handlerMode);

  std::unordered_map<uint32_t, int32_t> mVersionCache;
  fsdata::BinaryDataDiskStorage* mStore = nullptr;  // not owned
  MemCacheHandler* mMemCache = nullptr;             // not owned
  IDataProvider* mProvider = nullptr;               // not owned
  std::shared_mutex mLock;                          // guards mVersionCache
};

}  // namespace veld
