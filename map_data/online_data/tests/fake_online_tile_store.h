// Test support of the online data tests: an online tile store in memory,
// with answers the test can script.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "map_data/online_data/sd_tile_service.h"

namespace online_data_test {

// Keeps tile bytes in one map that both the service's calls and the test's put and get work on. A
// single mutex guards the map, the scripted flags and the counters, because filing and reading may
// run on several threads at once. The flags change answers from the next call on; put and get
// bypass flags and counters alike. Render-data calls fall to the interface's defaults.
class FakeOnlineTileStore : public veld::sd::IOnlineTileStore {
 public:
  bool fileTile(int32_t dataType, uint64_t tileId, const uint8_t* data, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the refusal, so one accepted and one refused call give 2.
    ++filings_;
    if (refuseFiling_) return false;
    tiles_[{dataType, tileId}] = std::string(reinterpret_cast<const char*>(data), size);
    return true;
  }
  veld::sd::OnlineTileRead readTile(int32_t dataType, uint64_t tileId, std::string* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    // Cleared ahead of the early returns, so a reused string never keeps an earlier tile's bytes.
    out->clear();
    // Hides filed tiles without removing them; they are found again once the flag is off.
    if (updating_) return veld::sd::OnlineTileRead::kUpdating;
    auto it = tiles_.find({dataType, tileId});
    if (it == tiles_.end()) return veld::sd::OnlineTileRead::kMissing;
    *out = it->second;
    return veld::sd::OnlineTileRead::kFound;
  }

  bool dropTile(int32_t dataType, uint64_t tileId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++drops_;
    // Erases even while filing is refused or the store is updating.
    return tiles_.erase({dataType, tileId}) != 0;
  }

  void put(int32_t dataType, uint64_t tileId, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    tiles_[{dataType, tileId}] = std::move(bytes);
  }
  // The bytes filed under the key; false when none.
  bool get(int32_t dataType, uint64_t tileId, std::string* bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tiles_.find({dataType, tileId});
    // Unlike readTile, a miss leaves the caller's string untouched.
    if (it == tiles_.end()) return false;
    *bytes = it->second;
    return true;
  }
  void setRefuseFiling(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseFiling_ = refuse;
  }
  void setUpdating(bool updating) {
    std::lock_guard<std::mutex> lock(mutex_);
    updating_ = updating;
  }
  int filings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return filings_;
  }
  int reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  int drops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drops_;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<int32_t, uint64_t>, std::string> tiles_;
  bool refuseFiling_ = false;
  bool updating_ = false;
  int filings_ = 0;
  int reads_ = 0;
  int drops_ = 0;
};

}  // namespace online_data_test
