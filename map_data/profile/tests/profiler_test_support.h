// Test doubles of the data profiler: a host over an in-memory profile data
// file and a scratch render cache root, a thread whose tasks the test runs
// by hand, and a settable wall clock.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/profile/profiler_host.h"

namespace data_profiler {
namespace testing {

// The profiler never dereferences its providers; these stand for them.
inline veld::IDataProvider* FakeProvider(int index) {
  static char tokens[2];
  return reinterpret_cast<veld::IDataProvider*>(&tokens[index]);
}

// The owner data types of the render storage configuration.
inline std::map<int32_t, int32_t> StandardOwners() {
  std::map<int32_t, int32_t> owners;
  for (int32_t type : {2, 4, 54, 62, 63, 64, 65, 66, 68, 69, 70, 71, 110, 111, 112, 113, 115, 116, 117, 118}) {
    owners[type] = 1;
  }
  for (int32_t type : {9, 10, 53}) owners[type] = 8;
  owners[74] = 73;
  return owners;
}

class FakeHost : public IProfilerHost {
 public:
  bool readConfigData(veld::IDataProvider*, const std::string& key, std::string& out) override {
    if (!hasLoader) return false;
    auto found = store.find(key);
    if (found == store.end()) return false;
    out = found->second;
    return true;
  }
  bool writeConfigData(veld::IDataProvider*, const std::string& key, const std::string& value) override {
    if (!hasLoader || failingWrites.count(key) != 0) return false;
    store[key] = value;
    return true;
  }
  std::string renderCacheRoot(veld::IDataProvider*) override { return root; }
  std::string storeFilePath(veld::IDataProvider*, int32_t) override { return type8Path; }
  bool isNetworkAvailable(veld::IDataProvider*) override { return network; }
  void recycleStoreFile(veld::IDataProvider* provider, int32_t folderType, const std::string& path) override {
    recycled.emplace_back(provider, std::make_pair(folderType, path));
  }
  void collectUselessRows(veld::IDataProvider*, int32_t folderType, const std::string&, const std::string&,
                          UselessResults& results) override {
    results[static_cast<uint32_t>(folderType)].push_back(UselessCount{1, 2, 5});
  }
  bool folderOfDataType(int32_t dataType, ProfilerFolderRecord& out) override {
    auto found = folders.find(dataType);
    if (found == folders.end()) return false;
    out = found->second;
    return true;
  }
  int32_t ownerDataType(int32_t dataType) override {
    auto found = owners.find(dataType);
    return found != owners.end() ? found->second : dataType;
  }
  int64_t storageMaxSize() override { return maxSize; }
  void cloudWeights(float& a, float& b, float& c) override {
    a = alpha;
    b = beta;
    c = gamma;
  }
  void setRatioSizeGC(int32_t ratio) override { ratioSizeGC = ratio; }
  bool uploadProfileDocument(const std::string& document) override {
    uploads.push_back(document);
    return uploadSucceeds;
  }

  std::string get(const std::string& key) const {
    auto found = store.find(key);
    return found != store.end() ? found->second : std::string();
  }

  bool hasLoader = true;
  std::map<std::string, std::string> store;
  std::map<std::string, int> failingWrites;
  std::string root;
  std::string type8Path;
  bool network = true;
  std::vector<std::pair<veld::IDataProvider*, std::pair<int32_t, std::string>>> recycled;
  std::map<int32_t, ProfilerFolderRecord> folders;
  std::map<int32_t, int32_t> owners = StandardOwners();
  int64_t maxSize = 0;
  float alpha = 0;
  float beta = 0;
  float gamma = 0;
  int32_t ratioSizeGC = -1;
  // Every document handed to the upload, sent or not.
  std::vector<std::string> uploads;
  bool uploadSucceeds = true;
};

// Queues posted tasks; the test runs them.
class ManualThread : public orvo_app::ITaskTarget {
 public:
  ~ManualThread() override {
    for (auto& task : tasks) task.first->discard(nullptr);
  }
  bool post(orvo_app::IWorkHandler* task, uint32_t delayMs) override {
    if (refuse) return false;
    tasks.emplace_back(task, delayMs);
    return true;
  }
  void* ownerThread() override { return nullptr; }

  // Runs the tasks queued now with the given delay (all with -1); tasks
  // they post wait for the next call. The count run.
  int run(int64_t delayMs = -1) {
    std::vector<std::pair<orvo_app::IWorkHandler*, uint32_t>> now;
    std::vector<std::pair<orvo_app::IWorkHandler*, uint32_t>> later;
    for (auto& task : tasks) (delayMs < 0 || task.second == delayMs ? now : later).push_back(task);
    tasks = later;
    for (auto& task : now) task.first->run(nullptr);
    return static_cast<int>(now.size());
  }

  bool refuse = false;
  std::vector<std::pair<orvo_app::IWorkHandler*, uint32_t>> tasks;
};

}  // namespace testing
}  // namespace data_profiler
