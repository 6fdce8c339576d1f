// Test helpers of the operation records: a record stream that keeps what
// it is handed (thread-safe) and answers as told.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "telemetry/stream/stream_types.h"

namespace opt_test {

class KeepingStream : public orvo_app::IOrvoRecordStream {
 public:
  struct Recorded {
    uint16_t mainType;
    uint16_t subType;
    std::string bytes;
  };

  bool setMainTypeStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>&) override { return true; }
  bool setCustomUploadInfo(uint16_t, uint16_t, const orvo_app::OrvoStreamUploadInfo&) override { return true; }
  // Copies the bytes, as the recorder does; refuses above `limit`.
  bool record(uint16_t mainType, uint16_t subType, char* data, uint32_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size > limit) return false;
    records.push_back({mainType, subType, std::string(data, size)});
    return true;
  }
  void triggerUpload(uint16_t mainType, uint16_t subType) override {
    std::lock_guard<std::mutex> lock(mutex_);
    uploads.emplace_back(mainType, subType);
  }
  void triggerDiskUpload(uint16_t, uint16_t) override {}
  void triggerNewStreamFile(uint16_t mainType, uint16_t subType) override {
    std::lock_guard<std::mutex> lock(mutex_);
    newFiles.emplace_back(mainType, subType);
  }

  std::vector<Recorded> takeRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(records);
  }

  // The recorder's own payload limit (its refusals reach the caller).
  uint32_t limit = UINT32_MAX;
  std::vector<Recorded> records;
  std::vector<std::pair<uint16_t, uint16_t>> uploads;
  std::vector<std::pair<uint16_t, uint16_t>> newFiles;

 private:
  std::mutex mutex_;
};

}  // namespace opt_test
