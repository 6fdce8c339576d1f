// Per-view user parameters of the framework: the view's map mode state, its
// camera sets (current and the previous frame's), the engine configuration
// copied into the engine parameters, the per-frame camera comparison with
// its rest counters, and the small queries of labels, clicks and styles.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "render/base/ref_counted.h"
#include "style/framework/map_style_controler_impl.h"

class CZvConfigManager;

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace veld {
class CStateMachineController;
class MapCloudConfigParam;
struct CloudPoiSceneRecord;
}  // namespace veld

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

// Told once when the camera is about to come to rest.
class IMapRestService {
 public:
  virtual ~IMapRestService() {}
  virtual void onMapAboutToRest() = 0;
};

// The label refresh part of the user parameters: reacts to the camera
// coming to rest and to map-state changes, unless its collect window runs.
class RefreshLabelController {
 public:
  static constexpr int32_t kSources = 20;

  RefreshLabelController();
  // Observers on kBoolStateCameraAtRest, the map mode, state and time and
  // kBoolStateRoadShown.
  void RegisterObservers(vitrel::StateMachine* states);
  void UnregisterObservers();

  // Deadline := wall clock ms + period. A passed deadline stops the timer.
  void StartTimer();
  bool IsTimerRunning();
  void Refresh(int32_t source);

  int64_t GetRequestCount(int32_t source) const;
  int32_t GetLastSource() const { return m_lastSource; }
  bool IsRefreshPending() const { return m_refreshPending; }

  uint8_t needRefresh = 0;

 private:
  void onRestChanged(bool* value);
  void onMapStateChanged(int32_t* value);
  void onRoadShownChanged(bool* value);

  vitrel::StateMachine* m_states = nullptr;
  int64_t m_requests[kSources] = {};
  int32_t m_lastSource = kSources;
  int32_t m_retryCount = 2;
  int32_t m_startupCountdown = 255;
  int64_t m_timerDeadlineMs = -1;
  int64_t m_timerPeriodMs = 600;
  int64_t m_nextForcedCollectMicros = 3153600000000000LL;
  bool m_refreshPending = false;
};

class CZvMapUserParameter : public CoreUserParameter, public veld::IMapUserParameter {
 public:
  // A record of the mode rules: (mode, state) with its rule zoom, which
  // kFloatStateRuleZoom must not exceed.
  struct ModeRule {
    int32_t mode = 0;
    int32_t state = 0;
    float zoom = 0.0f;
    int32_t values[3] = {0, 0, 0};
  };
  struct LevelRule {
    int32_t mode = 0;
    int32_t time = 0;
    int32_t state = 0;
    int32_t level = 0;
  };
  struct ViewportRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
  };

  CZvMapUserParameter();
  ~CZvMapUserParameter() override;
  CZvMapUserParameter(const CZvMapUserParameter&) = delete;
  CZvMapUserParameter& operator=(const CZvMapUserParameter&) = delete;

  // Binds the view's framework: creates the camera controls and binds both
  // camera sets. Once; later calls with the same framework do nothing.
  void BindFramework(vitrel::Framework* framework) override;
  void SetConfigManager(CZvConfigManager* manager) { m_configManager = manager; }
  CZvConfigManager* GetConfigManager() const { return m_configManager; }
  CZvCameraControlSet* getCameraControlSet() override { return &m_curSet; }
  CZvCameraControlSet* getPreviousCameraControlSet() { return m_prevSet.get(); }
  const veld::MapModeState& getMapModeState() const override { return m_modeState; }
  void setMapModeState(const veld::MapModeState& state) { m_modeState = state; }
  void SetMapRestService(IMapRestService* service) { m_mapRest = service; }
  CMapStyleControlerImpl* GetStyleController() const { return m_styleController; }
  void SetStyleController(CMapStyleControlerImpl* controller) { m_styleController = controller; }

  // The current camera control's computed sky height.
  virtual int32_t GetSkyHeight();

  // --- configuration ---
  void UpdateConfig();
  void UpdateCameraTables();
  void UpdateDpiConfig(int32_t type);
  void UpdateDemTable();
  void UpdateBoundFactors();
  void UpdatePlatformState();

  // --- per frame ---
  void CompareMapState();
  void CompareMapCenterChangeRate(double x, double y);
  void CountChangedFrames();
  void FinishStart();
  void UpdateTransitionProgress();
  void UpdateFreeViewport(const std::vector<ViewportRect>& rectangles);

  // --- subways ---
  void AddSelectedSubwayId(int64_t id);
  void DeleteSelectedSubwayId(int32_t keep);
  void SetHighlightSubway(bool on);
  bool IsSubwaySelected() const { return m_subwaySelected != 0; }
  void SetSubwaySelected(bool flag) { m_subwaySelected = flag ? 1 : 0; }

  // --- labels ---
  void RequestLabelRecollect();
  void SetLabelRecollectAndRequest();
  bool IsLabelRefreshNeeded() const { return m_labelRefresh.needRefresh != 0; }
  bool HasProcessedAllLabel();
  // Collision values of the camera's zoom level (3 outside 0..22).
  uint8_t GetLevelCollisionValueA();
  uint8_t GetLevelCollisionValueB();
  // Both collision tables := int(t[L] * scale).
  void SetLabelScale(float scale);
  RefreshLabelController* GetLabelRefreshController() { return &m_labelRefresh; }

  // --- queries ---
  bool IsFeatureEnabledForState(uint32_t flags);
  bool IsSceneOptionOn();
  bool MatchesModeRule();
  bool MatchesModeRuleWithSwitch();
  bool GetModeRuleValues(int32_t* out1, int32_t* out2, int32_t* out3);
  bool ReachesMinimumLevel(int32_t level);
  bool IsPoiClickFiltered(int32_t source, bool navi);
  bool IsStateInList();
  bool IsMainMapPage() const { return m_pageId == "ORVO_JWNAVIVMAP_PAGEID_MAIN_MAP"; }
  // The immersive entrance needs both the configuration's and the cloud's switch.
  bool IsImmersiveEntranceAllowed();

  // Rule and filter records (filled by the configuration apply step).
  void SetMinimumLevel(int32_t level) { m_minimumLevel = level; }
  void SetLevelRules(int32_t mode, const std::vector<LevelRule>& rules);
  // Mode rule lists A (0), B (1) and C (2).
  void SetModeRules(int32_t list, const std::vector<ModeRule>& rules);
  void SetBoundFactors(int32_t key46, const std::vector<float>& factors) { m_boundFactors[key46] = factors; }
  void SetPoiClickFilter(bool on, int32_t key45, const std::vector<std::string>& names);
  void SetStateList(bool on, const std::vector<int32_t>& keys);
  void SetNaviClickSwitch(bool on) { m_naviClickSwitch = on ? 1 : 0; }
  void SetPageId(const std::string& page) { m_pageId = page; }

  // --- services ---
  // The view-state registry (not owned). Without one: -1, false, false.
  void SetStateRegistry(veld::CStateMachineController* registry) override { m_stateRegistry = registry; }
  int32_t GetStateMapping(int32_t id, int32_t table) const override;
  bool SetStateSwitch(int32_t id, bool on) override;
  bool GetStateSwitch(int32_t id, int32_t* out) const override;
  // Keeps a counted reference to the view's cloud configuration.
  void SetCloudConfig(veld::MapCloudConfigParam* config);
  veld::MapCloudConfigParam* GetCloudConfig() const { return m_cloudConfig.Get(); }
  // Hands the flag to the style controller on the main map only.
  void SetStyleCacheFlag(bool flag);
  void SetStyleCountryCode(const StyleCountryConfig& config);
  void SetVsyncThreadEnabled(bool on) { m_vsyncThread = on; }
  bool IsVsyncThreadEnabled() const { return m_vsyncThread; }
  void SetPoiSceneLists(const std::vector<veld::CloudPoiSceneRecord>& fly,
                        const std::vector<veld::CloudPoiSceneRecord>& collide,
                        const std::vector<veld::CloudPoiSceneRecord>& special);
  size_t GetPoiFlyCount() const;
  // Shared with forwarded events: false once these parameters are gone.
  const std::shared_ptr<bool>& GetLivenessToken() const { return m_alive; }

  // Process-wide label border width and sticky debug switches.
  static uint32_t GetLabelBorderWidth();
  static bool GetDebugSwitch(int32_t index);

  // --- view set-up steps ---
  void ApplySettings() { m_settingsApplied = true; }
  void FinishSetup() { m_setupFinished = true; }
  void SetLanguage(const std::string& language) { m_language = language; }
  // Placeholder: counts the call; no per-frame update work yet.
  void FrameUpdate() { ++m_frameUpdates; }
  int32_t getFrameUpdateCount() const { return m_frameUpdates; }
  int32_t getCompareMapStateCount() const { return m_mapStateCompares; }
  int32_t getConfigUpdates() const { return m_configUpdates; }
  bool isSettingsApplied() const { return m_settingsApplied; }
  bool isSetupFinished() const { return m_setupFinished; }
  const std::string& getLanguage() const { return m_language; }
  // Fluency statistics settings, taken from the cloud configuration.
  const FluencyStatisticsConfig& getFluencyConfig() const { return m_fluencyConfig; }
  void setFluencyConfig(const FluencyStatisticsConfig& config) { m_fluencyConfig = config; }

 private:
  bool NaviState() const;
  bool MatchesRuleList(const std::vector<ModeRule>& rules, const ModeRule** found);
  uint8_t CollisionValue(const uint8_t* table);

  FluencyStatisticsConfig m_fluencyConfig;
  veld::MapModeState m_modeState;
  CZvConfigManager* m_configManager = nullptr;  // not owned
  CZvCameraRegistry m_cameraRegistry;
  CZvCameraControlSet m_curSet;
  std::unique_ptr<CZvCameraControlSet> m_prevSet;
  RefreshLabelController m_labelRefresh;
  IMapRestService* m_mapRest = nullptr;  // not owned
  CMapStyleControlerImpl* m_styleController = nullptr;  // not owned
  veld::CStateMachineController* m_stateRegistry = nullptr;  // not owned

  int32_t m_minimumLevel = 3;
  int32_t m_levelRuleMode = 0;
  std::vector<LevelRule> m_levelRules;
  std::vector<ModeRule> m_modeRules[3];
  std::map<int32_t, std::vector<float>> m_boundFactors;
  std::vector<float> m_defaultBoundFactors{1.0f, 1.8f, 1.3f, 1.3f};
  uint8_t m_collisionA[23] = {};
  uint8_t m_collisionB[23] = {};
  uint8_t m_poiClickFilter = 0;
  std::map<int32_t, std::vector<std::string>> m_poiClickNames;
  uint8_t m_stateListSwitch = 0;
  std::vector<int32_t> m_stateList;
  uint8_t m_naviClickSwitch = 0;
  std::string m_pageId;
  uint8_t m_subwaySelected = 0;
  std::shared_ptr<bool> m_alive;
  vitrel::SmartPtr<veld::MapCloudConfigParam> m_cloudConfig;
  bool m_vsyncThread = false;
  struct PoiSceneLists;
  std::unique_ptr<PoiSceneLists> m_poiLists;

  int32_t m_configUpdates = 0;
  int32_t m_frameUpdates = 0;
  int32_t m_mapStateCompares = 0;
  bool m_settingsApplied = false;
  bool m_setupFinished = false;
  std::string m_language;
};
