/*
 * Keeps the settings in one static object whose getters return copies taken under a mutex.
 * instance() also publishes the object's address in an atomic pointer, so existingInstance() can
 * look for it without creating it.
 */
#include "map_data/accessor/adcode_i18n_config.h"

#include <atomic>

namespace veld {

namespace {
std::atomic<AdcodeI18nConfig*> gMadeInstance{nullptr};
}  // namespace

AdcodeI18nConfig& AdcodeI18nConfig::instance() {
  static AdcodeI18nConfig config;
  // Later calls store the same address again.
  gMadeInstance.store(&config);
  return config;
}

AdcodeI18nConfig* AdcodeI18nConfig::existingInstance() { return gMadeInstance.load(); }

void AdcodeI18nConfig::setResPath(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  resPath_ = dir;
}

std::string AdcodeI18nConfig::getResPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resPath_;
}

std::string AdcodeI18nConfig::getLanguage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return language_;
}

std::string AdcodeI18nConfig::getRegion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return region_;
}

}  // namespace veld
