// An engine proxy for the cloud-resource tests that records the bundle
// requests handed to the host.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "style/cloud/cloud_res_view.h"

namespace cloud_test {

// Records the bundle requests handed to the host.
class RecordingEngineProxy : public style_cloud::ICloudResEngineProxy {
 public:
  void requireCloudResource(const style_cloud::MapCloudResourceRequestParam& param) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(param);
  }
  std::vector<style_cloud::MapCloudResourceRequestParam> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The last request of `resType`; reqId 0 when there is none.
  style_cloud::MapCloudResourceRequestParam lastOf(int32_t resType) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if (it->resType == resType) return *it;
    }
    return {};
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<style_cloud::MapCloudResourceRequestParam> requests_;
};

}  // namespace cloud_test
