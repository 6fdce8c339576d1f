// Test support of the offline data manager: a provider whose busy and
// content user counts the test sets, and observers that record what they
// are told.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/provider/data_manager.h"
#include "map_data/provider/data_offline_manager.h"

namespace offline_test {

// The counts are public atomics, so a test can store a new value while another thread is inside
// one of the getters, without a lock.
class CountedProvider : public veld::DataManagerImp {
 public:
  // Adds the test's number to the count the base class keeps instead of replacing it: with busy at
  // 2 and a base count of 1 the answer is 3. The two content user counts are plain replacements,
  // so there the base class's own count does not show.
  int32_t getBusyCount() override { return busy.load() + DataManagerImp::getBusyCount(); }
  int32_t getLndsTileContentUserCount() override { return contentUsers.load(); }
  int32_t getSecondLndsTileContentUserCount() override { return secondContentUsers.load(); }

  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> contentUsers{0};
  std::atomic<int32_t> secondContentUsers{0};
};

// Keeps "before|after fileType ur action" lines.
class RecordingOfflineObserver : public veld::IOfflineObserver {
 public:
  void beforeUpdate(int32_t fileType, uint32_t urId, int32_t action) override { add("before", fileType, urId, action); }
  void afterUpdate(int32_t fileType, uint32_t urId, int32_t action) override { add("after", fileType, urId, action); }

  // Returns a copy made under the lock, so the caller can walk it while further notifications are
  // appended.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  // Joins the parts with single spaces in the order of the parameters: add("before", 8, 1100, 2)
  // keeps "before 8 1100 2". A test compares whole lines, so a change of order or separator breaks
  // its expectations.
  void add(const char* step, int32_t fileType, uint32_t urId, int32_t action) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(step) + " " + std::to_string(fileType) + " " + std::to_string(urId) + " " +
                     std::to_string(action));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Keeps "operation adcode kind" lines.
class RecordingErrorObserver : public veld::IOfflineErrorObserver {
 public:
  void onDataEngineNotMachted(int32_t adcode, int32_t kind) override { add("engine", adcode, kind); }
  void onDataOpenError(int32_t adcode, int32_t kind) override { add("open", adcode, kind); }
  void onDataParserError(int32_t adcode, int32_t kind) override { add("parser", adcode, kind); }
  void onDataNotMatched(int32_t adcode, int32_t kind) override { add("notmatched", adcode, kind); }
  void onDataOpenErrorInH(int32_t adcode, int32_t kind) override { add("openInH", adcode, kind); }

  std::vector<std::string> lines;

 private:
  // Appends without a lock, and lines is read directly; the callbacks and the test's reads must
  // therefore not overlap on different threads.
  void add(const char* what, int32_t adcode, int32_t kind) {
    lines.push_back(std::string(what) + " " + std::to_string(adcode) + " " + std::to_string(kind));
  }
};

}  // namespace offline_test
