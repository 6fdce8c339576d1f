// The data layer's request client: one object performs one online request.
// It lets the request type's parameter object fill the network request
// record, sends the record through the application's request network
// interface and turns the answer into calls on the requesting manager's
// observer.
//
// Lifetime: the callback object handed to the network interface is linked
// to its client through a shared link. Destroying the client cancels a
// request still in flight and cuts the link first, so a report that arrives
// later (posted to an executor, or from the network thread) reaches nothing.
// The callback object frees itself after its one terminal report.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "map_data/online/fs_data_configuration.h"
#include "map_data/online/http_request_params.h"
#include "map_data/online/online_constants.h"
#include "map_data/online/online_http_param.h"
#include "network/network_request.h"

namespace qtk {
class IExecutor;
}

namespace fsdata {

// Observer of a request's outcome (the requesting manager). The booleans
// are ignored by the client. Slot order: 1 data, 2 error, 3 cancel,
// 4 received part, 5 destructor.
class IFsDataHttpObserver {
 public:
  /* slot 1 */ virtual bool onProcessHttpData(uint64_t reqID, RequestType type, const std::string& requestText,
                                              const uint8_t* data, uint32_t size) = 0;
  /* slot 2 */ virtual bool onProcessHttpError(uint64_t reqID, RequestType type, const std::string& requestText,
                                               int32_t code) = 0;
  // Code 7; nothing by default.
  /* slot 3 */ virtual bool onProcessHttpCancel(uint64_t /*reqID*/, RequestType /*type*/,
                                                const std::string& /*requestText*/, int32_t /*code*/) {
    return false;
  }
  /* slot 4 */ virtual bool onReceiveHttpData(uint64_t reqID, RequestType type, const std::string& requestText,
                                              const uint8_t* data, uint32_t size) = 0;
  /* slot 5 */ virtual ~IFsDataHttpObserver() {}
};

class FsDataNetWorkService;

// The task manager's removal interface: told when a request completed
// (not when it was cancelled).
class IFsDataTaskListener {
 public:
  virtual ~IFsDataTaskListener() {}
  virtual void removeTask(FsDataNetWorkService* service) = 0;
};

// What a client is made with: the request network interface and the data
// layer's configuration, read at every send.
struct FsDataClientSettings {
  // The request network interface; null: no network service.
  orvo_app::INetworkService* network = nullptr;
  // Null: empty hosts and project, no default executor, no retry.
  std::shared_ptr<const FsDataConfiguration> configuration;
};

class FsDataNetWorkService {
 public:
  // The longest waitingEnableDestroy waits for a delivery in progress.
  static constexpr uint32_t kDestroyWaitMs = 5000;

  FsDataNetWorkService(FsDataClientSettings settings, uint64_t reqID, IFsDataTaskListener* taskListener);
  // Cancels a request still in flight; no report reaches this object or its
  // observer afterwards.
  ~FsDataNetWorkService();
  FsDataNetWorkService(const FsDataNetWorkService&) = delete;
  FsDataNetWorkService& operator=(const FsDataNetWorkService&) = delete;

  // Sends the request of `type`; false (observer not called) without a
  // network service, without an executor, for a type without a parameter
  // object, or when the network interface refused it.
  bool sendRequest(RequestType type, const std::string& requestText, IFsDataHttpObserver* observer,
                   HttpParamInfoExtend* extend, GetExecutorThreadFunc getExecutor);
  void cancelRequest();
  // Waits (at most kDestroyWaitMs) until no report is being delivered;
  // false when one still is. Called from inside a delivery it does not wait
  // for itself.
  bool waitingEnableDestroy();

  uint64_t reqID() const { return reqID_; }
  int32_t requestId() const { return requestId_; }
  const std::string& tileHost() const { return tileHost_; }

  // Called by the callback objects.
  void OnSuccess(orvo_app::HttpResponse& response, RequestType type, const std::string& requestText);
  void OnReceive(orvo_app::HttpResponse& response, RequestType type, const std::string& requestText);
  void OnFailure(int reqId, int httpCode, int errCode, const std::string& errMsg, RequestType type,
                 const std::string& requestText);

  // Shared by the client and its callback object; `task` is cut when the
  // client goes away. Held while a report is forwarded.
  struct Link {
    std::recursive_mutex mutex;
    FsDataNetWorkService* task = nullptr;
  };

 private:
  class ResponseBase;
  class Response;
  class ReceiveResponse;

  void beginDelivery();
  void endDelivery();

  FsDataClientSettings settings_;
  const uint64_t reqID_;
  IFsDataTaskListener* const taskListener_;
  IFsDataHttpObserver* observer_ = nullptr;
  std::string tileHost_;
  std::string project_;
  int32_t requestId_ = -1;
  std::shared_ptr<Link> link_;
  // The callback object of the send until its terminal report (under
  // link_->mutex); it frees itself after that report.
  ResponseBase* response_ = nullptr;

  std::mutex deliveryMutex_;
  std::condition_variable deliveryDone_;
  int deliveries_ = 0;
  std::thread::id deliveringThread_;
};

}  // namespace fsdata
