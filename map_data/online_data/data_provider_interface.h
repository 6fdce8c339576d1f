// The data provider's interface: the object through which every data
// manager, accessor and tile service of the data layer reaches the managers
// of one body of map data (standard map data or lane-level data). The data
// engine's provider (veld::DataManagerImp) implements it; the online map
// data service holds it as a pointer.
//
// Operations that only the engine's provider answers meaningfully have
// bodies here that answer as a provider without that object would (null, 0,
// false or nothing), so that smaller providers implement only what they use.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace fsdata {
class RuntimeCacheLoaderImp;
}  // namespace fsdata

namespace data_engine {
class DataAdcodeAccessorImp;
}  // namespace data_engine

namespace veld {

class DataFdHandlerManagerImp;
class DataMapAccessorImp;
class DataOfflineManagerImp;
class DataOnlineManagerImp;
class DataRouteAccessorImp;
class DataSourceInfo;
class DataSourceRegistry;
class DataTableNameHelper;
class DataURFileNameHelper;
class DataVersionManagerImp;
class ILndsTileService;
class MemCacheManager;
class PathManagerImp;
class TileData;
class TileDataSet;

namespace sd {
class SDDataManagerImpl;
class SDTileServiceImpl;
}  // namespace sd

namespace mapdata {
class MapDataManagerImpl;
}  // namespace mapdata

namespace lnds {
class LndsDataManagerImpl;
}  // namespace lnds

enum DataSource : int32_t {
  DATA_SOURCE_SD = 1,
  DATA_SOURCE_LNDS = 2,
};

using DataLanguage = int32_t;

// Status of an administrative-code look-up that found nothing.
constexpr int32_t kAdcodeLookupUnknown = -1;

// The data priority of reads that name none, until it is set.
constexpr int32_t kDefaultGlobalDataPriority = 4;
// The data priority of lane-level reads, until it is set.
constexpr int32_t kDefaultLndsDataPriority = 4;

// Told of lane-level database events by a lane-level provider. Calls come
// on the thread of the event; no lock of the provider is held during a call,
// so an observer may add or remove observers from within one.
class ILndsDBObserver {
 public:
  virtual ~ILndsDBObserver() {}
  // The lane-level tile download stored the tiles.
  virtual void onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) = 0;
  // A database version was locked (first argument 0); `naviLocked`: the
  // navigation version equals it.
  virtual void onLndsDBVersionLocked(int32_t kind, const std::string& version, bool naviLocked) = 0;
  // An offline update step: (0, region, 1 after / 0 before).
  virtual void onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) = 0;
};

class IDataProvider {
 public:
  virtual ~IDataProvider() {}
  // Replaces the path configuration (the provider owns it) and refreshes its
  // paths; false for null (nothing changes).
  virtual bool setPathManager(PathManagerImp* /*paths*/) { return false; }
  virtual PathManagerImp* getPathManager() = 0;
  // The result of the last refreshPath.
  virtual bool isInitSuccess() { return false; }
  virtual void clearLndsDBObservers() = 0;
  // Reserved; answer 0.
  virtual int32_t reservedOperationA() { return 0; }
  virtual int32_t reservedOperationB() { return 0; }
  virtual DataSource getDataSource() = 0;
  virtual DataMapAccessorImp* getDataMapAccessor() { return nullptr; }
  virtual DataRouteAccessorImp* getDataRouteAccessor() { return nullptr; }
  virtual DataOnlineManagerImp* getDataOnlineManager() = 0;
  // Shrinks the online store of `dataType` at `path` to `expectSize` bytes
  // through the online manager, for a store that grew over its capacity;
  // nothing without one.
  virtual void recycleOnlineStore(uint32_t /*expectSize*/, int32_t /*dataType*/, const std::string& /*path*/) {}
  virtual data_engine::DataAdcodeAccessorImp* getDataAdcodeAccessor() { return nullptr; }
  virtual DataVersionManagerImp* getDataVersionManager() { return nullptr; }
  virtual DataOfflineManagerImp* getDataOfflineManager() { return nullptr; }
  virtual MemCacheManager* getMemCacheManager() { return nullptr; }
  virtual DataFdHandlerManagerImp* getFdHandlerManager() { return nullptr; }
  // A new, empty description owned by the caller; give it back through
  // releaseDataSourceInfo (null: nothing).
  virtual DataSourceInfo* createDataSourceInfo() = 0;
  virtual void releaseDataSourceInfo(DataSourceInfo* info) = 0;
  // New, empty tile buffers owned by the caller until they are released
  // (null: nothing); a lane-level tile holds `count` empty parts.
  virtual TileData* createTileData() { return nullptr; }
  virtual TileDataSet* createLndsTile(int32_t /*count*/) { return nullptr; }
  virtual void releaseTileData(TileData* /*data*/) {}
  virtual void releaseLndsTile(TileDataSet* /*tile*/) {}
  // A flag that is only stored and answered.
  virtual bool setProviderFlag(bool /*flag*/) { return true; }
  virtual bool getProviderFlag() { return true; }
  virtual bool setDebugSwitch(bool on) = 0;
  virtual bool getDebugSwitch() = 0;
  // Reserved; do nothing and answer 0.
  virtual void reservedOperationC() {}
  virtual int32_t reservedOperationD() { return 0; }
  // A text that stays empty.
  virtual void getExtraText(std::string& out) { out.clear(); }
  // Lane-level data: answers of the lane-level tile content index (see
  // lnds::LndsTileContentParser); false and -1 without one.
  virtual bool isRequestLndsNearCities(int32_t /*lon*/, int32_t /*lat*/, uint32_t /*curCity*/, uint32_t /*curTile*/,
                                       uint32_t* /*outCity*/, uint32_t* /*outTile*/) {
    return false;
  }
  virtual int32_t getCities(int32_t /*tileId*/, uint32_t** /*cities*/) { return -1; }
  // Lane-level data: the locked database version and the navigation
  // version. A null version unlocks.
  virtual bool isLockLndsDBVer() { return false; }
  virtual void lockLndsDBVerion(const char* /*version*/) {}
  virtual bool isLockLndsNaviDBVer() { return false; }
  virtual void lockLndsNaviDBVerion(const char* /*version*/) {}
  virtual void getLndsDBVersion(std::string& out) { out.clear(); }
  // Lane-level data only; null otherwise.
  virtual ILndsTileService* getLndsTileService() = 0;
  // Lane-level data: the data priority of lane-level reads (0 keeps it).
  virtual void setLndsDataPriority(int32_t /*priority*/) {}
  virtual int32_t getLndsDataPriority() { return kDefaultLndsDataPriority; }
  // Lane-level data: observers (not owned) of the lane-level databases.
  virtual void addLndsDBObserver(ILndsDBObserver* /*observer*/) {}
  virtual void removeLndsDBObserver(ILndsDBObserver* /*observer*/) {}
  // Lane-level data: tells every lane-level observer that tiles were stored
  // (onLndsDataSaved); nothing for other providers.
  virtual void notifyLndsObservers(int32_t /*kind*/, const std::vector<uint32_t>& /*tileIds*/, bool /*flag*/) {}
  // Lane-level data only; null otherwise.
  virtual lnds::LndsDataManagerImpl* getMapLndsDBManager() { return nullptr; }
  virtual lnds::LndsDataManagerImpl* getGuideLndsDBManager() { return nullptr; }
  virtual lnds::LndsDataManagerImpl* getPosLndsDBManager() { return nullptr; }
  virtual lnds::LndsDataManagerImpl* getVAELndsDBManager() { return nullptr; }
  // Standard map data: the linked lane-level provider (not owned).
  virtual void setLndsDataProvider(IDataProvider* provider) = 0;
  virtual IDataProvider* getLndsDataProvider() = 0;
  // Standard map data only; null otherwise.
  virtual sd::SDTileServiceImpl* getSDTileService() = 0;
  // Standard map data only: the data priority of a read that names none.
  virtual void setGlobalDataPriority(int32_t priority) = 0;
  virtual int32_t getGlobalDataPriority() = 0;
  // Standard map data only ("MapSDDBManager", "PosSDDBManager",
  // "MapDataDBManger", "RoutingDBManager"); null otherwise.
  virtual sd::SDDataManagerImpl* getMapSDDBManager() { return nullptr; }
  virtual sd::SDDataManagerImpl* getPosSDDBManager() { return nullptr; }
  virtual mapdata::MapDataManagerImpl* getMapDataDBManager() { return nullptr; }
  virtual mapdata::MapDataManagerImpl* getRoutingDBManager() { return nullptr; }
  // The entry to the per-data-type files; null before the provider is
  // created.
  virtual fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() = 0;
  // Reserved; answer null.
  virtual void* reservedOperationE() { return nullptr; }
  virtual void* reservedOperationF() { return nullptr; }
  virtual void* reservedOperationG() { return nullptr; }
  virtual void* reservedOperationH() { return nullptr; }
  virtual void* reservedOperationI() { return nullptr; }

  // The names and directories of the provider's store files.
  virtual DataURFileNameHelper* getURFileNameHelper() = 0;
  // Hands the path configuration's roots to the file names and sets up the
  // administrative codes from the resource path; true only with an offline
  // or data root and administrative codes set up.
  virtual bool refreshPath() = 0;
  // Removes the online file of standard map data when it has grown too
  // large.
  virtual bool checkAndRemoveLargeOnlineData() = 0;

  // The helpers that the data accessors work through (not owned by the
  // caller); null while the provider has none.
  virtual DataTableNameHelper* getTableNameHelper() { return nullptr; }
  virtual DataSourceRegistry* getDataSourceRegistry() { return nullptr; }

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
