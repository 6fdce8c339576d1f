// Per-view user parameters of the framework: the view's map mode state, its
// current camera set, the selected subways, the small set-up record of the
// view and the operations other parts call on them. The work is done by
// the parts it owns: the copy of the engine configuration into the engine
// parameters (CZvConfigStateWriter), the per-frame camera comparison with
// its rest counters and the previous frame's camera set
// (CZvMapStateCompare), the label refresh and collision tables
// (CZvLabelState), the rule lists and small queries of labels, clicks and
// styles (CZvModeRules) and the links to the view's services
// (CZvViewServiceLinks). The operations named for these user parameters
// stay here as one-line delegations; the rest of a part is reached through
// its accessor.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/level_collision_values.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_cloud_view_records.h"
#include "map_modules/config/zv_config_state_writer.h"
#include "map_modules/config/zv_label_state.h"
#include "map_modules/config/zv_map_exposure.h"
#include "map_modules/config/zv_map_state_compare.h"
#include "map_modules/config/zv_mode_rules.h"
#include "map_modules/config/zv_view_service_links.h"
#include "map_modules/config/zv_view_setup_record.h"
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
struct CloudViewSections;
struct MsgData3DFilter;
}  // namespace veld

class CZvMapUserParameter : public CoreUserParameter,
                            public veld::IMapUserParameter,
                            public maco::LevelCollisionValues {
 public:
  using ModeRule = CZvModeRules::ModeRule;
  using LevelRule = CZvModeRules::LevelRule;
  using ViewportRect = CZvMapStateCompare::ViewportRect;

  CZvMapUserParameter();
  ~CZvMapUserParameter() override;
  CZvMapUserParameter(const CZvMapUserParameter&) = delete;
  CZvMapUserParameter& operator=(const CZvMapUserParameter&) = delete;

  // Binds the view's framework: creates the camera controls and binds both
  // camera sets. Once; later calls with the same framework do nothing.
  void BindFramework(vitrel::Framework* framework) override;
  CZvCameraControlSet* getCameraControlSet() override { return &m_curSet; }
  const veld::MapModeState& getMapModeState() const override { return m_modeState; }
  void setMapModeState(const veld::MapModeState& state) { m_modeState = state; }

  // The current camera control's computed sky height.
  virtual int32_t GetSkyHeight();

  // --- the parts ---
  CZvConfigStateWriter& GetConfigWriter() { return m_configWriter; }
  CZvMapStateCompare& GetMapStateCompare() { return m_stateCompare; }
  CZvLabelState& GetLabelState() { return m_labels; }
  CZvModeRules& GetModeRules() { return m_rules; }
  CZvViewServiceLinks& GetServiceLinks() { return m_services; }

  // --- configuration (CZvConfigStateWriter) ---
  void UpdateConfig() { m_configWriter.UpdateConfig(GetStateMachine(), m_curSet.current()); }
  void UpdateCameraTables() { m_configWriter.UpdateCameraTables(GetStateMachine()); }
  void UpdateDpiConfig(int32_t type) { m_configWriter.UpdateDpiConfig(GetStateMachine(), m_curSet.current(), type); }
  void UpdateDemTable() { m_configWriter.UpdateDemTable(GetStateMachine()); }
  void UpdateBoundFactors() { m_configWriter.UpdateBoundFactors(GetStateMachine(), m_curSet.current()); }
  void UpdatePlatformState() { m_configWriter.UpdatePlatformState(GetStateMachine()); }

  // --- per frame (CZvMapStateCompare) ---
  void CompareMapState() { m_stateCompare.CompareMapState(*this, m_curSet); }
  void CompareMapCenterChangeRate(double x, double y) {
    m_stateCompare.CompareMapCenterChangeRate(*this, m_curSet.current(), x, y);
  }
  void CountChangedFrames() { m_stateCompare.CountChangedFrames(*this); }
  void UpdateTransitionProgress() { m_stateCompare.UpdateTransitionProgress(*this); }
  void UpdateFreeViewport(const std::vector<ViewportRect>& rectangles) {
    m_stateCompare.UpdateFreeViewport(*this, m_curSet.mapCamera(), rectangles);
  }

  // --- subways ---
  void AddSelectedSubwayId(int64_t id);
  void DeleteSelectedSubwayId(int32_t keep);
  // Keeps the switch; off clears the selected ids. The framework hears of
  // it either way.
  void SetHighlightSubway(bool on);
  bool IsSubwaySelected() const { return m_subwaySelected != 0; }
  void SetSubwaySelected(bool flag) { m_subwaySelected = flag ? 1 : 0; }

  // --- labels (CZvLabelState) ---
  void RequestLabelRecollect() { CZvLabelState::RequestLabelRecollect(GetStateMachine()); }
  bool IsLabelRefreshNeeded() const { return m_labels.IsLabelRefreshNeeded(); }
  bool HasProcessedAllLabel() { return m_labels.HasProcessedAllLabel(GetStateMachine(), HasRenderEffect(), this); }
  // Collision values of the camera's zoom level (3 outside 0..22).
  uint8_t GetLevelCollisionValueA() override { return m_labels.GetLevelCollisionValueA(m_curSet.current()); }
  uint8_t GetLevelCollisionValueB() override { return m_labels.GetLevelCollisionValueB(m_curSet.current()); }

  // --- queries (CZvModeRules) ---
  bool IsFeatureEnabledForState(uint32_t flags) {
    return CZvModeRules::IsFeatureEnabledForState(GetStateMachine(), flags);
  }
  bool IsSceneOptionOn() { return CZvModeRules::IsSceneOptionOn(GetStateMachine(), m_sceneValue); }
  bool MatchesModeRule() { return m_rules.MatchesModeRule(GetStateMachine()); }
  bool MatchesModeRuleWithSwitch() { return m_rules.MatchesModeRuleWithSwitch(GetStateMachine()); }
  bool GetModeRuleValues(int32_t* out1, int32_t* out2, int32_t* out3) {
    return m_rules.GetModeRuleValues(GetStateMachine(), out1, out2, out3);
  }
  bool ReachesMinimumLevel(int32_t level) { return m_rules.ReachesMinimumLevel(GetStateMachine(), level); }
  bool IsPoiClickFiltered(int32_t source, bool navi) {
    return m_rules.IsPoiClickFiltered(GetStateMachine(), source, navi);
  }
  bool IsStateInList() { return m_rules.IsStateInList(GetStateMachine()); }
  bool IsMainMapPage() const { return m_rules.IsMainMapPage(); }
  // The immersive entrance needs both the configuration's and the cloud's switch.
  bool IsImmersiveEntranceAllowed() { return CZvModeRules::IsImmersiveEntranceAllowed(GetStateMachine()); }

  // --- services (CZvViewServiceLinks) ---
  void SetStateRegistry(veld::CStateMachineController* registry) override { m_services.SetStateRegistry(registry); }
  int32_t GetStateMapping(int32_t id, int32_t table) const override { return m_services.GetStateMapping(id, table); }
  bool SetStateSwitch(int32_t id, bool on) override { return m_services.SetStateSwitch(id, on); }
  bool GetStateSwitch(int32_t id, int32_t* out) const override { return m_services.GetStateSwitch(id, out); }
  void SetCloudConfig(veld::MapCloudConfigParam* config) { m_services.SetCloudConfig(config); }
  // Hands the flag to the style controller on the main map only.
  void SetStyleCacheFlag(bool flag) { m_services.SetStyleCacheFlag(GetStateMachine(), flag); }
  void SetStyleCountryCode(const StyleCountryConfig& config) { m_services.SetStyleCountryCode(config); }

  // --- business observer (CZvViewServiceLinks) ---
  // Hands the event to the registered observer with the liveness token;
  // false (the event is dropped) without an observer. Any thread.
  bool PostToBusinessObserver(uint32_t eventCode, std::function<void()> event) {
    return m_services.PostToBusinessObserver(eventCode, std::move(event));
  }

  // --- view set-up steps (zv_view_setup_record.h) ---
  CZvViewSetupRecord& GetSetupRecord() { return m_setup; }
  const CZvViewSetupRecord& GetSetupRecord() const { return m_setup; }
  int32_t getConfigUpdates() const { return m_configWriter.GetConfigUpdates(); }
  // What the cloud configuration applied to this view: its records and the
  // fluency statistics settings (zv_cloud_view_records.h).
  CZvCloudViewRecords& GetCloudRecords() { return m_cloud; }
  const CZvCloudViewRecords& GetCloudRecords() const { return m_cloud; }
  // The tree, ignore-pixel and final-pass tables of the applied performance
  // configuration and the listener of its resolution scale.
  veld::PerfViewTables& GetPerfTables() { return m_perfTables; }

  // --- 3D filter ---
  // The view's 3D filter settings: a copy of `filter` whose colour table
  // pointers and lengths are cleared (the tables are not kept here).
  void Set3DFilter(const veld::MsgData3DFilter& filter);
  // Null until a filter was set.
  const veld::MsgData3DFilter* Get3DFilter() const { return m_3dFilter.get(); }

  // --- exposure records and the behaviour records' skin ---
  // The view's exposure manager, its configuration and its frame feed.
  CZvMapExposure& GetExposure() { return m_exposure; }
  // The skin style text the behaviour records carry.
  void SetSkinStyle(const std::string& skinStyle) { m_skinStyle = skinStyle; }
  const std::string& GetSkinStyle() const { return m_skinStyle; }

 private:
  CZvCloudViewRecords m_cloud;
  veld::PerfViewTables m_perfTables;
  std::unique_ptr<veld::MsgData3DFilter> m_3dFilter;
  veld::MapModeState m_modeState;
  CZvConfigStateWriter m_configWriter;
  CZvCameraRegistry m_cameraRegistry;
  CZvCameraControlSet m_curSet;
  CZvMapStateCompare m_stateCompare;
  CZvLabelState m_labels;
  CZvModeRules m_rules;
  CZvViewServiceLinks m_services;
  uint8_t m_subwaySelected = 0;

  CZvViewSetupRecord m_setup;

  std::string m_skinStyle;
  // Last, so that it goes first: its pending notes are committed while the
  // rest of the user parameters still stand.
  CZvMapExposure m_exposure;
};
