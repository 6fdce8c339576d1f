/*
 * Runs version requests and traffic tile downloads for one provider, building its thread, download
 * manager and online service on first use. init only records the configuration and the version
 * requester; the first operation that calls lazyInitCheck then builds the rest and sets inited_,
 * which the entry points test before they touch those objects. Version requests are posted to the
 * main thread, and their answers come back through onNotifyOnlineLndsVersionResult, which decides
 * about a retry. When both are needed, lazyLock_ is taken before initLock_. stop and unInit clear
 * inited_ and drain the thread, and a new init is needed before work can resume.
 */
#include "map_data/provider/tile_service.h"

#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "qtk/host_hooks.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kServiceTag = "lnds.tile";
constexpr int32_t kLaneTileDataType = 36;

#define SERVICE_LOG(level, ...) DBL_LOG(level, kServiceTag, __VA_ARGS__)

}  // namespace

// Starts nothing. The controller's lambda reads clock_ at each call, so a clock set later through
// setClock is used as well.
LndsTileServiceImpl::LndsTileServiceImpl(IDataProvider* provider)
    : provider_(provider),
      clock_(LndsClock::system()),
      threadFactory_(CreateLndsMainThread),
      controller_([this] { return clock_.wallMs(); }) {}

// The requester is cleared and the observer removed before the teardown, so a version task still
// queued finds null and sends nothing. unInit has released initLock_ before lazyLock_ is taken,
// which keeps the lock order.
LndsTileServiceImpl::~LndsTileServiceImpl() {
  if (mapdata::MapDataManagerImpl* requester = versionRequester_.exchange(nullptr)) {
    requester->removeMapDBMgrObserver(kLndsVersionObserverType, this);
  }
  unInit();
  std::lock_guard<std::mutex> lock(lazyLock_);
  attempted_.store(false);
}

void LndsTileServiceImpl::setClock(LndsClock clock) { clock_ = std::move(clock); }
void LndsTileServiceImpl::setMainThreadFactory(LndsMainThreadFactory factory) { threadFactory_ = std::move(factory); }
void LndsTileServiceImpl::setNetworkFactory(LndsNetworkFactory factory) { networkFactory_ = std::move(factory); }

LndsTileRequestConfig LndsTileServiceImpl::config() const {
  std::lock_guard<std::mutex> lock(configLock_);
  return config_;
}

std::string LndsTileServiceImpl::lastRequestedDataVersion() const {
  std::lock_guard<std::mutex> lock(configLock_);
  return requestedVersion_;
}

// Empty until the first lazy initialisation; the value survives unInit. The lock is recursive, so
// a call from inside lazyServiceInit on the same thread gets through.
std::string LndsTileServiceImpl::getDataPath() {
  std::lock_guard<std::recursive_mutex> lock(initLock_);
  return dataPath_;
}

// An empty host is refused before anything is changed.
bool LndsTileServiceImpl::init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) {
  if (config.tileHost.empty()) return false;
  mapProvider_.store(sdProvider);
  mapdata::MapDataManagerImpl* requester = sdProvider != nullptr ? sdProvider->getMapDataDBManager() : nullptr;
  mapdata::MapDataManagerImpl* previous = versionRequester_.exchange(requester);
  // With the same requester as before, the registration is left as it is, neither removed nor made
  // twice.
  if (previous != nullptr && previous != requester) previous->removeMapDBMgrObserver(kLndsVersionObserverType, this);
  if (requester != nullptr && requester != previous) requester->setMapDBMgrObserver(kLndsVersionObserverType, this);
  {
    std::lock_guard<std::mutex> lock(configLock_);
    config_ = config;
  }
  // Waits for a lazy initialisation in progress; otherwise that one would set attempted_ again
  // after the reset and the new configuration would go unused.
  std::lock_guard<std::mutex> lock(lazyLock_);
  attempted_.store(false);
  return true;
}

// The second test under the lock keeps two threads from both initialising. attempted_ is set even
// when the initialisation failed, so a failure is not tried again on each call but only after the
// next init.
void LndsTileServiceImpl::lazyInitCheck() {
  if (attempted_.load()) return;
  std::lock_guard<std::mutex> lock(lazyLock_);
  if (attempted_.load()) return;
  lazyServiceInit();
  attempted_.store(true);
}

// Needs a provider. The download manager is built before the online service because it becomes its
// observer, and inited_ is stored last, once the objects exist. If the online service fails to
// initialise, the objects stay but inited_ remains false.
void LndsTileServiceImpl::lazyServiceInit() {
  std::lock_guard<std::recursive_mutex> lock(initLock_);
  bool result = false;
  if (!inited_.load() && provider_ != nullptr) {
    std::string path;
    if (DataURFileNameHelper* names = provider_->getURFileNameHelper()) {
      names->getFilePathForDataType(path, kLaneTileDataType);
    }
    dataPath_ = path;
    initTileThreads();
    downloadManager_ = std::make_unique<LndsTileDownloadManger>(this, kLndsRequestTypeTmc);
    onlineService_ = std::make_unique<LndsOnlineServiceImpl>(this, networkFactory_);
    result = onlineService_->init(config());
    onlineService_->setObserver(downloadManager_.get());
    mRetryRequestInterval.store(kLndsVersionFirstRetry);
    inited_.store(result);
  }
  SERVICE_LOG(data_engine::kDataLogInfo, "init end, ret=%d", result ? 1 : 0);
}

// A missing factory or a failed creation leaves mainThread_ null and the initialisation goes on;
// postVersionRequest then drops its requests.
void LndsTileServiceImpl::initTileThreads() {
  mainThread_ = threadFactory_ ? threadFactory_(kLndsMainThreadName) : nullptr;
  if (mainThread_ == nullptr) {
    SERVICE_LOG(data_engine::kDataLogError, "lnds mainthread thread create failed");
    if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
      sink->Log(data_engine::kDataLogModuleDbl, kServiceTag, __func__, __LINE__, 0,
                data_engine::kDataHostSinkErrorLevel, "lnds mainthread thread create failed");
    }
  }
}

bool LndsTileServiceImpl::requestLndsTmcTile(const std::vector<LndsTileRequestInfo>& tiles, const std::string& version,
                                             std::vector<LndsTileDownloadStatus>& statuses) {
  lazyInitCheck();
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
    return false;
  }
  SERVICE_LOG(data_engine::kDataLogInfo, "tilenum:%d", static_cast<int>(tiles.size()));
  if (downloadManager_ == nullptr) return false;
  LndsTileRequestParam param;
  param.type = kLndsRequestTypeTmc;
  param.ver_is_changed = 0;
  param.hd_version = version;
  // Ids and versions go into two parallel lists, so both must be filled in the same order.
  for (const LndsTileRequestInfo& tile : tiles) {
    param.tile_id_list.items().push_back(tile.tileId);
    param.tile_id_versions.items().push_back(tile.version);
  }
  return downloadManager_->requestLndsTileData(param, statuses);
}

// Does not trigger the lazy initialisation; 0 stands for no version.
uint32_t LndsTileServiceImpl::getTmcDataVersion() {
  return downloadManager_ != nullptr && inited_.load() ? downloadManager_->getTmcDataVersion() : 0;
}

void LndsTileServiceImpl::postVersionRequest(const std::string& naviVersion, uint32_t delayMs) {
  ILndsMainThread* thread = mainThread_.get();
  if (thread == nullptr || versionRequester_.load() == nullptr) return;
  thread->post(
      [this, naviVersion] {
        if (mapdata::MapDataManagerImpl* requester = versionRequester_.load()) {
          requester->requestGlobalGeoVersion(std::string(), naviVersion, kLndsVersionModuleType);
        }
      },
      delayMs);
}

// The version is recorded before the check, so lastRequestedDataVersion also reports a request
// that was refused.
bool LndsTileServiceImpl::requestDataVersion(const std::string& version) {
  {
    std::lock_guard<std::mutex> lock(configLock_);
    requestedVersion_ = version;
  }
  lazyInitCheck();
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
    return false;
  }
  postVersionRequest(version, 0);
  return true;
}

bool LndsTileServiceImpl::requestDataVersion(bool retry) {
  lazyInitCheck();
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
    return false;
  }
  const uint64_t delayMillis = retry ? static_cast<uint64_t>(mRetryRequestInterval.load()) * 1000u : 0u;
  SERVICE_LOG(data_engine::kDataLogInfo, "delayMillis:%ld, retry:%d", static_cast<long>(delayMillis), retry ? 1 : 0);
  postVersionRequest(std::string(), static_cast<uint32_t>(delayMillis));
  // A fresh request starts the delays over at 1 second. A retry leaves the interval alone, as its
  // caller doubles it.
  if (!retry) mRetryRequestInterval.store(kLndsVersionFirstRetry);
  return true;
}

// Other statuses are ignored. Success sets the interval to 1800, which also stops retries after
// later failures until requestDataVersion(false), stop or a new lazy initialisation puts it back
// to 1.
void LndsTileServiceImpl::onNotifyOnlineLndsVersionResult(const std::string& version, int32_t status) {
  if (status == kLndsVersionSucceeded) {
    if (!version.empty() && provider_ != nullptr) provider_->lockLndsDBVerion(version.c_str());
    mRetryRequestInterval.store(kLndsVersionNoRetry);
  } else if (status == kLndsVersionFailed) {
    const uint32_t interval = mRetryRequestInterval.load();
    SERVICE_LOG(data_engine::kDataLogInfo, "mRetryRequestInterval:%u, retry", interval);
    if (interval >= kLndsVersionNoRetry) return;
    std::string locked;
    if (provider_ != nullptr) provider_->getLndsDBVersion(locked);
    if (!locked.empty()) {
      SERVICE_LOG(data_engine::kDataLogInfo, "lockDBVersion:%s", locked.c_str());
      mRetryRequestInterval.store(kLndsVersionNoRetry);
    } else {
      SERVICE_LOG(data_engine::kDataLogInfo, "sleep and retry");
      // The request reads the interval for its delay, so it must come before the doubling.
      // Failures in a row wait 1, 2, 4 and so on up to 1024 seconds; then 2048 is stored, which is
      // not below 1800, and the next failure ends the retries.
      requestDataVersion(true);
      mRetryRequestInterval.store(interval * 2);
    }
  }
}

void LndsTileServiceImpl::cancelAllRequestTiles() {
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
    return;
  }
  SERVICE_LOG(data_engine::kDataLogInfo, "cancel all request start");
  if (onlineService_ != nullptr) onlineService_->cancelAllRequests();
  if (downloadManager_ != nullptr) downloadManager_->clearRequestingTiles();
  SERVICE_LOG(data_engine::kDataLogInfo, "cancel all request end");
}

bool LndsTileServiceImpl::checkTileIsInRequesting(uint32_t tileId, int32_t type) {
  lazyInitCheck();
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
    return false;
  }
  // The caller's type only selects the traffic table; the download manager is asked with its own
  // request type.
  if (type != kLndsInRequestingTrafficType || downloadManager_ == nullptr) return false;
  return downloadManager_->isTileInRequesting(tileId, kLndsRequestTypeTmc);
}

void LndsTileServiceImpl::checkTilesInRequesting(const std::vector<uint32_t>& tileIds, int32_t type,
                                                 std::vector<bool>& out) {
  lazyInitCheck();
  if (!inited_.load()) {
    SERVICE_LOG(data_engine::kDataLogInfo, "not init");
  } else if (type == kLndsInRequestingTrafficType && downloadManager_ != nullptr) {
    downloadManager_->tilesInRequesting(tileIds, kLndsRequestTypeTmc, out);
    return;
  }
  // Keeps what the caller already had: with 2 entries in `out` and 3 ids it grows to 5, the last 3
  // false.
  out.resize(out.size() + tileIds.size(), false);
}

// False also when the service is not initialised, so the request then counts as new.
bool LndsTileServiceImpl::isRepeatRequest(int32_t dataType, uint32_t tileId, const std::string& version) {
  if (dataType != kLndsRequestTypeTmc || !inited_.load() || downloadManager_ == nullptr) return false;
  return downloadManager_->isRepeatRequest(tileId, version);
}

// The lock keeps unInit from deleting the download manager meanwhile. inited_ is not tested, so
// records can be cleared after stop too.
void LndsTileServiceImpl::clearRepeatRecords() {
  std::lock_guard<std::recursive_mutex> lock(initLock_);
  if (downloadManager_ != nullptr) downloadManager_->clearRepeatRecords();
}

bool LndsTileServiceImpl::runOnMainThread(std::function<void()> task) {
  ILndsMainThread* thread = mainThread_.get();
  return thread != nullptr && thread->runAndWait(std::move(task), kLndsDrainWaitMs);
}

void LndsTileServiceImpl::drainAndQuit() {
  // Requests are sent only on the main thread, so closing there leaves
  // none half sent; the cancel reports are queued behind the closing and
  // run before the empty task that follows.
  auto closeNetwork = [this] {
    if (onlineService_ == nullptr) return;
    onlineService_->close();
    onlineService_->cancelAllRequests();
    onlineService_->clearNetworkCaches();
  };
  // If either task cannot be posted or does not end in time, the closing runs on the calling
  // thread, possibly for a second time.
  if (!runOnMainThread(closeNetwork) || !runOnMainThread([] {})) closeNetwork();
  if (mainThread_ != nullptr) mainThread_->quitAndWait();
}

void LndsTileServiceImpl::stop() {
  if (inited_.load()) {
    // Must come before inited_ is cleared, because cancelAllRequestTiles returns at once when it
    // is false.
    cancelAllRequestTiles();
    inited_.store(false);
    mRetryRequestInterval.store(kLndsVersionFirstRetry);
  }
  std::lock_guard<std::recursive_mutex> lock(initLock_);
  // Done even when not initialised, since a failed lazy initialisation may have left a thread
  // running.
  drainAndQuit();
}

// Works without a stop before it. attempted_ stays set, so later operations answer "not init"
// instead of building everything again.
void LndsTileServiceImpl::unInit() {
  std::lock_guard<std::recursive_mutex> lock(initLock_);
  inited_.store(false);
  // The requests go first (their clients cut off from this service), then
  // the thread that delivers their answers, then what the answers reach.
  drainAndQuit();
  onlineService_.reset();
  downloadManager_.reset();
  mainThread_.reset();
  SERVICE_LOG(data_engine::kDataLogInfo, "unInit end");
}

}  // namespace lnds
}  // namespace veld
