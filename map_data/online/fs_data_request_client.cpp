#include "map_data/online/fs_data_request_client.h"

#include <chrono>
#include <utility>

#include "map_data/online/online_log.h"

namespace fsdata {
namespace {

constexpr char kTag[] = "network";
constexpr char kRenderHostKey[] = "http.render";
constexpr int kRequestCallerTag = 229;
constexpr int kReceiveCallerTag = 238;
constexpr int32_t kHttpOk = 200;

std::string flattenParams(const std::map<std::string, std::string>& params) {
  std::string out;
  for (const auto& entry : params) out += entry.first + "=" + entry.second + ";";
  return out;
}

}  // namespace

// The part both callback kinds share: one terminal report is forwarded,
// later ones are dropped; after the terminal report the object frees itself
// (the network interface never calls it again).
class FsDataNetWorkService::ResponseBase {
 public:
  ResponseBase(std::shared_ptr<Link> link, RequestType type, std::string requestText)
      : link_(std::move(link)), type_(type), requestText_(std::move(requestText)) {}
  virtual ~ResponseBase() = default;

 protected:
  void success(orvo_app::HttpResponse& response) {
    {
      std::lock_guard<std::recursive_mutex> lock(link_->mutex);
      ONLINE_LOG(kLogInfo, kTag, "_finished=%d, _task=%p, response.req_id=%d", finished_ ? 1 : 0,
                 static_cast<void*>(link_->task), response.req_id);
      if (finished_) return;
      finished_ = true;
      if (link_->task != nullptr) link_->task->OnSuccess(response, type_, requestText_);
    }
    delete this;
  }
  void receive(orvo_app::HttpResponse& response) {
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    ONLINE_LOG(kLogInfo, kTag, "_finished=%d, _task=%p, response.req_id=%d", finished_ ? 1 : 0,
               static_cast<void*>(link_->task), response.req_id);
    if (finished_ || link_->task == nullptr) return;
    link_->task->OnReceive(response, type_, requestText_);
  }
  void failure(int reqId, int httpCode, int errCode, const std::string& errMsg) {
    {
      std::lock_guard<std::recursive_mutex> lock(link_->mutex);
      ONLINE_LOG(kLogInfo, kTag, "_finished=%d, _task=%p, response.req_id=%d", finished_ ? 1 : 0,
                 static_cast<void*>(link_->task), reqId);
      if (finished_) return;
      finished_ = true;
      if (link_->task != nullptr) link_->task->OnFailure(reqId, httpCode, errCode, errMsg, type_, requestText_);
    }
    delete this;
  }

 private:
  std::shared_ptr<Link> link_;
  const RequestType type_;
  const std::string requestText_;
  bool finished_ = false;  // under link_->mutex
};

class FsDataNetWorkService::Response : public ResponseBase, public orvo_app::IHttpResponseCallback {
 public:
  using ResponseBase::ResponseBase;
  void OnSuccess(orvo_app::HttpResponse& response) override { success(response); }
  void OnFailure(int reqId, int httpCode, int errCode, const std::string& errMsg) override {
    failure(reqId, httpCode, errCode, errMsg);
  }
};

class FsDataNetWorkService::ReceiveResponse : public ResponseBase, public orvo_app::IHttpReceiveCallback {
 public:
  using ResponseBase::ResponseBase;
  void OnReceive(orvo_app::HttpResponse& response) override { receive(response); }
  void OnSuccess(orvo_app::HttpResponse& response) override { success(response); }
  void OnFailure(int reqId, int httpCode, int errCode, const std::string& errMsg) override {
    failure(reqId, httpCode, errCode, errMsg);
  }
};

FsDataNetWorkService::FsDataNetWorkService(FsDataClientSettings settings, uint64_t reqID,
                                           IFsDataTaskListener* taskListener)
    : settings_(std::move(settings)), reqID_(reqID), taskListener_(taskListener), link_(std::make_shared<Link>()) {
  link_->task = this;
  if (settings_.network != nullptr) tileHost_ = settings_.network->GetHost(kRenderHostKey);
}

FsDataNetWorkService::~FsDataNetWorkService() {
  bool inFlight = false;
  {
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    link_->task = nullptr;
    inFlight = response_ != nullptr;
    response_ = nullptr;
  }
  // The callback object stays alive until the network interface reports
  // the cancel to it; it forwards nothing now and then frees itself.
  if (inFlight && settings_.network != nullptr && requestId_ != -1) settings_.network->cancel(requestId_);
}

bool FsDataNetWorkService::sendRequest(RequestType type, const std::string& requestText, IFsDataHttpObserver* observer,
                                       HttpParamInfoExtend* extend, GetExecutorThreadFunc getExecutor) {
  if (settings_.network == nullptr) {
    ONLINE_LOG(kLogError, kTag, "networkService null");
    return false;
  }
  // The configuration as it is now: hosts, project and executor getter.
  const FsDataConfigValues config = settings_.configuration ? settings_.configuration->values() : FsDataConfigValues();
  qtk::IExecutor* executor = nullptr;
  if (getExecutor) {
    executor = getExecutor();
  } else if (config.defaultExecutorGetter) {
    executor = config.defaultExecutorGetter();
  }
  if (executor == nullptr) {
    ONLINE_LOG(kLogError, kTag, "thread null");
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    if (response_ != nullptr) {
      // One object serves one request.
      ONLINE_LOG(kLogError, kTag, "request failed, a request is in flight, req_id=%d", requestId_);
      return false;
    }
  }
  if (observer != nullptr) observer_ = observer;

  OnlineHosts hosts;
  hosts.dataServiceHost = config.dataServiceHost;
  hosts.customLayerHost = config.customLayerHost;
  hosts.renderDataHost = config.renderDataHost;
  hosts.tileHost = tileHost_;
  orvo_app::INetworkService* network = settings_.network;
  hosts.hostLookup = [network](const std::string& key) { return network->GetHost(key); };
  std::unique_ptr<OnlineHttpParam> param = createOnlineHttpParam(type, hosts, extend);
  if (param == nullptr) {
    ONLINE_LOG(kLogInfo, kTag, "request failed!type=%d is error", static_cast<int>(type));
    return false;
  }
  param->setRequestParam(requestText);
  project_ = config.project;
  param->setProject(project_);

  RequestParams params;
  param->getParam(params);
  std::string body;
  param->getBodyData(body);
  if (!body.empty()) {
    params.bodyFromParams = 0;
    params.body = reinterpret_cast<const uint8_t*>(body.data());
    params.bodyLength = body.size();
  }

  int32_t id = -1;
  {
    // Held so that a report delivered during send finds response_ set.
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    if (param->isWholeResponse()) {
      std::unique_ptr<Response> response(new Response(link_, type, requestText));
      id = settings_.network->send(params, response.get(), executor, kRequestCallerTag);
      if (id != -1) response_ = response.release();
    } else {
      std::unique_ptr<ReceiveResponse> response(new ReceiveResponse(link_, type, requestText));
      id = settings_.network->send(params, response.get(), executor, kReceiveCallerTag);
      if (id != -1) response_ = response.release();
    }
    requestId_ = id;
  }
  ONLINE_LOG(kLogInfo, kTag, "request type:%d, req_id=%d, Url:%s, handler=%p, param:%s, requestParam=%s",
             static_cast<int>(type), id, params.url.c_str(), static_cast<void*>(this),
             flattenParams(params.params).c_str(), requestText.c_str());
  if (id == -1) {
    ONLINE_LOG(kLogError, kTag, "request failed");
    return false;
  }
  return true;
}

void FsDataNetWorkService::cancelRequest() {
  if (settings_.network == nullptr || requestId_ == -1) return;
  ONLINE_LOG(kLogInfo, kTag, "cancel request, req_id=%d", requestId_);
  settings_.network->cancel(requestId_);
}

void FsDataNetWorkService::beginDelivery() {
  std::lock_guard<std::mutex> lock(deliveryMutex_);
  ++deliveries_;
  deliveringThread_ = std::this_thread::get_id();
}

void FsDataNetWorkService::endDelivery() {
  std::lock_guard<std::mutex> lock(deliveryMutex_);
  --deliveries_;
  if (deliveries_ == 0) deliveringThread_ = std::thread::id();
  deliveryDone_.notify_all();
}

bool FsDataNetWorkService::waitingEnableDestroy() {
  ONLINE_LOG(kLogInfo, kTag, "mDestroyEvent.Wait() before");
  std::unique_lock<std::mutex> lock(deliveryMutex_);
  bool done = true;
  if (deliveringThread_ != std::this_thread::get_id()) {
    done = deliveryDone_.wait_for(lock, std::chrono::milliseconds(kDestroyWaitMs), [this] { return deliveries_ == 0; });
  }
  ONLINE_LOG(kLogInfo, kTag, "mDestroyEvent.Wait() after");
  return done;
}

void FsDataNetWorkService::OnSuccess(orvo_app::HttpResponse& response, RequestType type,
                                     const std::string& requestText) {
  ONLINE_LOG(kLogInfo, kTag, "type=%d, reqID=%llu, response.code=%d, response.req_id=%d, handler=%p",
             static_cast<int>(type), static_cast<unsigned long long>(reqID_), response.code, response.req_id,
             static_cast<void*>(this));
  beginDelivery();
  response_ = nullptr;  // frees itself after this call
  if (observer_ == nullptr) {
    ONLINE_LOG(kLogInfo, kTag, "mHttpObserver is null");
  } else if (response.code == kHttpOk) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(response.body.data());
    observer_->onProcessHttpData(reqID_, type, requestText, data, static_cast<uint32_t>(response.body.size()));
  } else {
    ONLINE_LOG(kLogInfo, kTag, "request success,but code error,rs.code:%d", response.code);
    observer_->onProcessHttpError(reqID_, type, requestText, response.code);
  }
  endDelivery();
  // Last: the task manager may destroy this object here.
  if (taskListener_ != nullptr) taskListener_->removeTask(this);
}

void FsDataNetWorkService::OnReceive(orvo_app::HttpResponse& response, RequestType type,
                                     const std::string& requestText) {
  if (observer_ == nullptr) {
    ONLINE_LOG(kLogInfo, kTag, "mHttpObserver is null");
    return;
  }
  if (response.code == kHttpOk) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(response.body.data());
    observer_->onReceiveHttpData(reqID_, type, requestText, data, static_cast<uint32_t>(response.body.size()));
  } else {
    ONLINE_LOG(kLogInfo, kTag, "request success,but code error,rs.code:%d", response.code);
    observer_->onProcessHttpError(reqID_, type, requestText, response.code);
  }
}

void FsDataNetWorkService::OnFailure(int reqId, int httpCode, int errCode, const std::string& /*errMsg*/,
                                     RequestType type, const std::string& requestText) {
  ONLINE_LOG(kLogInfo, kTag, "type=%d, reqID=%llu, response.code=%d, response.req_id=%d, error_code=%d, handler=%p",
             static_cast<int>(type), static_cast<unsigned long long>(reqID_), httpCode, reqId, errCode,
             static_cast<void*>(this));
  beginDelivery();
  response_ = nullptr;  // frees itself after this call
  const bool cancelled = errCode == orvo_app::kNetErrorCancelled;
  if (observer_ == nullptr) {
    ONLINE_LOG(kLogInfo, kTag, "mHttpObserver is null");
  } else if (cancelled) {
    observer_->onProcessHttpCancel(reqID_, type, std::string(requestText), orvo_app::kNetErrorCancelled);
  } else {
    observer_->onProcessHttpError(reqID_, type, requestText, httpCode);
  }
  endDelivery();
  // A cancelled request stays with the task manager until it clears its
  // caches.
  if (!cancelled && taskListener_ != nullptr) taskListener_->removeTask(this);
}

}  // namespace fsdata
