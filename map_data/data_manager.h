// The data provider: the object through which the data layer reaches the
// managers of one body of map data (standard map data or lane-level data).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "map_data/online_data/data_provider_interface.h"

namespace veld {

class DataSourceRegistry;

// Placeholder: owns its path configuration, file names, data-source
// registry, online manager, runtime cache loader and, for standard map data,
// the standard-map tile service; lane-level data has a fake tile service. No
// accessors, offline manager, memory cache, file-handle or version managers
// and no database managers yet.
class DataManagerImp : public IDataProvider {
 public:
  // Makes the file names (given this provider and the registry) and the
  // data-source registry.
  DataManagerImp();
  // Ends the tile services first, then deletes the rest in the reverse order
  // of their dependencies.
  ~DataManagerImp() override;
  DataManagerImp(const DataManagerImp&) = delete;
  DataManagerImp& operator=(const DataManagerImp&) = delete;

  // Makes the per-source objects once: the path configuration (and takes
  // its paths), the online manager, the runtime cache loader and the tile
  // service of the source. Answers the path result; a second call after a
  // successful one does nothing and answers true.
  bool create(DataSource source, DataLanguage language);

  PathManagerImp* getPathManager() override { return pathManager_.get(); }
  void clearLndsDBObservers() override {}
  DataSource getDataSource() override { return source_; }
  DataOnlineManagerImp* getDataOnlineManager() override { return onlineManager_.get(); }
  DataSourceInfo* createDataSourceInfo() override;
  void releaseDataSourceInfo(DataSourceInfo* info) override;
  bool setDebugSwitch(bool on) override;
  bool getDebugSwitch() override;
  ILndsTileService* getLndsTileService() override { return lndsTileService_.get(); }
  void setLndsDataProvider(IDataProvider* provider) override;
  IDataProvider* getLndsDataProvider() override;
  sd::SDTileServiceImpl* getSDTileService() override { return sdTileService_.get(); }
  void setGlobalDataPriority(int32_t priority) override;
  int32_t getGlobalDataPriority() override;
  DataURFileNameHelper* getURFileNameHelper() override { return fileNameHelper_.get(); }
  fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() override { return runtimeCacheLoader_.get(); }
  // The offline root (the path configuration's offline path, else its data
  // path) and the online and second offline roots go to the file names; the
  // result is whether there was an offline root.
  // Placeholder: the administrative-code data is not set up from the
  // resource path yet.
  bool refreshPath() override;
  // Placeholder: the data accessor that measures and removes the online
  // file does not exist yet; answers true for every data source.
  bool checkAndRemoveLargeOnlineData() override;

  // Forgets the standard-map tile service's records of requested and absent
  // tiles, so that tiles deleted from disk are requested again; nothing for
  // lane-level data.
  virtual void clearTileRequestRecords();

  DataSourceRegistry* getDataSourceRegistry() override { return registry_.get(); }
  DataLanguage getDataLanguage() const { return language_; }
  bool isInitSuccess() const;

 private:
  DataSource source_ = DATA_SOURCE_SD;
  DataLanguage language_ = 0;
  std::unique_ptr<DataSourceRegistry> registry_;
  std::unique_ptr<DataURFileNameHelper> fileNameHelper_;
  std::unique_ptr<PathManagerImp> pathManager_;
  std::unique_ptr<DataOnlineManagerImp> onlineManager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> runtimeCacheLoader_;
  std::unique_ptr<sd::SDTileServiceImpl> sdTileService_;
  std::unique_ptr<ILndsTileService> lndsTileService_;
  mutable std::shared_mutex linkLock_;
  IDataProvider* lndsProvider_ = nullptr;
  bool debugSwitch_ = false;
  std::atomic<int32_t> globalDataPriority_{kDefaultGlobalDataPriority};
  std::atomic<bool> initSuccess_{false};
};

// Makes and destroys data providers.
class DataProviderFactory {
 public:
  static std::unique_ptr<IDataProvider> createInstance(DataSource source, DataLanguage language);
  static void destroy(std::unique_ptr<IDataProvider> provider);
};

}  // namespace veld
