// The core user parameters: the per-view store of map-core settings and the
// gateway through which map-core code reads the view's state machine, asks
// for frames and switches render effects. The map view's user parameters
// derive from it; the view's framework keeps it in its first user slot, and
// it serves the view's culls as their cull services.
//
// It keeps the link to its framework and owns the parts that do the work:
// the render effects with the start-up control record (CoreRenderEffects),
// the frame requests (CoreFrameRequests), the per-view tables
// (CoreViewTables) and region fades (RegionFadeTable), the zoom colour
// tables (ZoomColorStore), the point lights with the component table link
// (CorePointLights), the device-grade and language texts (CoreViewTexts),
// the camera motion helpers (CoreCameraMotion) and the cull state
// (CoreCullState). The state queries (CoreStateQueries) and the camera
// angles (core_camera_angles.h) work on what they are given. The operations
// that map-core code calls on the core user parameters stay here as one-line
// delegations; the rest of a part is reached through its accessor.
//
// Threads: the view's logic thread; the zoom fade callback runs in the
// framework's frame list.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_camera_motion.h"
#include "map_base/core/param/core_cull_state.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_point_lights.h"
#include "map_base/core/param/core_render_effects.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/core/param/core_view_tables.h"
#include "map_base/core/param/core_view_texts.h"
#include "map_base/core/param/region_fade_table.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/param/zoom_color_store.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
class RenderView;
class StateMachine;
}  // namespace vitrel

class CoreUserParameter : public vitrel::RefCounted, public maco::CullServices {
 public:
  // Default texts and values.
  static constexpr const char* kDefaultDeviceGrade = CoreViewTexts::kDefaultDeviceGrade;
  static constexpr const char* kDefaultLanguage = CoreViewTexts::kDefaultLanguage;
  static constexpr int32_t kDefaultViewKind = 3;
  static constexpr int32_t kNoComponentTable = CorePointLights::kNoComponentTable;
  // The colour-pick table's default entry.
  static constexpr int32_t kDefaultColorPickKey = CoreViewTables::kDefaultColorPickKey;
  static constexpr int32_t kDefaultColorPickNode = CoreViewTables::kDefaultColorPickNode;
  // QueryScalar's answer of this class.
  static constexpr float kNoScalar = -1000000.0f;
  // Frame lists of the render-list callbacks.
  static constexpr int32_t kRenderListFirst = 1;
  static constexpr int32_t kRenderListSecond = 2;

  using PointLightEntry = ::PointLightEntry;

  // Not bound to a framework yet (AttachFramework binds it).
  CoreUserParameter();
  // Bound to `framework` at once.
  explicit CoreUserParameter(vitrel::Framework* framework);
  // Detaches from the framework first.
  ~CoreUserParameter() override;
  CoreUserParameter(const CoreUserParameter&) = delete;
  CoreUserParameter& operator=(const CoreUserParameter&) = delete;

  // Binds the framework: the cull result container is made with it and the
  // render-list callbacks are registered. False for null or the framework
  // already bound; another framework is detached first.
  bool AttachFramework(vitrel::Framework* framework);
  // Takes everything out of the framework (zoom fade callback, render-list
  // callbacks, the cull services slot when it holds this object, the frame
  // visitor parameter's link to this object's frame context). The view
  // calls it before its framework is torn down.
  void DetachFramework();
  // Hangs this object into the framework's cull services slot; false before
  // the framework's Init.
  bool InstallCullServices() { return CoreCullState::Install(m_framework, this); }
  // Empties the framework's cull services slot when it holds this object,
  // and takes the frame visitor parameter off this object's frame context.
  void UninstallCullServices() {
    m_cull.WithdrawFrameContext(m_framework);
    CoreCullState::Uninstall(m_framework, this);
  }

  vitrel::Framework* GetFramework() const { return m_framework; }
  vitrel::StateMachine* GetStateMachine() const { return CoreStateQueries(m_framework).GetStateMachine(); }
  int32_t GetEngineId() const { return m_engineId; }
  void SetEngineId(int32_t id) { m_engineId = id; }

  virtual float QueryScalar() { return kNoScalar; }

  // --- the parts ---
  CoreRenderEffects& GetRenderEffects() { return m_effects; }
  CoreFrameRequests& GetFrameRequests() { return m_frames; }
  CoreViewTables& GetViewTables() { return m_tables; }
  RegionFadeTable& GetRegionFades() { return m_regionFades; }
  ZoomColorStore& GetZoomColorStore() { return m_zoomColors; }
  CorePointLights& GetPointLights() { return m_pointLights; }
  CoreViewTexts& GetViewTexts() { return m_texts; }
  CoreCameraMotion& GetCameraMotion() { return m_motion; }

  // --- cull services ---
  maco::CullResultContainer* GetCullResults() override { return m_cull.GetCullResults(); }
  bool IsDataTypeVisible(uint32_t dataType) const override {
    return CoreStateQueries(m_framework).IsDataTypeVisible(dataType);
  }

  // --- the frame's context (CoreCullState) ---
  // The camera side, once per logic frame before the scenes cull: keeps
  // `context` and points the framework's frame visitor parameter at it.
  // Its map state, completed with the view's map mode and time, low-device
  // look, language and boolean states, also becomes the cull services'
  // snapshot (LoadFrameMapState) for work off the logic thread.
  void PublishFrameContext(maco::FrameContext context);
  const maco::FrameContext& GetFrameContext() const { return m_cull.GetFrameContext(); }
  // The camera's zoom of the last published area.
  float GetCameraZoom() const { return m_cull.GetFrameContext().area.styleZoom; }

  // --- render effects (CoreRenderEffects) ---
  void SetInitRenderEffect(int32_t flags) { m_effects.SetInitRenderEffect(m_framework, flags); }
  void SetSceneRenderEffect(bool on, bool loadIbl, bool force) {
    m_effects.SetSceneRenderEffect(m_framework, on, loadIbl, force);
  }
  void SwitchRenderEffect(bool on, bool force) { m_effects.SwitchRenderEffect(m_framework, on, force); }
  void LoadIblTextures() { m_effects.LoadIblTextures(m_framework); }
  void SetIblTextures(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary, int32_t mipCount) {
    m_effects.SetIblTextures(m_framework, first, second, secondary, mipCount);
  }
  void EnsureDefaultIblTexture() { m_effects.EnsureDefaultIblTexture(m_framework); }
  // Whether start-up mode is active.
  bool HasRenderEffect() const { return m_effects.GetStartupRecord().IsActive(); }

  // --- state queries (CoreStateQueries) ---
  virtual bool IsIndoorVisible(uint32_t flags) { return CoreStateQueries(m_framework).IsIndoorVisible(flags); }
  bool IsTrafficVisible(uint32_t flags, int32_t level) const {
    return CoreStateQueries(m_framework).IsTrafficVisible(flags, level);
  }
  bool GetLabelSwitch() const { return CoreStateQueries(m_framework).GetLabelSwitch(); }
  bool IsLaneFeatureOn() const { return CoreStateQueries(m_framework).IsLaneFeatureOn(); }
  bool IsLowDeviceMode() const { return CoreStateQueries(m_framework).IsLowDeviceMode(); }
  bool IsDefaultModeTime() const { return CoreStateQueries(m_framework).IsDefaultModeTime(); }
  bool IsStateFlagOff() const { return CoreStateQueries(m_framework).IsStateFlagOff(); }
  bool GetStateValueIfEnabled() const { return CoreStateQueries(m_framework).GetStateValueIfEnabled(); }
  bool GetRenderRequestValue(int32_t which) const { return CoreStateQueries(m_framework).GetRenderRequestValue(which); }
  void GetModelScaleParams(float out[3]) const { CoreStateQueries(m_framework).GetModelScaleParams(out); }
  int32_t GetZoomBand(float zoom) const { return CoreStateQueries(m_framework).GetZoomBand(zoom); }

  // --- frames (CoreFrameRequests) ---
  void RequireRender(int32_t reason) { CoreFrameRequests::RequireRender(m_framework, reason); }
  void RequireRenderEx(int32_t key, int32_t value) { CoreFrameRequests::RequireRenderEx(m_framework, key, value); }
  void RequireRenderFrames(int32_t count) { m_frames.RequireRenderFrames(count); }
  void NotifyStateChanged() { CoreFrameRequests::NotifyStateChanged(m_framework); }

  // --- selected subways ---
  bool HasActiveViews() const { return !m_selectedSubwayIds.empty(); }
  bool ContainsView(int64_t id) const;
  const std::vector<int64_t>& GetSelectedSubwayIds() const { return m_selectedSubwayIds; }

  // --- tables and records (CoreViewTables, RegionFadeTable) ---
  void SetMountainLabel(bool on) { CoreViewTables::SetMountainLabel(GetStateMachine(), on); }
  void SetCloudSwitch(const CloudSwitchRecord& record) { CoreViewTables::SetCloudSwitch(GetStateMachine(), record); }
  void SetSixFloatRecord(const SixFloatRecord& record) { m_tables.SetSixFloatRecord(GetStateMachine(), record); }

  // --- camera motion (CoreCameraMotion) ---
  void SetCameraSpeedScale(float value) { m_motion.SetCameraSpeedScale(GetStateMachine(), value); }

  // --- zoom colours (ZoomColorStore) ---
  void RefreshZoomColors() { m_zoomColors.RefreshZoomColors(GetStateMachine()); }

  // The framework's render views (assigned whole by the framework).
  void SetRenderViews(const std::vector<vitrel::RenderView*>& views) { m_renderViews = views; }
  const std::vector<vitrel::RenderView*>& GetRenderViews() const { return m_renderViews; }

  // The view kind from the framework's creation options (3 by default; the
  // application layer treats 7 and 8 apart).
  int32_t GetSceneValue() const { return m_sceneValue; }
  void SetSceneValue(int32_t value) { m_sceneValue = value; }

  // How the custom models' view-dependent collision test acts: 0 not at
  // all, 1 and 2 its two modes.
  int32_t GetCustomCollisionMode() const { return m_customCollisionMode.load(std::memory_order_relaxed); }
  void SetCustomCollisionMode(int32_t mode) { m_customCollisionMode.store(mode, std::memory_order_relaxed); }

 protected:
  vitrel::Framework* m_framework = nullptr;
  int32_t m_engineId = 0;
  int32_t m_sceneValue = kDefaultViewKind;
  std::atomic<int32_t> m_customCollisionMode{0};
  std::vector<int64_t> m_selectedSubwayIds;

 private:
  class RenderListCallbacks;

  std::vector<vitrel::RenderView*> m_renderViews;
  CorePointLights m_pointLights;
  CoreFrameRequests m_frames;
  CoreRenderEffects m_effects;
  CoreViewTexts m_texts;
  ZoomColorStore m_zoomColors;
  CoreViewTables m_tables;
  RegionFadeTable m_regionFades;
  CoreCameraMotion m_motion;
  std::unique_ptr<RenderListCallbacks> m_renderLists;
  CoreCullState m_cull;
};
