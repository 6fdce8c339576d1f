// The task manager and its downloads against a scripted network interface
// and an executor that the test runs by hand (delays are recorded, not
// waited for): numbering, progress steps, the retry, 404, cancel, pause and
// cache clearing.
#include "map_data/online/fs_data_task_manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qtk/thread/executor.h"

namespace fsdata {
namespace {

using Params = orvo_app::INetworkService::RequestParams;
using DownloadParams = orvo_app::INetworkService::DownloadParams;

// Keeps posted closures with their delays; the test runs them.
class ManualExecutor : public qtk::IExecutor {
 public:
  ~ManualExecutor() override {
    // A posted closure has to be either run or abandoned. What a test leaves in the queue is
    // abandoned here; closures that ran were taken out before.
    for (auto& p : queue) p.first->Abandon();
  }
  // Nothing runs inside Post, so the poster always finishes its own step first. The delay is kept
  // twice: in the queue with its closure, and in delays, which still has it after the closure has
  // run.
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delayMs) override {
    queue.emplace_back(closure, delayMs);
    delays.push_back(delayMs);
    return qtk::TaskResult(nullptr, true);
  }
  // Runs what is queued, including what running it posts.
  void runAll() {
    while (!queue.empty()) {
      qtk::Closure* c = queue.front().first;
      // Taken out before it runs, because Run may post more and because the destructor must not
      // find a closure that has already run. Delays are ignored: a closure posted with 2000 ms by
      // another one runs within the same runAll.
      queue.pop_front();
      c->Run();
    }
  }
  std::deque<std::pair<qtk::Closure*, uint32_t>> queue;
  std::vector<uint32_t> delays;
};

// Keeps the download sends; the test plays the reports.
class ScriptedNetwork : public orvo_app::INetworkService {
 public:
  int send(const Params&, orvo_app::IHttpResponseCallback* cb, qtk::IExecutor*, int) override {
    requestCb = cb;
    // Requests and downloads draw from one counter, so an id passed to cancel belongs to only one
    // of them.
    requestId = ++lastId;
    return requestId;
  }
  int send(const Params&, orvo_app::IHttpReceiveCallback*, qtk::IExecutor*, int) override { return -1; }
  int send(const DownloadParams& params, orvo_app::IDownloadCallback* cb, qtk::IExecutor* executor, int tag) override {
    // Returns before anything is recorded, so refused sends don't count in downloads.
    if (refuse) return -1;
    downloads.push_back(params);
    // These checks sit in the network itself and so hold for every accepted download in the tests:
    // no executor is passed, and the tag is the download one.
    EXPECT_EQ(nullptr, executor);
    EXPECT_EQ(kDownloadCallerTag, tag);
    downloadCb = cb;
    downloadId = ++lastId;
    return downloadId;
  }
  // A request is reported as cancelled from inside this call and isn't listed in cancelled. Other
  // ids are listed, but only the latest download can report, as only its callback is kept. With
  // downloads 1 and 2 started, cancelling 1 is listed and stays silent, so tests cancel a download
  // before starting the next.
  void cancel(int id) override {
    if (id == requestId && requestCb != nullptr) {
      orvo_app::IHttpResponseCallback* cb = requestCb;
      // Cleared before the report, so a cancel made from within the callback doesn't report the
      // request twice.
      requestCb = nullptr;
      cb->OnFailure(id, -1, orvo_app::kNetErrorCancelled, "request cancel");
      return;
    }
    cancelled.push_back(id);
    if (reportCancel && id == downloadId && downloadCb != nullptr) fail(-1, orvo_app::kNetErrorCancelled);
  }
  orvo_app::NetStatus GetNetStatus() override { return orvo_app::kNetStatusReachable; }
  bool IsConnected() override { return true; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  std::string GetHost(const std::string&) override { return "http://r/"; }
  void cancelDownloadFile(const std::string& path) override { removedFiles.push_back(path); }
  int32_t networkType() override { return 0; }
  void addListener(orvo_app::INetworkTypeListener*) override {}
  void removeListener(orvo_app::INetworkTypeListener*) override {}

  // Needs a download that hasn't ended: succeed and fail null the callback, and it isn't checked
  // here.
  void progress(uint64_t received, uint64_t total) { downloadCb->OnProgress(received, total); }
  void succeed(int code) {
    orvo_app::HttpResponse r;
    r.req_id = lastId;
    r.code = code;
    orvo_app::IDownloadCallback* cb = downloadCb;
    // Nulled before the report and not after it: the report may lead to a new send that stores its
    // own callback, and clearing later would lose that one.
    downloadCb = nullptr;
    cb->OnSuccess(r);
  }
  // Takes the callback out first, as succeed does. HTTP code -1 together with kNetErrorCancelled
  // plays a cancel.
  void fail(int httpCode, int errCode) {
    orvo_app::HttpFailResponse f;
    f.req_id = lastId;
    f.http_code = httpCode;
    f.err_code = errCode;
    orvo_app::IDownloadCallback* cb = downloadCb;
    downloadCb = nullptr;
    cb->OnFailure(f);
  }

  int lastId = 0;
  int requestId = -1;
  int downloadId = -1;
  bool refuse = false;
  bool reportCancel = true;
  std::vector<DownloadParams> downloads;
  orvo_app::IDownloadCallback* downloadCb = nullptr;
  orvo_app::IHttpResponseCallback* requestCb = nullptr;
  std::vector<int> cancelled;
  std::vector<std::string> removedFiles;
};

struct Report {
  std::string what;
  uint64_t task = 0;
  int32_t code = 0;
  uint64_t received = 0;
  uint64_t total = 0;
};

// Checks the constant arguments on every report, so no test has to repeat it. It needs no lock
// because the tests run the executor on their own thread.
class RecordingObserver : public IFsDataDownloadObserver {
 public:
  void onDownloadFailed(uint64_t task, int32_t code, int32_t kind) override {
    EXPECT_EQ(kDownloadReportKind, kind);
    reports.push_back({"failed", task, code, 0, 0});
  }
  void onDownloadSucceeded(uint64_t task, int32_t kind, int32_t a, int32_t b) override {
    EXPECT_EQ(kDownloadReportKind, kind);
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    reports.push_back({"succeeded", task, 0, 0, 0});
  }
  void onDownloadProgress(uint64_t task, int32_t kind, uint64_t received, uint64_t total) override {
    EXPECT_EQ(kDownloadReportKind, kind);
    reports.push_back({"progress", task, 0, received, total});
  }
  std::vector<Report> reports;
};

// Accepts everything and records nothing; the tests using it look only at the task manager's
// counts. The cancel report is left to the interface's default.
class NullHttpObserver : public IFsDataHttpObserver {
 public:
  bool onProcessHttpData(uint64_t, RequestType, const std::string&, const uint8_t*, uint32_t) override { return true; }
  bool onProcessHttpError(uint64_t, RequestType, const std::string&, int32_t) override { return true; }
  bool onReceiveHttpData(uint64_t, RequestType, const std::string&, const uint8_t*, uint32_t) override { return true; }
};

class TaskManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.network = &net_;
    values_.defaultExecutorGetter = [this] { return static_cast<qtk::IExecutor*>(&executor_); };
    values_.downloadRetryEnabled = kDownloadRetryEnabled;
    Configure();
  }
  // Takes settings_ as they are now, so a test changes network or configuration before this call.
  // The wait bounds how long clearing stays with a download whose cancel is never reported.
  std::unique_ptr<FsDataTaskManager> Make(uint32_t destroyWaitMs = FsDataFileDownload::kDestroyWaitMs) {
    return std::make_unique<FsDataTaskManager>(settings_, destroyWaitMs);
  }
  // The values 11 and 22 differ so that a swap shows in the parameters sent. The scripted network
  // writes no file, so the path need not exist.
  FsDataDownloadStart Start() {
    FsDataDownloadStart s;
    s.value1 = 11;
    s.value2 = 22;
    s.url = "http://h/file.zip";
    s.path = "/tmp/fsdata_task_test_unused/file.zip";
    return s;
  }

  ScriptedNetwork net_;
  ManualExecutor executor_;
  // The data layer's configuration of the clients: values_ as set.
  void Configure() { settings_.configuration = std::make_shared<FsDataConfiguration>(values_); }
  FsDataConfigValues values_;
  FsDataClientSettings settings_;
  RecordingObserver observer_;
};

TEST_F(TaskManagerTest, RequestsAndDownloadsShareOneCounterAndTheParametersAreFilled) {
  NullHttpObserver http;  // outlives the task manager
  auto tasks = Make();
  EXPECT_EQ(1u, tasks->requestHttp(kRequestBmdTile, "{}", &http, nullptr, nullptr));
  // The download gets 2 because the request took 1, while the counts below are kept apart.
  EXPECT_EQ(2u, tasks->startDownload(Start(), &observer_));
  EXPECT_EQ(1u, tasks->requestCount());
  EXPECT_EQ(1u, tasks->downloadCount());
  ASSERT_EQ(1u, net_.downloads.size());
  const DownloadParams& d = net_.downloads[0];
  EXPECT_EQ("http://h/file.zip", d.url);
  EXPECT_EQ("/tmp/fsdata_task_test_unused/file.zip", d.path);
  // The two values of the start arrive in reverse order, 22 and then 11. The other three aren't
  // set by Start.
  EXPECT_EQ((std::vector<int32_t>{22, 11, 1, 1, 7}), std::vector<int32_t>(d.values, d.values + 5));

  // A refused first send gives 0; the task stays until the caches clear.
  net_.refuse = true;
  EXPECT_EQ(0u, tasks->startDownload(Start(), &observer_));
  EXPECT_EQ(2u, tasks->downloadCount());
  net_.refuse = false;
  // No network service: nothing is sent.
  settings_.network = nullptr;
  // The first manager was built with the network present, so a second one is needed to see the
  // null.
  auto offline = Make();
  EXPECT_EQ(0u, offline->startDownload(Start(), &observer_));
  settings_.network = &net_;
}

TEST_F(TaskManagerTest, ProgressIsReportedAboutOncePerPercent) {
  auto tasks = Make();
  const uint64_t task = tasks->startDownload(Start(), &observer_);
  const uint64_t total = 1000000;
  // Plays 1000 reports of a tenth of a percent each, and the executor runs only after the last, so
  // the thinning can't depend on when reports are delivered.
  for (uint64_t received = 1000; received <= total; received += 1000) net_.progress(received, total);
  executor_.runAll();
  ASSERT_FALSE(observer_.reports.empty());
  EXPECT_LE(observer_.reports.size(), 101u);
  uint64_t last = 0;
  for (const Report& r : observer_.reports) {
    EXPECT_EQ("progress", r.what);
    EXPECT_EQ(task, r.task);
    EXPECT_EQ(total, r.total);
    // One percent of 1000000 is 10000. The first report is measured from 0, so nothing may arrive
    // before 10000 bytes.
    EXPECT_GE(r.received - last, 10000u);
    last = r.received;
  }
  // The thinning must not swallow the final count, or a display would stop short of 100 percent.
  EXPECT_EQ(total, observer_.reports.back().received);

  // Below 100 bytes every report goes through.
  observer_.reports.clear();
  // Ends the first download; its success is cleared away below so that only the second download is
  // counted.
  net_.succeed(200);
  executor_.runAll();
  observer_.reports.clear();
  tasks->startDownload(Start(), &observer_);
  // One percent of 50 is 0 in whole numbers, so each of the five one-byte steps is enough for a
  // report.
  for (uint64_t received = 1; received <= 5; ++received) net_.progress(received, 50);
  executor_.runAll();
  EXPECT_EQ(5u, observer_.reports.size());
}

TEST_F(TaskManagerTest, OutcomesAndTheOneRetry) {
  struct Case {
    const char* name;
    bool retryEnabled;
    // Reports of the network interface, in turn: a positive number is a
    // failure with that HTTP code, a negative one a success with its
    // absolute value.
    std::vector<int> outcomes;
    std::vector<std::string> expected;
    size_t sends;
  };
  // A 404 gives 1027 whether the network calls it a success or a failure, and isn't retried. Other
  // failures give 1024. The 0 in "retry succeeds" is a failure with HTTP code 0, since only
  // negative numbers are successes. Sends count the first try and the retry together.
  const Case cases[] = {
      {"success", true, {-200}, {"succeeded"}, 1},
      {"success with 404", true, {-404}, {"failed:1027"}, 1},
      {"404 never retries", true, {404}, {"failed:1027"}, 1},
      {"500 retries once", true, {500, 500}, {"failed:1024"}, 2},
      {"retry succeeds", true, {0, -200}, {"succeeded"}, 2},
      {"no retry when off", false, {500}, {"failed:1024"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net_.downloads.clear();
    executor_.delays.clear();
    observer_.reports.clear();
    values_.downloadRetryEnabled = c.retryEnabled ? kDownloadRetryEnabled : 0;
    Configure();
    // Made anew for each case, after Configure, so that it gets the configuration with this case's
    // retry switch.
    auto tasks = Make();
    const uint64_t task = tasks->startDownload(Start(), &observer_);
    ASSERT_NE(0u, task);
    for (size_t i = 0; i < c.outcomes.size(); ++i) {
      // An outcome can be played only on an open download. For the second outcome this also proves
      // that the retry was sent.
      ASSERT_NE(nullptr, net_.downloadCb) << "no send for outcome " << i;
      if (c.outcomes[i] < 0) {
        net_.succeed(-c.outcomes[i]);
      } else {
        // The error code is the same for all the failures, so what tells 404 from the rest is the
        // HTTP code alone.
        net_.fail(c.outcomes[i], orvo_app::kNetErrorNoNetwork);
      }
      executor_.runAll();
      if (i + 1 < c.outcomes.size()) {
        // The failure was not reported; the resend waited 2 s.
        EXPECT_TRUE(observer_.reports.empty());
        // runAll has already run this delayed closure too, so the callback used in the next round
        // is that of the resend.
        EXPECT_EQ(kDownloadRetryDelayMs, executor_.delays.back());
      }
    }
    std::vector<std::string> got;
    for (const Report& r : observer_.reports) {
      EXPECT_EQ(task, r.task);
      got.push_back(r.what == "failed" ? "failed:" + std::to_string(r.code) : r.what);
    }
    EXPECT_EQ(c.expected, got);
    EXPECT_EQ(c.sends, net_.downloads.size());
    // A reported end removes the task whatever the outcome was, unlike a cancel or a refused send.
    EXPECT_EQ(0u, tasks->downloadCount());
  }
}

TEST_F(TaskManagerTest, CancelAndPauseReportNothingAndKeepTheTask) {
  auto tasks = Make();
  const uint64_t cancelled = tasks->startDownload(Start(), &observer_);
  const int cancelledId = net_.lastId;
  // Cancelled before the next download starts, because the scripted network reports a cancel only
  // to the latest one.
  tasks->cancelDownload(cancelled, true);
  const uint64_t paused = tasks->startDownload(Start(), &observer_);
  const int pausedId = net_.lastId;
  tasks->pauseDownload(paused);
  executor_.runAll();
  EXPECT_EQ((std::vector<int>{cancelledId, pausedId}), net_.cancelled);
  // Both downloads use the same path, yet it is listed once: the cancel with true asked for the
  // file to be removed, the pause did not.
  EXPECT_EQ(std::vector<std::string>{"/tmp/fsdata_task_test_unused/file.zip"}, net_.removedFiles);
  EXPECT_TRUE(observer_.reports.empty());
  EXPECT_EQ(2u, tasks->downloadCount());

  // A retry scheduled before a cancel does not send.
  const uint64_t retrying = tasks->startDownload(Start(), &observer_);
  net_.fail(500, orvo_app::kNetErrorNoNetwork);
  executor_.runAll();  // schedules the retry
  const size_t sends = net_.downloads.size();
  ASSERT_FALSE(executor_.delays.empty());
  tasks->cancelDownload(retrying, false);
  executor_.runAll();
  EXPECT_EQ(sends, net_.downloads.size());
  EXPECT_TRUE(observer_.reports.empty());
  tasks->clearDownloadTaskCache(false);
  EXPECT_EQ(0u, tasks->downloadCount());
}

TEST_F(TaskManagerTest, ClearingWaitsBoundedAndLateReportsReachNobody) {
  // A network that never reports a cancelled download: the wait ends at its
  // bound, and what the network reports afterwards reaches nobody.
  net_.reportCancel = false;
  // A short bound of 50 ms, because the clearing below has to wait it out in full.
  auto tasks = Make(50);
  tasks->startDownload(Start(), &observer_);
  // Kept so that the test can go on reporting to this download after the manager has let go of it.
  orvo_app::IDownloadCallback* late = net_.downloadCb;
  tasks->clearDownloadTaskCache(false);
  EXPECT_EQ(0u, tasks->downloadCount());
  net_.downloadCb = late;
  // The manager no longer counts the task, but its callback must still accept progress and an end
  // without passing them on.
  net_.progress(10, 100);
  net_.succeed(200);
  executor_.runAll();
  EXPECT_TRUE(observer_.reports.empty());

  // Reports already queued when the caches clear are dropped too.
  net_.reportCancel = true;
  tasks->startDownload(Start(), &observer_);
  // Only queued at this point. The closure runs after the clearing and must notice by itself that
  // its task is gone.
  net_.progress(10, 100);
  tasks->clearDownloadTaskCache(true);
  executor_.runAll();
  EXPECT_TRUE(observer_.reports.empty());

  // Request clients are cancelled and destroyed.
  NullHttpObserver http;
  tasks->requestHttp(kRequestBmdTile, "{}", &http, nullptr, nullptr);
  // The observer is declared after the manager and so is destroyed before it. Clearing the clients
  // here ends their use of it in time.
  tasks->clearHttpServicesCache();
  EXPECT_EQ(0u, tasks->requestCount());
}

}  // namespace
}  // namespace fsdata
