#include "map_data/tile_service.h"

namespace veld {

bool FakeLndsTileService::init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) {
  if (config.tileHost.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  sdProvider_ = sdProvider;
  return true;
}

void FakeLndsTileService::unInit() {
  std::lock_guard<std::mutex> lock(mutex_);
  sdProvider_ = nullptr;
}

LndsTileRequestConfig FakeLndsTileService::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

}  // namespace veld
