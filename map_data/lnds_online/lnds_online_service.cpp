/*
 * Sends lane tile requests and hands the answers to an observer. init() builds the data layer
 * object, which owns the network service, and then a request manager working on that service. A
 * request is turned into JSON text and passed down to the fsdata task manager; the answer comes
 * back to the request manager, which parses the text into a record again and calls the observer.
 * Where a needed piece is missing, calls return 0 or false or do nothing, so init() has to come
 * before setObserver() and any request.
 */
#include "map_data/lnds_online/lnds_online_service.h"

#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/profile/data_profiler.h"
#include "network/network_service_manager.h"
#include "qtk/clock.h"
#include "qtk_serialize/serialize_json.h"

namespace veld {
namespace lnds {

namespace {

constexpr const char* kOnlineTagTile = "lnds.tile";
constexpr const char* kOnlineTagTileNet = "lnds.tile_net";

#define LNDS_NET_LOG(tag, ...) DBL_LOG(data_engine::kDataLogInfo, tag, __VA_ARGS__)

// Events of the traffic records handed to the data profiler.
constexpr uint32_t kTrafficSent = data_profiler::kNetIOStatusIssued;
constexpr uint32_t kTrafficData = data_profiler::kNetIOStatusSucceeded;
constexpr uint32_t kTrafficError = data_profiler::kNetIOStatusFailed;

// The meaning of amount depends on the event: the number of tiles for a sent request, the payload
// bytes for received data, and 0 for an error. Without a profiler nothing is recorded.
void recordTraffic(uint64_t reqId, uint32_t event, int32_t type, uint64_t amount) {
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  if (profiler == nullptr) return;
  data_profiler::NetIOEvent record;
  record.requestId = reqId;
  // Both times are taken when the event is recorded, for answers as well as for sends. issueTime
  // is on the monotonic clock and startTime on the wall clock, so the two can't be subtracted from
  // each other.
  record.issueTime = static_cast<uint64_t>(qtk::MonotonicMicros());
  record.status = event;
  record.category = static_cast<uint8_t>(type);
  record.flow = amount;
  record.startTime = static_cast<uint64_t>(qtk::WallClockMicros());
  profiler->recordNetIO(record);
}

}  // namespace

// Returns an empty string if the record can't be written. The const_cast is there because
// WriteRecord is given a non-const pointer.
std::string LndsRequestParamText(const LndsTileRequestParam& param) {
  Serialize::JsonWriter writer;
  if (!Serialize::WriteRecord(const_cast<LndsTileRequestParam*>(&param), &writer)) return std::string();
  const char* text = writer.GetText(false);
  // Copied into a string because the writer is local and ends with this function.
  return text != nullptr ? std::string(text) : std::string();
}

// Empty text leaves param untouched, so callers pass a fresh record to avoid keeping old values.
void LndsRequestParamFromText(const std::string& text, LndsTileRequestParam& param) {
  if (text.empty()) return;
  Serialize::JsonReader reader(text.c_str());
  // What could be read is kept; the rest stays at its initial value.
  (void)Serialize::ReadRecord(&param, &reader);
}

// Copies field by field; both lists in the target are replaced, not appended to.
void CopyLndsRequestParam(const LndsTileRequestParam& from, LndsTileRequestParam& to) {
  to.type = from.type.get();
  to.ver_is_changed = from.ver_is_changed.get();
  to.input_sd_version = from.input_sd_version.get();
  to.net_sd_version = from.net_sd_version.get();
  to.hd_version = from.hd_version.get();
  to.tile_id_list.items() = from.tile_id_list.items();
  to.tile_id_versions.items() = from.tile_id_versions.items();
}

// Turns "host/path" into "host/path/" and leaves "host/path/" as it is. An empty address stays
// empty, so it can still be told apart from a configured one.
std::string WithTrailingSlash(const std::string& address) {
  if (address.empty() || address.back() == '/') return address;
  return address + "/";
}

// ---- network service ----

LndsNetworkService::LndsNetworkService(const LndsNetworkConfig& config, orvo_app::INetworkService* relay)
    : config_(config), configuration_(std::make_shared<fsdata::FsDataConfiguration>()) {
  // With no relay tasks_ stays null, and the request and download methods then answer 0 or false.
  // The configuration already exists, so setProject() works even then.
  if (relay == nullptr) return;
  fsdata::FsDataConfigValues values;
  values.dataServiceHost = config_.firstAddress;
  values.customLayerHost = config_.secondAddress;
  values.renderDataHost = config_.thirdAddress;
  // The lambda captures a copy of the provider, not this object, and checks it first because
  // calling an empty std::function throws.
  std::function<qtk::IExecutor*()> provider = config_.threadProvider;
  values.defaultExecutorGetter = [provider]() -> qtk::IExecutor* { return provider ? provider() : nullptr; };
  configuration_->setValues(std::move(values));
  fsdata::FsDataClientSettings settings;
  settings.network = relay;
  // The task manager gets the same configuration object that setProject() changes later.
  settings.configuration = configuration_;
  tasks_ = std::make_unique<fsdata::FsDataTaskManager>(settings, fsdata::FsDataFileDownload::kDestroyWaitMs,
                                                       kLndsRequestIdBase);
}

LndsNetworkService::~LndsNetworkService() = default;

void LndsNetworkService::setProject(const std::string& project) { configuration_->setProject(project); }

uint64_t LndsNetworkService::sendRequest(int32_t type, const std::string& param,
                                         fsdata::IFsDataHttpObserver* listener) {
  if (tasks_ == nullptr) return 0;
  return tasks_->requestHttp(static_cast<fsdata::RequestType>(type), param, listener, nullptr, nullptr);
}

// True says only that the cancel was passed on, not that a request with this id was still running.
// The same holds for the other cancel and pause methods.
bool LndsNetworkService::cancelRequest(uint64_t requestId) {
  if (tasks_ == nullptr) return false;
  tasks_->cancelHttpRequest(requestId);
  return true;
}

bool LndsNetworkService::cancelAllRequests() {
  if (tasks_ == nullptr) return false;
  tasks_->cancelAllHttpRequests();
  return true;
}

// The flag affects the download task cache only; the HTTP services cache is cleared either way.
void LndsNetworkService::clearCaches(bool flag) {
  if (tasks_ == nullptr) return;
  tasks_->clearDownloadTaskCache(flag);
  tasks_->clearHttpServicesCache();
}

uint64_t LndsNetworkService::startDownload(const fsdata::FsDataDownloadStart& start,
                                           fsdata::IFsDataDownloadObserver* observer) {
  return tasks_ != nullptr ? tasks_->startDownload(start, observer) : 0;
}

bool LndsNetworkService::pauseDownload(uint64_t taskId) {
  if (tasks_ == nullptr) return false;
  tasks_->pauseDownload(taskId);
  return true;
}

bool LndsNetworkService::cancelDownload(uint64_t taskId, bool removeFile) {
  if (tasks_ == nullptr) return false;
  tasks_->cancelDownload(taskId, removeFile);
  return true;
}

bool LndsNetworkService::unzipFile(uint32_t unzipId, const std::string& zipPath, const std::string& destDir,
                                   fsdata::FsDataUnzipListener* listener) {
  if (tasks_ == nullptr) return false;
  tasks_->unzipFile(unzipId, zipPath, destDir, listener);
  return true;
}

std::unique_ptr<ILndsNetworkService> CreateLndsNetworkService(const LndsNetworkConfig& config) {
  return std::make_unique<LndsNetworkService>(config, lbs::network::NetworkServiceManager::instance());
}

// ---- data layer's service object ----

LndsDataLayerService::~LndsDataLayerService() {
  int expected = 1;
  // Setup state 1 means setUp() has run; only then is there a network service to release.
  if (setUp_.compare_exchange_strong(expected, 0)) network_.reset();
}

bool LndsDataLayerService::setUp(int32_t components, LndsNetworkConfig config, const LndsNetworkFactory& factory) {
  int expected = 0;
  // The exchange from 0 to 1 succeeds once, so a second setUp() returns false and leaves the
  // configuration and network service alone.
  if (!setUp_.compare_exchange_strong(expected, 1)) return false;
  config.firstAddress = WithTrailingSlash(config.firstAddress);
  config.secondAddress = WithTrailingSlash(config.secondAddress);
  config.thirdAddress = WithTrailingSlash(config.thirdAddress);
  config_ = config;
  if ((components & kComponentNetwork) != 0) {
    // A factory given by the caller replaces the default service, and it receives the addresses
    // with their slashes already added. Without the network bit network_ stays null.
    network_ = factory ? factory(config_) : CreateLndsNetworkService(config_);
  }
  return true;
}

// ---- request manager ----

uint64_t LndsOnlineRequestManager::requestTileData(const LndsTileRequestParam& param) {
  if (network_ == nullptr) return 0;
  const std::string text = LndsRequestParamText(param);
  const uint64_t id = network_->sendRequest(param.type.get(), text, this);
  LNDS_NET_LOG("", "requestId:%llu,param=%s", static_cast<unsigned long long>(id), text.c_str());
  // An id of 0 means that nothing was sent, so no traffic is recorded. A request for three tiles
  // is recorded with the amount 3.
  if (id != 0) recordTraffic(id, kTrafficSent, param.type.get(), param.tile_id_list.items().size());
  return id;
}

bool LndsOnlineRequestManager::onProcessHttpData(uint64_t reqId, fsdata::RequestType type, const std::string& param,
                                                 const uint8_t* data, uint32_t size) {
  LNDS_NET_LOG("", "type=%d,param=%s,size=%d", static_cast<int>(type), param.c_str(), static_cast<int>(size));
  recordTraffic(reqId, kTrafficData, static_cast<int32_t>(type), size);
  // Traffic is recorded for every type, but only tile answers go on to the observer.
  if (type == fsdata::kRequestTileTmc) handleTileData(reqId, type, param, data, size);
  LNDS_NET_LOG("", "leave");
  return true;
}

void LndsOnlineRequestManager::handleTileData(uint64_t reqId, fsdata::RequestType, const std::string& param,
                                              const uint8_t* data, uint32_t size) {
  LNDS_NET_LOG("", "enter");
  // A null payload ends here: the observer gets neither onSuccess nor onFailed for this request.
  if (data == nullptr) {
    LNDS_NET_LOG("", "leave data == NULL");
    return;
  }
  LndsTileRequestParam record;
  LndsRequestParamFromText(param, record);
  // Loaded once, so the null check and the call use the same pointer even if the observer is
  // changed in between.
  ILndsTileResultListener* observer = observer_.load();
  // The type is checked again in the parsed record, since text that can't be read leaves it at its
  // initial value. The data pointer is passed on as received, with no copy made here.
  if (record.type.get() == kLndsRequestTypeTmc && observer != nullptr) {
    observer->onSuccess(reqId, record, data, static_cast<int32_t>(size));
  }
  LNDS_NET_LOG("", "leave");
}

bool LndsOnlineRequestManager::onProcessHttpError(uint64_t reqId, fsdata::RequestType type, const std::string& param,
                                                  int32_t code) {
  LNDS_NET_LOG("", "enter");
  recordTraffic(reqId, kTrafficError, static_cast<int32_t>(type), 0);
  if (type == fsdata::kRequestTileTmc) {
    LndsTileRequestParam record;
    LndsRequestParamFromText(param, record);
    LNDS_NET_LOG(kOnlineTagTileNet, "tile request net failed!httpParam=%s, error=%d, type:%d", param.c_str(), code,
                 static_cast<int>(type));
    ILndsTileResultListener* observer = observer_.load();
    if (record.type.get() == kLndsRequestTypeTmc && observer != nullptr) {
      // The observer gets the general network error for any failure; the actual code appears only
      // in the log.
      observer->onFailed(reqId, record, kLndsNetWorkErrorNetwork);
    }
  }
  LNDS_NET_LOG("", "leave");
  return true;
}

// ---- online service ----

LndsOnlineServiceImpl::LndsOnlineServiceImpl(ILndsServiceContext* context, LndsNetworkFactory factory)
    : context_(context), factory_(std::move(factory)) {}

LndsOnlineServiceImpl::~LndsOnlineServiceImpl() {
  requestManager_.reset();
  dataService_.reset();
}

bool LndsOnlineServiceImpl::init(const LndsTileRequestConfig& config) {
  config_ = config;
  LndsNetworkConfig network;
  network.firstAddress = config.tileHost;
  if (context_ != nullptr) {
    network.dataPath = context_->getDataPath();
    // The provider holds the context pointer rather than this object, and asks for the main thread
    // at each call. The context must therefore outlive the network service that keeps the
    // provider.
    ILndsServiceContext* context = context_;
    network.threadProvider = [context]() -> qtk::IExecutor* {
      ILndsMainThread* thread = context->getMainThread();
      return thread != nullptr ? thread->executor() : nullptr;
    };
  }
  auto service = std::make_unique<LndsDataLayerService>();
  if (!service->setUp(LndsDataLayerService::kComponentNetwork, network, factory_)) return false;
  dataService_ = std::move(service);
  if (ILndsNetworkService* net = dataService_->networkService()) {
    LNDS_NET_LOG(kOnlineTagTile, "project=%s", config.project.c_str());
    // Set before the request manager is created, so that on first use no tile request can go out
    // ahead of the project.
    net->setProject(config.project);
  }
  // The manager works on a pointer to the service owned by dataService_. That pointer may be null,
  // in which case requestTileData() returns 0.
  requestManager_ = std::make_unique<LndsOnlineRequestManager>(dataService_->networkService());
  return true;
}

void LndsOnlineServiceImpl::clearNetworkCaches() {
  if (ILndsNetworkService* net = getNetworkService()) net->clearCaches(false);
}

ILndsNetworkService* LndsOnlineServiceImpl::getNetworkService() const {
  return dataService_ != nullptr ? dataService_->networkService() : nullptr;
}

// The observer is kept in the request manager, so one set before init() is dropped and must be set
// again.
void LndsOnlineServiceImpl::setObserver(ILndsTileResultListener* observer) {
  if (requestManager_ != nullptr) requestManager_->setObserver(observer);
}

uint64_t LndsOnlineServiceImpl::requestTileData(const LndsTileRequestParam& param) {
  // Once closed_ is set new requests get 0, while the cancel methods below don't check it and
  // still go through.
  if (closed_.load()) return 0;
  return requestManager_ != nullptr ? requestManager_->requestTileData(param) : 0;
}

void LndsOnlineServiceImpl::cancelRequest(uint64_t requestId) {
  if (requestManager_ == nullptr) return;
  if (ILndsNetworkService* net = getNetworkService()) net->cancelRequest(requestId);
}

void LndsOnlineServiceImpl::cancelAllRequests() {
  if (requestManager_ == nullptr) return;
  if (ILndsNetworkService* net = getNetworkService()) net->cancelAllRequests();
}

}  // namespace lnds
}  // namespace veld
