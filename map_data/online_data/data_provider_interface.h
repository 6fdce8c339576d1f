// The data provider's interface: the object through which every data
// manager, accessor and tile service of the data layer reaches the managers
// of one body of map data (standard map data or lane-level data). The data
// engine's provider (veld::DataManagerImp) implements it; the online map
// data service holds it as a pointer.
#pragma once

#include <stdint.h>

namespace fsdata {
class RuntimeCacheLoaderImp;
}  // namespace fsdata

namespace veld {

class DataFdHandlerManagerImp;
class DataOnlineManagerImp;
class DataSourceInfo;
class DataSourceRegistry;
class DataTableNameHelper;
class DataURFileNameHelper;
class DataVersionManagerImp;
class MemCacheManager;
class ILndsTileService;
class PathManagerImp;
class TileDataSet;

namespace sd {
class SDTileServiceImpl;
}  // namespace sd

enum DataSource : int32_t {
  DATA_SOURCE_SD = 1,
  DATA_SOURCE_LNDS = 2,
};

using DataLanguage = int32_t;

// Status of an administrative-code look-up that found nothing.
constexpr int32_t kAdcodeLookupUnknown = -1;

// The data priority of reads that name none, until it is set.
constexpr int32_t kDefaultGlobalDataPriority = 4;

// Placeholder: declares the operations that the data engine, the online map
// data service, the file loaders and the data accessors use so far; the
// getters of the accessors and of the offline manager come later. The
// accessors' getters and forwards have answers for a provider without the
// object behind them (null, not updating, unknown).
class IDataProvider {
 public:
  virtual ~IDataProvider() {}
  virtual PathManagerImp* getPathManager() = 0;
  virtual void clearLndsDBObservers() = 0;
  virtual DataSource getDataSource() = 0;
  virtual DataOnlineManagerImp* getDataOnlineManager() = 0;
  // A new, empty description owned by the caller; give it back through
  // releaseDataSourceInfo (null: nothing).
  virtual DataSourceInfo* createDataSourceInfo() = 0;
  virtual void releaseDataSourceInfo(DataSourceInfo* info) = 0;
  virtual bool setDebugSwitch(bool on) = 0;
  virtual bool getDebugSwitch() = 0;
  // Lane-level data only; null otherwise.
  virtual ILndsTileService* getLndsTileService() = 0;
  // Standard map data: the linked lane-level provider (not owned).
  virtual void setLndsDataProvider(IDataProvider* provider) = 0;
  virtual IDataProvider* getLndsDataProvider() = 0;
  // Standard map data only; null otherwise.
  virtual sd::SDTileServiceImpl* getSDTileService() = 0;
  // Standard map data only: the data priority of a read that names none.
  virtual void setGlobalDataPriority(int32_t priority) = 0;
  virtual int32_t getGlobalDataPriority() = 0;
  // The names and directories of the provider's store files.
  virtual DataURFileNameHelper* getURFileNameHelper() = 0;
  // The entry to the per-data-type files; null before the provider is
  // created.
  virtual fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() = 0;
  // Hands the path configuration's roots to the file names; false without
  // an offline root.
  virtual bool refreshPath() = 0;
  // Removes the online file of standard map data when it has grown too
  // large; true when nothing had to be done or it was removed.
  virtual bool checkAndRemoveLargeOnlineData() = 0;

  // The managers that the data accessors work through (not owned by the
  // caller); null while the provider has none.
  virtual DataFdHandlerManagerImp* getFdHandlerManager() { return nullptr; }
  virtual MemCacheManager* getMemCacheManager() { return nullptr; }
  virtual DataVersionManagerImp* getDataVersionManager() { return nullptr; }
  virtual DataTableNameHelper* getTableNameHelper() { return nullptr; }
  virtual DataSourceRegistry* getDataSourceRegistry() { return nullptr; }
  // A new lane-level tile holding `count` empty parts, owned by the caller
  // until it is released (null: nothing).
  virtual TileDataSet* createLndsTile(int32_t /*count*/) { return nullptr; }
  virtual void releaseLndsTile(TileDataSet* /*tile*/) {}

  // The offline data manager's updating flags (general, first and second
  // lane-level parser); false while the provider has no offline manager.
  virtual bool isOfflineUpdating() { return false; }
  virtual bool isLndsParserUpdating() { return false; }
  virtual bool isSecondLndsParserUpdating() { return false; }
  // Hands a damaged or mismatching offline file to the offline data
  // manager's error report (tile id -1: damaged tile, -2: version
  // mismatch); dropped while the provider has no offline manager.
  virtual void setDataParserError(int32_t tileId, int32_t parserType, uint16_t urId, uint32_t error, bool flag) {
    (void)tileId;
    (void)parserType;
    (void)urId;
    (void)error;
    (void)flag;
  }

  // Administrative codes of update regions (country code 156): 0 and the
  // code in *adcode when the region is known, else a nonzero status.
  virtual int32_t getAdcodeByUrID(uint32_t urId, int32_t* adcode) {
    (void)urId;
    (void)adcode;
    return kAdcodeLookupUnknown;
  }
  // The update regions that hold a tile: their number, the list in *list
  // allocated with malloc (the caller frees it); 0 and null when none are
  // known.
  virtual int32_t getURsByTile(uint32_t column, uint32_t row, uint32_t level, int32_t** list) {
    (void)column;
    (void)row;
    (void)level;
    if (list != nullptr) *list = nullptr;
    return 0;
  }
};

}  // namespace veld
