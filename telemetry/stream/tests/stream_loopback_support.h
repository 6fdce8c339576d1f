// Test helpers of the stream module's concurrent tests: a log that several
// threads write, a network service that forwards sends to the SDK network
// service (the host's proxy stand-in, to a loopback server) with a settable
// status, a clock several threads read, and running code on a thread.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "network/network_request.h"
#include "network/network_service_manager.h"
#include "platform/tests/wait_until.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/stream/stream_services.h"

namespace stream_test {

// Bound of every wait (a loaded machine is slow, never this slow).
inline constexpr auto kWaitBound = std::chrono::seconds(120);

inline bool WaitUntil(const std::function<bool()>& done) { return engine_test::WaitUntil(done, kWaitBound); }

// Runs `work` on `thread` behind what is queued there and waits for it.
inline bool RunOn(orvo_app::FastMessageThread* thread, const std::function<void()>& work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  auto task = std::make_unique<orvo_app::FunctionTask>([work, done] {
    work();
    done->set_value();
  });
  if (!thread->post(task.get())) return false;
  task.release();  // the thread owns it now
  return finished.wait_for(kWaitBound) == std::future_status::ready;
}

class LockedLog : public rlq::IRlqLog {
 public:
  void log(int, int, uint64_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    all_ += text;
    all_ += "\n";
  }
  void wlog(int, int, uint64_t, const char*, const char*, const char*, int, const char16_t*, ...) override {}
  void record(int, int, const char*, const char*, const char*, const char*, const char*, const char*, ...) override {}
  void wrecord(int, int, const char*, const char*, const char*, const char*, const char*, const char16_t*,
               ...) override {}
  [[noreturn]] void fatal(int, int, int, int, int, const char*, ...) override { abort(); }
  [[noreturn]] void wfatal(int, int, int, int, int, const char16_t*, ...) override { abort(); }

  bool any(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_.find(part) != std::string::npos;
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }
  int count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t at = all_.find(part); at != std::string::npos; at = all_.find(part, at + 1)) ++n;
    return n;
  }

 private:
  std::mutex mutex_;
  std::string all_;
};

// Forwards requests to `relay`; the status and connection are the test's.
class ForwardingNetService : public orvo_app::INetworkService {
 public:
  explicit ForwardingNetService(lbs::network::NetworkServiceManager* relay) : relay_(relay) {}
  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor* executor,
           int tag) override {
    return relay_->send(params, callback, executor, tag);
  }
  int send(const RequestParams& params, orvo_app::IHttpReceiveCallback* callback, qtk::IExecutor* executor,
           int tag) override {
    return relay_->send(params, callback, executor, tag);
  }
  int send(const DownloadParams& params, orvo_app::IDownloadCallback* callback, qtk::IExecutor* executor,
           int tag) override {
    return relay_->send(params, callback, executor, tag);
  }
  void cancel(int id) override { relay_->cancel(id); }
  orvo_app::NetStatus GetNetStatus() override { return status.load(); }
  bool IsConnected() override { return true; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver*) override { registered.fetch_add(1); }
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver*) override { registered.fetch_sub(1); }
  std::string GetHost(const std::string& key) override { return relay_->GetHost(key); }
  void cancelDownloadFile(const std::string& path) override { relay_->cancelDownloadFile(path); }
  int32_t networkType() override { return relay_->networkType(); }
  void addListener(orvo_app::INetworkTypeListener* listener) override { relay_->addListener(listener); }
  void removeListener(orvo_app::INetworkTypeListener* listener) override { relay_->removeListener(listener); }

  std::atomic<orvo_app::NetStatus> status{orvo_app::kNetStatusWiFi};
  std::atomic<int> registered{0};

 private:
  lbs::network::NetworkServiceManager* relay_;
};

// A wall clock the test moves while the recorder's thread reads it.
struct SharedClock {
  std::shared_ptr<std::atomic<uint64_t>> now = std::make_shared<std::atomic<uint64_t>>(0);
  uint64_t operator()() const { return now->load(); }
};

}  // namespace stream_test
