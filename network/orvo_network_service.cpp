#include "network/orvo_network_service.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "network/network_constants.h"

namespace lbs {
namespace network {

namespace {

int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The proxy, oversea flag and tile-load callback that the natives set.
class ProxyRequestManager {
 public:
  static ProxyRequestManager& get() {
    static ProxyRequestManager* manager = new ProxyRequestManager;  // lives with the process
    return *manager;
  }
  std::shared_ptr<INetworkProxy> proxy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxy_;
  }
  void setProxy(std::shared_ptr<INetworkProxy> proxy) {
    std::shared_ptr<INetworkProxy> old;
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(proxy_);
    proxy_ = std::move(proxy);
  }
  std::shared_ptr<TileLoadCallback> tileCallback() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tileCallback_;
  }
  void setTileCallback(std::shared_ptr<TileLoadCallback> cb) {
    std::lock_guard<std::mutex> lock(mutex_);
    tileCallback_ = std::move(cb);
  }
  std::atomic<bool> oversea{true};

 private:
  std::mutex mutex_;
  std::shared_ptr<INetworkProxy> proxy_;
  std::shared_ptr<TileLoadCallback> tileCallback_;
};

// Requests handed over and not yet ended, by handle.
class ProxyRequestRegistry {
 public:
  static ProxyRequestRegistry& get() {
    static ProxyRequestRegistry* registry = new ProxyRequestRegistry;  // lives with the process
    return *registry;
  }
  uint64_t add(std::shared_ptr<ProxyRequest> request) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t handle = ++lastHandle_;
    request->handle = handle;
    request->record.handle = handle;
    requests_[handle] = std::move(request);
    return handle;
  }
  std::shared_ptr<ProxyRequest> find(uint64_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(handle);
    return it == requests_.end() ? nullptr : it->second;
  }
  std::shared_ptr<ProxyRequest> take(uint64_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(handle);
    if (it == requests_.end()) return nullptr;
    std::shared_ptr<ProxyRequest> request = std::move(it->second);
    requests_.erase(it);
    return request;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }

 private:
  std::mutex mutex_;
  uint64_t lastHandle_ = 0;
  std::map<uint64_t, std::shared_ptr<ProxyRequest>> requests_;
};

struct ServiceState {
  std::mutex mutex;
  OrvoServiceInitParams hosts;
  std::once_flag once;
  std::atomic<OrvoNetworkServiceImpl*> service{nullptr};
  std::atomic<bool> showPrivatePark{false};
};

ServiceState& state() {
  static ServiceState* s = new ServiceState;  // lives with the process
  return *s;
}

enum class EndKind { kFinish, kFailure, kCancel };

void reportTileLoad(const ProxyRequest& request, bool success) {
  std::shared_ptr<TileLoadCallback> cb = ProxyRequestManager::get().tileCallback();
  if (cb == nullptr) return;
  std::string info = tileLoadInfo(request.record.url);
  if (info.empty()) return;
  int64_t elapsed = 0;
  if (request.startTime != 0 && request.endTime != 0) {
    elapsed = (request.endTime - request.startTime) / kNanosPerMilli;
  }
  cb->onTileLoad(success, elapsed, info);
}

// Ends a download taken out of the registry: a whole body is renamed onto
// the destination before success is reported; otherwise the temporary file
// is gone before the failure or cancel is reported.
bool endDownload(ProxyResponseCollector* collector, const std::shared_ptr<NetworkResponseCallback>& cb, EndKind kind,
                 uint16_t status, int32_t httpCode) {
  const int id = static_cast<int>(collector->requestId);
  if (kind == EndKind::kFinish && status == kHttpOk && !collector->overflowed && collector->file != nullptr) {
    orvo_app::HttpResponse response;
    response.req_id = id;
    response.code = status;
    response.url = collector->url;
    DownloadFile* file = collector->file.get();
    bool stored = false;
    cb->commitSuccess(
        response,
        [file, &stored] {
          stored = file->commit();
          return stored;
        },
        orvo_app::kNetErrorFileWrite);
    collector->file.reset();  // removes the temporary file unless it was renamed
    return stored;
  }
  const bool writeFailed = collector->file != nullptr && collector->file->failed();
  collector->file.reset();
  if (kind == EndKind::kCancel) {
    cb->onCancel(id);
  } else if (kind == EndKind::kFinish) {
    // A finish without a whole, stored 200 body (304, a failed write, an
    // overflow) is no download.
    cb->onFailure(id, status, writeFailed ? orvo_app::kNetErrorFileWrite : orvo_app::kNetErrorNoNetwork, kNoNetwork);
  } else {
    cb->onFailure(id, httpCode, orvo_app::kNetErrorNoNetwork, kNoNetwork);
  }
  return false;
}

// Ends a request (not a download) taken out of the registry; true for a
// success.
bool endTransfer(ProxyResponseCollector* collector, const std::shared_ptr<NetworkResponseCallback>& cb, EndKind kind,
                 uint16_t status, int32_t httpCode) {
  if (kind == EndKind::kFinish && collector->overflowed) {
    kind = EndKind::kFailure;
    httpCode = status;
  }
  switch (kind) {
    case EndKind::kFinish: {
      collector->status = status;
      orvo_app::HttpResponse response;
      response.req_id = static_cast<int32_t>(collector->requestId);
      response.code = collector->status;
      response.url = collector->url;
      std::string body = collector->buffer != nullptr ? collector->buffer->copy() : std::string();
      if (cb->kind() != NetworkResponseCallback::kKindRequest) {
        if (!body.empty()) {
          orvo_app::HttpResponse received = response;
          received.body = std::move(body);
          cb->onReceiveBody(received);
        }
        cb->onSuccess(response);
      } else {
        response.body = std::move(body);
        cb->onSuccess(response);
      }
      return true;
    }
    case EndKind::kFailure:
      cb->onFailure(static_cast<int>(collector->requestId), httpCode, orvo_app::kNetErrorNoNetwork, kNoNetwork);
      return false;
    case EndKind::kCancel:
      cb->onCancel(static_cast<int>(collector->requestId));
      return false;
  }
  return false;
}

// Ends a request taken out of the registry.
void endRequest(const std::shared_ptr<ProxyRequest>& request, EndKind kind, uint16_t status, int32_t httpCode) {
  std::unique_ptr<ProxyResponseCollector> collector;
  {
    std::lock_guard<std::mutex> lock(request->mutex);
    collector = std::move(request->collector);
  }
  if (collector == nullptr) return;
  std::shared_ptr<NetworkResponseCallback> cb = std::move(collector->callback);
  bool success = false;
  if (collector->isDownload) {
    success = endDownload(collector.get(), cb, kind, status, httpCode);
  } else {
    success = endTransfer(collector.get(), cb, kind, status, httpCode);
  }
  cb.reset();
  collector.reset();
  request->endTime = monotonicNanos();
  reportTileLoad(*request, success);
}

// Asks the host that took the request to stop it.
void passStop(const ProxyRequest& request) {
  std::shared_ptr<INetworkProxy> proxy = ProxyRequestManager::get().proxy();
  if (proxy != nullptr) proxy->cancel(request.handle);
}

void dispatch(std::shared_ptr<ProxyRequest> request) {
  uint64_t handle = ProxyRequestRegistry::get().add(request);
  std::shared_ptr<INetworkProxy> proxy = ProxyRequestManager::get().proxy();
  request->record.url = rewriteDispatchUrl(request->record.url, ProxyRequestManager::get().oversea.load());
  int32_t result = proxy != nullptr ? proxy->handOver(0, *request) : -1;
  // A bulky body is needed only for the hand-over.
  std::string().swap(request->record.body);
  if (result == -1) {
    std::shared_ptr<ProxyRequest> taken = ProxyRequestRegistry::get().take(handle);
    if (taken != nullptr) endRequest(taken, EndKind::kFailure, 0, 0);
    return;
  }
  request->handedOver.store(true);
  // A cancel that came while the host did not know the handle yet is passed
  // on now (the stop hook passes it on itself once the handle is known).
  if (request->stopWanted.load()) passStop(*request);
}

// When the caller's request ends while the host still performs it (the
// relay's cancel), the host is asked to stop the transfer and a download
// drops its temporary file at once; what the host still delivers is dropped
// by the ended reporter. A request ending through a native has its collector
// taken out already and needs nothing.
void setStopHook(const std::shared_ptr<NetworkResponseCallback>& callback,
                 const std::shared_ptr<ProxyRequest>& request) {
  std::weak_ptr<ProxyRequest> weak = request;
  callback->setEndHook([weak] {
    std::shared_ptr<ProxyRequest> r = weak.lock();
    if (r == nullptr) return;
    {
      std::unique_ptr<DownloadFile> dropped;
      std::lock_guard<std::mutex> lock(r->mutex);
      if (r->collector == nullptr) return;
      dropped = std::move(r->collector->file);
    }
    r->stopWanted.store(true);
    if (r->handedOver.load()) passStop(*r);
  });
}

std::shared_ptr<ProxyRequest> newRequest(const std::string& url, std::shared_ptr<NetworkResponseCallback> callback,
                                         uint32_t requestId) {
  auto request = std::make_shared<ProxyRequest>();
  request->startTime = monotonicNanos();
  request->record.url = url;
  request->collector = std::make_unique<ProxyResponseCollector>();
  request->collector->url = url;
  request->collector->requestId = requestId;
  request->collector->callback = std::move(callback);
  return request;
}

bool refuseIdZero(const std::shared_ptr<NetworkResponseCallback>& callback, uint32_t requestId) {
  if (requestId != 0) return false;
  if (callback != nullptr) {
    callback->onFailure(0, orvo_app::kHttpCodeNone, orvo_app::kNetErrorNone, kOpenRequestFailed);
  }
  return true;
}

std::string privateParkUrl(const std::string& url) {
  static const std::string vmap = std::string(kDefaultMapTileHost) + kVectorMapPath;
  static const std::string rtt = std::string(kDefaultMapTileHost) + kRttPath;
  static const std::string serverMap = std::string(kRenderServerHost) + kRenderServerMapPath;
  static const std::string serverRtt = std::string(kRenderServerHost) + kRenderServerRttPath;
  if (url == vmap) return serverMap;
  if (url == rtt) return serverRtt;
  return url;
}

std::string valueAfter(const std::string& url, const char* name) {
  size_t at = url.find(name);
  if (at == std::string::npos) return std::string();
  at += strlen(name);
  size_t end = url.find('&', at);
  return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

ReceiveBuffer::ReceiveBuffer() { bytes_.reserve(kInitialCapacity); }

bool ReceiveBuffer::append(const uint8_t* bytes, size_t length) {
  constexpr uint64_t kMaxBytes = 0x7FFFFFFF;
  std::lock_guard<std::mutex> lock(mutex_);
  if (length > kMaxBytes - used_) return false;
  if (length == 0) return true;
  size_t needed = used_ + length;
  if (needed > bytes_.capacity()) {
    // Doubling keeps a body that arrives in many small chunks linear.
    bytes_.reserve(std::max(needed, std::min<size_t>(kMaxBytes, bytes_.capacity() * 2)));
  }
  bytes_.insert(bytes_.end(), bytes, bytes + length);
  used_ = static_cast<uint32_t>(needed);
  return true;
}

uint32_t ReceiveBuffer::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

std::string ReceiveBuffer::copy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::string(reinterpret_cast<const char*>(bytes_.data()), used_);
}

int32_t SerializingNetworkProxy::handOver(int32_t value, const ProxyRequest& request) {
  if (host_ == nullptr || request.record.url.empty()) return -1;
  std::vector<uint8_t> bytes;
  if (!serializeHandOverRecord(request.record, &bytes)) return -1;
  return host_->requireMapDataAsyn(value, bytes.data(), bytes.size()) == -1 ? -1 : 0;
}

void SerializingNetworkProxy::cancel(uint64_t handle) {
  if (host_ != nullptr) host_->cancelRequest(handle);
}

void nativeInitNetworkProxy(std::shared_ptr<INetworkProxy> proxy) {
  if (proxy != nullptr) ProxyRequestManager::get().setProxy(std::move(proxy));
}

void nativeDestroyNetworkProxy() { ProxyRequestManager::get().setProxy(nullptr); }

void nativeSetOverseaEnable(bool enable) { ProxyRequestManager::get().oversea.store(enable); }

void nativeSetTileLoadCallback(std::shared_ptr<TileLoadCallback> callback) {
  ProxyRequestManager::get().setTileCallback(std::move(callback));
}

bool nativeReceiveNetData(const uint8_t* bytes, size_t length, uint64_t handle) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().find(handle);
  if (request == nullptr) return false;
  std::unique_lock<std::mutex> lock(request->mutex);
  ProxyResponseCollector* collector = request->collector.get();
  if (collector == nullptr) return false;
  if (collector->isDownload) {
    collector->status = kHttpOk;
    if (collector->file == nullptr || bytes == nullptr || length == 0) return true;
    if (!collector->file->write(bytes, length)) return true;  // fails at the end
    const uint64_t received = collector->file->written();
    const uint64_t total = collector->total;
    std::shared_ptr<NetworkResponseCallback> cb = collector->callback;
    lock.unlock();
    cb->onProgress(received, total);
    return true;
  }
  collector->status = kHttpOk;
  if (collector->buffer == nullptr) collector->buffer = std::make_unique<ReceiveBuffer>();
  if (bytes != nullptr && !collector->buffer->append(bytes, length)) collector->overflowed = true;
  return true;
}

bool nativeReceiveContentLength(uint64_t handle, uint64_t total) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().find(handle);
  if (request == nullptr) return false;
  std::lock_guard<std::mutex> lock(request->mutex);
  if (request->collector == nullptr) return false;
  request->collector->total = total;
  return true;
}

bool nativeFinishDownLoad(uint64_t handle, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  endRequest(request, EndKind::kFinish, kHttpOk, kHttpOk);
  return true;
}

bool nativeFailedDownLoad(uint64_t handle, int32_t httpCode, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  if (httpCode == kHttpNotModified) {
    endRequest(request, EndKind::kFinish, kHttpNotModified, httpCode);
  } else {
    endRequest(request, EndKind::kFailure, 0, httpCode);
  }
  return true;
}

bool nativeCancelDownLoad(uint64_t handle, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  endRequest(request, EndKind::kCancel, 0, orvo_app::kHttpCodeNone);
  return true;
}

size_t liveProxyRequests() { return ProxyRequestRegistry::get().size(); }

void OrvoNetworkServiceImpl::send(const orvo_app::INetworkService::RequestParams& p,
                                  std::shared_ptr<NetworkResponseCallback> callback, uint32_t requestId) {
  if (callback == nullptr || refuseIdZero(callback, requestId)) return;
  std::string url = getShowPrivatePark() ? privateParkUrl(p.url) : p.url;
  std::shared_ptr<ProxyRequest> request = newRequest(p.url, std::move(callback), requestId);
  HandOverRecord& r = request->record;
  r.url = url;
  r.isPost = p.method == orvo_app::INetworkService::kMethodPost ? 1 : 0;
  r.noCompress = static_cast<uint32_t>(p.noCompress);
  r.bodyFromParams = static_cast<uint32_t>(p.bodyFromParams);
  if (r.isPost != 0 && p.bodyFromParams == 1) {
    TextPairs form;
    for (const auto& kv : p.params) {
      if (kv.first.empty() || kv.second.empty() || kv.first == kChannelParam) continue;
      form.emplace_back(kv.first, kv.second);
    }
    r.body = encodeQuery(form);
  } else if (r.isPost != 0 && p.bodyFromParams == 0 && p.body != nullptr) {
    if (p.bodyLength > kHandOverMaxBodyBytes) {
      // Too large to hand over: the hand-over refuses it below.
      r.url.clear();
    } else {
      r.body.assign(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.bodyLength));
    }
  }
  r.signParams.assign(p.signParams.begin(), p.signParams.end());
  r.headers.assign(p.headers.begin(), p.headers.end());
  r.urlParams.assign(p.urlParams.begin(), p.urlParams.end());
  setStopHook(request->collector->callback, request);
  dispatch(std::move(request));
}

void OrvoNetworkServiceImpl::send(const orvo_app::INetworkService::DownloadParams& p,
                                  std::shared_ptr<NetworkResponseCallback> callback, uint32_t requestId) {
  if (callback == nullptr || refuseIdZero(callback, requestId)) return;
  std::unique_ptr<DownloadFile> file = DownloadFile::create(p.path, requestId);
  if (file == nullptr) {
    callback->onFailure(static_cast<int>(requestId), 0, orvo_app::kNetErrorFileWrite, kNoDownloadFile);
    return;
  }
  std::shared_ptr<ProxyRequest> request = newRequest(p.url, callback, requestId);
  request->collector->isDownload = true;
  request->collector->file = std::move(file);
  setStopHook(callback, request);
  dispatch(std::move(request));
}

std::string rewriteDispatchUrl(const std::string& url, bool oversea) {
  std::string out = url;
  size_t query = out.find('?');
  if (out.find(kLogUploadPath) != std::string::npos && query != std::string::npos) {
    out = std::string(kPositionLogHost) + kPositionLogPath + out.substr(query);
    query = out.find('?');
  }
  if (out.find(kBaseMapTileMarker) != std::string::npos && query != std::string::npos) {
    out.insert(query + 1, oversea ? kI18nOn : kI18nOff);
  }
  return out;
}

std::string tileLoadInfo(const std::string& url) {
  static const char* const kKinds[][2] = {
      {"/bmd/tile", "bmd_tile"}, {"/vmap", "vmap"}, {"/rtt", "rtt"}, {"/smap", "smap"}};
  const char* kind = nullptr;
  for (const auto& k : kKinds) {
    if (url.find(k[0]) != std::string::npos) {
      kind = k[1];
      break;
    }
  }
  if (kind == nullptr) return std::string();
  std::string info = kind;
  std::string tileId = valueAfter(url, "tileId=");
  std::string tileType = valueAfter(url, "tileType=");
  if (!tileId.empty()) info += ":" + tileId;
  if (!tileType.empty()) info += ":" + tileType;
  return info;
}

void initOrvoNetworkService(OrvoServiceInitParams params) {
  ServiceState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hosts = params;
  }
  std::call_once(s.once, [&s, &params] {
    auto* service = new OrvoNetworkServiceImpl;  // lives with the process
    NetworkServiceManager* relay = NetworkServiceManager::instance();
    const std::string routes[] = {
        params.mpsHost + "ws/mps/vmap/",
        params.mpsHost + "ws/mps/rtt/",
        params.mpsHost + "ws/mps/smap",
        params.mpsHost + "ws/mps/lyrdata/ugc/",
        params.m5Host + "/ws/transfer/auth/map/indoor_maps",
        params.m5Host + "/ws/render/customlayer/meta/",
        params.renderHost + "ws/render/api/data/",
        params.httpRenderHost + "ws/render/bmd/tile/",
        params.tileHost2 + "ws/render/bmd/tile/",
        params.renderHost + "ws/render/bmd/version/",
        params.renderHost + "ws/render/tmc/",
        std::string(kLaneDataVersionHost) + kLaneDataVersionPath,
        kLaneDataHost,
        kLaneDataBackupHost,
        params.m5Host + kLogUploadPath,
    };
    for (const std::string& route : routes) relay->registerRoute(route, service);
    relay->setHost(kHostKeyMps, params.mpsHost);
    relay->setHost(kHostKeyM5, params.m5Host);
    relay->setHost(kHostKeyRender, params.renderHost);
    relay->setHost(kHostKeyHttpRender, params.httpRenderHost);
    s.service.store(service);
  });
}

OrvoNetworkServiceImpl* getOrvoNetworkService() { return state().service.load(); }

void setShowPrivatePark(bool show) { state().showPrivatePark.store(show); }

bool getShowPrivatePark() { return state().showPrivatePark.load(); }

}  // namespace network
}  // namespace lbs
