/*
 * Carries a request to the service registered for its URL and brings that service's reports back
 * to the caller's callback. sendAny looks up the service, numbers the request, wraps the callback
 * in a reporter and hands the reporter over; the registry keeps a weak entry so that cancel can
 * find it by id. Partial data, progress, success, failure and cancel all meet in the reporter's
 * report(), which lets one terminal report through and has deliver() run at once or from the
 * executor. A route has to be registered before a matching request is sent, otherwise the send
 * answers -1.
 */
#include "network/network_service_manager.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "qtk/thread/executor.h"

namespace lbs {
namespace network {

namespace {

constexpr char kCancelMessage[] = "request cancel";
constexpr char kWriteFailedMessage[] = "download not stored";

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The route key of `url`: host + path without a trailing "/", so that a
// route registered as ".../tile/" serves ".../tile?..." and ".../tile/?...".
bool routeKey(const std::string& url, std::string* host, std::string* key) {
  if (!splitUrl(url, host, key)) return false;
  if (key->size() > host->size() && key->back() == '/') key->pop_back();
  return true;
}

}  // namespace

bool splitUrl(const std::string& url, std::string* host, std::string* hostPath) {
  host->clear();
  hostPath->clear();
  size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  for (size_t i = 0; i < sep; ++i) {
    if (!isSchemeChar(url[i])) return false;
  }
  size_t hostBegin = sep + 3;
  size_t pathBegin = url.find('/', hostBegin);
  size_t hostEnd = pathBegin == std::string::npos ? url.size() : pathBegin;
  if (hostEnd == hostBegin) return false;
  *host = url.substr(hostBegin, hostEnd - hostBegin);
  *hostPath = *host;
  if (pathBegin != std::string::npos) {
    size_t query = url.find('?', pathBegin);
    hostPath->append(url, pathBegin, (query == std::string::npos ? url.size() : query) - pathBegin);
  }
  return true;
}

// The table borrows `service` and never frees it, so the service must outlive its use here.
// Registering a different service under an existing key replaces the old one and answers 0.
int ServiceRouteTable::registerRoute(const std::string& url, INetworkRouteService* service) {
  if (url.empty() || service == nullptr) return -1;
  std::string host;
  std::string key;
  if (!routeKey(url, &host, &key) || key.empty()) return -1;
  std::lock_guard<std::mutex> lock(routeMutex_);
  auto it = routes_.find(key);
  if (it != routes_.end() && it->second == service) return -1;
  routes_[key] = service;
  return 0;
}

INetworkRouteService* ServiceRouteTable::find(const std::string& url) {
  std::string host;
  std::string key;
  if (!routeKey(url, &host, &key)) return nullptr;
  std::lock_guard<std::mutex> lock(routeMutex_);
  auto it = routes_.find(key);
  if (it == routes_.end()) it = routes_.find(host);
  return it == routes_.end() ? nullptr : it->second;
}

void ServiceRouteTable::setHost(const std::string& key, const std::string& value) {
  // An empty value is ignored, so a stored host can be replaced but not erased.
  if (key.empty() || value.empty()) return;
  auto shared = std::make_shared<const std::string>(value);
  std::lock_guard<std::mutex> lock(hostMutex_);
  hosts_[key] = std::move(shared);
}

std::string ServiceRouteTable::getHost(const std::string& key) {
  std::lock_guard<std::mutex> lock(hostMutex_);
  auto it = hosts_.find(key);
  return it == hosts_.end() ? std::string() : *it->second;
}

void CallbackRegistry::add(int32_t requestId, const std::shared_ptr<NetworkResponseCallback>& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The weak reference leaves the reporter's lifetime to the service and to posted closures. It
  // also means a reporter's destructor, which calls remove(), never runs from inside this lock.
  entries_[requestId] = Entry{callback, callback.get()};
}

void CallbackRegistry::remove(int32_t requestId, const NetworkResponseCallback* callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(requestId);
  if (it == entries_.end()) return;
  // The raw address is compared because the weak reference can no longer be locked when the
  // reporter's destructor calls this. A mismatch means the id now belongs to another reporter,
  // whose entry must stay.
  if (it->second.address == callback) entries_.erase(it);
}

std::shared_ptr<NetworkResponseCallback> CallbackRegistry::find(int32_t requestId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(requestId);
  return it == entries_.end() ? nullptr : it->second.callback.lock();
}

size_t CallbackRegistry::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// A report posted to the caller's executor. Holds the reporter alive until
// it ran or was abandoned.
class NetworkResponseCallback::ReportClosure : public qtk::Closure {
 public:
  ReportClosure(std::shared_ptr<NetworkResponseCallback> owner, Report report)
      : owner_(std::move(owner)), report_(std::move(report)) {}
  void Run() override {
    owner_->deliver(report_);
    delete this;
  }
  // A dropped receive or progress report leaves the slots set, since a terminal report may still
  // follow.
  void Abandon() override {
    // The executor will never run it: the caller cannot be reached on its
    // thread any more, so the request's slots are emptied.
    if (report_.event != Event::kReceive && report_.event != Event::kProgress) owner_->clearSlots();
    delete this;
  }

 private:
  std::shared_ptr<NetworkResponseCallback> owner_;
  Report report_;
};

NetworkResponseCallback::NetworkResponseCallback(std::string url, int32_t requestId, Kind kind,
                                                 qtk::IExecutor* executor, std::shared_ptr<CallbackRegistry> registry)
    : url_(std::move(url)), requestId_(requestId), kind_(kind), executor_(executor), registry_(std::move(registry)) {}

// Makes no report of its own: a service that lets go of the last reference without ending the
// request leaves the caller without an answer.
NetworkResponseCallback::~NetworkResponseCallback() {
  if (registry_ != nullptr) registry_->remove(requestId_, this);
  clearSlots();
}

void NetworkResponseCallback::clearSlots() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  requestCallback_ = nullptr;
  receiveCallback_ = nullptr;
  downloadCallback_ = nullptr;
}

bool NetworkResponseCallback::ended() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return ended_;
}

void NetworkResponseCallback::onReceiveBody(const orvo_app::HttpResponse& response) {
  Report r;
  r.event = Event::kReceive;
  r.response = response;
  report(std::move(r), false);
}

void NetworkResponseCallback::onProgress(uint64_t received, uint64_t total) {
  Report r;
  r.event = Event::kProgress;
  r.received = received;
  r.total = total;
  report(std::move(r), false);
}

bool NetworkResponseCallback::commitSuccess(const orvo_app::HttpResponse& response, const std::function<bool()>& commit,
                                            int failErrCode) {
  // Held from the check through the commit to the terminal report, so a cancel from another thread
  // waits and is then dropped. The lock is recursive because onSuccess and onFailure take it
  // again.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (ended_) return false;
  if (commit()) {
    onSuccess(response);
  } else {
    onFailure(response.req_id, response.code, failErrCode, kWriteFailedMessage);
  }
  // True also when `commit` failed, because the request was ended here either way.
  return true;
}

void NetworkResponseCallback::onSuccess(const orvo_app::HttpResponse& response) {
  Report r;
  r.event = Event::kSuccess;
  r.response = response;
  report(std::move(r), true);
}

void NetworkResponseCallback::onFailure(int reqId, int httpCode, int errCode, const std::string& errMsg) {
  Report r;
  r.event = Event::kFailure;
  r.reqId = reqId;
  r.httpCode = httpCode;
  r.errCode = errCode;
  r.errMsg = errMsg;
  report(std::move(r), true);
}

void NetworkResponseCallback::onCancel(int reqId) {
  onFailure(reqId, orvo_app::kHttpCodeNone, orvo_app::kNetErrorCancelled, kCancelMessage);
}

void NetworkResponseCallback::setEndHook(std::function<void()> hook) {
  {
    std::lock_guard<std::mutex> lock(hookMutex_);
    // Whichever side takes hookMutex_ first decides who runs the hook: stored here in time,
    // report() runs it; too late, it runs below, after the mutex is released.
    if (!hookTaken_) {
      endHook_ = std::move(hook);
      return;
    }
  }
  if (hook) hook();
}

void NetworkResponseCallback::report(Report r, bool terminal) {
  std::unique_lock<std::recursive_mutex> lock(lock_);
  if (ended_) return;
  if (terminal) {
    // Set before the hook runs, so a report the hook itself causes while stopping the transfer
    // re-enters here and is dropped.
    ended_ = true;
    if (registry_ != nullptr) registry_->remove(requestId_, this);
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hookLock(hookMutex_);
      hookTaken_ = true;
      // Moved out so that the hook runs without hookMutex_, and whatever it captured, perhaps this
      // reporter, is released afterwards.
      hook = std::move(endHook_);
      endHook_ = nullptr;
    }
    if (hook) hook();
  }
  if (executor_ == nullptr) {
    deliver(r);
    return;
  }
  // Posted under the lock so that reports keep their order on the executor.
  executor_->Post(new ReportClosure(shared_from_this(), std::move(r)), 0);
}

void NetworkResponseCallback::deliver(Report& r) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  switch (r.event) {
    case Event::kReceive:
      // Without an executor the caller may cancel from inside this call; the failure is then
      // delivered nested, on the same thread, which the recursive lock permits.
      if (receiveCallback_ != nullptr) receiveCallback_->OnReceive(r.response);
      return;
    case Event::kProgress:
      if (downloadCallback_ != nullptr) downloadCallback_->OnProgress(r.received, r.total);
      return;
    case Event::kSuccess:
      if (requestCallback_ != nullptr) requestCallback_->OnSuccess(r.response);
      if (receiveCallback_ != nullptr) receiveCallback_->OnSuccess(r.response);
      if (downloadCallback_ != nullptr) downloadCallback_->OnSuccess(r.response);
      break;
    case Event::kFailure:
      if (requestCallback_ != nullptr) requestCallback_->OnFailure(r.reqId, r.httpCode, r.errCode, r.errMsg);
      if (receiveCallback_ != nullptr) receiveCallback_->OnFailure(r.reqId, r.httpCode, r.errCode, r.errMsg);
      if (downloadCallback_ != nullptr) {
        orvo_app::HttpFailResponse fail;
        fail.req_id = r.reqId;
        fail.http_code = r.httpCode;
        fail.err_code = r.errCode;
        fail.err_msg = r.errMsg;
        downloadCallback_->OnFailure(fail);
      }
      break;
  }
  // Reached by terminal events only. It writes the pointers without following them.
  clearSlots();
}

NetworkServiceManager* NetworkServiceManager::instance() {
  static NetworkServiceManager* manager = new NetworkServiceManager;  // lives with the process
  return manager;
}

NetworkServiceManager::NetworkServiceManager() : registry_(std::make_shared<CallbackRegistry>()) {}

NetworkServiceManager::~NetworkServiceManager() = default;

template <typename Params, typename Cb>
int NetworkServiceManager::sendAny(const Params& params, Cb* callback, qtk::IExecutor* executor,
                                   NetworkResponseCallback::Kind kind) {
  INetworkRouteService* service = routes_.find(params.url);
  // Checked before an id is taken: the caller gets -1 and its callback is never called.
  if (service == nullptr) return -1;
  // fetch_add returns the old value, so the first id is 1. Relaxed order is enough because only
  // uniqueness matters.
  uint32_t id = requestCounter_.fetch_add(1, std::memory_order_relaxed) + 1;
  auto reporter =
      std::make_shared<NetworkResponseCallback>(params.url, static_cast<int32_t>(id), kind, executor, registry_);
  // The branch must be chosen at compile time, as each setter accepts just one callback type.
  if constexpr (std::is_same<Cb, orvo_app::IHttpResponseCallback>::value) {
    reporter->setRequestCallback(callback);
  } else if constexpr (std::is_same<Cb, orvo_app::IHttpReceiveCallback>::value) {
    reporter->setReceiveCallback(callback);
  } else {
    reporter->setDownloadCallback(callback);
  }
  // Must come before the service's send, which may report at once; the entry has to exist by then
  // for the terminal report to remove it.
  registry_->add(static_cast<int32_t>(id), reporter);
  service->send(params, std::move(reporter), id);
  return static_cast<int>(id);
}

int NetworkServiceManager::send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback,
                                qtk::IExecutor* executor, int /*callerTag*/) {
  return sendAny(params, callback, executor, NetworkResponseCallback::kKindRequest);
}

int NetworkServiceManager::send(const RequestParams& params, orvo_app::IHttpReceiveCallback* callback,
                                qtk::IExecutor* executor, int /*callerTag*/) {
  return sendAny(params, callback, executor, NetworkResponseCallback::kKindReceive);
}

int NetworkServiceManager::send(const DownloadParams& params, orvo_app::IDownloadCallback* callback,
                                qtk::IExecutor* executor, int /*callerTag*/) {
  return sendAny(params, callback, executor, NetworkResponseCallback::kKindDownload);
}

void NetworkServiceManager::cancel(int requestId) {
  std::shared_ptr<NetworkResponseCallback> reporter = registry_->find(requestId);
  // The registry's lock is already released here, and the shared pointer keeps the reporter alive.
  // If a success races with this, the first to take the reporter's lock wins.
  if (reporter != nullptr) reporter->onCancel(requestId);
}

orvo_app::NetStatus NetStatusOfType(int32_t type) {
  // Codes outside 0 to 6 become unknown, so 7 and -1 both give 0.
  if (type < orvo_app::kNetStatusUnknown || type > orvo_app::kNetStatusCellular5G) return orvo_app::kNetStatusUnknown;
  return static_cast<orvo_app::NetStatus>(type);
}

orvo_app::NetStatus NetworkServiceManager::GetNetStatus() { return NetStatusOfType(networkType()); }

// Unknown counts as connected, so this is true before any type was set.
bool NetworkServiceManager::IsConnected() { return GetNetStatus() != orvo_app::kNetStatusNotReachable; }

void NetworkServiceManager::RegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) {
  observers_.Add(observer);
}

void NetworkServiceManager::UnRegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) {
  observers_.Remove(observer);
}

std::string NetworkServiceManager::GetHost(const std::string& key) {
  // Loaded once, so the null check and the call use the same pointer even if setDelegate runs
  // meanwhile. An empty answer from the delegate does not fall back to the table.
  orvo_app::INetworkService* delegate = delegate_.load();
  if (delegate != nullptr) return delegate->GetHost(key);
  return routes_.getHost(key);
}

void NetworkServiceManager::setDelegate(orvo_app::INetworkService* delegate) {
  // Installing the relay as its own delegate would make GetHost call itself without end, so that
  // case stores null.
  delegate_.store(delegate == this ? nullptr : delegate);
}

int32_t NetworkServiceManager::networkType() {
  std::lock_guard<std::mutex> lock(typeMutex_);
  return networkType_;
}

void NetworkServiceManager::addListener(orvo_app::INetworkTypeListener* listener) { typeListeners_.Add(listener); }

void NetworkServiceManager::removeListener(orvo_app::INetworkTypeListener* listener) {
  typeListeners_.Remove(listener);
}

void NetworkServiceManager::setNetworkType(int32_t type) {
  int32_t before = 0;
  {
    std::lock_guard<std::mutex> lock(typeMutex_);
    // Read and replaced under one lock, so concurrent calls each see the value they really
    // replaced.
    before = networkType_;
    networkType_ = type;
  }
  // Called after typeMutex_ is released because a listener may ask networkType(), which takes that
  // non-recursive mutex.
  typeListeners_.NotifyAll([type](orvo_app::INetworkTypeListener* listener) { listener->onNetworkTypeChanged(type); });
  const orvo_app::NetStatus oldStatus = NetStatusOfType(before);
  const orvo_app::NetStatus newStatus = NetStatusOfType(type);
  // A change from 0 to 9 stays unknown and reaches only the type listeners; 2 to 4 reaches the
  // status observers too.
  if (oldStatus == newStatus) return;
  observers_.NotifyAll([oldStatus, newStatus](orvo_app::INetStatusObserver* observer) {
    observer->OnNetStatusChanged(oldStatus, newStatus);
  });
}

}  // namespace network
}  // namespace lbs
