#include "map_data/provider/tile_service.h"

namespace veld {
namespace lnds {

bool LndsTileServiceImpl::init(const LndsTileRequestConfig& config, IDataProvider* sdProvider) {
  if (config.tileHost.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  sdProvider_ = sdProvider;
  return true;
}

void LndsTileServiceImpl::unInit() {
  std::lock_guard<std::mutex> lock(mutex_);
  sdProvider_ = nullptr;
}

bool LndsTileServiceImpl::requestDataVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(mutex_);
  requestedVersion_ = version;
  return false;
}

LndsTileRequestConfig LndsTileServiceImpl::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

std::string LndsTileServiceImpl::lastRequestedDataVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestedVersion_;
}

}  // namespace lnds
}  // namespace veld
