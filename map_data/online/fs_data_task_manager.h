// The data layer's running online work: request clients and file downloads,
// each under a task number from one counter (the first number is 1 unless
// the owner starts the counter elsewhere).
//
// A download sends one download request through the network interface,
// which writes the body to the destination (a temporary file renamed when
// whole). Its reports are posted to the download's executor and handled
// there one at a time: progress about once per 1 % of the total, success,
// failure (1027 for HTTP 404, else 1024 after at most one retry 2 s after
// the first failure when retries are enabled). A cancelled or paused
// download reports nothing and stays with the task manager until its caches
// are cleared.
//
// Lifetime: the task manager holds each download by a shared reference; a
// posted report holds one too, so a download outlives the reports still
// queued for it. Clearing the caches cancels every task, waits (bounded)
// until no report of it is being handled or still expected, and cuts it off
// from its observer and from the task manager before letting it go; a
// report that arrives later reaches nobody.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "map_data/online/fs_data_request_client.h"
#include "network/network_request.h"

namespace fsdata {

class FsDataUnzipListener;

// Error codes and the kind of the download reports.
constexpr int32_t kDownloadErrorFailed = 1024;
constexpr int32_t kDownloadErrorNotFound = 1027;
constexpr int32_t kDownloadReportKind = 2;
// The one retry of a failed download (kDownloadRetryEnabled) and its delay.
constexpr int32_t kDownloadMaxRetries = 1;
constexpr uint32_t kDownloadRetryDelayMs = 2000;
// Progress is reported once per this part of the total.
constexpr uint64_t kDownloadProgressSteps = 100;
// The caller tag of download requests.
constexpr int kDownloadCallerTag = 119;
// The fixed values that follow the two start values in the download
// parameters.
constexpr int32_t kDownloadFixedValues[3] = {1, 1, 7};
// HTTP statuses a download tells apart.
constexpr int32_t kDownloadHttpOk = 200;
constexpr int32_t kDownloadHttpNotFound = 404;

// Observer of a download (the caller's). Slot order: 1 failure, 2 success,
// 3 progress, 4 destructor.
class IFsDataDownloadObserver {
 public:
  /* slot 1 */ virtual void onDownloadFailed(uint64_t taskId, int32_t errorCode, int32_t kind) = 0;
  /* slot 2 */ virtual void onDownloadSucceeded(uint64_t taskId, int32_t kind, int32_t zero1, int32_t zero2) = 0;
  /* slot 3 */ virtual void onDownloadProgress(uint64_t taskId, int32_t kind, uint64_t received, uint64_t total) = 0;
  /* slot 4 */ virtual ~IFsDataDownloadObserver() {}
};

// What the caller gives to start a download.
struct FsDataDownloadStart {
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::string url;
  std::string path;
  // Replaces the configuration's executor getter when it holds a callable.
  GetExecutorThreadFunc executorGetter;
};

class FsDataFileDownload;

// The task manager's removal interface for downloads: told when a download
// ended with a report (success or final failure).
class IFsDataDownloadListener {
 public:
  virtual ~IFsDataDownloadListener() {}
  virtual void onDeleteFileDownload(FsDataFileDownload* download) = 0;
};

class FsDataFileDownload : public orvo_app::IDownloadCallback, public std::enable_shared_from_this<FsDataFileDownload> {
 public:
  // The default bound of waitingEnableDestroy.
  static constexpr uint32_t kDestroyWaitMs = 5000;

  // Downloads are held by shared references (reports hold one).
  static std::shared_ptr<FsDataFileDownload> create(const FsDataClientSettings& settings, uint64_t taskId,
                                                    IFsDataDownloadObserver* observer,
                                                    IFsDataDownloadListener* listener,
                                                    uint32_t destroyWaitMs = kDestroyWaitMs);
  // Cancels a request still in flight.
  ~FsDataFileDownload() override;
  FsDataFileDownload(const FsDataFileDownload&) = delete;
  FsDataFileDownload& operator=(const FsDataFileDownload&) = delete;

  // Stores the start values and creates the destination's directory (one
  // level) when missing; before the download is shared with other threads.
  void setStart(const FsDataDownloadStart& start);
  // setStart, then the first send; false when the send failed.
  bool startDownload(const FsDataDownloadStart& start);
  // False without a network service, after a pause or cancel, or when the
  // network interface refused the request. Without an executor the request
  // is still sent but its reports are dropped.
  bool sendDownloadFileRequest();
  // The retry: sends again unless the download was paused or cancelled.
  bool reDownload();
  // Cancels the request at the network service; no report follows.
  bool pauseDownload();
  // As pause; with `removeFile` the network service is also told that the
  // destination is not wanted.
  bool cancelDownload(bool removeFile);
  // With `uninit` returns at once. Else waits (at most the bound given at
  // creation) until no report is being handled on another thread and none
  // is expected from the network service; false when the bound passed.
  bool waitingEnableDestroy(bool uninit);
  // From now on no report reaches the observer or the removal interface.
  // Waits for a report being handled on another thread.
  void detach();

  uint64_t taskId() const { return taskId_; }
  int32_t requestId() const { return requestId_.load(); }
  const std::string& url() const { return url_; }
  const std::string& path() const { return path_; }

  // The network interface's reports: each is posted to the executor (or
  // dropped when there is none).
  void OnProgress(uint64_t received, uint64_t total) override;
  void OnSuccess(orvo_app::HttpResponse& response) override;
  void OnFailure(orvo_app::HttpFailResponse& response) override;

  // Run on the executor.
  void handleReceiveResponse(uint64_t received, uint64_t total);
  void handleSuccessResponse(orvo_app::HttpResponse response);
  void handleFailedResponse(orvo_app::HttpFailResponse fail);
  void handleCancelResponse(orvo_app::HttpFailResponse fail);

 private:
  class SendCallback;
  class Message;
  enum class Report { kProgress, kSuccess, kFailure, kCancel, kRetry };

  FsDataFileDownload(const FsDataClientSettings& settings, uint64_t taskId, IFsDataDownloadObserver* observer,
                     IFsDataDownloadListener* listener, uint32_t destroyWaitMs);
  qtk::IExecutor* executor();
  void post(std::unique_ptr<Message> message, uint32_t delayMs);
  // Runs a posted report; `ends` marks the end of the request in flight.
  void run(Message& message);
  void abandoned(Message& message);
  void requestEnded();
  // Tells the task manager, last (it may let this download go).
  void finish();

  const FsDataClientSettings settings_;
  const uint64_t taskId_;
  IFsDataDownloadObserver* const observer_;
  IFsDataDownloadListener* const listener_;
  const uint32_t destroyWaitMs_;
  GetExecutorThreadFunc executorGetter_;
  std::string url_;
  std::string path_;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  std::atomic<int32_t> requestId_{-1};

  // Held while a report is handled; detach takes it too.
  std::recursive_mutex handlerMutex_;

  std::mutex stateMutex_;
  std::condition_variable idle_;
  bool inFlight_ = false;  // a request whose end has not been handled
  uint64_t sends_ = 0;
  int handling_ = 0;
  std::thread::id handlingThread_;
  bool stopped_ = false;  // paused or cancelled: no retry, no new send
  bool detached_ = false;
  uint64_t totalSize_ = 0;
  uint64_t lastReported_ = 0;
  uint64_t reportStep_ = 0;
  int32_t retryCount_ = 0;
};

class FsDataTaskManager : public IFsDataTaskListener, public IFsDataDownloadListener {
 public:
  // `destroyWaitMs` bounds each wait of the cache clearing for a task; the
  // first task number is `counterStart` + 1.
  explicit FsDataTaskManager(FsDataClientSettings settings, uint32_t destroyWaitMs = FsDataFileDownload::kDestroyWaitMs,
                             uint64_t counterStart = 0);
  // Clears both caches without waiting for downloads.
  ~FsDataTaskManager() override;
  FsDataTaskManager(const FsDataTaskManager&) = delete;
  FsDataTaskManager& operator=(const FsDataTaskManager&) = delete;

  // The task number, or 0 when the request was not sent (the client stays
  // until the caches are cleared).
  uint64_t requestHttp(RequestType type, const std::string& requestText, IFsDataHttpObserver* observer,
                       HttpParamInfoExtend* extend, GetExecutorThreadFunc getExecutor);
  void cancelHttpRequest(uint64_t taskId);
  void cancelAllHttpRequests();

  // The task number, or 0 when the first send failed (the download stays
  // until the caches are cleared).
  uint64_t startDownload(const FsDataDownloadStart& start, IFsDataDownloadObserver* observer);
  void pauseDownload(uint64_t taskId);
  void cancelDownload(uint64_t taskId, bool removeFile);

  // Extracts `zipPath` below `destDir`; `listener` hears the outcome.
  void unzipFile(uint32_t unzipId, const std::string& zipPath, const std::string& destDir,
                 FsDataUnzipListener* listener);

  // Cancels every download, waits for each (unless `uninit`) and lets it go.
  void clearDownloadTaskCache(bool uninit);
  // Cancels every request client, waits for each and destroys it.
  void clearHttpServicesCache();

  size_t downloadCount();
  size_t requestCount();

  void removeTask(FsDataNetWorkService* service) override;
  void onDeleteFileDownload(FsDataFileDownload* download) override;

 private:
  uint64_t nextTaskId();
  void cancelNetworkRequest(int32_t requestId);

  const FsDataClientSettings settings_;
  const uint32_t destroyWaitMs_;
  std::mutex counterMutex_;
  uint64_t taskCounter_ = 0;
  std::mutex downloadsMutex_;
  std::map<uint64_t, std::shared_ptr<FsDataFileDownload>> downloads_;
  // Taken before servicesMutex_ by whatever sends, cancels or clears.
  std::mutex sendMutex_;
  std::mutex servicesMutex_;
  std::map<uint64_t, std::unique_ptr<FsDataNetWorkService>> httpServices_;
};

}  // namespace fsdata
