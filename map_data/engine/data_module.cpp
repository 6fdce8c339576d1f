#include "map_data/engine/data_module.h"

#include "map_data/base/data_log.h"
#include "map_data/engine/data_engine_factory.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/host_app_info.h"
#include "map_data/paths/path_manager.h"
#include "qtk/host_hooks.h"
#include "storage/storage_manager.h"

namespace data_engine {

namespace {

constexpr const char* kTagInit = "init";

}  // namespace

OrvoAppDataModuleImp::OrvoAppDataModuleImp() : engine_(std::make_unique<OrvoDataEngineFactoryImp>()) {
  provider_.setPathProvider(&mapDataPath_);
}

std::string OrvoAppDataModuleImp::ProviderMapDataPath::getMapDataPath() {
  // The providers exist from the engine's start until the module goes.
  veld::IDataProvider* sd = module_->started() ? module_->getSDDataProvider() : nullptr;
  veld::PathManagerImp* paths = sd != nullptr ? sd->getPathManager() : nullptr;
  const std::string configured = paths != nullptr ? paths->getDataPath() : std::string();
  if (!configured.empty()) return ensureMapDataDirectory(configured);
  return settings_.getMapDataPath();
}

OrvoAppDataModuleImp::~OrvoAppDataModuleImp() {
  // The engine's providers go with the engine: the front lets them go first.
  provider_.setEngineProviders(nullptr, nullptr);
  provider_.setAdcodeService(nullptr);
  releaseDataNetworkService(networkService_.load());
  releaseDataCloudConfigService(cloudConfigService_.load());
}

void OrvoAppDataModuleImp::installHostHooks(qtk::HostHooks* table) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_ = table;
  }
  qtk::HostHooks::Install(table);
}

void OrvoAppDataModuleImp::initLogSink(qtk::IHostLogSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  logSink_ = sink;
}

void OrvoAppDataModuleImp::initNetworkService(orvo_app::INetworkService* service) {
  if (engine_ != nullptr) engine_->setNetworkService(service);
  networkService_.store(service);
  setDataNetworkService(service);
}

void OrvoAppDataModuleImp::initCloudConfigService(orvo_app::ICloudConfigService* service) {
  cloudConfigService_.store(service);
  setDataCloudConfigService(service);
}

void OrvoAppDataModuleImp::initThreadFactory(orvo_app::ThreadService* factory) {
  // The host's application-information service says whether the
  // international map is on (on when it does not say).
  setInternationalMapSwitch(hostInternationalMapSwitch());
  DATA_LOG(kDataLogDebug, kDataLogModuleDbl, kTagInit, "appInfo=%p, InternationalMapSwitch=%d",
           qtk::HostHooks::GetServiceHook(), getInternationalMapSwitch() ? 1 : 0);

  auto* storage = static_cast<orvo_app::StorageManager*>(qtk::HostHooks::GetFileHook());
  std::string cachePath;
  if (storage != nullptr) {
    orvo_app::PathParam request;
    request.module = kCacheModule;
    request.external = true;
    orvo_app::IFile* directory = storage->createCacheFile(request);
    if (directory != nullptr) {
      cachePath = directory->getAbsPath();
      storage->releaseFile(directory);
    }
    DBL_LOG(kDataLogDebug, kTagInit, "dataCommonDir=%p, cachePath.size=%d, isExternal=%d",
            static_cast<void*>(directory), static_cast<int>(cachePath.size()), request.external ? 1 : 0);
  }
  if (engine_ != nullptr) engine_->setCachePath(cachePath, true);
  DBL_LOG(kDataLogDebug, kTagInit, "globalFileFactory=%p, dataEngine=%p", static_cast<void*>(storage),
          static_cast<void*>(engine_.get()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadFactory_ = factory;
  }
  setDataThreadFactory(factory);
}

bool OrvoAppDataModuleImp::start(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) {
  return startModule(nullptr) == kStartOk;
}

int32_t OrvoAppDataModuleImp::startModule(orvo_app::IModuleCallback* callback) {
  int32_t status = kStartNoEngine;
  if (engine_ != nullptr) {
    const bool ok = engine_->init();
    if (!ok) DBL_LOG(kDataLogInfo, kTagInit, "%s", "data module start failed!");
    // The application layer's requests, queries and code questions go to
    // the engine's providers; an engine without online tiles still serves
    // its stores.
    veld::IDataProvider* sd = engine_->getSDDataProvider();
    if (sd != nullptr) {
      provider_.setAdcodeService(sd->getDataAdcodeAccessor());
      provider_.setEngineProviders(sd, engine_->getLndsDataProvider());
    }
    status = ok ? kStartOk : kStartEngineFailed;
  }
  DBL_LOG(kDataLogInfo, kTagInit, "data module start flag=%d", status == kStartOk ? 1 : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
  }
  // The callback hears 0 whatever the engine's init answered: an engine
  // without online tiles still serves its stores, and the failure is in the
  // log line above.
  if (callback != nullptr) callback->onModuleStarted(kStartOk);
  return status;
}

void OrvoAppDataModuleImp::stop() {
  DBL_LOG(kDataLogDebug, "uninit", "stop data module, dataEngine=%p", static_cast<void*>(engine_.get()));
  provider_.setEngineProviders(nullptr, nullptr);
  provider_.setAdcodeService(nullptr);
  if (engine_ != nullptr) engine_->stop();
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = false;
}

bool OrvoAppDataModuleImp::clearDataCache() {
  DBL_LOG(kDataLogDebug, "cache", "clear data module's cache, dataEngine=%p", static_cast<void*>(engine_.get()));
  return engine_ != nullptr && engine_->clearCache();
}

bool OrvoAppDataModuleImp::recycleCache() {
  DBL_LOG(kDataLogDebug, "cache", "recycle data module's cache, dataEngine=%p", static_cast<void*>(engine_.get()));
  return engine_ != nullptr && engine_->recycle(kRecycleLevel);
}

veld::IDataProvider* OrvoAppDataModuleImp::getSDDataProvider() {
  return engine_ != nullptr ? engine_->getSDDataProvider() : nullptr;
}

veld::IDataProvider* OrvoAppDataModuleImp::getLndsDataProvider() {
  return engine_ != nullptr ? engine_->getLndsDataProvider() : nullptr;
}

bool OrvoAppDataModuleImp::initDataParam(const DataInitParam& param) {
  if (engine_ == nullptr) return false;
  engine_->setParam(param);
  DBL_LOG(kDataLogDebug, kTagInit, "param.root_path.size=%d, param.offline_data_path.size=%d, dataEngine=%p",
          static_cast<int>(param.root_path.size()), static_cast<int>(param.offline_data_path.size()),
          static_cast<void*>(engine_.get()));
  return true;
}

DataInitParam OrvoAppDataModuleImp::dataParam() const {
  return engine_ != nullptr ? engine_->param() : DataInitParam();
}

qtk::HostHooks* OrvoAppDataModuleImp::hostHooks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hooks_;
}

qtk::IHostLogSink* OrvoAppDataModuleImp::logSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logSink_;
}

orvo_app::ThreadService* OrvoAppDataModuleImp::threadFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threadFactory_;
}

bool OrvoAppDataModuleImp::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

OrvoAppDataModuleImp* CreateDataModule() { return new OrvoAppDataModuleImp(); }

}  // namespace data_engine
