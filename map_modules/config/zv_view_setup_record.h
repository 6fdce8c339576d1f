// The set-up steps a map view's user parameters went through: the settings
// applied, the set-up finished, the language the view was given, and the
// count of per-frame updates.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

class CZvViewSetupRecord {
 public:
  void ApplySettings();
  void FinishSetup();
  void SetLanguage(const std::string& language);
  // Placeholder: counts the call; no per-frame update work yet.
  void FrameUpdate();
  int32_t getFrameUpdateCount() const { return m_frameUpdates; }
  bool isSettingsApplied() const { return m_settingsApplied; }
  bool isSetupFinished() const { return m_setupFinished; }
  const std::string& getLanguage() const { return m_language; }

 private:
  int32_t m_frameUpdates = 0;
  bool m_settingsApplied = false;
  bool m_setupFinished = false;
  std::string m_language;
};
