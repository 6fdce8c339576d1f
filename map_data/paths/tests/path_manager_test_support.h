// Test support of the path configuration: a data provider that counts the
// calls the path configuration makes and can hold its large data check, and
// a launch recorder that keeps the milestones it is given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/engine/launch_recorder.h"
#include "map_data/provider/data_manager.h"

namespace path_test {

class CountingProvider : public veld::DataManagerImp {
 public:
  explicit CountingProvider(veld::DataSource source) {
    if (source != veld::DATA_SOURCE_SD) create(source, 0);
  }

  bool refreshPath() override {
    ++refreshes;
    return true;
  }
  bool checkAndRemoveLargeOnlineData() override {
    ++checks;
    if (onCheck) onCheck();
    return true;
  }

  std::atomic<int32_t> refreshes{0};
  std::atomic<int32_t> checks{0};
  // Runs inside the large data check, on the check's thread.
  std::function<void()> onCheck;
};

// A gate that one thread opens and others wait at.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class RecordingLaunchRecorder : public data_engine::ILaunchRecorder {
 public:
  RecordingLaunchRecorder() { data_engine::setLaunchRecorder(this); }
  ~RecordingLaunchRecorder() override { data_engine::setLaunchRecorder(nullptr); }

  void record(int64_t /*timeMs*/, int32_t codeA, int32_t codeB, const char* key, const char* group, int32_t r1,
              int32_t r2, int32_t r3) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::to_string(codeA) + "," + std::to_string(codeB) + "," + key + "," + group + "," +
                     std::to_string(r1 + r2 + r3));
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace path_test
