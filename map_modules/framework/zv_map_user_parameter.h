// Per-view user parameters of the framework: configuration, language and the
// fluency-statistics settings.
#pragma once

#include <stdint.h>

#include <string>

// Fluency-statistics settings (seconds for the times).
struct FluencyStatisticsConfig {
  bool enableGestureAnimation = false;
  bool enableNavigation = false;
  bool enableScreenShowMap = false;
  bool enableTileShowMap = false;
  float gestureMinStatisticeTime = 0.5f;
  float gestureMaxStatisticeTime = 300.0f;
  float animationMinStatisticeTime = 0.2f;
  float naviLoseTime = 5.0f;
  float naviDelayTime = 30.0f;
  float naviMinStatisticeTime = 300.0f;
  float naviMaxStatisticeTime = 1800.0f;
  float showMapStatisticeTime = 1800.0f;
};

class CZvMapUserParameter {
 public:
  CZvMapUserParameter() {}
  ~CZvMapUserParameter() {}
  CZvMapUserParameter(const CZvMapUserParameter&) = delete;
  CZvMapUserParameter& operator=(const CZvMapUserParameter&) = delete;

  // Re-reads the configuration of the view.
  void UpdateConfig() { ++m_configUpdates; }
  // Applies the user settings to the view's engine states.
  void ApplySettings() { m_settingsApplied = true; }
  // Finishes the set-up once the GL side exists.
  void FinishSetup() { m_setupFinished = true; }
  void SetLanguage(const std::string& language) { m_language = language; }
  // Per-frame update and the map-state comparison of the logic step.
  void FrameUpdate() { ++m_frameUpdates; }
  void CompareMapState() { ++m_mapStateCompares; }
  int32_t getFrameUpdateCount() const { return m_frameUpdates; }
  int32_t getCompareMapStateCount() const { return m_mapStateCompares; }

  int32_t getConfigUpdates() const { return m_configUpdates; }
  bool isSettingsApplied() const { return m_settingsApplied; }
  bool isSetupFinished() const { return m_setupFinished; }
  const std::string& getLanguage() const { return m_language; }

  FluencyStatisticsConfig fluencyConfig;

 private:
  int32_t m_configUpdates = 0;
  int32_t m_frameUpdates = 0;
  int32_t m_mapStateCompares = 0;
  bool m_settingsApplied = false;
  bool m_setupFinished = false;
  std::string m_language;
};
