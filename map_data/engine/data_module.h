// The data module: the data engine's face toward the application layer
// (module 7, "data"). The module host creates it, hands it the data
// initialisation parameters, the thread factory and the host's services,
// starts it and stops it. The module owns the data engine
// (OrvoDataEngineFactoryImp) and forwards to it; the application context
// answers it for kServiceDataModule.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_module.h"
#include "map_data/engine/data_init_param.h"
#include "map_data/provider/data_provider.h"

namespace veld {
class IDataProvider;
}  // namespace veld

namespace data_engine {

class OrvoDataEngineFactoryImp;

// Service orvo_app::kServiceDataModule of the application context. The
// context answers it as an `orvo_app::IAppModule*` (the module host's
// sub-module); use FromFacet.
class DataModule : public orvo_app::IAppModule {
 public:
  // Start status handed to the module callback.
  static constexpr int32_t kStartOk = 0;
  static constexpr int32_t kStartEngineFailed = 1;
  static constexpr int32_t kStartNoEngine = 2;

  // The data module behind a kServiceDataModule answer of the application
  // context; null for null or for a module that is not a data module.
  static DataModule* FromFacet(void* facet) {
    return dynamic_cast<DataModule*>(static_cast<orvo_app::IAppModule*>(facet));
  }

  // The services the application layer reaches through the module
  // (paths, requests, administrative codes, queries, updates): a front of
  // the data engine's providers while the engine runs, answering "not
  // ready" before its start and after its stop.
  virtual DataProvider* getDataProvider() = 0;
  // The standard map-data and lane-level providers; null before start.
  virtual veld::IDataProvider* getSDDataProvider() = 0;
  virtual veld::IDataProvider* getLndsDataProvider() = 0;
  // Copies the parameters into the engine; false without an engine.
  virtual bool initDataParam(const DataInitParam& param) = 0;
  // Builds the engine and tells `callback` (may be null) kStartOk, also when
  // the engine's init failed (logged). Returns the status: kStartOk, or
  // kStartEngineFailed / kStartNoEngine.
  virtual int32_t startModule(orvo_app::IModuleCallback* callback) = 0;
  virtual bool recycleCache() = 0;
};

class OrvoAppDataModuleImp : public DataModule {
 public:
  static constexpr const char* kModuleVersion = "16.10.0.1412";
  static constexpr uint64_t kModuleTypeId = 0x494531e8c5255010ULL;
  // Module of the data engine's cache directory request.
  static constexpr int32_t kCacheModule = 7;
  // Recycle level of recycleCache.
  static constexpr int32_t kRecycleLevel = 25;

  OrvoAppDataModuleImp();
  // Deletes the engine, which tears everything down.
  ~OrvoAppDataModuleImp() override;

  // orvo_app::IAppModule
  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override { return "data"; }
  const char* versionText() const override { return kModuleVersion; }
  uint64_t moduleIdentifier() const override { return kModuleTypeId; }
  // Kept for diagnostics; the data log writes through the host's logger.
  void initLogSink(qtk::IHostLogSink* sink) override;
  void initNetworkService(orvo_app::INetworkService* service) override;
  void initCloudConfigService(orvo_app::ICloudConfigService* service) override;
  // Takes the international-map switch and the host's cache directory for
  // the data engine, and registers the thread factory.
  void initThreadFactory(orvo_app::ThreadService* factory) override;
  // Runs startModule without a callback; true when the engine started.
  bool start(orvo_app::FastMessageThread* thread, orvo_app::IThreadCallback* callback) override;
  // The data module is not started on a fast thread: no operation.
  bool startFast(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) override {
    return false;
  }
  // Stops the engine's tile services and joins its cache thread.
  void stop() override;
  void clearCache() override { clearDataCache(); }

  // DataModule
  DataProvider* getDataProvider() override { return &provider_; }
  veld::IDataProvider* getSDDataProvider() override;
  veld::IDataProvider* getLndsDataProvider() override;
  bool initDataParam(const DataInitParam& param) override;
  int32_t startModule(orvo_app::IModuleCallback* callback) override;
  bool recycleCache() override;

  // Clears the online caches of both providers; false without an engine.
  bool clearDataCache();

  // What the module was given (tests and diagnostics).
  DataInitParam dataParam() const;
  qtk::HostHooks* hostHooks() const;
  qtk::IHostLogSink* logSink() const;
  orvo_app::ThreadService* threadFactory() const;
  bool started() const;
  OrvoDataEngineFactoryImp* engine() const { return engine_.get(); }

 private:
  // The map data path of the standard provider's path configuration (its
  // "data" directory, made when missing) once the engine started; before
  // that, or when the configuration names no data directory, the settings'
  // "<data folder>/map/".
  class ProviderMapDataPath : public IMapDataPathProvider {
   public:
    explicit ProviderMapDataPath(OrvoAppDataModuleImp* module) : module_(module) {}
    std::string getMapDataPath() override;

   private:
    OrvoAppDataModuleImp* module_;
    SettingsMapDataPathProvider settings_;
  };

  mutable std::mutex mutex_;
  ProviderMapDataPath mapDataPath_{this};
  EngineDataProvider provider_;
  std::unique_ptr<OrvoDataEngineFactoryImp> engine_;
  qtk::HostHooks* hooks_ = nullptr;
  qtk::IHostLogSink* logSink_ = nullptr;
  orvo_app::ThreadService* threadFactory_ = nullptr;
  // The host's services this module handed to the data layer's registers;
  // they belong to the host's context, so the module takes them back when
  // it goes.
  std::atomic<orvo_app::INetworkService*> networkService_{nullptr};
  std::atomic<orvo_app::ICloudConfigService*> cloudConfigService_{nullptr};
  bool started_ = false;
};

// Creates the data module (owned by the caller).
OrvoAppDataModuleImp* CreateDataModule();

}  // namespace data_engine
