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

class DataOnlineManagerImp;
class DataSourceInfo;
class DataURFileNameHelper;
class ILndsTileService;
class PathManagerImp;

namespace sd {
class SDTileServiceImpl;
}  // namespace sd

enum DataSource : int32_t {
  DATA_SOURCE_SD = 1,
  DATA_SOURCE_LNDS = 2,
};

using DataLanguage = int32_t;

// The data priority of reads that name none, until it is set.
constexpr int32_t kDefaultGlobalDataPriority = 4;

// Placeholder: declares the operations that the data engine, the online map
// data service and the file loaders use so far; the accessors, the offline
// manager, the memory cache and the file-handle and version managers come
// later.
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
};

}  // namespace veld
