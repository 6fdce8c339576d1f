// The engine's own network service: hands each request it serves to the
// host's network proxy as a serialised record, collects the bytes the host
// delivers through the proxy natives, and reports the end to the request's
// reporter. Requests in flight live in a registry under a handle; every
// delivery looks its request up there, so a delivery for an ended request
// finds nothing.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/download_file.h"
#include "network/handover_record.h"
#include "network/network_service_manager.h"

namespace lbs {
namespace network {

struct OrvoServiceInitParams {
  std::string mpsHost;
  std::string m5Host;
  std::string renderHost;
  std::string httpRenderHost;
  std::string tileHost2;
};

// Bytes received for one request; appends at least double the buffer when it
// must grow.
class ReceiveBuffer {
 public:
  static constexpr uint32_t kInitialCapacity = 204800;
  ReceiveBuffer();
  // False when the total would exceed 2^31 - 1 bytes (nothing appended).
  bool append(const uint8_t* bytes, size_t length);
  uint32_t size();
  std::string copy();

 private:
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  uint32_t used_ = 0;
};

struct ProxyResponseCollector {
  std::string url;
  uint32_t requestId = 0;
  uint16_t status = 200;
  std::unique_ptr<ReceiveBuffer> buffer;
  std::shared_ptr<NetworkResponseCallback> callback;
  bool overflowed = false;
  // A download: its body goes to `file`, not to `buffer`. The file is
  // dropped (its temporary removed) as soon as the request ends otherwise
  // than by a whole body.
  bool isDownload = false;
  std::unique_ptr<DownloadFile> file;
  uint64_t total = 0;  // announced body length, 0: unknown
};

// One hand-over to the host, from send until the native that ends it.
struct ProxyRequest {
  uint64_t handle = 0;
  HandOverRecord record;
  std::mutex mutex;  // guards collector
  std::unique_ptr<ProxyResponseCollector> collector;
  int64_t startTime = 0;
  int64_t endTime = 0;
  // The host took the record (its handle is known there).
  std::atomic<bool> handedOver{false};
  // The caller's request ended before the host ended it (the relay's
  // cancel): the host is to stop the transfer.
  std::atomic<bool> stopWanted{false};
  // The scheme, host and port the request goes to: its slot is one of that
  // host's (RequestLimits::perHost).
  std::string hostKey;
  // The steady-clock nanosecond by which the host must deliver the next
  // part (the first byte, then the rest of the body), 0: none.
  std::atomic<int64_t> deadline{0};
  // The host delivered bytes (or the body's length) of it.
  std::atomic<bool> firstByte{false};
  bool isDownload = false;
  // The deadlines the request was handed over with.
  uint32_t firstByteMs = 0;
  uint32_t bodyMs = 0;
  // The steady-clock nanosecond from which, without a byte, the request
  // counts as stalled (0: not before its deadline).
  std::atomic<int64_t> stallAt{0};
  // It holds a slot of its host, or has lent it for stalling (both under
  // the slots' lock).
  bool holdsSlot = false;
  bool stalled = false;
};

// The limits every request the service hands to the host keeps. Each request
// has deadlines of its own, from the moment the host takes it: its first
// byte (the connection and the server's answer: the host makes the
// connection, so the connect time-out is the host's part of this one) and
// its whole body after the first byte (a download's body: each chunk after
// the one before). A request past a deadline is stopped at the host and
// fails with kNetErrorTimeout. At most `perHost` requests of one host are
// active with the host at once; the others wait in the order they were sent,
// their deadlines not yet running. A request without a byte for `stallMs`
// after its hand-over counts as stalled: it lends its slot to the next
// waiting request and stays with the host until it ends or reaches its
// deadline (at most three times `perHost` stalled requests of a host at
// once), so that a server that holds some answers holds up no others.
struct RequestLimits {
  static constexpr uint32_t kDefaultDeadlineMs = 15000;
  static constexpr uint32_t kDefaultStallMs = 1000;
  static constexpr uint32_t kDefaultPerHost = 6;
  uint32_t firstByteMs = kDefaultDeadlineMs;
  uint32_t bodyMs = kDefaultDeadlineMs;
  uint32_t stallMs = kDefaultStallMs;
  uint32_t perHost = kDefaultPerHost;
};

// The limits of the requests handed over from now on (a per-host bound of 0
// counts as 1; a deadline of 0 means none). Requests already with the host
// keep the deadlines they were handed over with.
void setRequestLimits(const RequestLimits& limits);
RequestLimits requestLimits();
// Requests waiting for a slot of their host.
size_t waitingProxyRequests();

// The host side of the proxy: takes a serialised record and performs it,
// ending it later through the proxy natives. Answers 0 when accepted, -1
// when it cannot take the request.
class INetworkProxyHost {
 public:
  virtual ~INetworkProxyHost() {}
  virtual int32_t requireMapDataAsyn(int32_t value, const uint8_t* record, size_t length) = 0;
  // Asks the host to stop the request under `handle` (its caller cancelled
  // it); the host still ends it through a native, and what it delivers until
  // then is dropped. Nothing by default: a host without a way to stop a
  // transfer performs it to the end.
  virtual void cancelRequest(uint64_t /*handle*/) {}
};

// The proxy that the service calls: serialises and hands over.
class INetworkProxy {
 public:
  virtual ~INetworkProxy() {}
  virtual int32_t handOver(int32_t value, const ProxyRequest& request) = 0;
  // Passes a cancel of the request under `handle` on to the host.
  virtual void cancel(uint64_t /*handle*/) {}
};

class SerializingNetworkProxy : public INetworkProxy {
 public:
  // `host` must outlive the proxy.
  explicit SerializingNetworkProxy(INetworkProxyHost* host) : host_(host) {}
  int32_t handOver(int32_t value, const ProxyRequest& request) override;
  void cancel(uint64_t handle) override;

 private:
  INetworkProxyHost* host_;
};

class TileLoadCallback {
 public:
  virtual ~TileLoadCallback() {}
  virtual void onTileLoad(bool success, int64_t elapsedMs, const std::string& info) = 0;
};

// Installs (or with null removes) the host proxy; the oversea flag (initially
// set) and the tile-load callback. Readers get either the old or the new
// value and keep what they read alive while they use it. Replacing or
// removing the proxy returns once no call into the old proxy's host is under
// way (the deadline watch hands requests over on a thread of its own), so
// that the host may go then; it must not be called from inside such a call.
void nativeInitNetworkProxy(std::shared_ptr<INetworkProxy> proxy);
void nativeDestroyNetworkProxy();
void nativeSetOverseaEnable(bool enable);
void nativeSetTileLoadCallback(std::shared_ptr<TileLoadCallback> callback);

// The natives by which the host reports on a request. Each answers false
// when no request is live under `handle` (ended, unknown or 0): nothing is
// touched then.
bool nativeReceiveNetData(const uint8_t* bytes, size_t length, uint64_t handle);
// The length the host expects for the body (a download reports progress
// against it); 0 or never called: unknown.
bool nativeReceiveContentLength(uint64_t handle, uint64_t total);
bool nativeFinishDownLoad(uint64_t handle, int64_t t1, int64_t t2, int64_t t3);
// 304 finishes with status 304; any other code fails the request.
bool nativeFailedDownLoad(uint64_t handle, int32_t httpCode, int64_t t1, int64_t t2, int64_t t3);
bool nativeCancelDownLoad(uint64_t handle, int64_t t1, int64_t t2, int64_t t3);

// Number of requests handed over and not yet ended.
size_t liveProxyRequests();

// A request or download that the relay's cancel ends before the host ended
// it is stopped at the host as well (INetworkProxy::cancel): the server sees
// the connection close and the caller has its one cancel report.
class OrvoNetworkServiceImpl : public INetworkRouteService {
 public:
  OrvoNetworkServiceImpl() = default;
  ~OrvoNetworkServiceImpl() override = default;
  void send(const orvo_app::INetworkService::RequestParams& params, std::shared_ptr<NetworkResponseCallback> callback,
            uint32_t requestId) override;
  // Downloads `params.url` to `params.path`: the body is written to a
  // temporary file beside the destination and renamed onto it when whole;
  // progress goes to the download callback after every chunk. A destination
  // whose temporary file cannot be made fails during send (error 21).
  void send(const orvo_app::INetworkService::DownloadParams& params, std::shared_ptr<NetworkResponseCallback> callback,
            uint32_t requestId) override;
};

// Makes the process-wide service and registers its routes with the relay on
// the first call; every call stores the five hosts.
void initOrvoNetworkService(OrvoServiceInitParams params);
OrvoNetworkServiceImpl* getOrvoNetworkService();
void setShowPrivatePark(bool show);
bool getShowPrivatePark();

// The URL as it leaves for the host: log uploads go to the position-log
// endpoint, base-map tile queries get "i18nVer=1&" or "i18nVer=0&" first.
std::string rewriteDispatchUrl(const std::string& url, bool oversea);
// The info text of the tile-load report of `url`; empty when the URL is no
// tile request.
std::string tileLoadInfo(const std::string& url);

}  // namespace network
}  // namespace lbs
