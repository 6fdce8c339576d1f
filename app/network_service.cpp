/*
 * Keeps the network type, the listeners and the settings of one shared service behind a single
 * mutex. Calls to listeners and to the delegate happen after the lock is released, since
 * std::mutex is not recursive and such a callback may call back into the service.
 */
#include "app/network_service.h"

#include <algorithm>

namespace orvo_app {

NetworkService* NetworkService::instance() {
  static NetworkService* service = new NetworkService;  // lives with the process
  return service;
}

int32_t NetworkService::networkType() {
  std::lock_guard<std::mutex> lock(mutex_);
  return type_;
}

void NetworkService::addListener(INetworkTypeListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A listener added twice is stored once, so it gets one call per change and one removal is
  // enough.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void NetworkService::removeListener(INetworkTypeListener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

std::string NetworkService::getSetting(const std::string& key) {
  INetworkSettingDelegate* delegate = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate = delegate_;
    // An installed delegate replaces the stored settings entirely: its answer is returned even
    // when empty, with no fallback to the map.
    if (delegate == nullptr) {
      if (key.empty()) return std::string();
      auto it = settings_.find(key);
      return it != settings_.end() ? it->second : std::string();
    }
  }
  return delegate->getSetting(key);
}

void NetworkService::setNetworkType(int32_t type) {
  std::vector<INetworkTypeListener*> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    type_ = type;
    listeners = listeners_;
  }
  // Walks the copy, so a listener may add or remove listeners during the call without invalidating
  // this loop.
  for (INetworkTypeListener* listener : listeners) listener->onNetworkTypeChanged(type);
}

void NetworkService::setSetting(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[key] = value;
}

void NetworkService::setDelegate(INetworkSettingDelegate* delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

}  // namespace orvo_app
