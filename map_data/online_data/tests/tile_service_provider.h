// Test support of the online data tests: a data provider that owns a
// standard-map tile service and answers nothing else.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/sd_tile_service.h"

namespace online_data_test {

// Gives tests a real tile service without a full data provider. Only the tile service and the
// priority carry state; the other overrides return fixed answers or do nothing.
class TileServiceProvider : public veld::IDataProvider {
 public:
  // The pointer is borrowed: the provider keeps ownership, so it must outlive whoever uses the
  // service.
  veld::sd::SDTileServiceImpl* getSDTileService() override { return service.get(); }
  int32_t getGlobalDataPriority() override { return priority; }
  void setGlobalDataPriority(int32_t value) override { priority = value; }

  veld::PathManagerImp* getPathManager() override { return nullptr; }
  void clearLndsDBObservers() override {}
  veld::DataSource getDataSource() override { return veld::DATA_SOURCE_SD; }
  veld::DataOnlineManagerImp* getDataOnlineManager() override { return nullptr; }
  veld::DataSourceInfo* createDataSourceInfo() override { return nullptr; }
  void releaseDataSourceInfo(veld::DataSourceInfo* /*info*/) override {}
  // Accepts the switch without storing it, so getDebugSwitch still answers false afterwards.
  bool setDebugSwitch(bool /*on*/) override { return true; }
  bool getDebugSwitch() override { return false; }
  veld::ILndsTileService* getLndsTileService() override { return nullptr; }
  void setLndsDataProvider(veld::IDataProvider* /*provider*/) override {}
  veld::IDataProvider* getLndsDataProvider() override { return nullptr; }
  veld::DataURFileNameHelper* getURFileNameHelper() override { return nullptr; }
  fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() override { return nullptr; }
  bool refreshPath() override { return false; }
  bool checkAndRemoveLargeOnlineData() override { return true; }

  int32_t priority = veld::kDefaultGlobalDataPriority;
  // The service receives this provider while it is still being constructed. Members initialize in
  // declaration order, so priority already holds its default by then and must stay declared above.
  std::unique_ptr<veld::sd::SDTileServiceImpl> service = veld::sd::createSDTileService(this);
};

}  // namespace online_data_test
