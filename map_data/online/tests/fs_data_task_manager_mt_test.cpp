// Downloads through the whole network path: the task manager, the relay,
// the SDK network service and the host network proxy (libcurl) against the
// loopback tile server. The executor of the downloads records the delays it
// is asked for and runs everything at once, so the 2 s retry is checked
// without waiting for it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_data/archive/fs_data_unzipper.h"
#include "map_data/archive/tests/zip_test_support.h"
#include "map_data/online/fs_data_task_manager.h"
#include "map_data/online/tests/loopback_network_support.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/tests/event_log.h"
#include "qtk/thread/executor.h"

namespace fsdata {
namespace {

// An upper limit for a run that has gone wrong, not a delay. The waits return as soon as their
// condition holds.
constexpr auto kBound = std::chrono::seconds(120);
// Must not be lower than the number of downloads a test holds open together; the cancel, pause and
// clear test holds three.
constexpr uint32_t kHostWorkers = 4;

using FnClosure = qtk::FunctionClosure;

// Forwards to a real executor thread with no delay and records the delays
// asked for.
class DelayRecordingExecutor : public qtk::IExecutor {
 public:
  explicit DelayRecordingExecutor(qtk::IExecutor* target) : target_(target) {}
  // The delay is recorded before the closure is handed on, so it's already in the list when the
  // closure runs. The lock is released first, which keeps the target's Post from running under it.
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delayMs) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delays_.push_back(delayMs);
    }
    return target_->Post(closure, 0);
  }
  // Returns a copy taken under the lock, since posts may come from other threads while the test
  // reads.
  std::vector<uint32_t> delays() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delays_;
  }

 private:
  qtk::IExecutor* target_;
  std::mutex mutex_;
  std::vector<uint32_t> delays_;
};

// One shape for the three kinds of report; fields that a kind doesn't have stay 0.
struct Report {
  std::string what;
  uint64_t task = 0;
  int32_t code = 0;
  uint64_t received = 0;
  uint64_t total = 0;
};

class RecordingObserver : public IFsDataDownloadObserver {
 public:
  void onDownloadFailed(uint64_t task, int32_t code, int32_t) override { add({"failed", task, code, 0, 0}); }
  void onDownloadSucceeded(uint64_t task, int32_t, int32_t, int32_t) override { add({"succeeded", task, 0, 0, 0}); }
  void onDownloadProgress(uint64_t task, int32_t, uint64_t received, uint64_t total) override {
    add({"progress", task, 0, received, total});
  }
  // Waits until a report satisfies `match`.
  bool waitFor(const std::function<bool(const Report&)>& match) { return log_.waitFor(match); }
  // Ends on a success or failure of whichever task. A test that starts a second download has to
  // wait by task number instead.
  bool waitForEnd() {
    return waitFor([](const Report& r) { return r.what != "progress"; });
  }
  std::vector<Report> reports() { return log_.events(); }

 private:
  void add(Report r) { log_.add(std::move(r)); }
  qtk_test::EventLog<Report> log_;
};

// A download callback for the relay's own download form.
class DownloadRecorder : public orvo_app::IDownloadCallback {
 public:
  // Keeps the latest count only; the waiting test just needs to know that the transfer is past its
  // first byte.
  void OnProgress(uint64_t received, uint64_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ = received;
    cv_.notify_all();
  }
  void OnSuccess(orvo_app::HttpResponse&) override { end("success", 0); }
  void OnFailure(orvo_app::HttpFailResponse& f) override { end("failure", f.err_code); }
  bool waitForBytes() {
    // The condition is tested before the first sleep, so progress that came before this call isn't
    // missed.
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kBound, [&] { return received_ > 0; });
  }
  bool waitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kBound, [&] { return !ends_.empty(); });
  }
  std::vector<std::string> ends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }

 private:
  void end(const char* what, int err) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ends are appended, not overwritten, so a second report of the same download would show up as
    // a second entry. A cancel reads "failure:7".
    ends_.push_back(std::string(what) + ":" + std::to_string(err));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t received_ = 0;
  std::vector<std::string> ends_;
};

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that doesn't exist gives the same empty list as an empty one, so a check for no
  // entries covers both. Names of subdirectories are listed, but their contents are not.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// A file that can't be opened gives an empty string, so compare only with content that isn't empty
// when the file has to exist.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Waits (bounded) until the host stand-in ended every request.
bool WaitForHostIdle() {
  const auto until = std::chrono::steady_clock::now() + kBound;
  // Polls every 2 ms, because the counter is only read here and nothing wakes the waiter. False
  // means that requests were still running at the bound.
  while (lbs::network::liveProxyRequests() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class DownloadLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server comes first because the relay and the route below need its base URL.
    ASSERT_TRUE(server_.start());
    // mkdtemp writes the final name into this buffer, so it has to be a writable array. Each test
    // gets a directory of its own, which lets the checks on DirEntries(dir_) count exact entries.
    char pattern[] = "/tmp/fsdata_download_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    relay_ = online_loopback_test::StartNetworkService(server_.baseUrl());
    // Every path of the server is served by the SDK network service.
    relay_->registerRoute(server_.baseUrl(), lbs::network::getOrvoNetworkService());
    host_network::HostNetworkOptions options;
    options.workers = kHostWorkers;  // the held downloads of one test at once
    host_ = std::make_unique<host_network::InstalledHostNetwork>(options);
    ASSERT_TRUE(thread_.Start());
    settings_.network = relay_;
    values_.defaultExecutorGetter = [this] { return static_cast<qtk::IExecutor*>(&executor_); };
    values_.downloadRetryEnabled = kDownloadRetryEnabled;
    // Has to follow the assignments to values_, since the configuration is built from them as they
    // are now.
    Configure();
  }
  // The order matters. The task manager goes first, while the relay, the host and the executor
  // still work and can finish its cancels. Held bodies are then released and the host is taken
  // down. Drain runs what these steps posted, and only after that may the thread quit, because
  // Drain waits on it.
  void TearDown() override {
    tasks_.reset();
    server_.releaseHeld();
    host_.reset();
    Drain();
    thread_.GetLooper()->Quit();
    thread_.Join();
    server_.stop();
    // Removes plain files only, and rmdir needs an empty directory. A test that creates
    // subdirectories must remove them itself.
    for (const std::string& name : DirEntries(dir_)) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  // Everything posted to the executor so far has run.
  void Drain() {
    // Posts straight to the thread, so the recorded delays aren't touched. The recording executor
    // forwards to this same thread without delay, so its earlier closures come before the empty
    // one. Work that they post in turn may come after it.
    qtk::TaskResult r = thread_.Post(new FnClosure([] {}), 0);
    if (r.handle() != nullptr) r.handle()->Wait(qtk::kWaitForever);
  }
  FsDataTaskManager& Tasks() {
    // Created on first use, so a test can still change values_ and call Configure before its first
    // download.
    if (tasks_ == nullptr) tasks_ = std::make_unique<FsDataTaskManager>(settings_);
    return *tasks_;
  }
  // Gives the task number, or 0 if the download could not be started. The downloads of a test
  // share one observer and are told apart by this number.
  uint64_t Download(const std::string& path, const std::string& name) {
    FsDataDownloadStart start;
    start.url = server_.baseUrl() + path;
    start.path = dir_ + "/" + name;
    return Tasks().startDownload(start, &observer_);
  }

  host_network::LoopbackTileServer server_;
  std::string dir_;
  lbs::network::NetworkServiceManager* relay_ = nullptr;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  qtk::ExecutorThread thread_{"download-test"};
  // Keeps a plain pointer to thread_, so thread_ is declared before it and destroyed after it.
  DelayRecordingExecutor executor_{&thread_};
  // The data layer's configuration of the clients: values_ as set.
  void Configure() { settings_.configuration = std::make_shared<FsDataConfiguration>(values_); }
  FsDataConfigValues values_;
  FsDataClientSettings settings_;
  RecordingObserver observer_;
  // Declared after the observer, the settings and the executor that it uses, so it is destroyed
  // before them even without the reset in TearDown.
  std::unique_ptr<FsDataTaskManager> tasks_;
};

TEST_F(DownloadLoopback, WholeBodyLandsAtTheDestinationWithProgress) {
  host_network::LoopbackRoute route;
  route.body.resize(3 * 1024 * 1024);
  // Neighbouring bytes differ by 1 or 2: indexes 1, 2 and 3 give 131, 262 and 393, shifted right
  // by 7 to 1, 2 and 3. A chunk that lands a few bytes off then shows in the comparison, which a
  // constant body would hide.
  for (size_t i = 0; i < route.body.size(); ++i) route.body[i] = static_cast<char>((i * 131) >> 7);
  server_.setRoute("/files/map.bin", route);
  const uint64_t task = Download("/files/map.bin", "map.bin");
  ASSERT_NE(0u, task);
  ASSERT_TRUE(observer_.waitForEnd());
  // Lets reports posted behind the end arrive before the log is read, so the check on the last
  // entry also shows that nothing followed the success.
  Drain();
  const std::vector<Report> reports = observer_.reports();
  ASSERT_EQ("succeeded", reports.back().what);
  EXPECT_EQ(task, reports.back().task);
  uint64_t last = 0;
  // Leaves out the last entry, the success. As last starts at 0, the first progress must already
  // count some bytes, and repeated counts fail.
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_EQ("progress", reports[i].what);
    EXPECT_EQ(route.body.size(), reports[i].total);
    EXPECT_GT(reports[i].received, last);
    last = reports[i].received;
  }
  // At most 101 progress reports, about one per percent, plus the success.
  EXPECT_LE(reports.size(), 102u);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print two bodies of 3 MiB.
  EXPECT_TRUE(ReadFile(dir_ + "/map.bin") == route.body);
  // The destination is the only entry, so no temporary file was left beside it.
  EXPECT_EQ(std::vector<std::string>{"map.bin"}, DirEntries(dir_));
  EXPECT_EQ(0u, Tasks().downloadCount());
}

// Has neither lock nor wait: the test reads finished right after unzipFile returns, which relies
// on the report being made within that call.
class UnzipOutcome : public FsDataUnzipListener {
 public:
  bool shouldCreateFile(uint32_t, const std::string&) override { return true; }
  void onUnzipProgress(uint32_t, int64_t) override {}
  void onUnzipFinished(uint32_t id, bool ok, bool) override {
    finished.push_back(std::to_string(id) + (ok ? ":ok" : ":failed"));
  }
  std::vector<std::string> finished;
};

TEST_F(DownloadLoopback, DownloadedArchiveUnpacks) {
  const std::string zipPath = dir_ + "/source.zip";
  ASSERT_TRUE(fsdata_test::WriteZip(zipPath, {{"city/a.txt", "alpha"}, {"city/b/c.txt", "gamma"}}));
  host_network::LoopbackRoute route;
  route.body = ReadFile(zipPath);
  // Removes the source archive, so what is unpacked below can only come from the download.
  unlink(zipPath.c_str());
  server_.setRoute("/files/city.zip", route);
  ASSERT_NE(0u, Download("/files/city.zip", "city.zip"));
  ASSERT_TRUE(observer_.waitForEnd());
  ASSERT_EQ("succeeded", observer_.reports().back().what);
  UnzipOutcome outcome;
  Tasks().unzipFile(9, dir_ + "/city.zip", dir_ + "/out", &outcome);
  EXPECT_EQ(std::vector<std::string>{"9:ok"}, outcome.finished);
  EXPECT_EQ("alpha", ReadFile(dir_ + "/out/city/a.txt"));
  EXPECT_EQ("gamma", ReadFile(dir_ + "/out/city/b/c.txt"));
  // A damaged download is refused as a whole (it cannot be opened: no
  // report, nothing written).
  route.body.resize(route.body.size() / 2);
  server_.setRoute("/files/city.zip", route);
  ASSERT_NE(0u, Download("/files/city.zip", "half.zip"));
  // Waits for task 2 by number, the second download of this manager. The success of task 1 is
  // already in the log and would satisfy a wait for just any end.
  ASSERT_TRUE(observer_.waitFor([](const Report& r) { return r.what == "succeeded" && r.task == 2; }));
  Tasks().unzipFile(10, dir_ + "/half.zip", dir_ + "/out2", &outcome);
  EXPECT_EQ(std::vector<std::string>{"9:ok"}, outcome.finished);
  EXPECT_TRUE(DirEntries(dir_ + "/out2").empty());
  // Files first, then directories from the innermost outwards, because rmdir refuses one that
  // isn't empty. If /out2 was never created, its rmdir simply fails.
  for (const char* p : {"/out/city/b/c.txt", "/out/city/a.txt"}) unlink((dir_ + p).c_str());
  for (const char* p : {"/out/city/b", "/out/city", "/out", "/out2"}) rmdir((dir_ + p).c_str());
}

TEST_F(DownloadLoopback, ServerErrorRetriesOnceAfterTwoSecondsThenFails) {
  host_network::LoopbackRoute broken;
  broken.status = 500;
  broken.body = "down";
  server_.setRoute("/files/broken.bin", broken);
  host_network::LoopbackRoute missing;
  missing.status = 404;
  server_.setRoute("/files/missing.bin", missing);

  const uint64_t task = Download("/files/broken.bin", "broken.bin");
  ASSERT_TRUE(observer_.waitForEnd());
  Drain();
  std::vector<Report> reports = observer_.reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("failed", reports[0].what);
  EXPECT_EQ(task, reports[0].task);
  EXPECT_EQ(kDownloadErrorFailed, reports[0].code);
  // Two requests but one report: the first 500 led to the retry and stayed silent, the second was
  // reported.
  EXPECT_EQ(2u, server_.requests().size());
  const std::vector<uint32_t> delays = executor_.delays();
  // Other posts are recorded with their own delays, so the test counts the entries equal to the
  // retry delay and doesn't compare the whole list.
  EXPECT_EQ(1, std::count(delays.begin(), delays.end(), kDownloadRetryDelayMs));

  // 404 is reported at once, without a retry.
  const uint64_t notFound = Download("/files/missing.bin", "missing.bin");
  ASSERT_TRUE(observer_.waitFor([&](const Report& r) { return r.task == notFound; }));
  Drain();
  reports = observer_.reports();
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(kDownloadErrorNotFound, reports[1].code);
  // The count covers the whole test: two requests for broken.bin and one for missing.bin.
  EXPECT_EQ(3u, server_.requests().size());
  EXPECT_TRUE(DirEntries(dir_).empty());
  EXPECT_EQ(0u, Tasks().downloadCount());
}

TEST_F(DownloadLoopback, CancelPauseAndClearMidBodyLeaveNoFile) {
  host_network::LoopbackRoute held;
  held.body = std::string(64 * 1024, 'h');
  held.chunkBytes = 4096;
  // The body is 16 chunks of 4096 bytes. The rest is held back after the first one, which keeps a
  // download reliably in mid-body until releaseHeld.
  held.holdAfterFirstChunk = true;
  server_.setRoute("/files/held.bin", held);

  const uint64_t cancelled = Download("/files/held.bin", "cancelled.bin");
  const uint64_t paused = Download("/files/held.bin", "paused.bin");
  const uint64_t cleared = Download("/files/held.bin", "cleared.bin");
  for (uint64_t task : {cancelled, paused, cleared}) {
    ASSERT_NE(0u, task);
    // Each download must have received bytes before the calls below; otherwise they could meet a
    // transfer that hadn't begun, with no temporary file to remove.
    ASSERT_TRUE(observer_.waitFor([task](const Report& r) { return r.task == task && r.received > 0; }));
  }
  Tasks().cancelDownload(cancelled, true);
  Tasks().pauseDownload(paused);
  // Cancelled and paused downloads stay until the caches are cleared.
  Drain();
  EXPECT_EQ(3u, Tasks().downloadCount());
  // The temporary files of the cancelled and paused downloads are gone
  // with their cancel; the third is still being written.
  EXPECT_EQ(1u, DirEntries(dir_).size());
  Tasks().clearDownloadTaskCache(false);
  // Clearing also drops the two tasks that were already cancelled and paused, and stops the third,
  // which was still running.
  EXPECT_EQ(0u, Tasks().downloadCount());
  EXPECT_TRUE(DirEntries(dir_).empty());
  // The host stopped all three transfers while the bodies are still held.
  ASSERT_TRUE(WaitForHostIdle());
  server_.releaseHeld();
  Drain();
  EXPECT_TRUE(DirEntries(dir_).empty());
  // Neither cancel, pause nor clear is reported to the observer, and releasing the bodies
  // afterwards doesn't bring a late end.
  for (const Report& r : observer_.reports()) EXPECT_EQ("progress", r.what);
}

TEST_F(DownloadLoopback, RelayDownloadCancelledMidBodyReportsOnce) {
  host_network::LoopbackRoute held;
  held.body = std::string(64 * 1024, 'r');
  held.chunkBytes = 4096;
  held.holdAfterFirstChunk = true;
  server_.setRoute("/files/relay.bin", held);
  DownloadRecorder recorder;
  orvo_app::INetworkService::DownloadParams params;
  params.url = server_.baseUrl() + "/files/relay.bin";
  params.path = dir_ + "/relay.bin";
  // Goes to the relay directly, without a task manager, so the cancel is visible as a report here.
  // The null executor leaves the recorder to be called on a thread of the network side, hence its
  // lock.
  const int id = relay_->send(params, &recorder, nullptr, kDownloadCallerTag);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(recorder.waitForBytes());
  relay_->cancel(id);
  // The test leaves only after the end report, because the recorder is a local object that the
  // network still points to.
  ASSERT_TRUE(recorder.waitForEnd());
  EXPECT_TRUE(DirEntries(dir_).empty());
  // The host stopped the transfer: it ends while the body is still held.
  ASSERT_TRUE(WaitForHostIdle());
  server_.releaseHeld();
  // Comparing the whole list shows that releasing the rest of the body didn't add a second end.
  EXPECT_EQ(std::vector<std::string>{"failure:7"}, recorder.ends());
  EXPECT_TRUE(DirEntries(dir_).empty());
}

}  // namespace
}  // namespace fsdata
