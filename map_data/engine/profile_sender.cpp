#include "map_data/engine/profile_sender.h"

#include <chrono>

#include "map_data/base/data_log.h"
#include "network/network_request.h"

namespace data_engine {

namespace {

constexpr const char* kTagProfile = "data.model";
constexpr int32_t kHttpOkFirst = 200;
constexpr int32_t kHttpOkLast = 299;
// Names the caller in the network service's records.
constexpr int kProfileCallerTag = 7;

}  // namespace

// One send: its outcome, and whether the network service is done with its
// callback.
struct ProfileDocumentSender::Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  // The data engine stops: the send stops waiting.
  bool abandoned = false;
  bool sent = false;
  int requestId = -1;
  int32_t httpCode = 0;
  int32_t errorCode = 0;
};

// Lives until the network service's one final report of the request (a
// success, a failure or the failure of a cancel), then deletes itself: a
// send that gave up waiting leaves it behind safely.
class ProfileDocumentSender::Callback : public orvo_app::IHttpResponseCallback {
 public:
  explicit Callback(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

  void OnSuccess(orvo_app::HttpResponse& response) override {
    finish(response.code >= kHttpOkFirst && response.code <= kHttpOkLast, response.code, 0);
  }
  void OnFailure(int /*reqId*/, int httpCode, int errorCode, const std::string& /*message*/) override {
    finish(false, httpCode, errorCode);
  }

 private:
  void finish(bool sent, int32_t httpCode, int32_t errorCode) {
    {
      std::lock_guard<std::mutex> lock(exchange_->mutex);
      exchange_->answered = true;
      exchange_->sent = sent;
      exchange_->httpCode = httpCode;
      exchange_->errorCode = errorCode;
    }
    exchange_->changed.notify_all();
    delete this;
  }

  std::shared_ptr<Exchange> exchange_;
};

ProfileDocumentSender::ProfileDocumentSender(std::function<orvo_app::INetworkService*()> network)
    : network_(std::move(network)) {}

ProfileDocumentSender::~ProfileDocumentSender() { cancel(); }

std::string ProfileDocumentSender::collectorUrl(orvo_app::INetworkService* network) {
  if (network == nullptr) return std::string();
  std::string host = network->GetHost(kProfileHostKey);
  if (host.empty()) return std::string();
  if (host.back() != '/') host += '/';
  return host + kProfilePath;
}

bool ProfileDocumentSender::send(const std::string& document) {
  orvo_app::INetworkService* network = network_ ? network_() : nullptr;
  const std::string url = collectorUrl(network);
  if (url.empty()) {
    DBL_LOG(kDataLogInfo, kTagProfile, "profile document of %zu bytes not sent: %s", document.size(),
            network == nullptr ? "no network service" : "no profile collector configured");
    return false;
  }
  auto exchange = std::make_shared<Exchange>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return false;
    current_ = exchange;
  }
  orvo_app::INetworkService::RequestParams params;
  params.method = orvo_app::INetworkService::kMethodPost;
  params.url = url;
  params.headers["Content-Type"] = "application/json";
  params.body = reinterpret_cast<const uint8_t*>(document.data());
  params.bodyLength = document.size();
  auto* callback = new Callback(exchange);  // deletes itself at its final report
  const int id = network->send(params, callback, nullptr, kProfileCallerTag);
  if (id < 0) {
    // Nothing was sent: no report will come.
    delete callback;
    DBL_LOG(kDataLogInfo, kTagProfile, "%s", "profile document not sent: the network service refused it");
    std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
    return false;
  }
  bool sent = false;
  bool answered = false;
  {
    std::unique_lock<std::mutex> lock(exchange->mutex);
    exchange->requestId = id;
    exchange->changed.wait_for(lock, std::chrono::milliseconds(kProfileSendWaitMs),
                               [&] { return exchange->answered || exchange->abandoned; });
    answered = exchange->answered;
    sent = answered && exchange->sent;
    if (answered && !sent) {
      DBL_LOG(kDataLogInfo, kTagProfile, "profile document not taken: http %d, error %d", exchange->httpCode,
              exchange->errorCode);
    }
  }
  // A send that stopped waiting stops its request (whose failure then ends
  // the callback).
  if (!answered) {
    DBL_LOG(kDataLogInfo, kTagProfile, "%s", "profile document not sent: no answer in time, or the engine stops");
    network->cancel(id);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_ == exchange) current_.reset();
  return sent;
}

void ProfileDocumentSender::cancel() {
  std::shared_ptr<Exchange> exchange;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    exchange = current_;
  }
  if (exchange == nullptr) return;
  // The waiting send wakes and cancels its request.
  {
    std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->abandoned = true;
  }
  exchange->changed.notify_all();
}

void ProfileDocumentSender::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = false;
}

}  // namespace data_engine
