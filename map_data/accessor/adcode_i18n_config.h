// The administrative-code layer's internationalisation settings: the
// language and region of the region names and the resource directory of the
// overseas region names. One process-wide instance, made on first use.
#pragma once

#include <mutex>
#include <string>

namespace veld {

class AdcodeI18nConfig {
 public:
  // The instance, made on the first call.
  static AdcodeI18nConfig& instance();
  // The instance when some caller has made it, else null.
  static AdcodeI18nConfig* existingInstance();

  void setResPath(const std::string& dir);
  std::string getResPath() const;
  std::string getLanguage() const;
  std::string getRegion() const;

 private:
  AdcodeI18nConfig() = default;

  mutable std::mutex mutex_;
  std::string language_ = "zh";
  std::string region_ = "CN";
  std::string resPath_;
};

}  // namespace veld
