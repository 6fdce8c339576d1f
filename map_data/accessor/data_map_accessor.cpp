/*
 * Answers tile reads of map data from the memory tile cache, the offline region files or the
 * host's POI search. The tile reads first raise the busy count, then answer state 4 while an
 * offline update runs, and then work under mReadMutex, except for the variant that takes no lock;
 * getSearchPOIData does none of this itself. Reads into a set store their state in the set as well
 * as returning it, so the two agree. A POI result travels with a release function that both
 * destroys it and marks its type. The search function has its own lock, so installing one does not
 * wait for a running read.
 */
#include "map_data/accessor/data_map_accessor.h"

#include <algorithm>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/engine/busy_wait.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tile_math.h"

namespace veld {

namespace {

constexpr const char* kTagPoi = "init.poi";
// Read modes of getMapTileData that look into the memory tile cache; mode 1
// looks nowhere else.
constexpr int32_t kReadModeMemoryOnly = 1;
constexpr int32_t kReadModeMemoryThenFiles = 3;
// Data type 3 has the parts of data types 1 and 2.
constexpr int32_t kTwoPartDataType = 3;
constexpr int32_t kTwoPartCount = 2;
constexpr int32_t kPoiDataType = kTileDataTypePoiSearch;
// The size a TileData reports for a POI search result.
constexpr int32_t kPoiResultSize = 16;
// POI search statuses and the states they give.
constexpr int32_t kPoiStatusNothing = 1;
constexpr int32_t kPoiStatusPartial = 2;
constexpr int32_t kPoiStatusInvalid = 3;
constexpr int32_t kPoiStatusValid = 4;
constexpr int32_t kDataTypesClearedByUpdate[] = {1, 2, 3};
// The part types double as bits of the data types 1 to 3: 3 is 1 | 2, so a bit test tells which
// parts a data type has.
constexpr int32_t kPartTypeA = 1;
constexpr int32_t kPartTypeB = 2;

// The address of this function is also the type mark that poiSearchResultOf compares with, so POI
// results must be released through this very function and not through another that does the same.
void destroyPoiResult(void* data, int32_t) { delete static_cast<PoiSearchResult*>(data); }

int32_t expectedParts(int32_t dataType) { return dataType == kTwoPartDataType ? kTwoPartCount : 1; }

// Null parts are skipped and count as unflagged. The result matters beyond the set's own flag: in
// getMapTileData it keeps a short cache answer from being called incomplete.
bool anyFlag(TileDataSet* set, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    TileData* part = set->getTileData(static_cast<uint32_t>(i));
    if (part != nullptr && part->flag() != 0) return true;
  }
  return false;
}

// One valid part is enough, so a mix of valid and invalid parts counts as valid.
bool anyValid(TileDataSet* set, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    TileData* part = set->getTileData(static_cast<uint32_t>(i));
    if (part != nullptr && part->isValid()) return true;
  }
  return false;
}

// Records `state` as the set's read state and answers it.
TileDataFlag settle(TileDataSet* set, TileDataFlag state) {
  set->setReadState(state);
  return state;
}

}  // namespace

DataMapAccessorImp::DataMapAccessorImp(IDataProvider* provider) : DataAccessorImp(provider) {}

DataMapAccessorImp::~DataMapAccessorImp() = default;

const PoiSearchResult* DataMapAccessorImp::poiSearchResultOf(const TileData& data) {
  // Only the POI search installs this release function: it marks the
  // buffer as a result object rather than bytes.
  if (data.releaseCallback() != destroyPoiResult || !data.isValid()) return nullptr;
  // The pointer is lent: the result still belongs to whoever runs the release function, so a
  // caller must not delete it.
  return static_cast<const PoiSearchResult*>(data.getData());
}

// Search statuses and read states use the same small numbers with different meanings, so a status
// must not be returned as it is: 1 gives state 0, 2 gives 3, 3 gives 1 and 4 gives 2. An unknown
// status gives 0.
TileDataFlag DataMapAccessorImp::poiStatusState(int32_t status) {
  switch (status) {
    case kPoiStatusNothing:
      return kTileDataFlagNothing;
    case kPoiStatusPartial:
      return kTileDataFlagIncomplete;
    case kPoiStatusInvalid:
      return kTileDataFlagInvalid;
    case kPoiStatusValid:
      return kTileDataFlagValid;
    default:
      return kTileDataFlagNothing;
  }
}

bool DataMapAccessorImp::startSetRead(uint32_t tileId, TileDataSet* set, TileDataFlag& state) {
  state = kTileDataFlagNothing;
  if (set == nullptr) return false;
  // The id is set before the update check, so a set refused with state 4 still names its tile.
  set->setTileId(static_cast<int32_t>(tileId));
  if (!isOfflineUpdating()) return true;
  state = settle(set, kTileDataFlagUpdating);
  return false;
}

size_t DataMapAccessorImp::regionsOfTile(uint32_t tileId, std::vector<int32_t>& regions) {
  const uint32_t reported = getRegionIdsForTile(static_cast<int32_t>(tileId), regions);
  // The smaller of the two numbers keeps the callers' loops inside the vector: 3 reported with 2
  // entries filled in gives 2.
  return std::min(static_cast<size_t>(reported), regions.size());
}

TileDataFlag DataMapAccessorImp::getMapTileData(uint32_t tileId, int32_t dataType, bool withPOISearch, TileDataSet* set,
                                                int32_t readMode) {
  // The read is counted before the update check, so it cannot get past that check uncounted.
  BusyCountScope busy(mBusyCount);
  TileDataFlag refused = kTileDataFlagNothing;
  if (!startSetRead(tileId, set, refused)) return refused;
  qtk::AutoLock guard(mReadMutex);
  std::vector<int32_t> regions;
  const size_t regionCount = regionsOfTile(tileId, regions);
  const int32_t expected = expectedParts(dataType);
  const bool poi = dataType == kPoiDataType && withPOISearch;
  const bool memory = readMode == kReadModeMemoryOnly || readMode == kReadModeMemoryThenFiles;

  if (getMemCache() != nullptr && memory) {
    // The parts that are there count: fewer than the data type has give
    // state 3.
    const int32_t n = getTileDatasFromMemCache(tileId, static_cast<uint8_t>(dataType), set, -1, false);
    // One cached part is enough to answer from memory; the files are not asked for the parts that
    // are missing.
    if (n >= 1) {
      TileDataFlag state = anyValid(set, n) ? kTileDataFlagValid : kTileDataFlagInvalid;
      const bool flagged = anyFlag(set, n);
      set->setFlag(flagged ? 1 : 0);
      // Data type 3 expects 2 parts, so one valid, unflagged part gives state 3. If that part is
      // flagged the state stays 2, and if no part is valid it stays 1.
      if (state == kTileDataFlagValid && !flagged && n < expected) state = kTileDataFlagIncomplete;
      return settle(set, state);
    }
    if (readMode == kReadModeMemoryOnly) return settle(set, kTileDataFlagNothing);
  }

  if (regionCount == 0) {
    set->resize(0);
    return settle(set, kTileDataFlagNothing);
  }
  set->resize(static_cast<uint32_t>(expected));
  // File type 0 means that no region file is read. Data type 4 without withPOISearch keeps its
  // number and is looked up in the files like the others.
  const int32_t fileType = poi ? 0 : dataType;
  bool found = false;
  bool foundValid = false;
  if (fileType != 0) {
    const bool reportBadCrc = dataType >= 1 && dataType <= kTileDataTypePoiSearch;
    for (size_t i = 0; i < regionCount; ++i) {
      const TileDataFlag result = getTileDatas(tileId, static_cast<int16_t>(regions[i]), static_cast<uint8_t>(fileType),
                                               set, 0, true, memory, reportBadCrc, kHandleModeDefault);
      // The first region that has the tile ends the search, even if what it holds is not valid;
      // later regions are not tried for a better copy.
      if (result != kTileDataFlagNothing) {
        found = true;
        foundValid = result == kTileDataFlagValid;
        break;
      }
    }
  }
  TileDataFlag poiState = kTileDataFlagNothing;
  // The set has one part here, since data type 4 expects one. The cache is used whatever the read
  // mode, so a mode that skips the memory cache for files can still get a cached search result.
  if (poi) poiState = getSearchPOIData(tileId, kTileDataLevelPoiSearch, set->getTileData(0), true);
  set->setFlag(anyFlag(set, expected) ? 1 : 0);

  TileDataFlag state = kTileDataFlagNothing;
  if (found) {
    state = foundValid ? kTileDataFlagValid : kTileDataFlagInvalid;
  } else if (fileType != 0) {
    if (MemCacheHandler* cache = getMemCache()) {
      // Keys of the tile that the files no longer hold.
      if (dataType >= kPartTypeA && dataType <= kTwoPartDataType) {
        // Data type 3 is cached as its parts: 3 & 1 and 3 & 2 are both non-zero, so both keys go.
        // Data type 1 drops its own key alone.
        if (dataType & kPartTypeA) cache->removeKey(kPartTypeA, tileId);
        if (dataType & kPartTypeB) cache->removeKey(kPartTypeB, tileId);
      } else {
        cache->removeKey(dataType, tileId);
      }
    }
  } else {
    state = poiState;
  }
  return settle(set, state);
}

TileDataFlag DataMapAccessorImp::getSearchPOIData(uint32_t tileId, uint16_t level, TileData* tileData, bool useCache) {
  MemCacheHandler* cache = getMemCache();
  // The cache is required even with useCache false: without one the search is not run.
  if (cache == nullptr || tileData == nullptr) return kTileDataFlagNothing;
  if (useCache) {
    // The cache stays locked until the record's pointer, size and release function have been
    // handed to the tile data, so the entry cannot change between these steps. Both ways out of
    // this block have to unlock.
    cache->lock();
    const MemCacheValue value = cache->get(MemCacheKey(tileId, level, kPoiDataType));
    if (value.valid()) {
      tileData->setData(value.record.data, value.record.size);
      tileData->setReleaseCallback(value.record.freeFn);
      tileData->setLevel(static_cast<int16_t>(level));
      tileData->setTileId(tileId);
      tileData->setDataType(kPoiDataType);
      const int32_t status = value.record.tag;
      cache->unlock();
      // The record's tag is read as a search status; 0 stands for plain valid data and would give
      // state 0 if it went through poiStatusState.
      return status == 0 ? kTileDataFlagValid : poiStatusState(status);
    }
    cache->unlock();
  }
  SearchPOIFunction search;
  {
    // The function is copied under the lock and called outside it, so a slow search does not block
    // setSearchPOIFunction. A function installed meanwhile takes effect at the next search.
    std::lock_guard<std::mutex> guard(mFunctionLock);
    search = mSearchFunction;
  }
  if (!search) {
    DBL_LOG(data_engine::kDataLogInfo, kTagPoi, "getSearchPOIData FAIL: mFunc == NULL\n");
    return kTileDataFlagNothing;
  }
  int32_t column = 0;
  int32_t row = 0;
  int32_t tileLevel = 0;
  // The tile id carries column, row and level together; an id that cannot be decoded gives state 0
  // before the host is called.
  if (!qtk::geo::MortonDecode(tileId, column, row, tileLevel)) return kTileDataFlagNothing;
  PoiSearchResult* result = nullptr;
  int32_t status = 0;
  if (search(tileLevel, column, row, &result, &status) != 0) {
    // The host may have set a result although it failed; it belongs to the accessor, and deleting
    // null does nothing.
    delete result;
    return kTileDataFlagNothing;
  }
  if ((status == kPoiStatusPartial || status == kPoiStatusValid) && result != nullptr) {
    tileData->setData(result, kPoiResultSize);
    tileData->setReleaseCallback(destroyPoiResult);
    tileData->setLevel(static_cast<int16_t>(level));
    tileData->setDataType(kPoiDataType);
    tileData->setTileId(tileId);
    // Only a whole answer is kept: a partial one is handed out this once
    // and asked for again next time, never answered from the cache.
    if (useCache && status == kPoiStatusValid) {
      putBlobToMemCache(cache, static_cast<int32_t>(tileId), level, kPoiDataType, result, tileData->getSize(),
                        destroyPoiResult, status);
    }
  } else {
    // Statuses other than 2 and 4 hand nothing to the tile data, so a result that came with them
    // has no other owner and is destroyed here.
    delete result;
  }
  return poiStatusState(status);
}

TileDataFlag DataMapAccessorImp::getURTileData(int32_t tileId, int32_t dataType, int16_t urId, TileData* tileData) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  // Region 0 and negative numbers are refused before the mutex is taken.
  if (urId < 1) return kTileDataFlagNothing;
  qtk::AutoLock guard(mReadMutex);
  return getTileData(static_cast<uint32_t>(tileId), urId, static_cast<uint8_t>(dataType), tileData, false, true, false,
                     kHandleModeDefault, false, nullptr, nullptr);
}

// Without mReadMutex this can run beside a locked read, so it does not wait for one in progress;
// the busy count still covers it.
TileDataFlag DataMapAccessorImp::getURTileDataUnlocked(int16_t urId, int32_t tileId, int32_t dataType,
                                                       TileData* tileData, bool useCache) {
  BusyCountScope busy(mBusyCount);
  if (isOfflineUpdating()) return kTileDataFlagUpdating;
  if (urId < 1) return kTileDataFlagNothing;
  return getTileData(static_cast<uint32_t>(tileId), urId, static_cast<uint8_t>(dataType), tileData, useCache, useCache,
                     true, kHandleModeDefault, false, nullptr, nullptr);
}

TileDataFlag DataMapAccessorImp::getAllURTileData(uint32_t tileId, int32_t dataType, TileDataSet* set, bool useCache) {
  BusyCountScope busy(mBusyCount);
  TileDataFlag refused = kTileDataFlagNothing;
  if (!startSetRead(tileId, set, refused)) return refused;
  qtk::AutoLock guard(mReadMutex);
  std::vector<int32_t> regions;
  const size_t regionCount = regionsOfTile(tileId, regions);
  if (regionCount == 0) {
    set->resize(0);
    return settle(set, kTileDataFlagNothing);
  }
  // Part i belongs to regions[i], and that order holds even when a region yields nothing.
  set->resize(static_cast<uint32_t>(regionCount));
  bool anyMissing = false;
  size_t valid = 0;
  for (size_t i = 0; i < regionCount; ++i) {
    TileData* part = set->getTileData(static_cast<uint32_t>(i));
    if (part == nullptr) {
      anyMissing = true;
      continue;
    }
    // Each region has one place: a data type of several parts keeps only
    // what fits there.
    const TileDataFlag result =
        getTileData(tileId, static_cast<int16_t>(regions[i]), static_cast<uint8_t>(dataType), part, useCache, useCache,
                    true, kHandleModeDefault, false, nullptr, nullptr, 1);
    if (result == kTileDataFlagNothing) anyMissing = true;
    if (result == kTileDataFlagValid) ++valid;
  }
  TileDataFlag state = kTileDataFlagNothing;
  if (!anyMissing) {
    // With 3 regions, 3 valid parts give state 2, 1 or 2 give 3 and none gives 1. A single missing
    // region gives 0, although the parts already read stay in the set.
    state = valid == regionCount ? kTileDataFlagValid : (valid > 0 ? kTileDataFlagIncomplete : kTileDataFlagInvalid);
  }
  return settle(set, state);
}

std::unique_ptr<TileDataSet> DataMapAccessorImp::putTileDataSet(uint32_t tileId, TileDataSet* source, bool copy) {
  BusyCountScope busy(mBusyCount);
  if (source == nullptr || source->getCount() <= 0 || getProvider() == nullptr) return nullptr;
  if (isOfflineUpdating()) {
    // The caller gets a set instead of null here, so that it can tell a running update from a
    // source that had nothing to put.
    auto empty = std::make_unique<TileDataSet>(0);
    empty->setTileId(static_cast<int32_t>(tileId));
    empty->setReadState(kTileDataFlagUpdating);
    return empty;
  }
  qtk::AutoLock guard(mReadMutex);
  const int32_t count = source->getCount();
  std::unique_ptr<TileDataSet> result;
  if (copy) {
    result = std::make_unique<TileDataSet>(static_cast<uint32_t>(count));
    result->setTileId(static_cast<int32_t>(tileId));
    for (int32_t i = 0; i < count; ++i) {
      TileData* from = source->getTileData(static_cast<uint32_t>(i));
      TileData* to = result->getTileData(static_cast<uint32_t>(i));
      if (from == nullptr || to == nullptr) continue;
      to->setTileId(tileId);
      to->setDataType(from->dataType());
      to->setLevel(from->level());
      to->setInfo(from->info1(), from->info2());
      to->setFlag(from->flag());
      to->setData(from->getData(), from->getSize());
      to->setReleaseCallback(from->releaseCallback());
    }
    result->setFlag(anyFlag(result.get(), count) ? 1 : 0);
    // The state is 2 or 1, never 3: the parts are not compared with the number that the data type
    // should have.
    result->setReadState(anyValid(result.get(), count) ? kTileDataFlagValid : kTileDataFlagInvalid);
  }
  MemCacheHandler* cache = getMemCache();
  for (int32_t i = 0; i < count; ++i) {
    TileData* part = source->getTileData(static_cast<uint32_t>(i));
    if (part == nullptr) continue;
    // The source itself is changed: its parts take on tileId, also when there is no cache. The
    // cache key below is built from the same id.
    part->setTileId(tileId);
    if (cache == nullptr) continue;
    // A part at the POI level is dropped by data type and tile, other parts by their exact key
    // with the level. Either way the old entry goes before the new one is put.
    if (part->level() == kTileDataLevelPoiSearch) {
      cache->removeKey(part->dataType(), tileId);
    } else {
      cache->remove(MemCacheKey(tileId, static_cast<uint32_t>(static_cast<int32_t>(part->level())), part->dataType()));
    }
    putTileDataToMemCache(cache, part);
  }
  return result;
}

void DataMapAccessorImp::setSearchPOIFunction(SearchPOIFunction function) {
  std::lock_guard<std::mutex> guard(mFunctionLock);
  // An empty function switches the search off, but complete results already in the cache are still
  // answered.
  mSearchFunction = std::move(function);
}

bool DataMapAccessorImp::purgeMemoryCache() {
  BusyCountScope busy(mBusyCount);
  if (MemCacheHandler* cache = getMemCache()) cache->purgeFlagged();
  return true;
}

void DataMapAccessorImp::clearCaches(int32_t value) {
  (void)value;
  MemCacheHandler* cache = getMemCache();
  if (cache == nullptr) return;
  // Data type 4 is not in the list, so cached POI results outlast this call.
  for (int32_t type : kDataTypesClearedByUpdate) cache->clearDataType(type);
}

}  // namespace veld
