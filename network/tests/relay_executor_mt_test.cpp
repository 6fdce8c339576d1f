// The relay's reports on a caller's executor: on its thread, in report order,
// and one terminal report even when a cancel races the host's success.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/network_service_manager.h"
#include "qtk/thread/executor.h"

namespace {

using lbs::network::NetworkResponseCallback;
using lbs::network::NetworkServiceManager;
using Params = orvo_app::INetworkService::RequestParams;
using DownloadParams = orvo_app::INetworkService::DownloadParams;

// A generous bound on waits for another thread: each wait returns as soon as its condition holds,
// so only a failing run spends the 60 seconds.
constexpr auto kBound = std::chrono::seconds(60);

// Plays the host side of the relay: it keeps each reporter and answers nothing itself, so a test
// decides when and on which thread a request ends.
class HoldingService : public lbs::network::INetworkRouteService {
 public:
  // The lock is needed because the tests send from the main thread, while take() may run on a host
  // thread.
  void send(const Params&, std::shared_ptr<NetworkResponseCallback> cb, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    held.push_back(std::move(cb));
  }
  void send(const DownloadParams&, std::shared_ptr<NetworkResponseCallback> cb, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    held.push_back(std::move(cb));
  }
  // Moves the reporter out and leaves a null pointer in its place, so the indexes of the others
  // stay as they were. Each index can be taken once, and i must be below the number of requests
  // sent.
  std::shared_ptr<NetworkResponseCallback> take(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(held[i]);
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<NetworkResponseCallback>> held;
};

class Recorder : public orvo_app::IHttpReceiveCallback {
 public:
  void OnReceive(orvo_app::HttpResponse& r) override { add("receive:" + r.body); }
  void OnSuccess(orvo_app::HttpResponse& r) override { add("success:" + std::to_string(r.code), true); }
  void OnFailure(int, int http, int err, const std::string&) override {
    add("failure:" + std::to_string(http) + ":" + std::to_string(err), true);
  }
  // The predicate looks at the counter, not at the notification, so a report that came before the
  // wait began still counts. Gives false if no terminal report came within kBound.
  bool waitTerminal() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kBound, [this] { return terminals_ > 0; });
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  int terminals() {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminals_;
  }

 private:
  // Event, thread id and terminal count change under one lock, so a reader that sees the terminal
  // count raised also finds the event that raised it.
  void add(std::string e, bool terminal = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    // Pushed together with the event, so threads_[i] is the thread that delivered events_[i].
    threads_.push_back(std::this_thread::get_id());
    if (terminal) ++terminals_;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
  int terminals_ = 0;
};

using FnClosure = qtk::FunctionClosure;

class ExecutorFixture : public ::testing::Test {
 protected:
  // Leaves the executor running and its thread id known before a test body starts.
  void SetUp() override {
    ASSERT_TRUE(executor_.Start());
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // The closure refers to locals of SetUp, which is why SetUp waits for it below. It notifies
    // while holding the lock, so the waiter cannot go on and destroy cv during the call.
    executor_.Post(new FnClosure([&] {
                     std::lock_guard<std::mutex> lock(m);
                     executorThread_ = std::this_thread::get_id();
                     done = true;
                     cv.notify_all();
                   }),
                   0);
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, kBound, [&] { return done; }));
  }
  void TearDown() override { Stop(); }
  // May be called more than once: a test stops the executor early to count reports, and TearDown
  // then finds stopped_ set and returns.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    // Everything posted before runs first.
    qtk::TaskResult r = executor_.Post(new FnClosure([] {}), 0);
    // The wait comes before Quit, so the tasks queued ahead of the empty one have run by the time
    // the looper is told to end.
    if (r.handle() != nullptr) r.handle()->Wait(qtk::kWaitForever);
    executor_.GetLooper()->Quit();
    executor_.Join();
  }
  qtk::ExecutorThread executor_{"net-relay-mt"};
  std::thread::id executorThread_;
  bool stopped_ = false;
};

TEST_F(ExecutorFixture, ReportsRunOnTheExecutorInOrder) {
  NetworkServiceManager relay;
  HoldingService service;
  relay.registerRoute("http://h/p/", &service);
  Recorder rec;
  Params p;
  p.url = "http://h/p/?x";
  int id = relay.send(p, static_cast<orvo_app::IHttpReceiveCallback*>(&rec), &executor_, 0);
  // A new relay gives its first request the id 1.
  ASSERT_EQ(1, id);
  std::shared_ptr<NetworkResponseCallback> cb = service.take(0);
  // The host reports from a thread of its own.
  std::thread host([cb] {
    for (int i = 0; i < 50; ++i) {
      orvo_app::HttpResponse part;
      part.body = std::to_string(i);
      cb->onReceiveBody(part);
    }
    orvo_app::HttpResponse done;
    done.code = 200;
    cb->onSuccess(done);
  });
  // After the join all reports were made, but the executor may still be running them, hence the
  // wait that follows.
  host.join();
  cb.reset();
  ASSERT_TRUE(rec.waitTerminal());
  std::vector<std::string> events = rec.events();
  // 50 body pieces and one success make 51. The success was reported last, so in report order
  // nothing can be missing once it is recorded. A wrong count ends the test here, before
  // events[50] is read.
  ASSERT_EQ(51u, events.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ("receive:" + std::to_string(i), events[i]);
  EXPECT_EQ("success:200", events[50]);
  for (std::thread::id t : rec.threads()) EXPECT_EQ(executorThread_, t);
}

TEST_F(ExecutorFixture, CancelRacingSuccessGivesOneTerminalReport) {
  NetworkServiceManager relay;
  HoldingService service;
  relay.registerRoute("http://h/p/", &service);
  constexpr int kRequests = 40;
  std::vector<std::unique_ptr<Recorder>> recs;
  std::vector<int> ids;
  Params p;
  p.url = "http://h/p/";
  // All requests are sent before the host thread starts, so take(i) finds a reporter for every i.
  for (int i = 0; i < kRequests; ++i) {
    // The relay gets a bare pointer to the recorder; the unique_ptr keeps that address fixed while
    // the vector grows.
    recs.push_back(std::make_unique<Recorder>());
    ids.push_back(relay.send(p, static_cast<orvo_app::IHttpReceiveCallback*>(recs.back().get()), &executor_, 0));
  }
  std::thread host([&] {
    for (int i = 0; i < kRequests; ++i) {
      std::shared_ptr<NetworkResponseCallback> cb = service.take(i);
      orvo_app::HttpResponse done;
      done.code = 200;
      cb->onSuccess(done);
    }
  });
  // Runs against the host thread's successes. Which side wins may differ from request to request,
  // so the test checks how many terminal reports came, not which kind.
  for (int id : ids) relay.cancel(id);
  host.join();
  for (auto& rec : recs) {
    ASSERT_TRUE(rec->waitTerminal());
  }
  // Drain the executor, then count.
  Stop();
  // waitTerminal() returns at the first terminal report, so a second one could still be queued
  // then. Stop() has run the queue empty, so a duplicate would show here as 2.
  for (auto& rec : recs) {
    EXPECT_EQ(1, rec->terminals());
    for (std::thread::id t : rec->threads()) EXPECT_EQ(executorThread_, t);
  }
  EXPECT_EQ(0u, relay.liveRequests());
  ASSERT_TRUE(executor_.IsJoined());
}

}  // namespace
