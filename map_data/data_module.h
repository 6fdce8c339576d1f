// The data module: the application module that owns the map data provider.
// The module host creates it, hands it the host hook table and the host
// services, and registers it as sub-module 7; the application context then
// answers it for facet 7.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/app_module.h"
#include "map_data/data_provider.h"

namespace data_engine {

// Initialisation parameters of the data module: all texts empty and all
// numbers zero by default. The module host sets texts 0, 1, 2 or 3, 4 and 5
// from the engine's initialisation record.
struct DataInitParam {
  static constexpr int kTextCount = 8;
  std::string texts[kTextCount];
  int32_t values[4] = {};
};

// Service orvo_app::kServiceDataModule of the application context. The
// context answers it as an `orvo_app::IAppModule*` (the module host's
// sub-module); use FromFacet.
class DataModule : public orvo_app::IAppModule {
 public:
  // The data module behind a kServiceDataModule answer of the application
  // context; null for null or for a module that is not a data module.
  static DataModule* FromFacet(void* facet) {
    return dynamic_cast<DataModule*>(static_cast<orvo_app::IAppModule*>(facet));
  }

  virtual DataProvider* getDataProvider() = 0;
  virtual void initDataParam(const DataInitParam& param) = 0;
};

// Placeholder: keeps what it is given, flags start and stop and counts cache
// clears; runs no data engine yet (its provider is LocalDataProvider).
class OrvoAppDataModuleImp : public DataModule {
 public:
  OrvoAppDataModuleImp();
  ~OrvoAppDataModuleImp() override;

  // orvo_app::IAppModule
  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override { return "data"; }
  uint64_t moduleIdentifier() const override { return 0x64617461656e6731ULL; }
  void initLogSink(qtk::IHostLogSink* sink) override;
  void initClockService(orvo_app::ClockService* clock) override;
  void initNetworkService(orvo_app::INetworkService* service) override;
  void initCloudConfigService(orvo_app::ICloudConfigService* service) override;
  void initAssetsReader(orvo_app::IAssetsReader* reader) override;
  void initImageDecoder(orvo_app::IImageDecoder* decoder) override;
  void initResourceLoader(orvo_app::IHostService* loader) override;
  void initThreadFactory(orvo_app::ThreadService* factory) override;
  bool start(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  void stop() override;
  void clearCache() override;

  // DataModule
  DataProvider* getDataProvider() override { return &provider_; }
  void initDataParam(const DataInitParam& param) override;

  // What the module was given (tests and diagnostics).
  DataInitParam dataParam() const;
  qtk::HostHooks* hostHooks() const;
  qtk::IHostLogSink* logSink() const;
  orvo_app::ThreadService* threadFactory() const;
  bool started() const;
  int32_t cacheClears() const;

 private:
  mutable std::mutex mutex_;
  LocalDataProvider provider_;
  DataInitParam param_;
  qtk::HostHooks* hooks_ = nullptr;
  qtk::IHostLogSink* logSink_ = nullptr;
  orvo_app::ClockService* clock_ = nullptr;
  orvo_app::INetworkService* network_ = nullptr;
  orvo_app::ICloudConfigService* cloudConfig_ = nullptr;
  orvo_app::IAssetsReader* assets_ = nullptr;
  orvo_app::IImageDecoder* decoder_ = nullptr;
  orvo_app::IHostService* resourceLoader_ = nullptr;
  orvo_app::ThreadService* threadFactory_ = nullptr;
  bool started_ = false;
  int32_t cacheClears_ = 0;
};

// Creates the data module (owned by the caller).
OrvoAppDataModuleImp* CreateDataModule();

}  // namespace data_engine
