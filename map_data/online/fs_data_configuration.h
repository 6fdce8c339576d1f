// The data layer's configuration as its request clients read it: the three
// service hosts, the project text, the default executor getter and the
// download retry switch. One object per data engine, shared by the clients
// it makes; each client reads it at every send, so a change reaches the
// next request.
//
// Threads: any thread may read or change it; every read is a whole copy.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>

namespace qtk {
class IExecutor;
}

namespace fsdata {

using GetExecutorThreadFunc = std::function<qtk::IExecutor*()>;

// Download retry switch value: a failed download is tried once more.
constexpr int32_t kDownloadRetryEnabled = 1;

struct FsDataConfigValues {
  std::string dataServiceHost;
  std::string customLayerHost;
  std::string renderDataHost;
  std::string project;
  GetExecutorThreadFunc defaultExecutorGetter;
  int32_t downloadRetryEnabled = 0;
};

class FsDataConfiguration {
 public:
  FsDataConfiguration() = default;
  explicit FsDataConfiguration(FsDataConfigValues values) : values_(std::move(values)) {}
  FsDataConfiguration(const FsDataConfiguration&) = delete;
  FsDataConfiguration& operator=(const FsDataConfiguration&) = delete;

  FsDataConfigValues values() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  void setValues(FsDataConfigValues values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = std::move(values);
  }
  void setProject(std::string project) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.project = std::move(project);
  }

 private:
  mutable std::mutex mutex_;
  FsDataConfigValues values_;
};

}  // namespace fsdata
