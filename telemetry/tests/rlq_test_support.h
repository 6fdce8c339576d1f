// Test doubles of the log-collection service's tests: a network service
// that records what it is asked and answers as a test tells it, a scratch
// record directory, and a wait on a condition with a generous bound.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "network/network_request.h"
#include "platform/tests/wait_until.h"
#include "telemetry/rlq_log_core.h"

namespace rlq_test {

constexpr auto kWaitBound = std::chrono::seconds(120);
// 2027-01-01 00:00:00 UTC in microseconds: the tests' wall clock.
constexpr int64_t kStartUs = 1798761600LL * 1000000;

// Runs `fn` on a core's worker after everything posted before, and waits
// for its end (Core: anything with post(fn, site)).
template <typename Core>
bool OnWorker(Core* core, std::function<void()> fn) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  if (!core->post(
          [&] {
            fn();
            done.set_value();
          },
          0)) {
    ADD_FAILURE() << "no worker";
    return false;
  }
  if (ended.wait_for(kWaitBound) == std::future_status::ready) return true;
  ADD_FAILURE() << "the worker did not run the step";
  return false;
}

inline std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The log core configuration most tests run with: up to ten files of 10 KiB
// each, named from the prefix "1.1.1.1", in <root>/rlq.
inline rlq::LogCore::Config StandardCoreConfig(const std::string& root) {
  rlq::LogCore::Config config;
  config.maxFileCount = 10;
  config.singleFileMaxSize = 10240;
  config.filePrefix = "1.1.1.1";
  config.recordDirectory = root + "/rlq";
  return config;
}

inline bool WaitUntil(const std::function<bool()>& done) { return engine_test::WaitUntil(done, kWaitBound); }

class ScratchDir {
 public:
  ScratchDir() : path_(orvo_app::testing::MakeScratchDir("rlq_test")) {}
  ~ScratchDir() { orvo_app::testing::RemoveScratchDir(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct SentRequest {
  orvo_app::INetworkService::RequestParams params;
  std::string body;
  orvo_app::IHttpResponseCallback* callback = nullptr;
  int callerTag = 0;
  int id = 0;
};

// Answers nothing by itself: the test answers through the recorded
// callback.
class FakeNetworkService : public orvo_app::INetworkService {
 public:
  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor*,
           int callerTag) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse) return -1;
    SentRequest sent;
    sent.params = params;
    sent.body.assign(reinterpret_cast<const char*>(params.body), params.bodyLength);
    sent.params.body = nullptr;  // borrowed during send only
    sent.callback = callback;
    sent.callerTag = callerTag;
    sent.id = nextId_++;
    sent_.push_back(sent);
    return sent.id;
  }
  int send(const RequestParams&, orvo_app::IHttpReceiveCallback*, qtk::IExecutor*, int) override { return -1; }
  int send(const DownloadParams&, orvo_app::IDownloadCallback*, qtk::IExecutor*, int) override { return -1; }
  void cancel(int requestId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.push_back(requestId);
  }
  orvo_app::NetStatus GetNetStatus() override { return orvo_app::kNetStatusReachable; }
  bool IsConnected() override { return true; }
  void RegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  void UnRegisterNetStatusObserver(orvo_app::INetStatusObserver*) override {}
  std::string GetHost(const std::string&) override { return std::string(); }
  void cancelDownloadFile(const std::string&) override {}
  int32_t networkType() override { return type.load(); }
  void addListener(orvo_app::INetworkTypeListener*) override {}
  void removeListener(orvo_app::INetworkTypeListener*) override {}

  std::vector<SentRequest> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  size_t sentCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.size();
  }
  std::vector<int> cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }

  // Network type code: 2 Wi-Fi, 3 ... 6 mobile, others none.
  std::atomic<int32_t> type{2};
  bool refuse = false;

 private:
  std::mutex mutex_;
  std::vector<SentRequest> sent_;
  std::vector<int> cancelled_;
  int nextId_ = 1;
};

}  // namespace rlq_test
