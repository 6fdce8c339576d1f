// The map-data accessor of the standard-map provider: reads the tiles that
// the offline region files hold, by tile id and data type, from one region
// or from every region that holds the tile, with the memory tile cache in
// front of the files. It also serves POI search data (data type 4), which it
// does not store: the host installs a search function that produces it per
// tile, and the accessor keeps its complete results in the memory tile
// cache.
//
// Every read first asks whether an offline update is running; while one is,
// it answers kTileDataFlagUpdating (4) at once and touches no file.
//
// Read states (kTileDataFlag...): 0 nothing, 1 found but not valid, 2 valid,
// 3 valid but fewer parts than the data type has, 4 updating.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/tile/poi_label_list.h"
#include "qtk/lock.h"

namespace veld {

// What the host's POI search produces for a tile: the tile's label list.
// The accessor destroys it when nothing uses it any more.
using PoiSearchResult = PoiLabelList;

// The host's POI search: (level, x, y) of a tile, the result object and a
// status; answers 0 on success. Statuses 2 and 4 carry a result.
using SearchPOIFunction =
    std::function<int32_t(int32_t level, int32_t x, int32_t y, PoiSearchResult** result, int32_t* status)>;

class DataMapAccessorImp : public DataAccessorImp, public data_engine::IDataInUseCounter {
 public:
  explicit DataMapAccessorImp(IDataProvider* provider);
  ~DataMapAccessorImp() override;

  // Reads a tile of a data type into `set`: from the memory tile cache with
  // read mode 1 or 3 (mode 1 never opens a file), else from the first region
  // file that holds it; data type 4 with POI search from the search. The
  // state is also stored in the set.
  virtual TileDataFlag getMapTileData(uint32_t tileId, int32_t dataType, bool withPOISearch, TileDataSet* set,
                                      int32_t readMode);
  // The tile of one region (regions below 1 give 0), memory cache first.
  virtual TileDataFlag getURTileData(int32_t tileId, int32_t dataType, int16_t urId, TileData* tileData);
  // The same without the read mutex; `useCache` as both cache choices and
  // bad CRCs reported.
  virtual TileDataFlag getURTileDataUnlocked(int16_t urId, int32_t tileId, int32_t dataType, TileData* tileData,
                                             bool useCache);
  // The tile of every region that holds it, one part per region.
  virtual TileDataFlag getAllURTileData(uint32_t tileId, int32_t dataType, TileDataSet* set, bool useCache);
  // Puts the source's parts into the memory tile cache (replacing what was
  // there) and, with `copy`, answers a set sharing their bytes; null for a
  // null or empty source and without `copy`. During an offline update: an
  // empty set with state 4.
  virtual std::unique_ptr<TileDataSet> putTileDataSet(uint32_t tileId, TileDataSet* source, bool copy);
  virtual void setSearchPOIFunction(SearchPOIFunction function);
  // Drops the memory cache's flagged values; true.
  virtual bool purgeMemoryCache();
  // Empties the memory cache's data types 1, 2 and 3; the argument is not
  // used.
  virtual void clearCaches(int32_t value);
  virtual int32_t getBusyCount() { return mBusyCount.load(std::memory_order_acquire); }

  // POI search data of a tile (data type 4): from the memory cache with
  // `useCache`, else from the search function. Only a complete answer
  // (status 4) goes into the cache; a partial, empty or failed one is asked
  // for again at the next read.
  TileDataFlag getSearchPOIData(uint32_t tileId, uint16_t level, TileData* tileData, bool useCache);

  // data_engine::IDataInUseCounter
  int32_t getInUseCount() override { return getBusyCount(); }

  // The state of a POI search status.
  static TileDataFlag poiStatusState(int32_t status);
  // The POI search result that `data` holds (a part that getMapTileData or
  // getSearchPOIData filled from the POI search); null for any other data.
  static const PoiSearchResult* poiSearchResultOf(const TileData& data);

 private:
  // Starts a read of `tileId` into `set`: false, with the answer in `state`,
  // for a null set or while an offline update runs (the set then says so).
  bool startSetRead(uint32_t tileId, TileDataSet* set, TileDataFlag& state);
  // The regions that hold `tileId` (at most as many as reported); under
  // the read lock.
  size_t regionsOfTile(uint32_t tileId, std::vector<int32_t>& regions);

  qtk::Mutex mReadMutex;
  std::mutex mFunctionLock;  // guards mSearchFunction
  SearchPOIFunction mSearchFunction;
  std::atomic<int32_t> mBusyCount{0};
};

}  // namespace veld
