// The administrative-code layer's locale settings: the language and country
// of the region names and the resource directory of the overseas region
// names. One process-wide instance, made on first use and kept until exit.
#pragma once

#include <mutex>
#include <string>

namespace veld {

class I18nSettings {
 public:
  // The instance, made on the first call.
  static I18nSettings& instance();
  // The instance when some caller has made it, else null.
  static I18nSettings* existingInstance();

  // Stores the resource path and leaves the default path; false for null.
  bool setI18nPath(const char* path);
  std::string getI18nPath() const;
  bool usesDefaultPath() const;
  // Copies the language into `out`; false when the settings were never made.
  static bool getLanguage(std::string& out);
  std::string language() const;
  void setLanguage(const std::string& language);
  std::string country() const;

 private:
  I18nSettings() = default;

  mutable std::mutex mutex_;
  std::string language_ = "zh";
  std::string country_ = "CN";
  bool usesDefaultPath_ = true;
  std::string i18nPath_;
};

}  // namespace veld
