/*
 * Starts, cancels and retires HTTP requests and file downloads by task number. A download report
 * passes from the network's thread through SendCallback, which holds the download weakly, into a
 * Message queued on the executor, which holds it strongly, and from there through run to its
 * handler. Success or final failure ends in finish, whose listener call makes the manager drop its
 * map entry. Locks nest in a fixed order: handlerMutex_ before stateMutex_ in a download,
 * sendMutex_ before servicesMutex_ in the manager. Network and observer calls are made with
 * stateMutex_, downloadsMutex_ and servicesMutex_ released, because a report may come back into
 * this code.
 */
#include "map_data/online/fs_data_task_manager.h"

#include <errno.h>
#include <sys/stat.h>

#include <chrono>
#include <utility>
#include <vector>

#include "map_data/archive/fs_data_unzipper.h"
#include "map_data/online/online_log.h"
#include "qtk/thread/executor.h"

namespace fsdata {
namespace {

constexpr char kNetTag[] = "net";
constexpr char kDownloadTag[] = "lnds.download";
constexpr mode_t kDirectoryMode = 0755;

// The directory part of `path` ("" when it has none).
std::string parentDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A slash at position 0 gives "" too, since the root needs no creating: "/a.zip" gives "", while
  // "maps/eu/a.zip" gives "maps/eu".
  if (slash == std::string::npos || slash == 0) return std::string();
  return path.substr(0, slash);
}

}  // namespace

// Handed to the network interface for one send. Forwards to the download
// while it lives; frees itself after the request's one terminal report.
class FsDataFileDownload::SendCallback : public orvo_app::IDownloadCallback {
 public:
  explicit SendCallback(std::weak_ptr<FsDataFileDownload> owner) : owner_(std::move(owner)) {}
  void OnProgress(uint64_t received, uint64_t total) override {
    // lock() keeps the download alive for the length of the call; when it yields null the download
    // is already destroyed and the report is dropped.
    if (std::shared_ptr<FsDataFileDownload> d = owner_.lock()) d->OnProgress(received, total);
  }
  void OnSuccess(orvo_app::HttpResponse& response) override {
    if (std::shared_ptr<FsDataFileDownload> d = owner_.lock()) d->OnSuccess(response);
    delete this;
  }
  void OnFailure(orvo_app::HttpFailResponse& response) override {
    if (std::shared_ptr<FsDataFileDownload> d = owner_.lock()) d->OnFailure(response);
    delete this;
  }

 private:
  std::weak_ptr<FsDataFileDownload> owner_;
};

// A report posted to the download's executor; holds the download.
class FsDataFileDownload::Message : public qtk::Closure {
 public:
  Message(std::shared_ptr<FsDataFileDownload> owner, Report report) : owner(std::move(owner)), report(report) {}
  void Run() override {
    owner->run(*this);
    // Deleting the message releases its reference, possibly the last one. That has to come after
    // run has returned, because run still holds the download's mutexes until then.
    delete this;
  }
  void Abandon() override {
    owner->abandoned(*this);
    delete this;
  }

  std::shared_ptr<FsDataFileDownload> owner;
  const Report report;
  uint64_t received = 0;
  uint64_t total = 0;
  orvo_app::HttpResponse response;
  orvo_app::HttpFailResponse fail;
};

std::shared_ptr<FsDataFileDownload> FsDataFileDownload::create(const FsDataClientSettings& settings, uint64_t taskId,
                                                               IFsDataDownloadObserver* observer,
                                                               IFsDataDownloadListener* listener,
                                                               uint32_t destroyWaitMs) {
  // The constructor is private, which rules out make_shared. Shared ownership is required from the
  // start: shared_from_this and weak_from_this are used for every send and report.
  return std::shared_ptr<FsDataFileDownload>(
      new FsDataFileDownload(settings, taskId, observer, listener, destroyWaitMs));
}

// Without a configuration the executor getter stays empty until setStart supplies one, and
// executor() then returns null.
FsDataFileDownload::FsDataFileDownload(const FsDataClientSettings& settings, uint64_t taskId,
                                       IFsDataDownloadObserver* observer, IFsDataDownloadListener* listener,
                                       uint32_t destroyWaitMs)
    : settings_(settings),
      taskId_(taskId),
      observer_(observer),
      listener_(listener),
      destroyWaitMs_(destroyWaitMs),
      executorGetter_(settings.configuration ? settings.configuration->values().defaultExecutorGetter
                                             : GetExecutorThreadFunc()) {}

FsDataFileDownload::~FsDataFileDownload() {
  bool inFlight = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    inFlight = inFlight_;
  }
  // Once a send has succeeded requestId_ keeps its number even after the request ends, so
  // inFlight_ is what tells whether there is still something to cancel.
  const int32_t id = requestId_.load();
  // The send callback finds this download gone and frees itself.
  if (inFlight && settings_.network != nullptr && id != -1) settings_.network->cancel(id);
}

bool FsDataFileDownload::startDownload(const FsDataDownloadStart& start) {
  setStart(start);
  return sendDownloadFileRequest();
}

// Writes its fields without a lock, hence the manager calls it before the download enters the map.
// A failed mkdir is only logged and the send still goes ahead; EEXIST counts as success.
void FsDataFileDownload::setStart(const FsDataDownloadStart& start) {
  value1_ = start.value1;
  value2_ = start.value2;
  url_ = start.url;
  path_ = start.path;
  const std::string dir = parentDirectory(path_);
  if (!dir.empty() && ::mkdir(dir.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
    ONLINE_LOG(kLogInfo, kNetTag, "create directory failed: %s", dir.c_str());
  }
  if (start.executorGetter) executorGetter_ = start.executorGetter;
}

qtk::IExecutor* FsDataFileDownload::executor() { return executorGetter_ ? executorGetter_() : nullptr; }

bool FsDataFileDownload::sendDownloadFileRequest() {
  orvo_app::INetworkService* network = settings_.network;
  if (network == nullptr) {
    ONLINE_LOG(kLogError, kNetTag, "networkService null");
    return false;
  }
  if (executor() == nullptr) ONLINE_LOG(kLogError, kNetTag, "thread null");
  orvo_app::INetworkService::DownloadParams params;
  params.url = url_;
  params.path = path_;
  // The two start values go in swapped, followed by the fixed ones: value1 = 3 and value2 = 8 give
  // {8, 3, 1, 1, 7}.
  params.values[0] = value2_;
  params.values[1] = value1_;
  for (size_t i = 0; i < sizeof(kDownloadFixedValues) / sizeof(kDownloadFixedValues[0]); ++i) {
    params.values[2 + i] = kDownloadFixedValues[i];
  }
  uint64_t send = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Checked under the same lock that sets inFlight_, so a pause either stops this send here or
    // comes after the request is marked as in flight.
    if (stopped_) return false;
    // Progress starts afresh with each send, so a retry is measured from zero again and not
    // against the bytes of the failed attempt.
    totalSize_ = 0;
    lastReported_ = 0;
    reportStep_ = 0;
    inFlight_ = true;
    send = ++sends_;
  }
  // The relay delivers on the reporting thread; this download posts the
  // reports to its executor itself, each holding the download.
  auto* callback = new SendCallback(weak_from_this());
  // stateMutex_ must be free here: a report arriving during send can reach requestEnded, which
  // locks that non-recursive mutex.
  const int id = network->send(params, callback, nullptr, kDownloadCallerTag);
  if (id == -1) {
    delete callback;  // never reached by the network interface
    ONLINE_LOG(kLogError, kNetTag, "download failed");
    // No report will come for a refused request, so the mark set above is taken back here;
    // otherwise waitingEnableDestroy would sit out its whole bound.
    requestEnded();
    return false;
  }
  {
    // A report during send may already have led to a newer send.
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Storing the id of an older send would overwrite the newer one, and a later pause would then
    // cancel the wrong request.
    if (sends_ == send) requestId_.store(id);
  }
  return true;
}

bool FsDataFileDownload::reDownload() { return sendDownloadFileRequest(); }

bool FsDataFileDownload::pauseDownload() {
  if (settings_.network == nullptr) {
    ONLINE_LOG(kLogError, kNetTag, "networkService null");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Set before the cancel goes out, so that a failure handled in the meantime schedules no
    // retry. Nothing sets it back to false: a paused download cannot be sent again, and a new one
    // has to be started.
    stopped_ = true;
  }
  const int32_t id = requestId_.load();
  if (id != -1) settings_.network->cancel(id);
  return true;
}

bool FsDataFileDownload::cancelDownload(bool removeFile) {
  ONLINE_LOG(kLogInfo, kNetTag, "enter id=%lld", static_cast<long long>(taskId_));
  if (!pauseDownload()) return false;
  // settings_.network needs no check here, because pauseDownload returns false when it is null.
  if (removeFile) settings_.network->cancelDownloadFile(path_);
  ONLINE_LOG(kLogInfo, kNetTag, "leave");
  return true;
}

bool FsDataFileDownload::waitingEnableDestroy(bool uninit) {
  if (uninit) {
    ONLINE_LOG(kLogInfo, kNetTag, "destroy uninit donot wait");
    return true;
  }
  ONLINE_LOG(kLogInfo, kNetTag, "mDestroyEvent.Wait() before");
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(stateMutex_);
  // Two conditions end the wait: nothing is in flight or being handled, or the caller is itself
  // inside a handler. Without the second, an observer that clears the caches from its callback
  // would wait for its own return until the bound ran out. One thread id is enough, since
  // handlerMutex_ lets a single thread handle reports at a time.
  const bool idle = idle_.wait_for(lock, std::chrono::milliseconds(destroyWaitMs_), [this, self] {
    // From inside a report of this download there is nothing to wait for.
    return (!inFlight_ && handling_ == 0) || (handling_ > 0 && handlingThread_ == self);
  });
  ONLINE_LOG(kLogInfo, kNetTag, "mDestroyEvent.Wait() after");
  return idle;
}

// Taking handlerMutex_ first blocks until a handler on another thread has returned, and this wait
// has no time bound. The mutex is recursive so that a handler's own thread can get here through an
// observer call. Later messages find detached_ set in run and go no further.
void FsDataFileDownload::detach() {
  std::lock_guard<std::recursive_mutex> handler(handlerMutex_);
  std::lock_guard<std::mutex> lock(stateMutex_);
  detached_ = true;
  stopped_ = true;
}

// Notifies under the lock; a waiter wakes, checks its condition again and goes on sleeping while a
// handler is still counted in handling_.
void FsDataFileDownload::requestEnded() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  inFlight_ = false;
  idle_.notify_all();
}

void FsDataFileDownload::post(std::unique_ptr<Message> message, uint32_t delayMs) {
  // A progress report leaves the request running, and a retry message has no request in flight, so
  // neither may clear inFlight_.
  const bool ends = message->report != Report::kProgress && message->report != Report::kRetry;
  qtk::IExecutor* target = executor();
  if (target == nullptr) {
    // Nobody to run the report: it is dropped.
    if (ends) requestEnded();
    return;
  }
  // Ownership passes to the executor here; the message deletes itself in Run or Abandon.
  target->Post(message.release(), delayMs);
}

void FsDataFileDownload::OnProgress(uint64_t received, uint64_t total) {
  std::unique_ptr<Message> m(new Message(shared_from_this(), Report::kProgress));
  m->received = received;
  m->total = total;
  post(std::move(m), 0);
}

void FsDataFileDownload::OnSuccess(orvo_app::HttpResponse& response) {
  std::unique_ptr<Message> m(new Message(shared_from_this(), Report::kSuccess));
  // Copied, because the message may run after this call has returned and the network's reference
  // is no longer usable.
  m->response = response;
  post(std::move(m), 0);
}

void FsDataFileDownload::OnFailure(orvo_app::HttpFailResponse& response) {
  // A cancel is told apart by the error code alone. It gets its own report kind so that it leads
  // to neither a retry nor an observer call.
  const Report kind = response.err_code == orvo_app::kNetErrorCancelled ? Report::kCancel : Report::kFailure;
  std::unique_ptr<Message> m(new Message(shared_from_this(), kind));
  m->fail = response;
  post(std::move(m), 0);
}

void FsDataFileDownload::run(Message& m) {
  const bool ends = m.report != Report::kProgress && m.report != Report::kRetry;
  std::lock_guard<std::recursive_mutex> handler(handlerMutex_);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A cut-off download still clears inFlight_ and wakes waiters, but its handler is skipped, and
    // with it the observer and listener calls. A queued retry ends here as well.
    if (detached_) {
      if (ends) inFlight_ = false;
      idle_.notify_all();
      return;
    }
    // A counter rather than a flag, because the recursive handler lock allows a report to be
    // handled inside another one on the same thread.
    ++handling_;
    handlingThread_ = std::this_thread::get_id();
  }
  switch (m.report) {
    case Report::kProgress:
      handleReceiveResponse(m.received, m.total);
      break;
    case Report::kSuccess:
      handleSuccessResponse(m.response);
      break;
    case Report::kFailure:
      handleFailedResponse(m.fail);
      break;
    case Report::kCancel:
      handleCancelResponse(m.fail);
      break;
    case Report::kRetry:
      reDownload();
      break;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The download still exists here even if finish made the manager drop it, because the running
  // message holds a reference. The thread id is cleared only when the outermost report ends.
  --handling_;
  if (handling_ == 0) handlingThread_ = std::thread::id();
  idle_.notify_all();
}

// A message that is dropped instead of run tells the observer nothing; it only ends the request,
// so that a waiter need not sit out the bound.
void FsDataFileDownload::abandoned(Message& m) {
  if (m.report != Report::kProgress && m.report != Report::kRetry) requestEnded();
}

void FsDataFileDownload::handleReceiveResponse(uint64_t received, uint64_t total) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The first nonzero total fixes the step; while the total is 0, later reports try again.
    if (totalSize_ == 0) {
      totalSize_ = total;
      reportStep_ = total / kDownloadProgressSteps;
    }
    // The first test keeps the unsigned subtraction from wrapping when a count goes backwards.
    // With a total of 1000 the step is 10: 5 is dropped, 10 passes, 19 is dropped and 20 passes. A
    // total below 100 gives step 0, so every count that does not go back is passed on.
    if (received < lastReported_ || received - lastReported_ < reportStep_) return;
    lastReported_ = received;
  }
  ONLINE_LOG(kLogInfo, kNetTag, "receive data [%lld/%lld]", static_cast<long long>(received),
             static_cast<long long>(total));
  if (observer_ != nullptr) observer_->onDownloadProgress(taskId_, kDownloadReportKind, received, total);
}

void FsDataFileDownload::finish() {
  requestEnded();
  if (listener_ != nullptr) listener_->onDeleteFileDownload(this);
}

void FsDataFileDownload::handleSuccessResponse(orvo_app::HttpResponse response) {
  // A 404 can also arrive as a success report, so the status is checked here before the observer
  // is told that the file is there.
  if (response.code == kDownloadHttpNotFound) {
    ONLINE_LOG(kLogError, kDownloadTag, "request failed, rs.code:%d", response.code);
    if (observer_ != nullptr) observer_->onDownloadFailed(taskId_, kDownloadErrorNotFound, kDownloadReportKind);
  } else if (observer_ != nullptr) {
    observer_->onDownloadSucceeded(taskId_, kDownloadReportKind, 0, 0);
  }
  finish();
}

void FsDataFileDownload::handleFailedResponse(orvo_app::HttpFailResponse fail) {
  ONLINE_LOG(kLogError, kDownloadTag, "request failed, rs.status:failed, rs.http_code:%d, rs.err_code:%d, url:%s",
             fail.http_code, fail.err_code, url_.c_str());
  // A 404 is final at once and uses up no retry.
  if (fail.http_code == kDownloadHttpNotFound) {
    if (observer_ != nullptr) observer_->onDownloadFailed(taskId_, kDownloadErrorNotFound, kDownloadReportKind);
    finish();
    return;
  }
  const bool retryEnabled = settings_.configuration != nullptr &&
                            settings_.configuration->values().downloadRetryEnabled == kDownloadRetryEnabled;
  if (fail.http_code != kDownloadHttpOk && retryEnabled) {
    qtk::IExecutor* target = executor();
    bool retry = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      // With retries enabled, a first failure with status 500 raises retryCount_ from 0 to 1 and
      // sends again after 2000 ms; a second 500 fails the test 1 < 1 and is reported as 1024. A
      // failure with status 200 never gets this far.
      if (target != nullptr && retryCount_ < kDownloadMaxRetries && !stopped_) {
        ++retryCount_;
        retry = true;
        // The failed request is over and the next send sets the mark again. During the delay the
        // download therefore counts as idle, and clearing the caches does not wait for the retry.
        inFlight_ = false;
        idle_.notify_all();
      }
    }
    if (retry) {
      // Posted after stateMutex_ is released, since run takes that mutex and an executor might run
      // the message at once.
      target->Post(new Message(shared_from_this(), Report::kRetry), kDownloadRetryDelayMs);
      return;
    }
  }
  if (observer_ != nullptr) observer_->onDownloadFailed(taskId_, kDownloadErrorFailed, kDownloadReportKind);
  finish();
}

void FsDataFileDownload::handleCancelResponse(orvo_app::HttpFailResponse /*fail*/) { requestEnded(); }

FsDataTaskManager::FsDataTaskManager(FsDataClientSettings settings, uint32_t destroyWaitMs, uint64_t counterStart)
    : settings_(std::move(settings)), destroyWaitMs_(destroyWaitMs), taskCounter_(counterStart) {}

FsDataTaskManager::~FsDataTaskManager() {
  // Even without the wait each download is detached, which matters because downloads keep a raw
  // pointer to this manager as their listener.
  clearDownloadTaskCache(true);
  clearHttpServicesCache();
}

uint64_t FsDataTaskManager::nextTaskId() {
  std::lock_guard<std::mutex> lock(counterMutex_);
  // Incremented before use, so with the default start the first number is 1 and 0 is left to mean
  // failure.
  return ++taskCounter_;
}

uint64_t FsDataTaskManager::requestHttp(RequestType type, const std::string& requestText, IFsDataHttpObserver* observer,
                                        HttpParamInfoExtend* extend, GetExecutorThreadFunc getExecutor) {
  const uint64_t id = nextTaskId();
  // Sent under the send lock, so that clearing and cancelling cannot reach
  // the client meanwhile; its reports are always posted, never delivered in
  // here. The map's lock is not held while sending: a report being
  // delivered holds its client's link and then takes the map's lock.
  std::lock_guard<std::mutex> sending(sendMutex_);
  FsDataNetWorkService* client = nullptr;
  {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    std::unique_ptr<FsDataNetWorkService>& service = httpServices_[id];
    service.reset(new FsDataNetWorkService(settings_, id, this));
    client = service.get();
  }
  return client->sendRequest(type, requestText, observer, extend, std::move(getExecutor)) ? id : 0;
}

void FsDataTaskManager::cancelHttpRequest(uint64_t taskId) {
  std::lock_guard<std::mutex> sending(sendMutex_);
  // An unknown task number leaves -1, which cancelNetworkRequest ignores. The client stays in the
  // map; it is removed by removeTask or by clearing.
  int32_t requestId = -1;
  {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    auto it = httpServices_.find(taskId);
    if (it != httpServices_.end()) requestId = it->second->requestId();
  }
  cancelNetworkRequest(requestId);
}

void FsDataTaskManager::cancelAllHttpRequests() {
  std::lock_guard<std::mutex> sending(sendMutex_);
  std::vector<int32_t> requestIds;
  {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    // The numbers are collected first because a cancel may lead to removeTask, which erases from
    // the map and would upset a loop over it.
    for (auto& entry : httpServices_) requestIds.push_back(entry.second->requestId());
  }
  for (int32_t requestId : requestIds) cancelNetworkRequest(requestId);
}

void FsDataTaskManager::cancelNetworkRequest(int32_t requestId) {
  // Outside the map's lock: the network reports the cancel under its
  // callback's lock, and a delivery under that lock takes the map's lock.
  // A request that ended meanwhile is unknown to the network: nothing.
  if (requestId == -1 || settings_.network == nullptr) return;
  ONLINE_LOG(kLogInfo, kNetTag, "cancel request, req_id=%d", requestId);
  settings_.network->cancel(requestId);
}

uint64_t FsDataTaskManager::startDownload(const FsDataDownloadStart& start, IFsDataDownloadObserver* observer) {
  const uint64_t id = nextTaskId();
  std::shared_ptr<FsDataFileDownload> download =
      FsDataFileDownload::create(settings_, id, observer, this, destroyWaitMs_);
  download->setStart(start);
  {
    std::lock_guard<std::mutex> lock(downloadsMutex_);
    // Entered before the send, so that a download finishing during the send finds its entry to
    // remove. The other way round, a finished download would be added and stay.
    downloads_[id] = download;
  }
  // Outside the lock: a report may come back during the send.
  return download->sendDownloadFileRequest() ? id : 0;
}

void FsDataTaskManager::pauseDownload(uint64_t taskId) {
  std::shared_ptr<FsDataFileDownload> download;
  {
    std::lock_guard<std::mutex> lock(downloadsMutex_);
    auto it = downloads_.find(taskId);
    if (it == downloads_.end()) return;
    // The copied reference keeps the download alive after the lock is released, even if a report
    // removes it from the map meanwhile. An unknown or finished task number is ignored.
    download = it->second;
  }
  download->pauseDownload();
}

void FsDataTaskManager::cancelDownload(uint64_t taskId, bool removeFile) {
  std::shared_ptr<FsDataFileDownload> download;
  {
    std::lock_guard<std::mutex> lock(downloadsMutex_);
    auto it = downloads_.find(taskId);
    if (it == downloads_.end()) return;
    download = it->second;
  }
  download->cancelDownload(removeFile);
}

void FsDataTaskManager::unzipFile(uint32_t unzipId, const std::string& zipPath, const std::string& destDir,
                                  FsDataUnzipListener* listener) {
  FsDataUnzipper unzipper(unzipId, nullptr);
  unzipper.setListener(listener);
  unzipper.unzipFile(zipPath, destDir, true, nullptr);
  // The unzipper lives only for this call, and the listener is taken off before it is destroyed.
  unzipper.setListener(nullptr);
}

void FsDataTaskManager::clearDownloadTaskCache(bool uninit) {
  ONLINE_LOG(kLogInfo, kNetTag, "enter");
  std::map<uint64_t, std::shared_ptr<FsDataFileDownload>> downloads;
  {
    // Taken out first: the waits below run without the lock, so a report
    // being handled can still reach onDeleteFileDownload.
    std::lock_guard<std::mutex> lock(downloadsMutex_);
    downloads.swap(downloads_);
  }
  for (auto& entry : downloads) {
    // The order matters: cancel so that the end of the request can arrive, wait for it, then
    // detach. The result of the wait is ignored because detach cuts off late reports anyway.
    // Downloads are handled one after another, so three that never report back take up to 3 x 5000
    // ms with the default bound.
    entry.second->cancelDownload(false);
    entry.second->waitingEnableDestroy(uninit);
    entry.second->detach();
    ONLINE_LOG(kLogInfo, kNetTag, "delete :%llu", static_cast<unsigned long long>(entry.first));
  }
  downloads.clear();
  ONLINE_LOG(kLogInfo, kNetTag, "leave");
}

void FsDataTaskManager::clearHttpServicesCache() {
  ONLINE_LOG(kLogInfo, kNetTag, "enter");
  std::map<uint64_t, std::unique_ptr<FsDataNetWorkService>> services;
  {
    std::lock_guard<std::mutex> sending(sendMutex_);
    std::lock_guard<std::mutex> lock(servicesMutex_);
    // Waits for a send in progress by way of sendMutex_. Once the map is emptied, a late
    // removeTask finds no entry and leaves the client to the loop below, so it is not destroyed
    // twice.
    services.swap(httpServices_);
  }
  for (auto& entry : services) {
    entry.second->cancelRequest();
    entry.second->waitingEnableDestroy();
    ONLINE_LOG(kLogInfo, kNetTag, "delete :%llu", static_cast<unsigned long long>(entry.first));
    entry.second.reset();
  }
  ONLINE_LOG(kLogInfo, kNetTag, "leave");
}

size_t FsDataTaskManager::downloadCount() {
  std::lock_guard<std::mutex> lock(downloadsMutex_);
  // Counts map entries, so paused or cancelled downloads and those whose first send failed are
  // included until the cache is cleared.
  return downloads_.size();
}

size_t FsDataTaskManager::requestCount() {
  std::lock_guard<std::mutex> lock(servicesMutex_);
  return httpServices_.size();
}

void FsDataTaskManager::removeTask(FsDataNetWorkService* service) {
  // Declared outside the locked block so that the client is destroyed after servicesMutex_ is
  // released, and after the log line that still reads its number.
  std::unique_ptr<FsDataNetWorkService> removed;
  {
    std::lock_guard<std::mutex> lock(servicesMutex_);
    auto it = httpServices_.find(service->reqID());
    if (it == httpServices_.end() || it->second.get() != service) return;
    removed = std::move(it->second);
    httpServices_.erase(it);
  }
  ONLINE_LOG(kLogInfo, kNetTag, "delete :%llu", static_cast<unsigned long long>(service->reqID()));
  // Destroyed here, inside the client's own report: the client allows it.
}

void FsDataTaskManager::onDeleteFileDownload(FsDataFileDownload* download) {
  std::shared_ptr<FsDataFileDownload> removed;
  {
    std::lock_guard<std::mutex> lock(downloadsMutex_);
    auto it = downloads_.find(download->taskId());
    // The pointer is compared as well as the number, so an entry is dropped only for the very
    // download that reported. After clearing has swapped the map there is no entry, and the call
    // does nothing.
    if (it == downloads_.end() || it->second.get() != download) return;
    removed = std::move(it->second);
    downloads_.erase(it);
  }
  ONLINE_LOG(kLogInfo, kNetTag, "delete :%llu", static_cast<unsigned long long>(download->taskId()));
}

}  // namespace fsdata
