#include "app/cloud_config_service.h"

#include <string.h>

#include <algorithm>

namespace orvo_app {

bool DefaultCloudConfigService::getDefaultValue(const char* section, std::string* text) {
  if (section == nullptr || text == nullptr || strcmp(section, "tts") != 0) return false;
  *text = "{\"online_tts_switch\":1,\"play_network_timeout\":1200}";
  return true;
}

bool DefaultCloudConfigService::subscribe(const char* section, ICloudConfigListener* listener, int32_t /*extra*/) {
  if (section == nullptr || listener == nullptr || strcmp(section, "engine_pos") != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(enginePosListeners_.begin(), enginePosListeners_.end(), listener) == enginePosListeners_.end()) {
    enginePosListeners_.push_back(listener);
  }
  return true;
}

bool DefaultCloudConfigService::unsubscribe(ICloudConfigListener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(enginePosListeners_.begin(), enginePosListeners_.end(), listener);
  if (it != enginePosListeners_.end()) enginePosListeners_.erase(it);
  return true;
}

size_t DefaultCloudConfigService::subscriberCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enginePosListeners_.size();
}

}  // namespace orvo_app
