// The engine's one network interface and its records: request and download
// parameters, responses, the three callback kinds, the network-status and
// network-type observers, and the interface itself (requests, downloads,
// cancel, network status and type, hosts by key).
#pragma once

#include <stdint.h>

#include <list>
#include <map>
#include <set>
#include <string>

namespace qtk {
class IExecutor;
}

namespace orvo_app {

// The network status: unknown, not reachable, reachable over Wi-Fi, or one
// of the four kinds of cellular network.
enum NetStatus : int32_t {
  kNetStatusUnknown = 0,
  kNetStatusNotReachable = 1,
  kNetStatusReachable = 2,
  kNetStatusWiFi = kNetStatusReachable,
  kNetStatusCellular2G = 3,
  kNetStatusCellular3G = 4,
  kNetStatusCellular4G = 5,
  kNetStatusCellular5G = 6,
};

struct HttpResponse {
  int32_t req_id = 0;
  int32_t code = 0;
  std::string body;
  std::string url;
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> extras;
  int64_t value = 0;
};

struct HttpFailResponse {
  int32_t req_id = 0;
  int32_t http_code = 0;
  int32_t err_code = 0;
  std::string err_msg;
};

// Failure codes reported to the callbacks.
constexpr int32_t kNetErrorNone = 0;
constexpr int32_t kNetErrorCancelled = 7;
constexpr int32_t kNetErrorNoNetwork = 20;
// A downloaded body could not be stored at its destination.
constexpr int32_t kNetErrorFileWrite = 21;
// The request passed a deadline (its first byte or its body did not come
// in time) and was stopped.
constexpr int32_t kNetErrorTimeout = 22;
// The body ended before (or ran past) the length the response declared.
constexpr int32_t kNetErrorShortBody = 23;
// HTTP code reported with a cancel (no HTTP status).
constexpr int32_t kHttpCodeNone = -1;

class IHttpResponseCallback {
 public:
  virtual ~IHttpResponseCallback() {}
  virtual void OnSuccess(HttpResponse& response) = 0;
  virtual void OnFailure(int req_id, int http_code, int err_code, const std::string& err_msg) = 0;
};

class IHttpReceiveCallback {
 public:
  virtual ~IHttpReceiveCallback() {}
  // Never called by the engine's services.
  virtual void OnReceiveHeaders(HttpResponse& /*response*/) {}
  virtual void OnReceive(HttpResponse& response) = 0;
  virtual void OnSuccess(HttpResponse& response) = 0;
  virtual void OnFailure(int req_id, int http_code, int err_code, const std::string& err_msg) = 0;
};

class IDownloadCallback {
 public:
  virtual ~IDownloadCallback() {}
  virtual void OnProgress(uint64_t received, uint64_t total) = 0;
  virtual void OnSuccess(HttpResponse& response) = 0;
  virtual void OnFailure(HttpFailResponse& response) = 0;
};

// Told the new network type when it changes.
class INetworkTypeListener {
 public:
  virtual ~INetworkTypeListener() {}
  virtual void onNetworkTypeChanged(int32_t type) = 0;
};

class INetStatusObserver {
 public:
  virtual ~INetStatusObserver() {}
  virtual void OnNetStatusChanged(NetStatus oldStatus, NetStatus newStatus) = 0;
};

class INetworkService {
 public:
  enum Method : int32_t { kMethodGet = 0, kMethodPost = 1 };

  struct RequestParams {
    int32_t requestKind = 0;
    int32_t method = kMethodGet;
    std::string url;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> urlParams;
    int32_t noCompress = 0;
    // 0: `body` as it is; 1: a form body made from `params`.
    int32_t bodyFromParams = 0;
    // Borrowed; read during send only.
    const uint8_t* body = nullptr;
    uint64_t bodyLength = 0;
    std::map<std::string, std::string> params;
    int32_t timeoutSetting = -1;
    int32_t priorityLevel = 1;
    int32_t serviceCode = -1;
    std::list<std::string> signParams;
    std::set<std::string> omitParams;
    bool flag = false;
  };

  struct DownloadParams {
    std::string url;
    std::string path;
    int32_t values[5] = {0, 0, 0, 0, 0};
  };

  virtual ~INetworkService() {}
  // Each send answers the request id (from 1) or -1 when nothing was sent.
  // With an executor every report runs on its thread in report order, else
  // on the reporting thread. `callerTag` only names the caller.
  virtual int send(const RequestParams& params, IHttpResponseCallback* callback, qtk::IExecutor* executor,
                   int callerTag) = 0;
  virtual int send(const RequestParams& params, IHttpReceiveCallback* callback, qtk::IExecutor* executor,
                   int callerTag) = 0;
  // A download stores the body at `params.path`; the callback gets progress,
  // then one of success (the file is in place), failure or cancel (no file
  // left behind).
  virtual int send(const DownloadParams& params, IDownloadCallback* callback, qtk::IExecutor* executor,
                   int callerTag) = 0;
  virtual void cancel(int requestId) = 0;
  virtual NetStatus GetNetStatus() = 0;
  virtual bool IsConnected() = 0;
  virtual void RegisterNetStatusObserver(INetStatusObserver* observer) = 0;
  virtual void UnRegisterNetStatusObserver(INetStatusObserver* observer) = 0;
  // The host configured under `key` ("ozk.mps", "ozk.m5", ...); empty when
  // unknown.
  virtual std::string GetHost(const std::string& key) = 0;
  // A download to `path` was cancelled and its file is not wanted.
  virtual void cancelDownloadFile(const std::string& path) = 0;
  // The current network type (the host's code) and listeners of its changes.
  virtual int32_t networkType() = 0;
  virtual void addListener(INetworkTypeListener* listener) = 0;
  virtual void removeListener(INetworkTypeListener* listener) = 0;
};

}  // namespace orvo_app
