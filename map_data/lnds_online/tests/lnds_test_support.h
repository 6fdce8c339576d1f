// Test doubles of the lane-level online service: a main thread whose tasks
// the test runs (recording their delays), a network service that records
// what is sent and lets the test answer, a clock the test moves, and the
// encoders of traffic answers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_data/lnds_blob/lnds_traffic_messages.h"
#include "map_data/lnds_online/lnds_online_service.h"
#include "map_data/lnds_online/lnds_online_service_define.h"
#include "qtk/thread/executor.h"

namespace lnds_test {

// Runs every closure at once on the posting thread.
class InlineExecutor : public qtk::IExecutor {
 public:
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t) override {
    closure->Run();
    return qtk::TaskResult(nullptr, true);
  }
};

class ManualThread : public veld::lnds::ILndsMainThread {
 public:
  struct Task {
    std::function<void()> run;
    uint32_t delayMs;
  };
  bool post(std::function<void()> task, uint32_t delayMs) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return false;
    tasks_.push_back({std::move(task), delayMs});
    delays.push_back(delayMs);
    return true;
  }
  qtk::IExecutor* executor() override { return &executor_; }
  void quitAndWait() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    tasks_.clear();
  }
  // What is queued runs first, then the task, all on the calling thread.
  bool runAndWait(std::function<void()> task, uint32_t) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return false;
    }
    runAll();
    task();
    return true;
  }
  // Runs the queued tasks (and those they post) in order; their number.
  int runAll() {
    int count = 0;
    while (true) {
      Task task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return count;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task.run();
      ++count;
    }
  }
  size_t queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

  std::vector<uint32_t> delays;

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool ended_ = false;
  InlineExecutor executor_;
};

struct SentRequest {
  uint64_t id;
  int32_t type;
  std::string param;
  fsdata::IFsDataHttpObserver* listener;
};

// Records what is sent; ids count from 30001 (0 when `refuse` is set).
class FakeNetwork : public veld::lnds::ILndsNetworkService {
 public:
  explicit FakeNetwork(std::vector<SentRequest>* sent) : sent_(sent) {}
  void setProject(const std::string& value) override { project = value; }
  uint64_t sendRequest(int32_t type, const std::string& param, fsdata::IFsDataHttpObserver* listener) override {
    if (refuse) return 0;
    const uint64_t id = ++next_;
    sent_->push_back({id, type, param, listener});
    return id;
  }
  bool cancelRequest(uint64_t) override { return true; }
  bool cancelAllRequests() override {
    ++cancelAll;
    return true;
  }
  void clearCaches(bool) override {}
  uint64_t startDownload(const fsdata::FsDataDownloadStart&, fsdata::IFsDataDownloadObserver*) override { return 0; }
  bool pauseDownload(uint64_t) override { return false; }
  bool cancelDownload(uint64_t, bool) override { return false; }
  bool unzipFile(uint32_t, const std::string&, const std::string&, fsdata::FsDataUnzipListener*) override {
    return false;
  }

  std::string project;
  bool refuse = false;
  int cancelAll = 0;

 private:
  std::vector<SentRequest>* sent_;
  uint64_t next_ = veld::lnds::kLndsRequestIdBase;
};

// A clock the test moves (milliseconds), both wall and monotonic.
struct TestClock {
  uint64_t nowMs = 1700000000000ull;
  veld::lnds::LndsClock clock() {
    veld::lnds::LndsClock out;
    out.wallMs = [this] { return nowMs; };
    out.monotonicMs = [this] { return nowMs; };
    return out;
  }
};

// A 200 answer: one item holding a traffic list of `records`.
inline std::string TrafficAnswer(const std::vector<veld::lnds::TmcRecordValues>& records, uint32_t code = 200) {
  std::string list;
  EXPECT_TRUE(veld::lnds::EncodeLndsTmcTileList(records, list));
  std::string body;
  EXPECT_TRUE(veld::lnds::EncodeLndsTileResponse(code, {list}, body));
  return body;
}

inline std::vector<uint32_t> IdsOf(const SentRequest& request) {
  veld::lnds::LndsTileRequestParam param;
  veld::lnds::LndsRequestParamFromText(request.param, param);
  return param.tile_id_list.items();
}

}  // namespace lnds_test
