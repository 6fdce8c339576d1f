// The upload of one finished stream file at a time: the request body (a
// short MessagePack sequence ending with the file's zstd upload content) goes
// through the host's network service to the telemetry upload endpoint; the
// server's answer is judged and the result handed to the listener (the upload
// scheduler) on the recorder's thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "network/network_request.h"
#include "telemetry/stream/stream_types.h"
#include "telemetry/stream/stream_workspace.h"

namespace orvo_stream {

// What an upload carries: the stream, the window covering the file's
// creation time (all empty when none does) and the file.
struct OrvoStreamUploadFileInfo {
  uint16_t _mainType = 0;
  uint16_t _subType = 0;
  orvo_app::OrvoStreamUploadInfo _uploadInfo;
  OrvoStreamFileInfo _fileInfo;
  // Set by the pipe: the body's length, and whether it went over a network
  // whose volume is counted (not Wi-Fi).
  uint64_t _bodyLength = 0;
  bool _countsVolume = false;
};

struct OrvoStreamUploadResponse {
  // Failure details as the network service reported them (failure only).
  int32_t _requestId = -1;
  int32_t _httpStatus = 0;
  int32_t _errorCode = 0;
  std::string _errorText;
  // The answer as delivered (success only).
  orvo_app::HttpResponse _response;
  // Success only: the server answered, but not with an acceptance.
  bool _refused = false;
  OrvoStreamUploadFileInfo _uploadFileInfo;
};

class IOrvoStreamUploadListener {
 public:
  virtual ~IOrvoStreamUploadListener() {}
  virtual void OnSuccess(const OrvoStreamUploadResponse& response) = 0;
  virtual void OnFailure(const OrvoStreamUploadResponse& response) = 0;
};

class OrvoStreamUploadPipe : public orvo_app::IHttpResponseCallback {
 public:
  explicit OrvoStreamUploadPipe(OrvoStreamWorkspace* workspace) : workspace_(workspace) {}
  // Cancels a request still running and waits for a network-thread call
  // that is still inside the pipe.
  ~OrvoStreamUploadPipe() override;
  OrvoStreamUploadPipe(const OrvoStreamUploadPipe&) = delete;
  OrvoStreamUploadPipe& operator=(const OrvoStreamUploadPipe&) = delete;

  // Network service's thread: the answer, posted to the recorder's thread.
  void OnSuccess(orvo_app::HttpResponse& response) override;
  void OnFailure(int requestId, int httpStatus, int errorCode, const std::string& errorText) override;

  // Recorder's thread: builds the body and sends it. A file whose body
  // cannot be built is unlisted and deleted; nothing is sent.
  void upload(const OrvoStreamUploadFileInfo& info);
  // Recorder's thread: cancels the running request, waits for a
  // network-thread call that is still posting its result, and leaves the
  // pipe idle.
  void terminate();

  void setListener(IOrvoStreamUploadListener* listener) { listener_ = listener; }
  // A request was handed to the network service and its result has not yet
  // run on the recorder's thread.
  bool isBusy() const { return isBusy_.load(std::memory_order_acquire); }
  int requestId() const { return requestId_.load(std::memory_order_acquire); }

  // The request body: wall-clock seconds, the file's creation time, the
  // window's user data and, when not empty, the upload content.
  static void encodeUploadBody(uint64_t nowSeconds, uint64_t fileTime, const std::string& userData,
                               const std::vector<uint8_t>& content, std::vector<uint8_t>* body);
  // The answer is a JSON object whose "code" is the text of the decimal 1.
  static bool checkHttpResonse(const orvo_app::HttpResponse& response);

 private:
  bool makeUploadData(std::vector<uint8_t>* body);
  // True when the network service took the request.
  bool request(const std::vector<uint8_t>& body);
  // Hands the result to the recorder's thread; when it cannot, the pipe is
  // idle again at once (no result will arrive).
  void postResult(OrvoStreamUploadResponse response, bool success);
  // Returns once no network-thread call is inside the pipe (they are short:
  // a log line and a post).
  void waitForCallbacks() const;

  // The id while send runs, before the service named it.
  static constexpr int kRequestSending = -2;

  OrvoStreamWorkspace* workspace_;
  IOrvoStreamUploadListener* listener_ = nullptr;
  OrvoStreamUploadFileInfo current_;
  std::atomic<int> requestId_{-1};
  std::atomic<bool> isBusy_{false};
  // Network-thread calls inside OnSuccess or OnFailure.
  std::atomic<int> callbacksRunning_{0};
};

}  // namespace orvo_stream
