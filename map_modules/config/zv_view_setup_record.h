// The set-up steps a map view's user parameters went through: the settings
// applied, the set-up finished, the language the view was given, and the
// per-frame update, which counts the frames and, once the set-up finished,
// runs the user parameters' frame work (their mode-dependent camera bound
// factors follow a change of the map mode state).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

class CZvViewSetupRecord {
 public:
  void ApplySettings();
  void FinishSetup();
  void SetLanguage(const std::string& language);
  // Set by the user parameters; empty: no frame work.
  void SetFrameWork(std::function<void()> work) { m_frameWork = std::move(work); }
  // Counts the frame; after FinishSetup runs the frame work.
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
  std::function<void()> m_frameWork;
};
