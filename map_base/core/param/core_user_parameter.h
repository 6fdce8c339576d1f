// The core user parameters: the per-view store of map-core settings and the
// gateway through which map-core code reads the view's state machine, asks
// for frames and switches render effects. The map view's user parameters
// derive from it; the view's framework keeps it in its first user slot, and
// it serves the view's culls as their cull services.
//
// It owns the start-up control record, the device-grade and language texts,
// the render-effect switch, the keyed tables that other parts fill (colour
// picks, level ranges, region fades, fog settings, shadow splits, light
// angles), the zoom colour tables, the zoom fade scaler, the camera speed
// classifier and the selected subway ids.
//
// Threads: the view's logic thread; the zoom fade callback runs in the
// framework's frame list.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/camera/zoom_fade_scaler.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_result_container.h"
#include "map_base/core/param/camera_speed_classifier.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/core/param/render_effect_settings.h"
#include "map_base/core/param/render_startup_record.h"
#include "map_base/core/param/view_services.h"
#include "render/base/ref_counted.h"
#include "render/framework/component_table.h"

namespace vitrel {
class Framework;
class RenderView;
class StateMachine;
}  // namespace vitrel

namespace maco {
class MapCoreCamera;
class StyleProvider;
}  // namespace maco

class CoreUserParameter : public vitrel::RefCounted, public maco::CullServices {
 public:
  // Default texts and values.
  static constexpr char kDefaultDeviceGrade[] = "device_grade_low0";
  static constexpr char kDefaultLanguage[] = "zh-Hans";
  static constexpr int32_t kDefaultViewKind = 3;
  static constexpr int32_t kNoComponentTable = 2147483647;
  // The colour-pick table's default entry.
  static constexpr int32_t kDefaultColorPickKey = 276;
  static constexpr int32_t kDefaultColorPickNode = 262;
  // QueryScalar's answer of this class.
  static constexpr float kNoScalar = -1000000.0f;
  // Frame lists of the render-list callbacks.
  static constexpr int32_t kRenderListFirst = 1;
  static constexpr int32_t kRenderListSecond = 2;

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
  // callbacks, the cull services slot when it holds this object). The view
  // calls it before its framework is torn down.
  void DetachFramework();
  // Hangs this object into the framework's cull services slot; false before
  // the framework's Init.
  bool InstallCullServices();
  // Empties the framework's cull services slot when it holds this object.
  void UninstallCullServices();

  vitrel::Framework* GetFramework() const { return m_framework; }
  vitrel::StateMachine* GetStateMachine() const;
  int32_t GetEngineId() const { return m_engineId; }
  void SetEngineId(int32_t id) { m_engineId = id; }

  virtual float QueryScalar() { return kNoScalar; }

  // --- cull services ---
  maco::CullResultContainer* GetCullResults() override { return m_cullResults.get(); }
  bool IsDataTypeVisible(uint32_t dataType) const override;
  float GetCameraZoom() const override { return m_cameraZoom; }
  void SetCameraZoom(float zoom) { m_cameraZoom = zoom; }

  // --- render effects ---
  // Stores the flags and their bit 4; while start-up mode is active and
  // bool 240 is set they become 1; bool 66 := bit 4, int 24 := flags.
  void SetInitRenderEffect(int32_t flags);
  // Nothing while bit 4 of int 24 is clear; else bool 188 := on, the switch,
  // and without the effect the light lists and the light style controller
  // are cleared; `loadIbl` loads the image-based-light textures.
  void SetSceneRenderEffect(bool on, bool loadIbl, bool force);
  // Effective flags := int 24 when `on` and bool 188, else 1; unless they
  // equal int 25 (and not forced): int 25 := them, the render settings'
  // bits 0xC10 follow them, and the framework hears of the change.
  void SwitchRenderEffect(bool on, bool force);
  void LoadIblTextures();
  void SetIblTextures(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary, int32_t mipCount);
  void EnsureDefaultIblTexture();
  // The render settings written by the switch (the framework's main pipeline
  // unless replaced).
  void SetRenderEffectSettings(std::unique_ptr<maco::RenderEffectSettings> settings);
  maco::RenderEffectSettings* GetRenderEffectSettings() const { return m_renderSettings.get(); }

  // --- state queries ---
  virtual bool IsIndoorVisible(uint32_t flags);
  bool IsTrafficVisible(uint32_t flags, int32_t level) const;
  bool GetLabelSwitch() const;
  bool IsLaneFeatureOn() const;
  bool IsLowDeviceMode() const;
  bool IsDefaultModeTime() const;
  bool IsStateFlagOff() const;
  bool GetStateValueIfEnabled() const;
  // Query 1, 2 or 3 of the render-request component; false without it.
  bool GetRenderRequestValue(int32_t which) const;
  bool IsFilterAMatched() const { return IsFilterMatched(m_filterA); }
  bool IsFilterBMatched() const { return IsFilterMatched(m_filterB); }
  void SetFilterA(const ModeTimeFilter& filter) { m_filterA = filter; }
  void SetFilterB(const ModeTimeFilter& filter) { m_filterB = filter; }

  // --- frames ---
  void RequireRender(int32_t reason);
  void RequireRenderEx(int32_t key, int32_t value);
  void RequireRenderFrames(int32_t count);
  void RequireFrameValue(int32_t value);
  // int 8 := 0.
  void NotifyStateChanged();
  void SetFrameBufferControl(maco::MainMapFrameControl* control) { m_frameControl = control; }
  maco::MainMapFrameControl* GetFrameBufferControl() const { return m_frameControl; }

  // --- camera angles (degrees) of a map-core camera ---
  static float GetCameraPitchDegrees(const maco::MapCoreCamera& camera);
  static float GetCameraElevationDegrees(const maco::MapCoreCamera& camera);
  static float GetCameraRotationDegrees(const maco::MapCoreCamera& camera);

  // --- selected subways ---
  bool HasActiveViews() const { return !m_selectedSubwayIds.empty(); }
  bool ContainsView(int64_t id) const;
  const std::vector<int64_t>& GetSelectedSubwayIds() const { return m_selectedSubwayIds; }

  // --- start-up record ---
  RenderStartupRecord& GetStartupRecord() { return m_startup; }
  const RenderStartupRecord& GetStartupRecord() const { return m_startup; }
  bool HasRenderEffect() const { return m_startup.IsActive(); }

  // --- tables and records ---
  void InitColorPickTable();
  const ColorPickEntry* FindColorPick(int32_t key) const;
  void SetColorPick(int32_t key, const ColorPickEntry& entry) { m_colorPicks[key] = entry; }
  void SetMountainLabel(bool on);
  void SetCloudSwitch(const CloudSwitchRecord& record);
  void SetSixFloatRecord(const SixFloatRecord& record);
  const SixFloatRecord& GetSixFloatRecord() const { return m_sixFloats; }
  void SetKeyedRecordA(const KeyedRecordA& record) { m_keyedA = record; }
  void SetKeyedRecordB(const KeyedRecordB& record) { m_keyedB = record; }
  void SetKeyedRecordC(const KeyedRecordC& record) { m_keyedC = record; }
  const KeyedRecordA& GetKeyedRecordA() const { return m_keyedA; }
  const KeyedRecordC& GetKeyedRecordC() const { return m_keyedC; }
  void SetTextRecord(const FlagTextRecord& record) { m_textRecord = record; }
  const FlagTextRecord& GetTextRecord() const { return m_textRecord; }
  void SetLevelRangeTable(const LevelRangeTable& table) { m_levelRanges = table; }
  const LevelRangeTable& GetLevelRangeTable() const { return m_levelRanges; }
  void SetShadowSplits(const std::vector<PssmConfig>& splits) { m_shadowSplits = splits; }
  const std::vector<PssmConfig>& GetShadowSplits() const { return m_shadowSplits; }
  FogSettings& GetFogSettings() { return m_fogSettings; }
  LightAngleTable& GetLightAngleTable() { return m_lightAngles; }
  void SetTimingRecord(const TimingRecord& record) { m_timing = record; }
  const TimingRecord& GetTimingRecord() const { return m_timing; }
  void SetRegionFade(int32_t id, const RegionFade& fade) { m_regionFades[id] = fade; }
  // The record of `id`, made with the initial values when absent (the
  // runtime state's far fade writes them in place every frame).
  RegionFade* GetOrCreateRegionFade(int32_t id) { return &m_regionFades[id]; }
  const RegionFade* FindRegionFade(int32_t id) const {
    auto found = m_regionFades.find(id);
    return found != m_regionFades.end() ? &found->second : nullptr;
  }
  void ClearRegionFades() { m_regionFades.clear(); }
  // out := a fresh record overwritten by the table's record of `id`; true
  // when found.
  bool GetRegionFade(int32_t id, RegionFade* out) const;
  bool IsBoxBeyondRegion(const vitrel::AABBox3d& box, int32_t id, bool useSecond) const;
  float GetRegionFadeFactor(const vitrel::Vector3d& point) const;
  // -1 when a step is missing.
  int32_t LookupTwoStep(int32_t id) const;

  void SetLanguage(const std::string& language);
  const std::string& GetLanguage() const { return m_language; }
  uint32_t GetLanguageCode() const { return m_languageCode; }
  void SetDeviceGrade(const std::string& grade) { m_deviceGrade = grade; }
  const std::string& GetDeviceGrade() const { return m_deviceGrade; }
  // The style group files: an alternative one and the current one with its
  // hash.
  void SetAlternativeGroupFile(const std::string& file) { m_alternativeGroupFile = file; }
  void SetCurrentGroupFile(const std::string& file);
  const std::string& GetCurrentGroupFile() const { return m_currentGroupFile; }
  uint32_t GetCurrentGroupFileHash() const { return m_currentGroupFileHash; }

  // (slope, offset, limit) from floats 20, 21, 22; a value not above 0
  // takes 0.15, 0.15 and 15.
  void GetModelScaleParams(float out[3]) const;
  // m = the shorter 2D length; value := min(limit, min(m, slope m + offset));
  // level := 3.
  static void ComputeModelClamp(const vitrel::Vector2f& first, const vitrel::Vector2f& second, const float params[3],
                                int32_t* outLevel, float* outValue);
  // 0, 1, 2 for the bands of floats 41 < zoom <= 42 < zoom <= 43 < zoom;
  // -1 otherwise.
  int32_t GetZoomBand(float zoom) const;

  // The zoom fade scaler of the view.
  void SetZoomFade(bool on, int32_t mode);
  maco::ZoomFadeScaler* GetZoomFadeScaler() const { return m_zoomFade.get(); }
  // classifier scale := (float 75 * value) / 0.0254 * 0.5235988 / 1000.
  void SetCameraSpeedScale(float value);
  CameraSpeedClassifier& GetCameraSpeedClassifier() { return m_speedClassifier; }

  // The zoom colour tables: entries 3 to 22 of the first table take
  // (0.95, 0.95, 0.95, 1) with their old colour kept as previous.
  void ResetZoomColors();
  // Re-reads the zoom colour tables from the current style of the style
  // provider: the polygon record table (30001, 1) gives the colours of each
  // level (levels without a colour item take the grey defaults; without the
  // table ResetZoomColors applies); with bool 136 the record table
  // (20021, 1) gives state values 18 and 19. Nothing without a provider or
  // a current style.
  void RefreshZoomColors();
  // The view's style provider (not owned; null detaches).
  void SetStyleProvider(maco::StyleProvider* provider) { m_styleProvider = provider; }
  maco::StyleProvider* GetStyleProvider() const { return m_styleProvider; }
  const ZoomColorTables& GetZoomColors() const { return m_zoomColors; }
  // The zoom colour tables for their writers (the style refresh, tests).
  ZoomColorTables& MutableZoomColors() { return m_zoomColors; }
  const LevelBlendRecord& GetLevelBlend() const { return m_levelBlend; }
  void SetLevelBlend(const LevelBlendRecord& record) { m_levelBlend = record; }

  // Point lights made through the view's light factory.
  struct PointLightEntry {
    int32_t lightId = 0;
    void* handles[maco::LightFactory::kLightTypes] = {nullptr, nullptr};
  };
  void AddPointLight(const PointLightEntry& entry) { m_pointLights.push_back(entry); }
  size_t GetPointLightCount() const { return m_pointLights.size(); }
  // Releases every light through the component table's light factory and
  // empties the list.
  void ReleasePointLights();
  void SetComponentTable(int32_t id, vitrel::ComponentTable* table);
  int32_t GetComponentTableId() const { return m_componentTableId; }
  vitrel::ComponentTable* GetComponentTable() const { return m_componentTable.Get(); }

  // The view's style object registry (made by the style framework, which
  // keeps it).
  void SetLightStyleControler(maco::LightStyleControler* controler) { m_lightStyle = controler; }
  maco::LightStyleControler* GetLightStyleControler() const { return m_lightStyle; }
  void SetRenderViews(const std::vector<vitrel::RenderView*>& views) { m_renderViews = views; }
  const std::vector<vitrel::RenderView*>& GetRenderViews() const { return m_renderViews; }

  // The view kind from the framework's creation options (3 by default; the
  // application layer treats 7 and 8 apart).
  int32_t GetSceneValue() const { return m_sceneValue; }
  void SetSceneValue(int32_t value) { m_sceneValue = value; }

  // Centre change in screen pixels per second since the previous call
  // (negative when there is no previous call or no time passed).
  float CalcCenterChangeRate(double x, double y, int64_t nowMicros, float pixelUnit);

 protected:
  vitrel::Framework* m_framework = nullptr;
  int32_t m_engineId = 0;
  int32_t m_sceneValue = kDefaultViewKind;
  std::vector<int64_t> m_selectedSubwayIds;

 private:
  class RenderListCallbacks;
  bool IsFilterMatched(const ModeTimeFilter& filter) const;

  std::vector<vitrel::RenderView*> m_renderViews;
  int32_t m_componentTableId = kNoComponentTable;
  vitrel::SmartPtr<vitrel::ComponentTable> m_componentTable;
  maco::MainMapFrameControl* m_frameControl = nullptr;  // not owned
  std::vector<PointLightEntry> m_pointLights;
  RenderStartupRecord m_startup;
  std::string m_deviceGrade = kDefaultDeviceGrade;
  maco::LightStyleControler* m_lightStyle = nullptr;  // not owned
  maco::StyleProvider* m_styleProvider = nullptr;     // not owned
  ZoomColorTables m_zoomColors;
  LevelBlendRecord m_levelBlend;
  std::unordered_map<int32_t, ColorPickEntry> m_colorPicks;
  SixFloatRecord m_sixFloats;
  KeyedRecordA m_keyedA;
  KeyedRecordB m_keyedB;
  KeyedRecordC m_keyedC;
  std::unordered_map<int32_t, RegionFade> m_regionFades;
  FlagTextRecord m_textRecord;
  FogSettings m_fogSettings;
  ModeTimeFilter m_filterA;
  ModeTimeFilter m_filterB;
  LevelRangeTable m_levelRanges;
  std::unique_ptr<maco::ZoomFadeScaler> m_zoomFade;
  std::unique_ptr<RenderListCallbacks> m_renderLists;
  std::string m_language = kDefaultLanguage;
  uint32_t m_languageCode;
  std::vector<PssmConfig> m_shadowSplits;
  std::unique_ptr<maco::CullResultContainer> m_cullResults;
  float m_cameraZoom = 0.0f;
  TimingRecord m_timing;
  std::string m_alternativeGroupFile;
  std::string m_currentGroupFile;
  uint32_t m_currentGroupFileHash = 0;
  CameraSpeedClassifier m_speedClassifier;
  LightAngleTable m_lightAngles;
  std::unique_ptr<maco::RenderEffectSettings> m_renderSettings;

  bool m_hasLastCenter = false;
  double m_lastCenterX = 0.0;
  double m_lastCenterY = 0.0;
  int64_t m_lastCenterMicros = 0;
};
