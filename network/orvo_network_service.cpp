#include "network/orvo_network_service.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "platform/log.h"

namespace lbs {
namespace network {

namespace {

int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The proxy, oversea flag and tile-load callback that the natives set.
// Calls into the host go through a Use of the proxy; replacing the proxy
// waits until the calls through the old one have returned, so that its host
// may go once the replacement returns (requests are handed over from the
// deadline watch's thread and the hosts' threads too, not only the
// callers').
class ProxyRequestManager {
 public:
  static ProxyRequestManager& get() {
    static ProxyRequestManager* manager = new ProxyRequestManager;  // lives with the process
    return *manager;
  }
  // The proxy for one call into the host (null: none).
  class Use {
   public:
    explicit Use(ProxyRequestManager& manager) : manager_(manager) {
      std::lock_guard<std::mutex> lock(manager_.mutex_);
      proxy_ = manager_.proxy_;
      if (proxy_ != nullptr) ++manager_.users_;
    }
    ~Use() {
      if (proxy_ == nullptr) return;
      std::lock_guard<std::mutex> lock(manager_.mutex_);
      if (--manager_.users_ == 0) manager_.idle_.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    INetworkProxy* get() const { return proxy_.get(); }

   private:
    ProxyRequestManager& manager_;
    std::shared_ptr<INetworkProxy> proxy_;
  };
  // Must not be called from inside a call into the host (it would wait for
  // itself).
  void setProxy(std::shared_ptr<INetworkProxy> proxy) {
    std::shared_ptr<INetworkProxy> old;
    std::unique_lock<std::mutex> lock(mutex_);
    old = std::move(proxy_);
    proxy_ = std::move(proxy);
    idle_.wait(lock, [this] { return users_ == 0; });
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
  std::condition_variable idle_;
  std::shared_ptr<INetworkProxy> proxy_;
  // Calls into the host under way.
  int users_ = 0;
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

void expireRequest(uint64_t handle);
void stallRequest(const std::shared_ptr<ProxyRequest>& request);

// Wakes at the earliest deadline of the requests with the host and stops
// those past theirs. Deadlines move (the first byte starts the body's); an
// entry that comes due is looked at again and put back when its request's
// deadline moved on. A request that ends leaves the watch: with no request
// in flight the watch's thread sleeps.
class DeadlineWatch {
 public:
  static DeadlineWatch& get() {
    static DeadlineWatch* watch = new DeadlineWatch;  // lives with the process, its thread too
    return *watch;
  }
  // Watches the request under `handle` until `deadline` (its earliest
  // entry counts; a later one is looked at when that one comes due).
  void watch(uint64_t handle, int64_t deadline) {
    if (deadline == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
      auto known = byHandle_.find(handle);
      if (known != byHandle_.end()) {
        if (known->second->first <= deadline) return;
        entries_.erase(known->second);
        byHandle_.erase(known);
      }
      byHandle_[handle] = entries_.emplace(deadline, handle);
    }
    wake_.notify_one();
  }
  void forget(uint64_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = byHandle_.find(handle);
    if (known == byHandle_.end()) return;
    entries_.erase(known->second);
    byHandle_.erase(known);
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (entries_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const int64_t first = entries_.begin()->first;
      const int64_t now = monotonicNanos();
      if (first > now) {
        wake_.wait_for(lock, std::chrono::nanoseconds(first - now));
        continue;
      }
      due_.clear();
      while (!entries_.empty() && entries_.begin()->first <= now) {
        const uint64_t handle = entries_.begin()->second;
        due_.push_back(handle);
        byHandle_.erase(handle);
        entries_.erase(entries_.begin());
      }
      lock.unlock();
      for (uint64_t handle : due_) {
        std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().find(handle);
        if (request == nullptr) continue;
        const int64_t stallAt = request->stallAt.load();
        if (stallAt != 0 && stallAt <= now && !request->firstByte.load()) {
          request->stallAt.store(0);
          stallRequest(request);
        }
        const int64_t deadline = request->deadline.load();
        if (deadline != 0 && deadline <= now) {
          expireRequest(handle);
          continue;
        }
        const int64_t stall = request->firstByte.load() ? 0 : request->stallAt.load();
        const int64_t next = stall != 0 && (deadline == 0 || stall < deadline) ? stall : deadline;
        if (next != 0) watch(handle, next);
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<int64_t, uint64_t> entries_;
  std::map<uint64_t, std::multimap<int64_t, uint64_t>::iterator> byHandle_;
  // The loop's: the handles that came due (kept for its capacity).
  std::vector<uint64_t> due_;
  bool started_ = false;
};

int64_t deadlineAfter(uint32_t ms) { return ms == 0 ? 0 : monotonicNanos() + int64_t{ms} * kNanosPerMilli; }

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

enum class EndKind { kFinish, kFailure, kCancel, kTimeout };

constexpr char kLogTag[] = "network";
constexpr char kTimeoutText[] = "request timed out";
constexpr char kShortBodyText[] = "body length not as declared";

// The limits of the requests sent from now on.
class LimitSettings {
 public:
  static LimitSettings& get() {
    static LimitSettings* settings = new LimitSettings;  // lives with the process
    return *settings;
  }
  RequestLimits limits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return limits_;
  }
  void set(const RequestLimits& limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
    if (limits_.perHost == 0) limits_.perHost = 1;
  }

 private:
  std::mutex mutex_;
  RequestLimits limits_;
};

// What a log line names a request by: its tile ("bmd_tile:<id>:<type>"), or
// its host and path (never the query, which may carry what a log must not).
std::string requestName(const std::string& url) {
  std::string info = tileLoadInfo(url);
  if (!info.empty()) return info;
  std::string host;
  std::string hostPath;
  return splitUrl(url, &host, &hostPath) ? hostPath : std::string("(no host)");
}

// The slot key of a URL: scheme, host and port.
std::string hostKeyOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

// The requests with the host, by host, and those waiting for a slot. A
// request takes one of its host's `perHost` slots when it is handed over;
// one that has had no byte for the stall time lends its slot to the next
// waiting request and counts as stalled until it ends (at its deadline at
// the latest). With the host at once at most `perHost` active requests and
// `perHost` * kStalledSlotsFactor stalled ones.
class HostSlots {
 public:
  static constexpr uint32_t kStalledSlotsFactor = 3;

  static HostSlots& get() {
    static HostSlots* slots = new HostSlots;  // lives with the process
    return *slots;
  }
  // True when the request takes a slot of its host now; false when it waits
  // (it is handed over when a slot frees).
  bool takeOrWait(const std::shared_ptr<ProxyRequest>& request, uint32_t perHost) {
    std::lock_guard<std::mutex> lock(mutex_);
    Host& host = hosts_[request->hostKey];
    if (host.waiting.empty() && roomLocked(host, perHost)) {
      ++host.active;
      request->holdsSlot = true;
      return true;
    }
    host.waiting.push_back(request);
    return false;
  }
  // The request ended: its slot (or its place among the stalled) is free;
  // the next waiting request takes it (answered; null when none waits).
  std::shared_ptr<ProxyRequest> release(ProxyRequest* request, uint32_t perHost) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hosts_.find(request->hostKey);
    if (it == hosts_.end()) return nullptr;
    Host& host = it->second;
    if (request->holdsSlot) {
      request->holdsSlot = false;
      if (host.active > 0) --host.active;
    } else if (request->stalled) {
      request->stalled = false;
      if (host.stalled > 0) --host.stalled;
    }
    std::shared_ptr<ProxyRequest> next = nextLocked(&host, perHost);
    if (host.active == 0 && host.stalled == 0 && host.waiting.empty()) hosts_.erase(it);
    return next;
  }
  // The request stalled: it lends its slot to the next waiting request
  // (answered; null when none waits or none may go).
  std::shared_ptr<ProxyRequest> lend(ProxyRequest* request, uint32_t perHost) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hosts_.find(request->hostKey);
    if (it == hosts_.end() || !request->holdsSlot) return nullptr;
    Host& host = it->second;
    request->holdsSlot = false;
    request->stalled = true;
    if (host.active > 0) --host.active;
    ++host.stalled;
    return nextLocked(&host, perHost);
  }
  size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& entry : hosts_) n += entry.second.waiting.size();
    return n;
  }

 private:
  struct Host {
    uint32_t active = 0;
    uint32_t stalled = 0;
    std::deque<std::shared_ptr<ProxyRequest>> waiting;
  };
  static bool roomLocked(const Host& host, uint32_t perHost) {
    return host.active < perHost && host.active + host.stalled < perHost * (1 + kStalledSlotsFactor);
  }
  std::shared_ptr<ProxyRequest> nextLocked(Host* host, uint32_t perHost) {
    if (host->waiting.empty() || !roomLocked(*host, perHost)) return nullptr;
    std::shared_ptr<ProxyRequest> next = std::move(host->waiting.front());
    host->waiting.pop_front();
    ++host->active;
    next->holdsSlot = true;
    return next;
  }

  std::mutex mutex_;
  std::map<std::string, Host> hosts_;
};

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
  if (kind == EndKind::kFinish && status == kHttpOk && collector->file != nullptr && collector->total != 0 &&
      collector->file->written() != collector->total) {
    // A body that ended before (or ran past) its declared length is not
    // whole: it is not put in place.
    platform::LogPrint(platform::kLogWarn, kLogTag, "download %s: %llu bytes where %llu were declared; not stored",
                       requestName(collector->url).c_str(), static_cast<unsigned long long>(collector->file->written()),
                       static_cast<unsigned long long>(collector->total));
    collector->file.reset();
    cb->onFailure(id, status, orvo_app::kNetErrorShortBody, kShortBodyText);
    return false;
  }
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
  } else if (kind == EndKind::kTimeout) {
    cb->onFailure(id, 0, orvo_app::kNetErrorTimeout, kTimeoutText);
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
  const uint32_t received = collector->buffer != nullptr ? collector->buffer->size() : 0;
  if (kind == EndKind::kFinish && status == kHttpOk && collector->total != 0 && received != collector->total) {
    // Not whole: the caller never sees a body shorter (or longer) than the
    // response declared.
    platform::LogPrint(platform::kLogWarn, kLogTag, "request %s: %u bytes where %llu were declared; failed",
                       requestName(collector->url).c_str(), received,
                       static_cast<unsigned long long>(collector->total));
    cb->onFailure(static_cast<int>(collector->requestId), status, orvo_app::kNetErrorShortBody, kShortBodyText);
    return false;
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
    case EndKind::kTimeout:
      cb->onFailure(static_cast<int>(collector->requestId), 0, orvo_app::kNetErrorTimeout, kTimeoutText);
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
  ProxyRequestManager::Use proxy(ProxyRequestManager::get());
  if (proxy.get() != nullptr) proxy.get()->cancel(request.handle);
}

// Hands the request to the host (it holds a slot of its host), and when the
// host refuses it, or it was stopped while it waited, the next waiting
// request of the host in its place.
void handOver(std::shared_ptr<ProxyRequest> request) {
  while (request != nullptr) {
    if (request->stopWanted.load()) {
      // Its caller's request ended while it waited: the host never saw it.
      std::string().swap(request->record.body);
      std::lock_guard<std::mutex> lock(request->mutex);
      request->collector.reset();
    } else {
      const RequestLimits limits = LimitSettings::get().limits();
      uint64_t handle = ProxyRequestRegistry::get().add(request);
      // The deadline runs from the hand-over: the host may deliver before
      // the hand-over returns.
      request->firstByteMs = limits.firstByteMs;
      request->bodyMs = limits.bodyMs;
      request->deadline.store(deadlineAfter(limits.firstByteMs));
      request->stallAt.store(deadlineAfter(limits.stallMs));
      const int64_t stallAt = request->stallAt.load();
      const int64_t deadline = request->deadline.load();
      DeadlineWatch::get().watch(handle, stallAt != 0 && (deadline == 0 || stallAt < deadline) ? stallAt : deadline);
      int32_t result = -1;
      {
        ProxyRequestManager::Use proxy(ProxyRequestManager::get());
        if (proxy.get() != nullptr) result = proxy.get()->handOver(0, *request);
      }
      // A bulky body is needed only for the hand-over.
      std::string().swap(request->record.body);
      if (result != -1) {
        request->handedOver.store(true);
        // A cancel that came while the host did not know the handle yet is
        // passed on now (the stop hook passes it on itself once the handle
        // is known).
        if (request->stopWanted.load()) passStop(*request);
        return;
      }
      std::shared_ptr<ProxyRequest> taken = ProxyRequestRegistry::get().take(handle);
      if (taken == nullptr) return;  // ended meanwhile: its end freed the slot
      DeadlineWatch::get().forget(handle);
      endRequest(taken, EndKind::kFailure, 0, 0);
    }
    request = HostSlots::get().release(request.get(), LimitSettings::get().limits().perHost);
  }
}

// Ends a request taken out of the registry and gives its slot to the next
// waiting request of its host.
void finishRequest(const std::shared_ptr<ProxyRequest>& request, EndKind kind, uint16_t status, int32_t httpCode) {
  DeadlineWatch::get().forget(request->handle);
  endRequest(request, kind, status, httpCode);
  handOver(HostSlots::get().release(request.get(), LimitSettings::get().limits().perHost));
}

void stallRequest(const std::shared_ptr<ProxyRequest>& request) {
  handOver(HostSlots::get().lend(request.get(), LimitSettings::get().limits().perHost));
}

void expireRequest(uint64_t handle) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return;
  const bool body = request->firstByte.load();
  platform::LogPrint(platform::kLogWarn, kLogTag, "request %s: no %s within %u ms; stopped",
                     requestName(request->record.url).c_str(),
                     body ? (request->isDownload ? "next part of the body" : "whole body") : "first byte",
                     body ? request->bodyMs : request->firstByteMs);
  passStop(*request);
  finishRequest(request, EndKind::kTimeout, 0, 0);
}

void dispatch(std::shared_ptr<ProxyRequest> request) {
  request->record.url = rewriteDispatchUrl(request->record.url, ProxyRequestManager::get().oversea.load());
  request->hostKey = hostKeyOf(request->record.url);
  if (!HostSlots::get().takeOrWait(request, LimitSettings::get().limits().perHost)) return;
  handOver(std::move(request));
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

// Bytes came: the first starts the body's deadline; a download's every
// chunk starts it again.
void noteDelivery(ProxyRequest* request) {
  const bool first = !request->firstByte.exchange(true);
  if (!first && !request->isDownload) return;
  const int64_t deadline = deadlineAfter(request->bodyMs);
  request->deadline.store(deadline);
  if (first) DeadlineWatch::get().watch(request->handle, deadline);
}

bool nativeReceiveNetData(const uint8_t* bytes, size_t length, uint64_t handle) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().find(handle);
  if (request == nullptr) return false;
  noteDelivery(request.get());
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
  noteDelivery(request.get());
  std::lock_guard<std::mutex> lock(request->mutex);
  if (request->collector == nullptr) return false;
  request->collector->total = total;
  return true;
}

bool nativeFinishDownLoad(uint64_t handle, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  finishRequest(request, EndKind::kFinish, kHttpOk, kHttpOk);
  return true;
}

bool nativeFailedDownLoad(uint64_t handle, int32_t httpCode, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  if (httpCode == kHttpNotModified) {
    finishRequest(request, EndKind::kFinish, kHttpNotModified, httpCode);
  } else {
    finishRequest(request, EndKind::kFailure, 0, httpCode);
  }
  return true;
}

bool nativeCancelDownLoad(uint64_t handle, int64_t, int64_t, int64_t) {
  std::shared_ptr<ProxyRequest> request = ProxyRequestRegistry::get().take(handle);
  if (request == nullptr) return false;
  finishRequest(request, EndKind::kCancel, 0, orvo_app::kHttpCodeNone);
  return true;
}

size_t liveProxyRequests() { return ProxyRequestRegistry::get().size(); }

size_t waitingProxyRequests() { return HostSlots::get().waiting(); }

void setRequestLimits(const RequestLimits& limits) { LimitSettings::get().set(limits); }

RequestLimits requestLimits() { return LimitSettings::get().limits(); }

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
  request->isDownload = true;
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
