// The network request relay: finds the service registered for a request's
// URL (by host and path), numbers the request, and turns the service's
// reports into calls on the caller's callback, directly or on the caller's
// executor.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/network_request.h"
#include "qtk/observer_list.h"

namespace lbs {
namespace network {

class NetworkResponseCallback;

// A network service that the relay hands requests to. A service that
// performs a transfer sets the reporter's end hook
// (NetworkResponseCallback::setEndHook) to stop it: the relay's cancel ends
// the request through the reporter, which runs the hook.
class INetworkRouteService {
 public:
  virtual ~INetworkRouteService() {}
  virtual void send(const orvo_app::INetworkService::RequestParams& params,
                    std::shared_ptr<NetworkResponseCallback> callback, uint32_t requestId) = 0;
  virtual void send(const orvo_app::INetworkService::DownloadParams& params,
                    std::shared_ptr<NetworkResponseCallback> callback, uint32_t requestId) = 0;
};

// The network status of a host network type code (its own value for the
// codes of orvo_app::NetStatus, unknown for any other).
orvo_app::NetStatus NetStatusOfType(int32_t type);

// Splits "scheme://host/path?query" into the host and host + path. False
// (both empty) when the text has no scheme, no "://" or no host.
bool splitUrl(const std::string& url, std::string* host, std::string* hostPath);

class ServiceRouteTable {
 public:
  // 0 when stored; -1 for an empty URL or service, a URL without a key, or a
  // key already registered for the same service (then unchanged).
  int registerRoute(const std::string& url, INetworkRouteService* service);
  // The service for `url` (host + path first, then the host alone), or null.
  // Paths are compared without a trailing "/".
  INetworkRouteService* find(const std::string& url);
  void setHost(const std::string& key, const std::string& value);
  std::string getHost(const std::string& key);

 private:
  std::mutex hostMutex_;
  std::map<std::string, std::shared_ptr<const std::string>> hosts_;
  std::mutex routeMutex_;
  std::map<std::string, INetworkRouteService*> routes_;
};

// Live callbacks by request id; the relay's cancel finds them here.
class CallbackRegistry {
 public:
  void add(int32_t requestId, const std::shared_ptr<NetworkResponseCallback>& callback);
  // Removes the entry of `requestId` when it still names `callback`.
  void remove(int32_t requestId, const NetworkResponseCallback* callback);
  std::shared_ptr<NetworkResponseCallback> find(int32_t requestId);
  size_t size();

 private:
  std::mutex mutex_;
  struct Entry {
    std::weak_ptr<NetworkResponseCallback> callback;
    const NetworkResponseCallback* address = nullptr;  // compared only, never followed
  };
  std::map<int32_t, Entry> entries_;
};

// One request's reporter. Exactly one terminal report (success, failure or
// cancel) reaches the caller; whatever is reported after it is dropped.
// Posted messages hold a shared reference to this object and deliver only
// while its callback slots are still set; the terminal delivery clears them.
class NetworkResponseCallback : public std::enable_shared_from_this<NetworkResponseCallback> {
 public:
  enum Kind : int32_t { kKindRequest = 0, kKindReceive = 1, kKindDownload = 2 };

  NetworkResponseCallback(std::string url, int32_t requestId, Kind kind, qtk::IExecutor* executor,
                          std::shared_ptr<CallbackRegistry> registry);
  ~NetworkResponseCallback();
  NetworkResponseCallback(const NetworkResponseCallback&) = delete;
  NetworkResponseCallback& operator=(const NetworkResponseCallback&) = delete;

  void setRequestCallback(orvo_app::IHttpResponseCallback* cb) { requestCallback_ = cb; }
  void setReceiveCallback(orvo_app::IHttpReceiveCallback* cb) { receiveCallback_ = cb; }
  void setDownloadCallback(orvo_app::IDownloadCallback* cb) { downloadCallback_ = cb; }

  const std::string& url() const { return url_; }
  int32_t requestId() const { return requestId_; }
  Kind kind() const { return kind_; }

  void onReceiveBody(const orvo_app::HttpResponse& response);
  // Download progress: bytes received so far and the announced total (0:
  // unknown). Reaches the download callback only.
  void onProgress(uint64_t received, uint64_t total);
  void onSuccess(const orvo_app::HttpResponse& response);
  // Ends the request with success only when it has not ended yet and
  // `commit` (run under the reporter's lock, so no cancel can come between)
  // answers true; when `commit` answers false the request fails with
  // `response.code` and error `failErrCode`. False when the request had
  // already ended (commit not run).
  bool commitSuccess(const orvo_app::HttpResponse& response, const std::function<bool()>& commit, int failErrCode);
  void onFailure(int reqId, int httpCode, int errCode, const std::string& errMsg);
  // The request was cancelled (by the host or through the relay).
  void onCancel(int reqId);
  // True once a terminal report was made.
  bool ended();
  // Runs once, under the reporter's lock, when the request ends (before the
  // terminal report is delivered or posted); for the service that performs
  // the request. Set after the end, it runs at once. Setting it takes no
  // lock that a delivery holds, so a caller may send while it holds a lock
  // its callbacks take.
  void setEndHook(std::function<void()> hook);

 private:
  enum class Event { kReceive, kProgress, kSuccess, kFailure };
  struct Report {
    Event event = Event::kSuccess;
    orvo_app::HttpResponse response;
    int reqId = 0;
    int httpCode = 0;
    int errCode = 0;
    std::string errMsg;
    uint64_t received = 0;
    uint64_t total = 0;
  };
  class ReportClosure;

  // Delivers now or posts; `terminal` marks the request ended first.
  void report(Report report, bool terminal);
  // Calls the slots under the lock; a terminal report clears them.
  void deliver(Report& report);
  void clearSlots();

  const std::string url_;
  const int32_t requestId_;
  const Kind kind_;
  qtk::IExecutor* const executor_;
  std::shared_ptr<CallbackRegistry> registry_;
  std::recursive_mutex lock_;
  orvo_app::IHttpResponseCallback* requestCallback_ = nullptr;
  orvo_app::IHttpReceiveCallback* receiveCallback_ = nullptr;
  orvo_app::IDownloadCallback* downloadCallback_ = nullptr;
  bool ended_ = false;  // under lock_
  // Leaf lock: nothing is taken while it is held.
  std::mutex hookMutex_;
  std::function<void()> endHook_;  // under hookMutex_
  bool hookTaken_ = false;         // under hookMutex_: the request ended
};

class NetworkServiceManager : public orvo_app::INetworkService {
 public:
  // The process-wide relay.
  static NetworkServiceManager* instance();

  // A relay of its own (tests; the process uses instance()).
  NetworkServiceManager();
  ~NetworkServiceManager() override;

  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor* executor,
           int callerTag) override;
  int send(const RequestParams& params, orvo_app::IHttpReceiveCallback* callback, qtk::IExecutor* executor,
           int callerTag) override;
  int send(const DownloadParams& params, orvo_app::IDownloadCallback* callback, qtk::IExecutor* executor,
           int callerTag) override;
  // Cancels a live request: the service carrying it is told to stop the
  // transfer (through the reporter's end hook) and its caller gets one
  // OnFailure(id, -1, 7, "request cancel"); later reports of the request,
  // a success included, are dropped. Unknown or ended ids do nothing.
  void cancel(int requestId) override;
  // The status of the network type the host set last (setNetworkType): its
  // code when it is a status (0 unknown, 1 not reachable, 2 Wi-Fi, 3 to 6
  // the mobile generations), unknown for any other code or before the host
  // set one.
  orvo_app::NetStatus GetNetStatus() override;
  // False only while the host reports no reachable network.
  bool IsConnected() override;
  // Observers are told of every change of the status (setNetworkType).
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) override;
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver* observer) override;
  // The delegate's answer when one is installed, else the host stored
  // under `key`.
  std::string GetHost(const std::string& key) override;
  // Nothing is kept for `path` here: the service that writes a download
  // removes its partial file when the download is cancelled or fails.
  void cancelDownloadFile(const std::string& /*path*/) override {}
  int32_t networkType() override;
  void addListener(orvo_app::INetworkTypeListener* listener) override;
  void removeListener(orvo_app::INetworkTypeListener* listener) override;

  // Stores the network type and tells every listener (outside the lock),
  // and the status observers when the status it gives changed.
  void setNetworkType(int32_t type);
  // A host-supplied service that answers GetHost in place of the table (null:
  // none). It must outlive its installation.
  void setDelegate(orvo_app::INetworkService* delegate);

  int registerRoute(const std::string& url, INetworkRouteService* service) {
    return routes_.registerRoute(url, service);
  }
  void setHost(const std::string& key, const std::string& value) { routes_.setHost(key, value); }
  // Number of requests whose callbacks are still alive.
  size_t liveRequests() { return registry_->size(); }

 private:
  template <typename Params, typename Cb>
  int sendAny(const Params& params, Cb* callback, qtk::IExecutor* executor, NetworkResponseCallback::Kind kind);

  ServiceRouteTable routes_;
  std::atomic<uint32_t> requestCounter_{0};
  std::shared_ptr<CallbackRegistry> registry_;
  qtk::ObserverList<orvo_app::INetStatusObserver> observers_;
  std::mutex typeMutex_;  // guards networkType_
  int32_t networkType_ = 0;
  qtk::ObserverList<orvo_app::INetworkTypeListener> typeListeners_;
  std::atomic<orvo_app::INetworkService*> delegate_{nullptr};
};

}  // namespace network
}  // namespace lbs
