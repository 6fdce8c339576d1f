// The process-wide network service: the current network type, listeners of
// its changes, and host settings by key.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo_app {

class INetworkTypeListener {
 public:
  virtual ~INetworkTypeListener() {}
  virtual void onNetworkTypeChanged(int32_t type) = 0;
};

// Answers setting look-ups when the host installs it.
class INetworkSettingDelegate {
 public:
  virtual ~INetworkSettingDelegate() {}
  virtual std::string getSetting(const std::string& key) = 0;
};

class INetworkService {
 public:
  virtual ~INetworkService() {}
  virtual int32_t networkType() = 0;
  virtual void addListener(INetworkTypeListener* listener) = 0;
  virtual void removeListener(INetworkTypeListener* listener) = 0;
  // The setting under `key`; empty when absent.
  virtual std::string getSetting(const std::string& key) = 0;
};

class NetworkService : public INetworkService {
 public:
  // The process-wide service.
  static NetworkService* instance();

  int32_t networkType() override;
  void addListener(INetworkTypeListener* listener) override;
  void removeListener(INetworkTypeListener* listener) override;
  std::string getSetting(const std::string& key) override;

  // Stores the network type and tells every listener (outside the lock).
  void setNetworkType(int32_t type);
  void setSetting(const std::string& key, const std::string& value);
  void setDelegate(INetworkSettingDelegate* delegate);

 private:
  std::mutex mutex_;
  int32_t type_ = 0;
  std::vector<INetworkTypeListener*> listeners_;
  std::map<std::string, std::string> settings_;
  INetworkSettingDelegate* delegate_ = nullptr;
};

}  // namespace orvo_app
