/*
 * Builds, connects and tears down the engine's long-lived parts: a cache thread, a profiler, a
 * standard and a lane-level provider with their tile services, a pre-download manager and a render
 * container. init() creates what does not exist yet, in dependency order, from the parameters
 * stored beforehand. Afterwards cache requests from the container and access counts from the
 * profiler come back through callbacks and are routed to the online data manager of one provider
 * or both. stop() ends services and the thread but keeps the objects; the destructor frees them in
 * an order that follows the raw pointers between them.
 */
#include "map_data/engine/data_engine_factory.h"

#include <utility>

#include "app/thread_service.h"
#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/map_data_cloud_config.h"
#include "map_data/engine/profile_sender.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/online_data/map_tile_pre_download_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/data_provider.h"
#include "map_data/provider/render_container.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/tile_service.h"
#include "network/network_request.h"
#include "qtk/host_hooks.h"
#include "storage/storage_manager.h"

namespace data_engine {

namespace {

constexpr const char* kHostMps = "ozk.mps";
constexpr const char* kHostM5 = "ozk.m5";
constexpr const char* kHostRender = "ozk.render";
constexpr const char* kLndsTilePath = "ws/shield/";
constexpr const char* kLndsPathMark = "_sql_lnds";
// Data types whose stores belong to the lane-level provider.
constexpr int32_t kLndsDataTypes[] = {36, 37, 39};

// Matches the mark anywhere in the path, directory part included. The cache calls that take a path
// choose their provider by this test alone.
bool IsLndsPath(const std::string& path) { return path.find(kLndsPathMark) != std::string::npos; }

bool IsLndsDataType(int32_t dataType) {
  for (int32_t type : kLndsDataTypes) {
    if (type == dataType) return true;
  }
  return false;
}

// Gives null for a missing provider as well as for one without a manager, so callers need a single
// check.
veld::DataOnlineManagerImp* OnlineManager(veld::IDataProvider* provider) {
  return provider != nullptr ? provider->getDataOnlineManager() : nullptr;
}

// The cast is unchecked: the installed file hook has to be a StorageManager. A null hook stays
// null.
orvo_app::StorageManager* StorageManagerHook() {
  return static_cast<orvo_app::StorageManager*>(qtk::HostHooks::GetFileHook());
}

}  // namespace

// The providers, their online data managers and the render storage
// configuration, as the data profiler reaches them.
class OrvoDataEngineFactoryImp::ProfilerHost : public data_profiler::IProfilerHost {
 public:
  // Profile values are kept under one fixed data type and file name in the provider's runtime
  // cache; only the key varies. A missing provider or loader reads as false, the same answer as a
  // failed lookup.
  bool readConfigData(veld::IDataProvider* provider, const std::string& key, std::string& out) override {
    fsdata::RuntimeCacheLoaderImp* loader = provider != nullptr ? provider->getRuntimeCacheLoader() : nullptr;
    return loader != nullptr &&
           loader->getConfigData(static_cast<veld::DataType>(kProfileDataType), kProfileDataFile, key, out);
  }
  bool writeConfigData(veld::IDataProvider* provider, const std::string& key, const std::string& value) override {
    fsdata::RuntimeCacheLoaderImp* loader = provider != nullptr ? provider->getRuntimeCacheLoader() : nullptr;
    return loader != nullptr &&
           loader->addConfigData(static_cast<veld::DataType>(kProfileDataType), kProfileDataFile, key, value);
  }
  std::string renderCacheRoot(veld::IDataProvider* provider) override {
    veld::PathManagerImp* paths = provider != nullptr ? provider->getPathManager() : nullptr;
    return paths != nullptr ? paths->getOnlinePath() : std::string();
  }
  // The path is handed out only when the helper reports the file as existing, so an empty string
  // covers both an absent file and an absent helper.
  std::string storeFilePath(veld::IDataProvider* provider, int32_t dataType) override {
    veld::DataURFileNameHelper* names = provider != nullptr ? provider->getURFileNameHelper() : nullptr;
    if (names == nullptr) return std::string();
    std::string path;
    bool exists = false;
    names->getURFileName(path, 0, dataType, exists, false, false, 0, nullptr, false);
    return exists ? path : std::string();
  }
  bool isNetworkAvailable(veld::IDataProvider* provider) override {
    veld::sd::SDTileServiceImpl* service = provider != nullptr ? provider->getSDTileService() : nullptr;
    return service != nullptr && service->isNetworkAvailable();
  }
  void recycleStoreFile(veld::IDataProvider* provider, int32_t folderType, const std::string& path) override {
    if (veld::DataOnlineManagerImp* manager = OnlineManager(provider)) manager->recycleCacheARC(folderType, path);
  }
  // Appends to `results` under the keys the manager returned and clears nothing, so calls for
  // several files accumulate in one map.
  void collectUselessRows(veld::IDataProvider* provider, int32_t folderType, const std::string& path,
                          const std::string& name, data_profiler::UselessResults& results) override {
    veld::DataOnlineManagerImp* manager = OnlineManager(provider);
    if (manager == nullptr) return;
    std::map<uint32_t, std::vector<veld::RenderCacheUselessInfo>> rows;
    manager->getRenderCacheUseless(folderType, path, name, rows);
    for (const auto& entry : rows) {
      for (const veld::RenderCacheUselessInfo& row : entry.second) {
        results[entry.first].push_back(data_profiler::UselessCount{row.dataType, row.uselessCount, row.totalCount});
      }
    }
  }
  // Kind 0 means the data type has no render folder. `out` is written only when a configuration
  // with the same kind is found, so on false it keeps what the caller had in it.
  bool folderOfDataType(int32_t dataType, data_profiler::ProfilerFolderRecord& out) override {
    const int32_t kind = RenderStorageConfigManager::getRenderFolderKind(dataType);
    if (kind == 0) return false;
    for (const auto& record : RenderStorageConfigManager::getInstance().getAllConfigs()) {
      if (record.first != static_cast<uint32_t>(kind)) continue;
      out.folderType = kind;
      out.name = record.second.name;
      out.storeMode = record.second.storeMode;
      out.gcEnabled = record.second.gcEnabled;
      return true;
    }
    return false;
  }
  int32_t ownerDataType(int32_t dataType) override { return RenderStorageConfigManager::getOwnerDataType(dataType); }
  int64_t storageMaxSize() override { return RenderStorageConfigManager::getInstance().getStorageMaxSize(); }
  void cloudWeights(float& alpha, float& beta, float& gamma) override {
    RenderStorageConfigManager& config = RenderStorageConfigManager::getInstance();
    alpha = config.getUserAlpha();
    beta = config.getFileBeta();
    gamma = config.getPriorityGamma();
  }
  void setRatioSizeGC(int32_t ratio) override { RenderStorageConfigManager::getInstance().setRatioSizeGC(ratio); }
  // Through the network service to the profile collector; false (the
  // profiler keeps its statistics) when it was not taken.
  bool uploadProfileDocument(const std::string& document) override {
    return sender_ != nullptr && sender_->send(document);
  }

  // The sender is borrowed, not owned. It has to outlive this object, which is why the factory's
  // destructor releases the host before the sender.
  explicit ProfilerHost(ProfileDocumentSender* sender) : sender_(sender) {}

 private:
  ProfileDocumentSender* sender_;
};

// An empty maker selects the default creation path in makeProvider().
OrvoDataEngineFactoryImp::OrvoDataEngineFactoryImp() : OrvoDataEngineFactoryImp(ProviderMaker()) {}

OrvoDataEngineFactoryImp::OrvoDataEngineFactoryImp(ProviderMaker maker) : maker_(std::move(maker)) {}

// Works with or without an earlier stop(): the thread, profiler and global-pointer steps check
// their state first, so a second pass over them does nothing.
OrvoDataEngineFactoryImp::~OrvoDataEngineFactoryImp() {
  // Tasks on the cache thread reach the providers and the container: the
  // thread ends before any of them goes.
  stopCacheThread();
  if (renderContainer_ != nullptr) {
    unregisterRenderContainer(renderContainer_.get());
    renderContainer_.reset();
  }
  // The profiler and the pre-download manager hold the providers: they go
  // first.
  uninstallProfiler();
  // The profiler holds a raw pointer to its host, and the host one to the sender. Stopping the
  // profiler and then releasing the three in this order keeps those pointers valid while they can
  // still be used.
  if (profiler_ != nullptr) profiler_->stop();
  profiler_.reset();
  profilerHost_.reset();
  profileSender_.reset();
  if (preDownloadManager_ != nullptr) {
    // The global pointer is cleared only while it still names this factory's manager; one
    // installed by somebody else stays in place.
    if (veld::mapdata::getMapTilePreDownloadManager() == preDownloadManager_.get()) {
      veld::mapdata::setMapTilePreDownloadManager(nullptr);
    }
    preDownloadManager_->stop();
    preDownloadManager_.reset();
  }
  // The lane-level provider goes before the standard one, because its tile service was given a
  // pointer to the standard provider at init.
  if (lndsProvider_ != nullptr) {
    if (veld::ILndsTileService* service = lndsProvider_->getLndsTileService()) service->unInit();
    closeStoreHandles(lndsProvider_.get());
    // The standard provider was given this pointer in configureLndsProvider(), so it is taken back
    // before the object behind it is destroyed.
    if (sdProvider_ != nullptr) sdProvider_->setLndsDataProvider(nullptr);
    veld::DataProviderFactory::destroy(std::move(lndsProvider_));
  }
  if (sdProvider_ != nullptr) {
    if (veld::sd::SDTileServiceImpl* service = sdProvider_->getSDTileService()) service->unInit();
    closeStoreHandles(sdProvider_.get());
    veld::DataProviderFactory::destroy(std::move(sdProvider_));
  }
  // The thread object is freed this late because the container, the profiler and the pre-download
  // manager were handed raw pointers to it. It has already been joined by now.
  cacheThread_.reset();
  cloudConfig_.reset();
  networkService_ = nullptr;
}

void OrvoDataEngineFactoryImp::setParam(const DataInitParam& param) { param_ = param; }

// An empty path leaves the `external` flag unchanged too. The path is read when a provider is
// configured and the flag when the container is created, so a call after those steps does not
// alter objects that already exist.
void OrvoDataEngineFactoryImp::setCachePath(const std::string& path, bool external) {
  if (path.empty()) return;
  param_.online_data_path = path;
  external_ = external;
}

// A maker passed to the constructor replaces the provider factory for both sources. Its result may
// be null; the configure and tile service steps check for that.
std::unique_ptr<veld::IDataProvider> OrvoDataEngineFactoryImp::makeProvider(veld::DataSource source) {
  if (maker_) return maker_(source);
  return veld::DataProviderFactory::createInstance(source, 0);
}

// May be called again: the steps test for an existing object first. The result is that of the
// standard tile service alone, so a failure on the lane-level side shows only in its own state. A
// repeated call returns false once that service has been initialised, since initSDTileService()
// reports only the call that did the work.
bool OrvoDataEngineFactoryImp::init() {
  // 1. The cache thread.
  orvo_app::ThreadService* threads = getDataThreadFactory();
  if (cacheThread_ == nullptr && threads != nullptr) {
    cacheThread_ = threads->createMessageThread(kCacheThreadName, kCacheThreadPriority, nullptr);
    cacheThreadStopped_ = false;
    setDataCacheThread(cacheThread_.get());
  }
  // 2. The data profiler: started on the cache thread (nothing runs without
  // one) and installed for the rest of the data layer.
  if (profileSender_ == nullptr) {
    // The lambda reads networkService_ each time it is called, so the sender sees the service
    // current at that moment and not the one present at creation.
    profileSender_ = std::make_unique<ProfileDocumentSender>([this] { return networkService_; });
  }
  // Done on every init() because stop() cancels the sender, which itself is kept.
  profileSender_->resume();
  if (profiler_ == nullptr) {
    profilerHost_ = std::make_unique<ProfilerHost>(profileSender_.get());
    // Access counts gathered by the profiler come back through this callback, and
    // updateFrequency() picks the provider by data type.
    profiler_ = std::make_unique<data_profiler::DataProfiler>(
        [this](int32_t dataType, const std::map<uint64_t, int32_t>& counts) {
          return updateFrequency(dataType, counts);
        },
        profilerHost_.get());
    if (cacheThread_ != nullptr) profiler_->start(cacheThread_.get());
    data_profiler::setDataProfiler(profiler_.get());
  }
  // 3. Cloud configuration, then the render storage configuration.
  if (cloudConfig_ == nullptr) {
    // Loaded and applied before a provider is made, so the providers start with the render storage
    // settings in place. The guard also limits the removal of temporary folders to the first
    // init().
    cloudConfig_ = std::make_unique<veld::MapDataCloudConfigParam>();
    cloudConfig_->load();
    RenderStorageConfigManager& storage = RenderStorageConfigManager::getInstance();
    storage.removeTempFolders(param_.online_data_path);
    storage.applyCloudConfig(cloudConfig_.get());
  }
  // 4. The standard provider and its tile service.
  if (sdProvider_ == nullptr) {
    sdProvider_ = makeProvider(veld::DATA_SOURCE_SD);
    // Paths are set before step 4 initialises the tile service, and the profiler learns of the
    // provider only once it is configured.
    configureSDProvider();
    if (profiler_ != nullptr) profiler_->setDataProvider(sdProvider_.get());
  }
  const bool result = initSDTileService();
  // 5. The lane-level provider and its tile service.
  if (lndsProvider_ == nullptr) {
    // Comes after the standard provider because both the configuration and the tile service init
    // below pass pointers between the two.
    lndsProvider_ = makeProvider(veld::DATA_SOURCE_LNDS);
    configureLndsProvider();
    if (profiler_ != nullptr) profiler_->setLndsDataProvider(lndsProvider_.get());
  }
  initLndsTileService();
  // 6. The pre-download manager of map tiles, on the cache thread (made
  // anew after a stop, which ended the one before).
  if (preDownloadManager_ != nullptr && preDownloadManager_->stopped()) preDownloadManager_.reset();
  if (preDownloadManager_ == nullptr) {
    preDownloadManager_ = std::make_unique<veld::mapdata::MapTilePreDownloadManager>();
    // The thread pointer is null when no thread service was available; the manager is created and
    // published all the same.
    preDownloadManager_->setThread(cacheThread_.get());
    preDownloadManager_->setDataProvider(sdProvider_.get());
    veld::mapdata::setMapTilePreDownloadManager(preDownloadManager_.get());
  }
  // 7. The render cache container.
  if (renderContainer_ == nullptr) createRenderContainer();
  return result;
}

// Turns the stored parameters into calls on the path manager. The offline and second offline paths
// are passed on even when empty, while the online, extra and debug paths are passed only when they
// hold something.
void OrvoDataEngineFactoryImp::configureSDProvider() {
  veld::PathManagerImp* paths = sdProvider_ != nullptr ? sdProvider_->getPathManager() : nullptr;
  if (paths == nullptr) return;
  paths->setOfflinePath(param_.offline_data_path.c_str());
  if (!param_.online_data_path.empty()) paths->setOnlinePath(param_.online_data_path.c_str());
  // Configuration text in memory wins over a file. With both config_data and config_file given,
  // only the text is used, and the file is not tried if the text fails.
  if (!param_.config_data.empty()) {
    paths->setConfigData(param_.root_path.c_str(), param_.config_data.c_str());
  } else {
    paths->setConfigFile(param_.root_path.c_str(), param_.config_file.c_str());
  }
  paths->setSecondOfflinePath(param_.second_offline_data_path.c_str());
  if (!param_.extra_path.empty()) paths->setExtraPath(param_.extra_path.c_str());
  if (!param_.debug_path.empty()) paths->setDebugPath(param_.debug_path.c_str());
  // The path configuration's log directory is the map log directory of the
  // data engine's settings (the views' debug captures are written below it).
  const std::string logPath = paths->getLogPath();
  if (!logPath.empty()) DataEngineSettings::get().setMapLogDirectory(logPath);
}

// Uses the same online path as the standard provider but its own offline path, root and
// configuration. Unlike there, a configuration file is tried only when one is named.
void OrvoDataEngineFactoryImp::configureLndsProvider() {
  if (lndsProvider_ == nullptr) return;
  if (veld::PathManagerImp* paths = lndsProvider_->getPathManager()) {
    paths->setOfflinePath(param_.lnds_offline_data_path.c_str());
    if (!param_.online_data_path.empty()) paths->setOnlinePath(param_.online_data_path.c_str());
    if (!param_.lnds_config_data.empty()) {
      paths->setConfigData(param_.lnds_root_path.c_str(), param_.lnds_config_data.c_str());
    } else if (!param_.lnds_config_file.empty()) {
      paths->setConfigFile(param_.lnds_root_path.c_str(), param_.lnds_config_file.c_str());
    } else {
      // A host without lane data gives no path configuration for it.
      DBL_LOG(kDataLogInfo, "init.lnds", "%s", "no path configuration for lane data");
    }
  }
  if (param_.lnds_debug_switch == DataInitParam::kLndsDebugOn) {
    DBL_LOG(kDataLogInfo, "init.lnds", "%s", "open lnds debug switch!");
    lndsProvider_->setDebugSwitch(true);
  }
  // Runs even without a path manager, so the standard provider can reach this one in either case.
  // The destructor undoes the link.
  if (sdProvider_ != nullptr) sdProvider_->setLndsDataProvider(lndsProvider_.get());
}

// Returns false when there is nothing to do (already initialised, no provider or no service) as
// well as when the service's own init fails. Without a network service the three hosts are left at
// their defaults and init still runs.
bool OrvoDataEngineFactoryImp::initSDTileService() {
  if (sdTileServiceInitialised_ || sdProvider_ == nullptr) return false;
  veld::sd::SDTileServiceImpl* service = sdProvider_->getSDTileService();
  if (service == nullptr) return false;
  veld::sd::SDTileRequestConfig config;
  if (!sdTileHostExtra_.empty()) config.sdTileHostExtra = sdTileHostExtra_;
  if (networkService_ != nullptr) {
    config.mpsHost = networkService_->GetHost(kHostMps);
    config.m5Host = networkService_->GetHost(kHostM5);
    config.renderHost = networkService_->GetHost(kHostRender);
    DBL_LOG(kDataLogInfo, "init.sd", "host_mps:%s, host_ozk:%s, host_render:%s", config.mpsHost.c_str(),
            config.m5Host.c_str(), config.renderHost.c_str());
  } else {
    DBL_LOG(kDataLogInfo, "init.sd", "%s", "init INetworkService failed!");
  }
  // Set before the result is known: an init that fails is not attempted again by a later call.
  sdTileServiceInitialised_ = true;
  return service->init(config);
}

void OrvoDataEngineFactoryImp::initLndsTileService() {
  if (lndsTileServiceInitialised_ || lndsProvider_ == nullptr) return;
  veld::ILndsTileService* service = lndsProvider_->getLndsTileService();
  if (service == nullptr) return;
  veld::LndsTileRequestConfig config;
  if (networkService_ != nullptr) {
    // The two parts are joined without a separator, so the host must end in a slash: "H/" gives
    // "H/ws/shield/", while "H" would give "Hws/shield/".
    config.tileHost = networkService_->GetHost(kHostM5) + kLndsTilePath;
    config.project = param_.lnds_project;
    DBL_LOG(kDataLogInfo, "init.lnds", "host lnds_tile:%s,project:%s", config.tileHost.c_str(), config.project.c_str());
  } else {
    DBL_LOG(kDataLogInfo, "init.lnds", "%s", "init INetworkService failed!");
  }
  // As for the standard service, one attempt is made. When the provider or service is missing the
  // flag stays false and a later init() can try again.
  lndsTileServiceInitialised_ = true;
  service->init(config, sdProvider_.get());
}

// The callbacks capture `this`, so the container must not outlive the factory; the destructor
// unregisters and releases it early. The external flag is copied here and does not follow later
// changes.
void OrvoDataEngineFactoryImp::createRenderContainer() {
  RenderContainerCallbacks callbacks;
  callbacks.external = external_;
  callbacks.clearCache = [this]() { return clearCache(); };
  callbacks.recycle = [this](int32_t level) { return recycle(level); };
  callbacks.clearCacheByFilePath = [this](std::vector<veld::RenderFileInfo>& files) {
    return clearCacheByFilePath(files);
  };
  callbacks.recycleCacheARC = [this](int32_t folderType, const std::string& path) {
    return recycleCacheARC(folderType, path);
  };
  callbacks.networkAvailable = [this]() { return IsNetworkAvailable(); };
  renderContainer_ = std::make_unique<RenderContainerImp>(cacheThread_.get(), std::move(callbacks));
  registerRenderContainer(renderContainer_.get());
}

// Ends activity but keeps the providers, profiler and container, which the destructor releases. On
// each provider the tile service stops first, then the observers are dropped, and the store
// handles close last.
void OrvoDataEngineFactoryImp::stop() {
  if (lndsProvider_ != nullptr) {
    if (veld::ILndsTileService* service = lndsProvider_->getLndsTileService()) service->stop();
    lndsProvider_->clearLndsDBObservers();
    closeStoreHandles(lndsProvider_.get());
  }
  if (sdProvider_ != nullptr) {
    if (veld::sd::SDTileServiceImpl* service = sdProvider_->getSDTileService()) service->stop();
    sdProvider_->clearLndsDBObservers();
    closeStoreHandles(sdProvider_.get());
  }
  uninstallProfiler();
  if (preDownloadManager_ != nullptr) {
    if (veld::mapdata::getMapTilePreDownloadManager() == preDownloadManager_.get()) {
      veld::mapdata::setMapTilePreDownloadManager(nullptr);
    }
    // The stopped manager is kept as an object; init() recognises it by stopped() and replaces it.
    preDownloadManager_->stop();
  }
  // A profile upload under way ends now: the cache thread it blocks is
  // joined next.
  if (profileSender_ != nullptr) profileSender_->cancel();
  stopCacheThread();
}

void OrvoDataEngineFactoryImp::closeStoreHandles(veld::IDataProvider* provider) {
  if (veld::DataFdHandlerManagerImp* handles = provider != nullptr ? provider->getFdHandlerManager() : nullptr) {
    handles->closeAllHandler();
  }
}

// Clears the global profiler only if it is this factory's own. The profiler object stays alive, so
// it can still be stopped and freed afterwards.
void OrvoDataEngineFactoryImp::uninstallProfiler() {
  if (profiler_ != nullptr && data_profiler::getDataProfiler() == profiler_.get()) {
    data_profiler::setDataProfiler(nullptr);
  }
}

// Safe to reach from both stop() and the destructor: the flag makes the second call return before
// stopping or joining again.
void OrvoDataEngineFactoryImp::stopCacheThread() {
  // The shared pointer is withdrawn before the thread ends, so code that looks it up from here on
  // finds none instead of a thread that is finishing.
  if (getDataCacheThread() == cacheThread_.get()) setDataCacheThread(nullptr);
  if (cacheThread_ == nullptr || cacheThreadStopped_) return;
  // Work that is due (directory removals) runs first; then the thread ends.
  cacheThread_->stop(false);
  cacheThread_->join();
  cacheThreadStopped_ = true;
}

// True only when every manager present succeeded. Without a standard manager it returns false and
// the lane-level cache is not touched; a missing lane-level manager does not count as a failure.
bool OrvoDataEngineFactoryImp::clearCache() {
  veld::DataOnlineManagerImp* sd = OnlineManager(sdProvider_.get());
  if (sd == nullptr) return false;
  bool result = sd->clearCache();
  if (veld::DataOnlineManagerImp* lnds = OnlineManager(lndsProvider_.get())) {
    // The call stands before `&& result` on purpose of evaluation order: if the standard cache
    // failed, the reverse order would skip clearing the lane-level one.
    result = lnds->clearCache() && result;
  }
  return result;
}

// Follows the same rules as clearCache(), with the level passed unchanged to both managers.
bool OrvoDataEngineFactoryImp::recycle(int32_t level) {
  veld::DataOnlineManagerImp* sd = OnlineManager(sdProvider_.get());
  if (sd == nullptr) return false;
  bool result = sd->recycle(level);
  if (veld::DataOnlineManagerImp* lnds = OnlineManager(lndsProvider_.get())) {
    result = lnds->recycle(level) && result;
  }
  return result;
}

// Splits the list by path mark so that a manager receives only files of its own provider. Of three
// files with one path containing "_sql_lnds", one goes to the lane-level manager and two to the
// standard one, and the two returned amounts are added. The managers work on copies, so the
// caller's list stays as it was.
int64_t OrvoDataEngineFactoryImp::clearCacheByFilePath(std::vector<veld::RenderFileInfo>& files) {
  std::vector<veld::RenderFileInfo> lndsFiles;
  std::vector<veld::RenderFileInfo> sdFiles;
  for (const veld::RenderFileInfo& file : files) {
    (IsLndsPath(file.path) ? lndsFiles : sdFiles).push_back(file);
  }
  int64_t deleted = 0;
  // An empty group causes no call, and a group whose manager is missing adds nothing to the total.
  if (!lndsFiles.empty()) {
    if (veld::DataOnlineManagerImp* lnds = OnlineManager(lndsProvider_.get())) {
      deleted += lnds->clearCacheByFilePath(lndsFiles);
    }
  }
  if (!sdFiles.empty()) {
    if (veld::DataOnlineManagerImp* sd = OnlineManager(sdProvider_.get())) deleted += sd->clearCacheByFilePath(sdFiles);
  }
  return deleted;
}

// Handles one file, so the path mark picks a single manager. The answer is -1 when that manager
// does not exist; there is no fallback to the other provider.
int32_t OrvoDataEngineFactoryImp::recycleCacheARC(int32_t folderType, const std::string& path) {
  veld::DataOnlineManagerImp* manager = OnlineManager(IsLndsPath(path) ? lndsProvider_.get() : sdProvider_.get());
  return manager != nullptr ? manager->recycleCacheARC(folderType, path) : -1;
}

// Routes by data type, as no path is at hand: 37 goes to the lane-level manager, 38 to the
// standard one. A missing manager gives -1.
int32_t OrvoDataEngineFactoryImp::updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts) {
  veld::DataOnlineManagerImp* manager =
      OnlineManager(IsLndsDataType(dataType) ? lndsProvider_.get() : sdProvider_.get());
  return manager != nullptr ? manager->updateFrequency(dataType, counts) : -1;
}

// Asks the standard tile service only. A missing provider or service counts as no network.
bool OrvoDataEngineFactoryImp::IsNetworkAvailable() {
  veld::sd::SDTileServiceImpl* service = sdProvider_ != nullptr ? sdProvider_->getSDTileService() : nullptr;
  const bool available = service != nullptr && service->isNetworkAvailable();
  if (!available) DBL_LOG(kDataLogInfo, "cache", "%s", "Network Unavailable");
  return available;
}

// Without a storage manager hook the container is simply not registered, and containerHost_ stays
// as it was.
void OrvoDataEngineFactoryImp::registerRenderContainer(orvo_app::ICacheContainer* container) {
  orvo_app::StorageManager* host = StorageManagerHook();
  if (container != nullptr && host != nullptr) {
    host->registerCacheContainer(container);
    // Remembered so that unregistering reaches this same manager, even if the host has installed
    // another hook since.
    containerHost_ = host;
  }
  DBL_LOG(kDataLogDebug, "init", "globalFileFactory=%p, renderContainer=%p", static_cast<void*>(host),
          static_cast<void*>(container));
}

void OrvoDataEngineFactoryImp::unregisterRenderContainer(orvo_app::ICacheContainer* container) {
  // The storage manager must not call the container once it is deleted: it
  // is removed from the manager it was registered with.
  if (containerHost_ != nullptr && container != nullptr) containerHost_->unregisterCacheContainer(container);
  DBL_LOG(kDataLogDebug, "init", "globalFileFactory=%p, renderContainer=%p", static_cast<void*>(containerHost_),
          static_cast<void*>(container));
  // Cleared after the log line that prints it; a further call then finds no manager and
  // unregisters nothing.
  containerHost_ = nullptr;
}

}  // namespace data_engine
