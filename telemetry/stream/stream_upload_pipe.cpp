#include "telemetry/stream/stream_upload_pipe.h"

#include <msgpack.h>

#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "qtk/json_text.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_handles.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_utils.h"

namespace orvo_stream {

namespace {

// The packer's sink: a byte buffer that starts small and doubles.
int appendToBody(void* data, const char* bytes, size_t length) {
  auto* body = static_cast<std::vector<uint8_t>*>(data);
  const size_t needed = body->size() + length;
  if (needed > body->capacity()) {
    size_t capacity = body->capacity() == 0 ? kUploadBodyInitialCapacity : body->capacity();
    while (capacity < needed) capacity *= 2;
    body->reserve(capacity);
  }
  body->insert(body->end(), bytes, bytes + length);
  return 0;
}

}  // namespace

namespace {

// Counts a network-thread call for its duration.
class CallbackScope {
 public:
  explicit CallbackScope(std::atomic<int>* running) : running_(running) { running_->fetch_add(1); }
  ~CallbackScope() { running_->fetch_sub(1); }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  std::atomic<int>* running_;
};

}  // namespace

OrvoStreamUploadPipe::~OrvoStreamUploadPipe() {
  const int id = requestId_.exchange(-1);
  orvo_app::INetworkService* service = streamNetService();
  if (id >= 0 && service != nullptr) service->cancel(id);
  waitForCallbacks();
}

void OrvoStreamUploadPipe::waitForCallbacks() const {
  while (callbacksRunning_.load() != 0) std::this_thread::yield();
}

void OrvoStreamUploadPipe::encodeUploadBody(uint64_t nowSeconds, uint64_t fileTime, const std::string& userData,
                                            const std::vector<uint8_t>& content, std::vector<uint8_t>* body) {
  body->clear();
  body->reserve(kUploadBodyInitialCapacity);
  msgpack_packer packer;
  msgpack_packer_init(&packer, body, appendToBody);
  msgpack_pack_uint64(&packer, nowSeconds);
  msgpack_pack_uint64(&packer, fileTime);
  msgpack_pack_str(&packer, userData.size());
  msgpack_pack_str_body(&packer, userData.data(), userData.size());
  if (!content.empty()) {
    msgpack_pack_bin(&packer, content.size());
    msgpack_pack_bin_body(&packer, content.data(), content.size());
  }
}

bool OrvoStreamUploadPipe::checkHttpResonse(const orvo_app::HttpResponse& response) {
  // The answer must be JSON as it stands: the tree parser below would take
  // a key with NUL bytes in it, or bytes after the object, as an answer.
  std::string reason;
  if (!qtk::CheckJsonText(response.body, &reason)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamUploadPipe checkHttpResonse answer is no JSON, %s",
                    reason.c_str());
    return false;
  }
  JsonTree root(cJSON_ParseWithLength(response.body.data(), response.body.size()));
  if (!root || !cJSON_IsObject(root.get())) return false;
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(root.get(), kUploadAnswerCode);
  if (code == nullptr || !cJSON_IsString(code) || code->valuestring == nullptr) return false;
  const char* text = code->valuestring;
  if (text[0] == '\0') return false;
  // A decimal integer and nothing else: an optional minus, then digits.
  const char* digit = text[0] == '-' ? text + 1 : text;
  const long long limit = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;
  long long magnitude = 0;
  bool valid = *digit != '\0';
  for (; valid && *digit != '\0'; ++digit) {
    valid = *digit >= '0' && *digit <= '9' && magnitude <= limit;
    magnitude = magnitude * 10 + (*digit - '0');
  }
  const long long value = text[0] == '-' ? -magnitude : magnitude;
  if (!valid || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamUploadPipe checkHttpResonse invalid code value:%s", text);
    return false;
  }
  return value == kUploadAcceptedCode;
}

bool OrvoStreamUploadPipe::makeUploadData(std::vector<uint8_t>* body) {
  const std::string& path = current_._fileInfo._path;
  if (!OrvoStreamUtils::fileExists(path)) {
    ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: makeUploadData failed cause file:%s not exists", path.c_str());
    return false;
  }
  std::vector<uint8_t> content;
  if (!OrvoStreamFileEntry::getStreamCompressContent(path, content)) {
    ORVO_STREAM_LOG(kStreamLogSevere, "orvostream: makeUploadData failed cause file:%s getStreamCompressContent failed",
                    path.c_str());
    return false;
  }
  encodeUploadBody(workspace_->now() / 1000000ull, current_._fileInfo._time, current_._uploadInfo._userData, content,
                   body);
  return true;
}

void OrvoStreamUploadPipe::upload(const OrvoStreamUploadFileInfo& info) {
  current_ = info;
  std::vector<uint8_t> body;
  if (!makeUploadData(&body)) {
    workspace_->removeOrvoStreamFileInfo(info._mainType, info._subType, info._fileInfo, true);
    return;
  }
  orvo_app::INetworkService* service = streamNetService();
  current_._bodyLength = body.size();
  current_._countsVolume = service != nullptr && service->GetNetStatus() != orvo_app::kNetStatusWiFi;
  // The volume is counted when the server accepted the upload (OnSuccess).
  request(body);
  ORVO_STREAM_LOG(kStreamLogInfo,
                  "orvostream: OrvoStreamUploadPipe upload called requestId:%d  maintype::%d, subType:%d", requestId(),
                  current_._mainType, current_._subType);
}

bool OrvoStreamUploadPipe::request(const std::vector<uint8_t>& body) {
  orvo_app::INetworkService* service = streamNetService();
  if (service == nullptr) {
    ORVO_STREAM_LOG(
        kStreamLogRefusal,
        "orvostream: OrvoStreamUploadPipe upload failed cause OrvoStreamWorkspace::s_orvoNetService == nullptr");
    return false;
  }
  const std::string host = service->GetHost(kUploadHostKey);
  if (host.empty()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamUploadPipe upload failed cause GetHost is empty");
    return false;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: OrvoStreamUploadPipe upload request url is %s maintype::%d, subType:%d",
                  host.c_str(), current_._mainType, current_._subType);
  orvo_app::INetworkService::RequestParams params;
  params.requestKind = kUploadRequestKind;
  params.method = orvo_app::INetworkService::kMethodPost;
  params.url = host + kUploadPath;
  params.headers[kHeaderContentType] = kUploadContentType;
  params.headers[kHeaderCompress] = kUploadCompressValue;
  const uint32_t crc = streamCrc32(0, body.data(), static_cast<uint32_t>(body.size()), nullptr, 0);
  params.headers[kHeaderCrc32] = std::to_string(crc);
  params.headers[kHeaderMainType] = std::to_string(current_._mainType);
  params.headers[kHeaderSubType] = std::to_string(current_._subType);
  params.headers[kHeaderNaviId] = current_._uploadInfo._naviId;
  params.bodyFromParams = 0;
  params.body = body.data();
  params.bodyLength = body.size();
  for (const char* name : kUploadCommonParams) params.signParams.push_back(name);
  // Busy before the send: an answer may arrive before send returns.
  isBusy_.store(true, std::memory_order_release);
  requestId_.store(kRequestSending, std::memory_order_release);
  const int id = service->send(params, this, nullptr, kUploadSendTag);
  if (id < 0) {
    // Nothing was sent and no answer will come: the pipe stays idle.
    requestId_.store(-1, std::memory_order_release);
    isBusy_.store(false, std::memory_order_release);
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamUploadPipe upload send failed, request id:%d", id);
    return false;
  }
  // An answer that came during the send has cleared the id; keep it cleared.
  int expected = kRequestSending;
  requestId_.compare_exchange_strong(expected, id);
  ORVO_STREAM_LOG(kStreamLogInfo,
                  "orvostream: OrvoStreamUploadPipe upload request url is %s, request id:%d maintype::%d, subType:%d",
                  params.url.c_str(), id, current_._mainType, current_._subType);
  return true;
}

void OrvoStreamUploadPipe::OnSuccess(orvo_app::HttpResponse& response) {
  CallbackScope scope(&callbacksRunning_);
  ORVO_STREAM_LOG(
      kStreamLogInfo,
      "orvostream: OrvoStreamUploadPipe upload OnSuccess message is %s requestId:%d  maintype::%d, subType:%d",
      response.body.c_str(), response.req_id, current_._mainType, current_._subType);
  requestId_.store(-1, std::memory_order_release);
  OrvoStreamUploadResponse result;
  result._refused = !checkHttpResonse(response);
  if (result._refused) {
    ORVO_STREAM_LOG(kStreamLogSevere,
                    "orvostream: OrvoStreamUploadPipe upload failed  message is %s maintype::%d, subType:%d",
                    response.body.c_str(), current_._mainType, current_._subType);
  }
  result._response = response;
  result._uploadFileInfo = current_;
  postResult(std::move(result), true);
}

void OrvoStreamUploadPipe::OnFailure(int requestId, int httpStatus, int errorCode, const std::string& errorText) {
  CallbackScope scope(&callbacksRunning_);
  ORVO_STREAM_LOG(
      kStreamLogInfo,
      "orvostream: OrvoStreamUploadPipe failed requestId:%d maintype::%d, subType:%dreq_id:%dhttp_code:%derr_"
      "code:%derr_msg::%s",
      this->requestId(), current_._mainType, current_._subType, requestId, httpStatus, errorCode, errorText.c_str());
  requestId_.store(-1, std::memory_order_release);
  OrvoStreamUploadResponse result;
  result._requestId = requestId;
  result._httpStatus = httpStatus;
  result._errorCode = errorCode;
  result._errorText = errorText;
  result._uploadFileInfo = current_;
  postResult(std::move(result), false);
}

void OrvoStreamUploadPipe::postResult(OrvoStreamUploadResponse response, bool success) {
  auto shared = std::make_shared<OrvoStreamUploadResponse>(std::move(response));
  const bool posted = workspace_->post([this, shared, success] {
    isBusy_.store(false, std::memory_order_release);
    if (listener_ == nullptr) return;
    if (success) {
      listener_->OnSuccess(*shared);
    } else {
      listener_->OnFailure(*shared);
    }
  });
  // No result task will run: without this the pipe would stay busy for good.
  if (!posted) isBusy_.store(false, std::memory_order_release);
}

void OrvoStreamUploadPipe::terminate() {
  orvo_app::INetworkService* service = streamNetService();
  if (service == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal,
                    "orvostream: OrvoStreamUploadPipe terminate failed cause OrvoStreamWorkspace::s_orvoNetService == "
                    "nullptr, maintype:%d, subtype:%d",
                    current_._mainType, current_._subType);
  } else {
    const int id = requestId_.exchange(-1);
    if (id == -1) {
      ORVO_STREAM_LOG(
          kStreamLogRefusal,
          "orvostream: OrvoStreamUploadPipe terminate failed cause _requestId = -1, maintype:%d, subtype:%d",
          current_._mainType, current_._subType);
    } else {
      ORVO_STREAM_LOG(kStreamLogInfo,
                      "orvostream: OrvoStreamUploadPipe terminate success _requestId = %d, maintype:%d, subtype:%d", id,
                      current_._mainType, current_._subType);
      service->cancel(id);
    }
  }
  // The thread's owner may delete it once the recorder stopped: no call may
  // still be posting to it.
  waitForCallbacks();
  // Whatever the service reports later starts no round: the scheduler is
  // terminated, and the pipe must not stay busy after it.
  isBusy_.store(false, std::memory_order_release);
}

}  // namespace orvo_stream
