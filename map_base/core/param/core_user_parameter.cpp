#include "map_base/core/param/core_user_parameter.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/cull_types.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/util/hash_std_string.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

using namespace maco;

namespace {

// Frames-since-change marker: 0 = changed.
constexpr int32_t kIntStateMapChanged = vitrel::kIntStateFramesSinceChange;

// Data types of the visibility table.
constexpr int32_t kFirstTableDataType = 1;
constexpr int32_t kLastTableDataType = 56;
constexpr int32_t kIndoorDataType = 6;
constexpr int32_t kTrafficDataType = 5;
// Flags bit of the indoor and traffic queries: look at the view's switches.
constexpr uint32_t kVisibilityDetailFlag = 0x2;
// Traffic shows above this level.
constexpr int32_t kTrafficMinLevel = 5;

// Lane render state bits.
constexpr int32_t kLaneRenderMask = 0x14;
constexpr int32_t kLaneRenderShown = 0x10;

// Change notices of the render-effect switch: everything changed first, then
// a style notice to each listening target.
constexpr int32_t kNotifyAllTargets = -1;
constexpr int32_t kNotifyReasonChanged = 28;
constexpr int32_t kNotifyReasonStyle = 15;
constexpr int32_t kRenderEffectTargets[] = {1, 21, 24, 27, 32, 35};

// Image-based light textures: kinds, variant pairs, and the default texture.
constexpr int32_t kIblFirstTextureKind = 23;
constexpr int32_t kIblSecondTextureKind = 24;
constexpr int32_t kIblVariantsFirst[2] = {1, 2};
constexpr int32_t kIblVariantsSecond[2] = {3, 4};
constexpr int32_t kIblDefaultVariant = 7;
constexpr float kRadianceMapOn = 0.5f;

// Defaults of the model scale parameters.
constexpr float kModelScaleDefaults[3] = {0.15f, 0.15f, 15.0f};
constexpr int32_t kModelClampLevel = 3;

// The region fade that GetRegionFadeFactor uses.
constexpr int32_t kFactorRegionFadeId = 6;
constexpr float kRegionFadeEpsilon = 1e-8f;

// Camera speed scale: inches to metres and 30 degrees.
constexpr float kMetresPerInch = 0.0254f;
constexpr float kThirtyDegrees = 0.5235988f;
constexpr float kPerThousand = 1000.0f;

// Zoom colours reset to light grey from level 3 on.
constexpr int32_t kZoomColorResetFirst = 3;
constexpr float kZoomColorGrey = 0.95f;
// The style record tables the zoom colours and the style light values are
// read from: (style id, sub-id) and the kind of their records.
constexpr int32_t kZoomColorStyleId = 30001;
constexpr int32_t kZoomColorSubId = 1;
constexpr int32_t kZoomColorStyleKind = 2;  // polygon
constexpr int32_t kStyleLightStyleId = 20021;
constexpr int32_t kStyleLightSubId = 1;
constexpr int32_t kStyleLightStyleKind = 1;  // line
// The level whose record carries the table-wide values.
constexpr int32_t kStyleValueLevel = 3;
// Colour byte to unit scale of the style light values.
constexpr float kColorByteScale = 0.00392f;

constexpr double kRadToDeg = 57.295779513082195;

// The colour-pick table's default colour.
constexpr float kDefaultPickColor[4] = {0.0f, 0.0f, 0.0f, 0.3f};

bool HasValue(const std::vector<int32_t>& values, int32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Two callbacks in the framework's frame lists 1 and 2.
// Placeholder: the callbacks do nothing yet; what the view does in those
// lists comes with the render-list users.
class CoreUserParameter::RenderListCallbacks {
 public:
  void Register(vitrel::Framework* framework) {
    framework->AddFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->AddFrameListener(kRenderListSecond, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }
  void Unregister(vitrel::Framework* framework) {
    framework->RemoveFrameListener(kRenderListFirst, vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnFirst));
    framework->RemoveFrameListener(kRenderListSecond,
                                   vitrel::StateObserver::Bind(this, &RenderListCallbacks::OnSecond));
  }

 private:
  void OnFirst(vitrel::Framework* framework) { (void)framework; }
  void OnSecond(vitrel::Framework* framework) { (void)framework; }
};

CoreUserParameter::CoreUserParameter()
    : m_zoomFade(std::make_unique<ZoomFadeScaler>()),
      m_renderLists(std::make_unique<RenderListCallbacks>()),
      m_languageCode(veld::HashStdString(kDefaultLanguage)),
      m_shadowSplits(1) {
  InitColorPickTable();
}

CoreUserParameter::CoreUserParameter(vitrel::Framework* framework) : CoreUserParameter() {
  AttachFramework(framework);
}

CoreUserParameter::~CoreUserParameter() { DetachFramework(); }

bool CoreUserParameter::AttachFramework(vitrel::Framework* framework) {
  if (framework == nullptr || framework == m_framework) return false;
  DetachFramework();
  m_framework = framework;
  m_cullResults = std::make_unique<CullResultContainer>(framework);
  m_renderLists->Register(framework);
  if (!m_renderSettings) m_renderSettings = std::make_unique<PipelineRenderEffectSettings>(framework);
  return true;
}

void CoreUserParameter::DetachFramework() {
  vitrel::Framework* framework = m_framework;
  if (framework == nullptr) return;
  m_zoomFade->Disable(framework);
  m_renderLists->Unregister(framework);
  UninstallCullServices();
  if (dynamic_cast<PipelineRenderEffectSettings*>(m_renderSettings.get()) != nullptr) m_renderSettings.reset();
  m_framework = nullptr;
}

bool CoreUserParameter::InstallCullServices() { return SetCullServices(m_framework, this); }

void CoreUserParameter::UninstallCullServices() {
  if (m_framework != nullptr && GetCullServices(m_framework) == this) SetCullServices(m_framework, nullptr);
}

vitrel::StateMachine* CoreUserParameter::GetStateMachine() const {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

// ---------------------------------------------------------------------------
// State queries

namespace {

bool StateBool(const vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }
int32_t StateInt(const vitrel::StateMachine* states, int32_t id) { return states != nullptr ? states->GetInt(id) : 0; }
float StateFloat(const vitrel::StateMachine* states, int32_t id) {
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

}  // namespace

bool CoreUserParameter::IsDataTypeVisible(uint32_t dataType) const {
  const int32_t type = static_cast<int32_t>(dataType);
  if (dataType > static_cast<uint32_t>(kLastTableDataType) || type < kFirstTableDataType) return true;
  const vitrel::StateMachine* states = GetStateMachine();
  switch (type) {
    case 1:
    case 41:
      return StateBool(states, kBoolStateShowBuilding) || StateBool(states, kBoolStateShowRegion) ||
             StateBool(states, kBoolStateShowOption126);
    case 2:
    case 40:
      return StateBool(states, kBoolStateShowRoad);
    case 3:
      return StateBool(states, kBoolStateShowPoi);
    case 4:
      return StateBool(states, kBoolStateShowSatellite);
    case 5:
      return StateBool(states, kBoolStateShowTraffic);
    case 6:
      return StateBool(states, kBoolStateShowIndoor);
    case 7:
      return StateBool(states, kBoolStateShowScenicHdMap);
    case 8:
    case 45:
    case 46:
      return StateBool(states, kBoolStateRangeContent);
    case 9:
      return StateBool(states, kBoolStateShowOption122);
    case 10:
      return StateBool(states, kBoolStateShowOption109);
    case 12:
    case 13:
    case 14:
    case 15:
    case 56:
      return StateBool(states, kBoolStateShowOption121);
    case 17:
      return StateBool(states, kBoolStateShowOption125);
    case 19:
      return StateBool(states, kBoolStateShowBuilding);
    case 36:
      return StateBool(states, kBoolStateTerrainContent);
    case 38:
      return StateBool(states, kBoolStateShowOption102);
    default:
      return true;
  }
}

bool CoreUserParameter::IsIndoorVisible(uint32_t flags) {
  const bool visible = IsDataTypeVisible(kIndoorDataType);
  if (!visible || (flags & kVisibilityDetailFlag) == 0) return visible;
  if (GetRenderRequestValue(RenderRequestComponent::kQueryNightTime)) return false;
  return StateBool(GetStateMachine(), kBoolStateIndoorShown);
}

bool CoreUserParameter::IsTrafficVisible(uint32_t flags, int32_t level) const {
  const bool visible = IsDataTypeVisible(kTrafficDataType);
  if (!visible || (flags & kVisibilityDetailFlag) == 0) return visible;
  return StateBool(GetStateMachine(), kBoolStateTrafficShown) && level > kTrafficMinLevel;
}

bool CoreUserParameter::GetLabelSwitch() const {
  const vitrel::StateMachine* states = GetStateMachine();
  return StateBool(states, kBoolStateRefreshExpiredData) ? StateBool(states, kBoolStateLabelSwitch) : false;
}

bool CoreUserParameter::IsLaneFeatureOn() const {
  const vitrel::StateMachine* states = GetStateMachine();
  return StateBool(states, kBoolStateLaneSecond) || StateBool(states, kBoolStateLaneFirst);
}

bool CoreUserParameter::IsLowDeviceMode() const {
  return (StateInt(GetStateMachine(), kIntStateLaneRender) & kLaneRenderMask) == kLaneRenderShown;
}

bool CoreUserParameter::IsDefaultModeTime() const {
  const vitrel::StateMachine* states = GetStateMachine();
  return StateInt(states, vitrel::kIntStateMapMode) == 0 && StateInt(states, vitrel::kIntStateMapTime) == 0;
}

bool CoreUserParameter::IsStateFlagOff() const { return StateInt(GetStateMachine(), kIntStateMapCoreFlag) == 0; }

bool CoreUserParameter::GetStateValueIfEnabled() const {
  if (!GetRenderRequestValue(RenderRequestComponent::kQueryGate)) return false;
  return StateBool(GetStateMachine(), kBoolStateGatedValue);
}

bool CoreUserParameter::GetRenderRequestValue(int32_t which) const {
  RenderRequestComponent* component = GetRenderRequestComponent(m_framework);
  return component != nullptr && component->Query(which);
}

bool CoreUserParameter::IsFilterMatched(const ModeTimeFilter& filter) const {
  if (!filter.enabled) return false;
  const vitrel::StateMachine* states = GetStateMachine();
  return HasValue(filter.modes, StateInt(states, vitrel::kIntStateMapMode)) &&
         HasValue(filter.times, StateInt(states, vitrel::kIntStateMapTime));
}

// ---------------------------------------------------------------------------
// Render effects

void CoreUserParameter::SetInitRenderEffect(int32_t flags) {
  m_startup.SetInitRenderEffect(flags);
  m_startup.SetSceneEffectBit((flags & kRenderEffectLighting) != 0);
  vitrel::StateMachine* states = GetStateMachine();
  int32_t effective = flags;
  if (m_startup.IsActive() && StateBool(states, kBoolStateStartupNoEffect)) effective = kRenderEffectNone;
  if (states != nullptr) states->SetBool(kBoolStateSceneLight, (effective & kRenderEffectLighting) != 0);
  VITREL_LOGI(kLogTagMaps, "[this=%p]init effect %d", static_cast<void*>(this), effective);
  if (states != nullptr) states->SetInt(kIntStateInitRenderEffect, effective);
}

void CoreUserParameter::SetSceneRenderEffect(bool on, bool loadIbl, bool force) {
  vitrel::StateMachine* states = GetStateMachine();
  if ((StateInt(states, kIntStateInitRenderEffect) & kRenderEffectLighting) == 0) return;
  states->SetBool(kBoolStateSceneEffect, on);
  SwitchRenderEffect(on, force);
  VITREL_LOGI(kLogTagMaps, "[this=%p]scene effect %d", static_cast<void*>(this), on ? 1 : 0);
  if (!on) {
    if (m_renderSettings) m_renderSettings->ClearLights();
    if (m_lightStyle != nullptr) m_lightStyle->Clear();
  }
  if (loadIbl) LoadIblTextures();
}

void CoreUserParameter::SwitchRenderEffect(bool on, bool force) {
  vitrel::StateMachine* states = GetStateMachine();
  const int32_t init = StateInt(states, kIntStateInitRenderEffect);
  const bool scene = StateBool(states, kBoolStateSceneEffect);
  const int32_t effective = (on && scene) ? init : kRenderEffectNone;
  VITREL_LOGI(kLogTagMaps, "[this=%p]switch effect %d, %d, %d", static_cast<void*>(this), on ? 1 : 0, scene ? 1 : 0,
              effective);
  if (states == nullptr) return;
  if (effective == states->GetInt(kIntStateRenderEffect) && !force) return;
  states->SetInt(kIntStateRenderEffect, effective);
  if (m_renderSettings) {
    const uint32_t flags = m_renderSettings->GetEffectFlags();
    m_renderSettings->SetEffectFlags((flags & ~kRenderEffectSwitchMask) |
                                     (static_cast<uint32_t>(effective) & kRenderEffectSwitchMask));
  }
  if (m_framework != nullptr) {
    m_framework->NotifyChange(kNotifyAllTargets, kNotifyReasonChanged, nullptr);
    for (int32_t target : kRenderEffectTargets) m_framework->NotifyChange(target, kNotifyReasonStyle, nullptr);
  }
}

void CoreUserParameter::LoadIblTextures() {
  vitrel::StateMachine* states = GetStateMachine();
  if ((StateInt(states, kIntStateRenderEffect) & kRenderEffectLighting) == 0 || !m_renderSettings ||
      !(m_renderSettings->GetRadianceMapSwitch() > kRadianceMapOn)) {
    return;
  }
  const int32_t option = StateInt(states, kIntStateCreationOption);
  const int32_t* variants = (option == 6 || option == 7 || option == 8) ? kIblVariantsSecond : kIblVariantsFirst;
  TextureManagerComponent* textures = GetTextureManagerComponent(m_framework);
  if (textures == nullptr) return;
  TextureRequest request;
  request.variant = variants[0];
  vitrel::SmartPtr<vitrel::RefCounted> first = textures->RequestTexture(kIblFirstTextureKind, request);
  request.variant = variants[1];
  vitrel::SmartPtr<vitrel::RefCounted> second = textures->RequestTexture(kIblSecondTextureKind, request);
  if (!first || !second || !textures->HasSourceData(first.Get()) || !textures->HasSourceData(second.Get())) return;
  SetIblTextures(first.Get(), second.Get(), false, 0);
}

void CoreUserParameter::SetIblTextures(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary,
                                       int32_t mipCount) {
  if (!m_renderSettings) return;
  if (!secondary) {
    m_renderSettings->SetIblTexturePair(first, second, false);
    return;
  }
  EnsureDefaultIblTexture();
  m_renderSettings->SetIblTexturePair(first, second, true);
  if (mipCount > 0 && mipCount != m_renderSettings->GetIblMipCount()) m_renderSettings->SetIblMipCount(mipCount);
}

void CoreUserParameter::EnsureDefaultIblTexture() {
  if (!m_renderSettings || m_renderSettings->HasDefaultIblTexture()) return;
  if ((StateInt(GetStateMachine(), kIntStateRenderEffect) & kRenderEffectLighting) == 0 ||
      !(m_renderSettings->GetRadianceMapSwitch() > kRadianceMapOn)) {
    return;
  }
  TextureManagerComponent* textures = GetTextureManagerComponent(m_framework);
  if (textures == nullptr) return;
  TextureRequest request;
  request.variant = kIblDefaultVariant;
  vitrel::SmartPtr<vitrel::RefCounted> texture = textures->RequestTexture(kIblFirstTextureKind, request);
  if (texture) m_renderSettings->SetDefaultIblTexture(texture.Get());
}

void CoreUserParameter::SetRenderEffectSettings(std::unique_ptr<RenderEffectSettings> settings) {
  m_renderSettings = std::move(settings);
}

// ---------------------------------------------------------------------------
// Frames

void CoreUserParameter::RequireRender(int32_t reason) {
  if (RenderRequestComponent* component = GetRenderRequestComponent(m_framework)) component->RequireRender(reason);
}

void CoreUserParameter::RequireRenderEx(int32_t key, int32_t value) {
  if (RenderRequestComponent* component = GetRenderRequestComponent(m_framework)) {
    component->RequireFrameRate(key, value);
  }
}

void CoreUserParameter::RequireRenderFrames(int32_t count) {
  if (m_frameControl != nullptr) m_frameControl->LowerFrameCount(count);
}

void CoreUserParameter::RequireFrameValue(int32_t value) {
  if (m_frameControl != nullptr) m_frameControl->SetFrameThreshold(value);
}

void CoreUserParameter::NotifyStateChanged() {
  if (vitrel::StateMachine* states = GetStateMachine()) states->SetInt(kIntStateMapChanged, 0);
}

// ---------------------------------------------------------------------------
// Camera angles

float CoreUserParameter::GetCameraPitchDegrees(const MapCoreCamera& camera) {
  return static_cast<float>(camera.GetPositioner().GetThirdAngle() * kRadToDeg);
}

float CoreUserParameter::GetCameraElevationDegrees(const MapCoreCamera& camera) {
  return static_cast<float>(90.0 - camera.GetPositioner().GetFirstAngle() * kRadToDeg);
}

float CoreUserParameter::GetCameraRotationDegrees(const MapCoreCamera& camera) {
  return static_cast<float>(camera.GetPositioner().GetMiddleAngle() * kRadToDeg);
}

// ---------------------------------------------------------------------------
// Subways, tables and records

bool CoreUserParameter::ContainsView(int64_t id) const {
  return std::find(m_selectedSubwayIds.begin(), m_selectedSubwayIds.end(), id) != m_selectedSubwayIds.end();
}

void CoreUserParameter::InitColorPickTable() {
  ColorPickEntry entry;
  for (int32_t i = 0; i < 4; ++i) entry.rgba[i] = kDefaultPickColor[i];
  entry.layoutNodeId = kDefaultColorPickNode;
  m_colorPicks[kDefaultColorPickKey] = entry;
}

const ColorPickEntry* CoreUserParameter::FindColorPick(int32_t key) const {
  auto found = m_colorPicks.find(key);
  return found != m_colorPicks.end() ? &found->second : nullptr;
}

void CoreUserParameter::SetMountainLabel(bool on) {
  if (vitrel::StateMachine* states = GetStateMachine()) states->SetBool(kBoolStateMountainLabel, on);
}

void CoreUserParameter::SetCloudSwitch(const CloudSwitchRecord& record) {
  vitrel::StateMachine* states = GetStateMachine();
  if (states == nullptr) return;
  states->SetBool(kBoolStateCloudSwitch, record.enabled);
  if (!record.enabled) return;
  states->SetFloat(kFloatStateCloudFirst, record.first);
  states->SetFloat(kFloatStateCloudSecond, record.second);
}

void CoreUserParameter::SetSixFloatRecord(const SixFloatRecord& record) {
  m_sixFloats = record;
  if (vitrel::StateMachine* states = GetStateMachine()) states->SetFloat(kFloatStateSixFloatFirst, record.values[0]);
}

bool CoreUserParameter::GetRegionFade(int32_t id, RegionFade* out) const {
  if (out == nullptr) return false;
  *out = RegionFade();
  auto found = m_regionFades.find(id);
  if (found == m_regionFades.end()) return false;
  *out = found->second;
  return true;
}

bool CoreUserParameter::IsBoxBeyondRegion(const vitrel::AABBox3d& box, int32_t id, bool useSecond) const {
  if (box.minimum.x > box.maximum.x && box.minimum.y > box.maximum.y && box.minimum.z > box.maximum.z) return false;
  auto found = m_regionFades.find(id);
  if (found == m_regionFades.end() || found->second.enabled == 0) return false;
  const RegionFade& fade = found->second;
  const float* centre = useSecond ? fade.alternativeCentre : fade.mainCentre;
  const double xs[4] = {box.minimum.x, box.maximum.x, box.maximum.x, box.minimum.x};
  const double ys[4] = {box.minimum.y, box.minimum.y, box.maximum.y, box.maximum.y};
  double farthest = -HUGE_VAL;
  for (int32_t i = 0; i < 4; ++i) {
    const double dx = xs[i] - centre[0];
    const double dy = ys[i] - centre[1];
    const double d = fade.projected != 0 ? dx * fade.direction[0] + dy * fade.direction[1] : sqrt(dx * dx + dy * dy);
    farthest = std::max(farthest, d);
  }
  return fade.first.startDistance < farthest;
}

float CoreUserParameter::GetRegionFadeFactor(const vitrel::Vector3d& point) const {
  auto found = m_regionFades.find(kFactorRegionFadeId);
  if (found == m_regionFades.end() || found->second.enabled == 0) return 1.0f;
  const RegionFade& fade = found->second;
  const double dx = point.x - fade.mainCentre[0];
  const double dy = point.y - fade.mainCentre[1];
  const double d = fade.projected != 0 ? dx * fade.direction[0] + dy * fade.direction[1] : sqrt(dx * dx + dy * dy);
  const RegionFade::Range& range = fade.first;
  if (fabsf(range.endDistance - range.startDistance) <= kRegionFadeEpsilon) return range.startValue;
  double t = (d - range.startDistance) / (range.endDistance - range.startDistance);
  t = std::min(1.0, std::max(0.0, t));
  return static_cast<float>(range.startValue + (range.endValue - range.startValue) * t);
}

int32_t CoreUserParameter::LookupTwoStep(int32_t id) const {
  auto first = m_keyedB.firstStep.find(id);
  if (first == m_keyedB.firstStep.end()) return -1;
  auto second = m_keyedB.secondStep.find(first->second);
  return second != m_keyedB.secondStep.end() ? second->second : -1;
}

void CoreUserParameter::SetLanguage(const std::string& language) {
  if (language == m_language) return;
  m_language = language;
  m_languageCode = veld::HashStdString(language);
}

void CoreUserParameter::SetCurrentGroupFile(const std::string& file) {
  m_currentGroupFile = file;
  m_currentGroupFileHash = veld::HashStdString(file);
}

void CoreUserParameter::GetModelScaleParams(float out[3]) const {
  const vitrel::StateMachine* states = GetStateMachine();
  const int32_t ids[3] = {kFloatStateModelScaleSlope, kFloatStateModelScaleOffset, kFloatStateModelScaleLimit};
  for (int32_t i = 0; i < 3; ++i) {
    const float value = StateFloat(states, ids[i]);
    out[i] = value > 0.0f ? value : kModelScaleDefaults[i];
  }
}

void CoreUserParameter::ComputeModelClamp(const vitrel::Vector2f& first, const vitrel::Vector2f& second,
                                          const float params[3], int32_t* outLevel, float* outValue) {
  const float m = std::min(sqrtf(first.x * first.x + first.y * first.y),
                           sqrtf(second.x * second.x + second.y * second.y));
  const float e = params[0] * m + params[1];
  if (outValue != nullptr) *outValue = std::min(params[2], std::min(m, e));
  if (outLevel != nullptr) *outLevel = kModelClampLevel;
}

int32_t CoreUserParameter::GetZoomBand(float zoom) const {
  const vitrel::StateMachine* states = GetStateMachine();
  const float a = StateFloat(states, kFloatStateZoomBandFirst);
  const float b = StateFloat(states, kFloatStateZoomBandSecond);
  const float c = StateFloat(states, kFloatStateZoomBandThird);
  if (a < zoom && zoom <= b) return 0;
  if (b < zoom && zoom <= c) return 1;
  if (zoom > c) return 2;
  return -1;
}

void CoreUserParameter::SetZoomFade(bool on, int32_t mode) { m_zoomFade->Enable(m_framework, on, mode); }

void CoreUserParameter::SetCameraSpeedScale(float value) {
  const float base = StateFloat(GetStateMachine(), kFloatStateCameraSpeedScale);
  m_speedClassifier.SetScale((base * value) / kMetresPerInch * kThirtyDegrees / kPerThousand);
}

void CoreUserParameter::ResetZoomColors() {
  for (int32_t level = kZoomColorResetFirst; level <= ZoomColorTables::kLastLevel; ++level) {
    ZoomColorEntry& entry = m_zoomColors.first[level];
    for (int32_t i = 0; i < 4; ++i) entry.previous[i] = entry.current[i];
    entry.current[0] = entry.current[1] = entry.current[2] = kZoomColorGrey;
    entry.current[3] = 1.0f;
    m_zoomColors.flags[level - 1] = 0;
  }
}

namespace {

void SetEntryColor(ZoomColorEntry* entry, const maco::RgbaColor& color) {
  for (int32_t i = 0; i < 4; ++i) entry->previous[i] = entry->current[i];
  entry->current[0] = color.r;
  entry->current[1] = color.g;
  entry->current[2] = color.b;
  entry->current[3] = color.a;
}

void SetEntryGrey(ZoomColorEntry* entry, float grey) {
  SetEntryColor(entry, maco::RgbaColor{grey, grey, grey, 1.0f});
}

// Each byte of a packed 0xAARRGGBB colour times the byte scale, as (r, g, b, a).
vitrel::Value ByteScaledColor(uint32_t argb) {
  const float color[4] = {static_cast<float>((argb >> 16) & 0xFFu) * kColorByteScale,
                          static_cast<float>((argb >> 8) & 0xFFu) * kColorByteScale,
                          static_cast<float>(argb & 0xFFu) * kColorByteScale,
                          static_cast<float>((argb >> 24) & 0xFFu) * kColorByteScale};
  vitrel::Value value;
  value.SetBytes(color, sizeof color, vitrel::kValueVec4f);
  return value;
}

}  // namespace

void CoreUserParameter::RefreshZoomColors() {
  maco::StyleManager* style = m_styleProvider != nullptr ? m_styleProvider->GetCurrentStyle() : nullptr;
  if (style == nullptr) return;
  vitrel::StateMachine* states = GetStateMachine();

  vitrel::SmartPtr<maco::StyleFileRecord> colors =
      maco::FindStyleFileRecord(style, kZoomColorStyleId, kZoomColorSubId, kZoomColorStyleKind);
  if (colors) {
    // Placeholder: the style file's level items carry no intensity, flag
    // byte or integer value yet: colours are taken without intensity, the
    // level flags stay 0 and state integer 6 is not written.
    for (int32_t level = ZoomColorTables::kFirstLevel; level <= ZoomColorTables::kLastLevel; ++level) {
      maco::StyleLevelItem* item = maco::StyleLevelItemAt(colors.Get(), level);
      if (item != nullptr) {
        SetEntryColor(&m_zoomColors.first[level], maco::ColorFromArgbWithIntensity(item->fillColor, 0.0f));
        SetEntryColor(&m_zoomColors.second[level], maco::ColorFromArgbWithIntensity(item->strokeColor, 0.0f));
      } else {
        SetEntryGrey(&m_zoomColors.first[level], level >= kZoomColorResetFirst ? kZoomColorGrey : 0.0f);
      }
      m_zoomColors.flags[level - 1] = 0;
    }
  } else {
    ResetZoomColors();
  }

  if (states == nullptr || !states->GetBool(kBoolStateStyleLightTable)) return;
  vitrel::SmartPtr<maco::StyleFileRecord> light =
      maco::FindStyleFileRecord(style, kStyleLightStyleId, kStyleLightSubId, kStyleLightStyleKind);
  maco::StyleLevelItem* item = light ? maco::StyleLevelItemAt(light.Get(), kStyleValueLevel) : nullptr;
  // Placeholder: as above, the level item has no integers: state integers
  // 50 and 51 are written 0.
  states->SetValue(kValueStateStyleLightFirst, ByteScaledColor(item != nullptr ? item->fillColor : 0u));
  states->SetValue(kValueStateStyleLightSecond, ByteScaledColor(item != nullptr ? item->strokeColor : 0u));
  states->SetInt(kIntStateStyleLightFirst, 0);
  states->SetInt(kIntStateStyleLightSecond, 0);
}

void CoreUserParameter::SetComponentTable(int32_t id, vitrel::ComponentTable* table) {
  m_componentTableId = id;
  m_componentTable = vitrel::SmartPtr<vitrel::ComponentTable>(table);
}

void CoreUserParameter::ReleasePointLights() {
  vitrel::SmartPtr<vitrel::Component> found;
  if (m_componentTable) found = m_componentTable->Find(kLightFactoryComponentId);
  LightFactory* factory = dynamic_cast<LightFactory*>(found.Get());
  for (PointLightEntry& entry : m_pointLights) {
    for (int32_t type = 0; type < LightFactory::kLightTypes; ++type) {
      if (factory != nullptr && entry.handles[type] != nullptr) factory->ReleaseLight(type, entry.handles[type]);
      entry.handles[type] = nullptr;
    }
  }
  m_pointLights.clear();
}

float CoreUserParameter::CalcCenterChangeRate(double x, double y, int64_t nowMicros, float pixelsPerUnit) {
  float rate = -1.0f;
  if (m_hasLastCenter && nowMicros > m_lastCenterMicros) {
    const double seconds = static_cast<double>(nowMicros - m_lastCenterMicros) / 1e6;
    const double distance = hypot(x - m_lastCenterX, y - m_lastCenterY) * static_cast<double>(pixelsPerUnit);
    rate = static_cast<float>(distance / seconds);
  }
  m_hasLastCenter = true;
  m_lastCenterX = x;
  m_lastCenterY = y;
  m_lastCenterMicros = nowMicros;
  return rate;
}
