// The data provider: the object through which the data layer reaches the
// managers of one body of map data (standard map data or lane-level data).
#pragma once

#include <stdint.h>

#include <memory>
#include <shared_mutex>

namespace veld {

class DataOnlineManagerImp;
class DataSourceInfo;
class DataSourceRegistry;
class ILndsTileService;
class ISDTileService;
class PathManagerImp;

enum DataSource : int32_t {
  DATA_SOURCE_SD = 1,
  DATA_SOURCE_LNDS = 2,
};

using DataLanguage = int32_t;

// Placeholder: declares only the operations that the data engine drives so
// far; the accessors, offline manager, memory cache and file-handle and
// version managers come later.
class IDataProvider {
 public:
  virtual ~IDataProvider() {}
  virtual PathManagerImp* getPathManager() = 0;
  virtual void clearLndsDBObservers() = 0;
  virtual DataSource getDataSource() = 0;
  virtual DataOnlineManagerImp* getDataOnlineManager() = 0;
  // A new, empty description owned by the caller; give it back through
  // releaseDataSourceInfo.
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
  virtual ISDTileService* getSDTileService() = 0;
  // The path configuration changed: the provider takes its paths again.
  virtual bool refreshPath() = 0;
  // Deletes the online data that has grown beyond its limit.
  virtual bool checkAndRemoveLargeOnlineData() = 0;
};

// Placeholder: owns its path configuration, data-source registry and online
// manager, and stands in fakes for the tile services of the online map data;
// no accessors, stores or database managers yet.
class DataManagerImp : public IDataProvider {
 public:
  DataManagerImp();
  ~DataManagerImp() override;
  DataManagerImp(const DataManagerImp&) = delete;
  DataManagerImp& operator=(const DataManagerImp&) = delete;

  // Makes the per-source objects; true.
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
  ISDTileService* getSDTileService() override { return sdTileService_.get(); }
  // Placeholder: answers true; the provider does not take its paths yet.
  bool refreshPath() override { return true; }
  // Placeholder: answers true; no online data is checked yet.
  bool checkAndRemoveLargeOnlineData() override { return true; }

  DataSourceRegistry* getDataSourceRegistry() { return registry_.get(); }
  DataLanguage getDataLanguage() const { return language_; }

 private:
  DataSource source_ = DATA_SOURCE_SD;
  DataLanguage language_ = 0;
  std::unique_ptr<DataSourceRegistry> registry_;
  std::unique_ptr<PathManagerImp> pathManager_;
  std::unique_ptr<DataOnlineManagerImp> onlineManager_;
  std::unique_ptr<ISDTileService> sdTileService_;
  std::unique_ptr<ILndsTileService> lndsTileService_;
  mutable std::shared_mutex linkLock_;
  IDataProvider* lndsProvider_ = nullptr;
  bool debugSwitch_ = false;
};

// Makes and destroys data providers.
class DataProviderFactory {
 public:
  static std::unique_ptr<IDataProvider> createInstance(DataSource source, DataLanguage language);
  static void destroy(std::unique_ptr<IDataProvider> provider);
};

}  // namespace veld
