/*
 * Holds the locale values behind one mutex and publishes the singleton's address through an atomic
 * pointer. Code that only wants to know the language can look for the settings through that
 * pointer without creating them.
 */
#include "map_data/adcode/i18n_settings.h"

#include <atomic>

namespace veld {

namespace {
std::atomic<I18nSettings*> gMadeInstance{nullptr};
}  // namespace

I18nSettings& I18nSettings::instance() {
  static I18nSettings settings;
  // Each call stores the same address, so repeating it is harmless; until the first call the
  // pointer stays null and getLanguage() answers false.
  gMadeInstance.store(&settings);
  return settings;
}

I18nSettings* I18nSettings::existingInstance() { return gMadeInstance.load(); }

bool I18nSettings::setI18nPath(const char* path) {
  // Checked first because assigning a null pointer to a std::string is undefined; an empty path is
  // accepted and also ends the default.
  if (path == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  usesDefaultPath_ = false;
  i18nPath_ = path;
  return true;
}

std::string I18nSettings::getI18nPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i18nPath_;
}

bool I18nSettings::usesDefaultPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return usesDefaultPath_;
}

bool I18nSettings::getLanguage(std::string& out) {
  I18nSettings* settings = existingInstance();
  if (settings == nullptr) return false;
  out = settings->language();
  return true;
}

std::string I18nSettings::language() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return language_;
}

void I18nSettings::setLanguage(const std::string& language) {
  std::lock_guard<std::mutex> lock(mutex_);
  language_ = language;
}

std::string I18nSettings::country() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return country_;
}

}  // namespace veld
