// The texts of a view that map-core code reads: the language tag with its
// hash code, the device grade, and the style group files (an alternative one
// and the current one with its hash). The core user parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/keys/frame_context.h"

class CoreViewTexts {
 public:
  static constexpr char kDefaultDeviceGrade[] = "device_grade_low0";
  static constexpr char kDefaultLanguage[] = "zh-Hans";
  // The longest language tag the view takes: the one every published frame
  // carries whole to the map worker.
  static constexpr size_t kMaxLanguageBytes = maco::kFrameLanguageBytes;

  CoreViewTexts();

  // Stores the language and its hash code when it differs from the stored
  // one. A tag longer than kMaxLanguageBytes is refused (false, the stored
  // language stays).
  bool SetLanguage(const std::string& language);
  const std::string& GetLanguage() const { return m_language; }
  uint32_t GetLanguageCode() const { return m_languageCode; }
  void SetDeviceGrade(const std::string& grade) { m_deviceGrade = grade; }
  const std::string& GetDeviceGrade() const { return m_deviceGrade; }
  void SetAlternativeGroupFile(const std::string& file) { m_alternativeGroupFile = file; }
  // Stores the file with its hash.
  void SetCurrentGroupFile(const std::string& file);
  const std::string& GetCurrentGroupFile() const { return m_currentGroupFile; }
  uint32_t GetCurrentGroupFileHash() const { return m_currentGroupFileHash; }

 private:
  std::string m_deviceGrade = kDefaultDeviceGrade;
  std::string m_language = kDefaultLanguage;
  uint32_t m_languageCode;
  std::string m_alternativeGroupFile;
  std::string m_currentGroupFile;
  uint32_t m_currentGroupFileHash = 0;
};
