// Test support of the administrative-code data: a scratch data directory
// with a container written into it, a recording listener and a data
// provider that answers from a table.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "map_data/adcode/data_persistence.h"
#include "qtk/tests/temp_dir.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"

namespace adcode_test {

class RecordingListener : public adcode::IAdcodeDataListener {
 public:
  void AdcodeDataOpenError(const char* path, int32_t error) override {
    openErrors.push_back(std::string(path != nullptr ? path : "") + " " + std::to_string(error));
  }
  void AdcodeDataNoMatched(const char* path) override { noMatched.push_back(path != nullptr ? path : ""); }
  std::vector<std::string> openErrors;
  std::vector<std::string> noMatched;
};

// Update-region ids by code, and records by (key, urId).
class TableProvider : public adcode::IAdcodeDataProvider {
 public:
  uint32_t urIdOfAdcode(int32_t adcode) override {
    auto found = urIds.find(adcode);
    return found != urIds.end() ? found->second : 0xFFFFFFFFu;
  }
  int32_t readUrRecords(int32_t key, int32_t country, uint32_t urId, adcode::IUrRecordVisitor* visitor) override {
    asked.push_back({key, country});
    auto found = records.find({key, urId});
    if (found == records.end()) return 1;
    for (const std::string& record : found->second) {
      visitor->onRecord(record.data(), static_cast<int32_t>(record.size()));
      if (visitor->isDone()) break;
    }
    return adcode::kUrRecordsFound;
  }
  std::map<int32_t, uint32_t> urIds;
  std::map<std::pair<int32_t, uint32_t>, std::vector<std::string>> records;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

// A shape predicate holding every cell of its box.
inline bool allCells(uint32_t, uint32_t) { return true; }

inline bool fileExists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

inline std::string bytesOf(const adcode::Bytes& bytes, int32_t len) {
  return bytes != nullptr && len > 0 ? std::string(bytes.get(), static_cast<size_t>(len)) : std::string();
}

}  // namespace adcode_test

namespace adcode_test {

// Tile maps from memory by region; the container is not used.
class MemoryPersistence : public adcode::DataPersistence {
 public:
  // Caches of the back-ends' sizes: 99999 with kFlagLargeCaches, else 10.
  explicit MemoryPersistence(int32_t flags = 0) : DataPersistence(flags) {
    if ((flags & adcode::kFlagLargeCaches) != 0) setCacheCapacity(adcode::kLargeCacheCapacity);
  }
  int32_t readRegionTileMap(int32_t region, adcode::Bytes* out, int32_t* len) override {
    {
      std::lock_guard<std::mutex> hold(readsLock);
      ++reads[region];
    }
    auto found = maps.find(region);
    if (found == maps.end()) return -1;
    *out = allocBuffer(static_cast<int32_t>(found->second.size()));
    if (!found->second.empty()) memcpy(out->get(), found->second.data(), found->second.size());
    *len = static_cast<int32_t>(found->second.size());
    return 0;
  }
  int32_t readRegionShape(int32_t, adcode::Bytes*, int32_t*) override { return -1; }
  int32_t readNamedFile(const char*, adcode::Bytes*) override { return -1; }
  const char* getFilePath() override { return ""; }

  std::map<int32_t, std::string> maps;
  std::mutex readsLock;
  std::map<int32_t, int> reads;
};

}  // namespace adcode_test
