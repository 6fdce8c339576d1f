#include "map_data/profile/monitor_data_store.h"

#include <stdio.h>

#include "map_data/base/data_log.h"

namespace data_profiler {

namespace {

constexpr const char* kStoreTag = "data.model";

std::string KeyText(uint32_t key) {
  char text[16];
  snprintf(text, sizeof(text), "%u", key);
  return text;
}

}  // namespace

bool MonitorDataStore::read(uint32_t key, std::string& out) { return read(KeyText(key), out); }

bool MonitorDataStore::write(uint32_t key, const std::string& value) { return write(KeyText(key), value); }

bool MonitorDataStore::read(const std::string& key, std::string& out) {
  out.clear();
  veld::IDataProvider* provider = dataProvider_.load();
  if (provider == nullptr || host_ == nullptr) return false;
  return host_->readConfigData(provider, key, out);
}

bool MonitorDataStore::write(const std::string& key, const std::string& value) {
  veld::IDataProvider* provider = dataProvider_.load();
  if (provider == nullptr || host_ == nullptr) return false;
  return host_->writeConfigData(provider, key, value);
}

bool MonitorDataStore::upload(const std::string& document) {
  if (host_ == nullptr) return false;
  if (host_->uploadProfileDocument(document)) return true;
  DBL_LOG(data_engine::kDataLogInfo, kStoreTag, "profile document not sent (%zu bytes)", document.size());
  return false;
}

}  // namespace data_profiler
