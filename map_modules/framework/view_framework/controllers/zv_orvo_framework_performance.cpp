// The body of the performance controller (zv_performance_controler.h): it
// reads the per-view framework that holds it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "map_base/core/param/render_effect_settings.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/properties.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"

namespace {

constexpr char kPerfControlerTag[] = "performance";
// Must stay lower case, as CheckLightEnable lowers the renderer name before it searches for this
// text.
constexpr char kPerfAdrenoName[] = "adreno";
// A model and system build on which lighting is off.
constexpr char kPerfNoLightModel[] = "Mi 10";
constexpr char kPerfNoLightBuild[] = "V12.0";
// Both prefixes above are exactly five characters long. A longer or shorter prefix needs a second
// look at this bound.
constexpr size_t kPerfPrefixMinLength = 5;

// GL context kinds that may light.
bool PerfKindMayLight(int32_t kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 6; }

// The comparison is case-sensitive and takes longer texts too: "Mi 10 Pro" starts with "Mi 10",
// while "Mi 9" is refused by its length alone. An empty property never matches.
bool PerfStartsWith(const std::string& text, const char* prefix) {
  return text.size() >= kPerfPrefixMinLength && text.compare(0, strlen(prefix), prefix) == 0;
}

// Gives null when either the view framework or its render framework is missing. The setters below
// then skip their state writes but still do the rest of their work.
vitrel::StateMachine* PerfStates(CZvOrvoFramework* framework) {
  if (framework == nullptr || framework->GetRenderFramework() == nullptr) return nullptr;
  return framework->GetRenderFramework()->GetStateMachine();
}

maco::RenderEffectSettings* PerfEffectSettings(CZvOrvoFramework* framework) {
  if (framework == nullptr) return nullptr;
  return framework->GetUserParameter()->GetRenderEffects().GetRenderEffectSettings();
}

// The registry is asked on each call, so the LOD controller may be registered after this one;
// until then the three LOD calls do nothing.
maco::LodControler* PerfLodControler(CZvOrvoFramework* framework) {
  if (framework == nullptr) return nullptr;
  return framework->GetControlerRegistry()->FindAs<maco::LodControler>(kControlerLod);
}

// Copies the thresholds one to one. The entry's precision flag is left out, since SetLodConfig
// uses it to choose the record that is filled.
maco::LodRecord PerfLodRecord(const veld::DisplayLodCloudConfig& entry) {
  maco::LodRecord record;
  record.enable = entry.enable;
  record.lod1 = entry.lod1;
  record.lod2 = entry.lod2;
  record.minPitch = entry.minPitch;
  record.minLevel = entry.minLevel;
  record.maxLevel = entry.maxLevel;
  return record;
}

}  // namespace

// Gives the system's API level, or -1 when it is unknown. "30" gives 30; an empty property gives
// -1, and so does text without a leading number, as atoi returns 0 for it.
int32_t PerformanceControler::ReadSdkLevel() {
  const std::string sdk = platform::GetSystemProperty("ro.build.version.sdk");
  if (sdk.empty()) return -1;
  const int32_t level = atoi(sdk.c_str());
  return level > 0 ? level : -1;
}

void PerformanceControler::SetEffectBits(uint32_t bits, bool on) {
  maco::RenderEffectSettings* settings = PerfEffectSettings(m_framework);
  if (settings == nullptr) return;
  // Reads, changes and writes back, so effects outside bits keep their setting. With flags 5 and
  // bits 4, off leaves 1 and on leaves 5.
  const uint32_t flags = settings->GetEffectFlags();
  settings->SetEffectFlags(on ? flags | bits : flags & ~bits);
}

// Spreads one cloud configuration over the state machine, the effect settings, the performance
// tables and the LOD controller. Parts whose target is missing are skipped, and the result is true
// all the same.
bool PerformanceControler::SetDevicePerfConfig(const veld::DevicePerfConfig& config) {
  VELD_LOGI(kPerfControlerTag, "[this=%p]update config %d", static_cast<void*>(this), config.sectionMask);
  if (vitrel::StateMachine* states = PerfStates(m_framework)) {
    states->SetBool(vitrel::kBoolStatePerfConfigArrived, true);
  }
  SetLightConfig(config.light);
  SetImmersiveConfig(config.immersive);
  SetPerfConfig(config.performance);
  if (m_framework != nullptr) m_framework->GetUserParameter()->GetPerfTables().trees = config.trees;
  // An empty list means no news, and the LOD records already set stay. Passing it on would replace
  // both with default records.
  if (!config.displayLods.empty()) SetLodConfig(config.displayLods);
  return true;
}

// Starts from the light state and the context kind, then lets the device checks only take the
// permission away. Without a framework the kind is 0, which may not light. Each call also records
// a trace, whatever the outcome.
bool PerformanceControler::CheckLightEnable() {
  vitrel::StateMachine* states = PerfStates(m_framework);
  const int32_t kind = m_framework != nullptr ? m_framework->GetRenderSystemKind() : 0;
  bool allowed = states != nullptr && states->GetBool(vitrel::kBoolStateLight) && PerfKindMayLight(kind);

  std::string renderer;
  if (m_framework != nullptr && m_framework->GetRenderFramework() != nullptr) {
    if (vitrel::RenderSystem* system = m_framework->GetRenderFramework()->GetRenderSystem()) {
      renderer = system->GetParameter().m_rendererName;
    }
  }
  const int32_t sdk = ReadSdkLevel();
  // An unreadable level is treated like an old system: lighting stays off on an Adreno renderer in
  // both cases.
  if (sdk == -1 || sdk <= kPerfAdrenoLastSdk) {
    std::string lower = renderer;
    // Lowers ASCII letters only and does not depend on the locale, so a name like "Adreno (TM)
    // 650" becomes "adreno (tm) 650" and is found.
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower.find(kPerfAdrenoName) != std::string::npos) allowed = false;
  }
  // The two properties are read only while lighting is still allowed. Model and build must both
  // match; the same model with another build keeps its light.
  if (allowed) {
    const std::string model = platform::GetSystemProperty("ro.product.model");
    const std::string build = platform::GetSystemProperty("ro.build.version.incremental");
    if (PerfStartsWith(model, kPerfNoLightModel) && PerfStartsWith(build, kPerfNoLightBuild)) {
      allowed = false;
      VELD_LOGI(kPerfControlerTag, "[this=%p]light off,miui version:%s", static_cast<void*>(this), build.c_str());
    }
  }
  char trace[kPerfRendererTraceSize];
  // snprintf cuts a long renderer name to the buffer and still ends the text. The name stands
  // last, so the verdict and the level survive the cut.
  snprintf(trace, sizeof trace, "renderer_string:[%i][%i][%s]", allowed ? 1 : 0, sdk, renderer.c_str());
  veld::RecordLifecycleTrace(kPerfRendererTraceSlot, trace);
  VELD_LOGI(kPerfControlerTag, "[this=%p]%s", static_cast<void*>(this), trace);
  return allowed;
}

// Takes back what SetLightConfig turns on: the effect bits, the matching states and the initial
// effects. The minimum valid level is not reset and keeps its last value.
void PerformanceControler::ClearLightConfig() {
  SetEffectBits(kPerfEffectBitsAll, false);
  if (vitrel::StateMachine* states = PerfStates(m_framework)) {
    states->SetBool(vitrel::kBoolStatePointLight, false);
    states->SetBool(vitrel::kBoolStateSpotLight, false);
    states->SetBool(vitrel::kBoolStatePreZ, false);
    states->SetBool(vitrel::kBoolStateBloom, false);
    states->SetBool(vitrel::kBoolStateSsaoSwitch, false);
  }
  if (m_framework != nullptr) m_framework->GetUserParameter()->SetInitRenderEffect(kPerfInitEffectsOff);
}

// Applies the cloud's light section if the device, the cloud switch and the shaders all agree, and
// otherwise clears it. Each effect is written as a settings bit, some also as a state for the
// renderer, and some are gathered into the initial effects.
void PerformanceControler::SetLightConfig(const veld::LightCloudConfig& light) {
  vitrel::StateMachine* states = PerfStates(m_framework);
  if (states != nullptr) states->SetBool(vitrel::kBoolStateLightConfigEnable, light.enable);
  // The shaders hold lighting back in one case only: the shader switch is on and the cloud shaders
  // are not ready. With the switch off readiness does not matter. Without a state machine the
  // result is false.
  const bool shaders = states != nullptr && (states->GetBool(vitrel::kBoolStateCloudShaderReady) ||
                                             !states->GetBool(vitrel::kBoolStateLightShaderSwitch));
  // CheckLightEnable stands first so that its trace is recorded even when the cloud has light
  // disabled. A true result implies that states is non-null, and the else branch below relies on
  // that.
  const bool allowed = CheckLightEnable() && light.enable && shaders;
  int32_t effects = kPerfInitEffectsOff;
  if (!allowed) {
    ClearLightConfig();
  } else {
    // Light, point and spot go into the settings bits only. Shadow, reflection, fog, pre-Z, bloom
    // and SSAO are also added to this value, which is handed over as a whole at the end.
    effects = kPerfInitEffectsBase;
    SetEffectBits(kPerfEffectBitLight, light.enable);
    SetEffectBits(kPerfEffectBitPoint, light.point);
    states->SetBool(vitrel::kBoolStatePointLight, light.point);
    SetEffectBits(kPerfEffectBitSpot, light.spot);
    states->SetBool(vitrel::kBoolStateSpotLight, light.spot);
    states->SetInt(vitrel::kIntStateMinValidLevel, light.minValidLevel);
    SetEffectBits(kPerfEffectBitShadow, light.shadow);
    SetEffectBits(kPerfEffectBitReflection, light.reflection);
    SetEffectBits(kPerfEffectBitFog, light.fog);
    if (light.shadow) effects |= static_cast<int32_t>(kPerfEffectBitShadow);
    if (light.reflection) effects |= static_cast<int32_t>(kPerfEffectBitReflection);
    if (light.fog) effects |= static_cast<int32_t>(kPerfEffectBitFog);
    states->SetBool(vitrel::kBoolStatePreZ, light.prez);
    SetEffectBits(kPerfEffectBitPrez, light.prez);
    if (light.prez) effects |= static_cast<int32_t>(kPerfEffectBitPrez);
    states->SetBool(vitrel::kBoolStateBloom, light.bloom);
    SetEffectBits(kPerfEffectBitBloom, light.bloom);
    if (light.bloom) effects |= static_cast<int32_t>(kPerfEffectBitBloom);
    // SSAO needs the cloud's wish and the kBoolStateSsao state. The combined value goes to the
    // switch, the bit and the initial effects, so the three cannot disagree.
    const bool ssao = light.ssao && states->GetBool(vitrel::kBoolStateSsao);
    states->SetBool(vitrel::kBoolStateSsaoSwitch, ssao);
    SetEffectBits(kPerfEffectBitSsao, ssao);
    if (ssao) effects |= static_cast<int32_t>(kPerfEffectBitSsao);
  }
  if (m_framework != nullptr) {
    // kPerfInitEffectsOff is the lower bound of what is handed over. In the refused case this
    // repeats the value ClearLightConfig has just set.
    m_framework->GetUserParameter()->SetInitRenderEffect(effects < kPerfInitEffectsOff ? kPerfInitEffectsOff : effects);
  }
  // These are the values as received, not as applied: with lighting refused, or SSAO held back by
  // its state, the log can still show 1.
  VELD_LOGI(kPerfControlerTag, "[this=%p]light config [%d, %d, %d, %d, %d, %d, %d, %d %d]", static_cast<void*>(this),
            light.enable, light.point, light.spot, light.partLight, light.fog, light.shadow, light.reflection,
            light.minValidLevel, light.ssao);
}

// Only passes the three switches on to the state machine. The log line is written even when there
// is none to take them.
void PerformanceControler::SetImmersiveConfig(const veld::ImmersiveCloudConfig& immersive) {
  if (vitrel::StateMachine* states = PerfStates(m_framework)) {
    states->SetBool(vitrel::kBoolStateImmersiveCloudEnabled, immersive.enable);
    states->SetBool(vitrel::kBoolStateImmersiveCompress, immersive.compressTexture);
    states->SetBool(vitrel::kBoolStateImmersiveGaussianEnable, immersive.gaussianEnable);
  }
  VELD_LOGI(kPerfControlerTag, "[this=%p]immersive cloud config enable:%d compress_texture:%d gaussian_enble:%d",
            static_cast<void*>(this), immersive.enable, immersive.compressTexture, immersive.gaussianEnable);
}

// Writes the states in two batches with the resolution between them: the handler runs once MSAA,
// far plane and frame limit are set, and before the drawing switches below.
void PerformanceControler::SetPerfConfig(const veld::PerformanceConfig& performance) {
  if (vitrel::StateMachine* states = PerfStates(m_framework)) {
    states->SetBool(vitrel::kBoolStateMsaa, performance.msaa);
    states->SetFloat(vitrel::kFloatStateFarPlane, performance.farPlane);
    states->SetInt(vitrel::kIntStateMaxFps, performance.fps);
  }
  if (m_framework != nullptr) {
    const veld::PerfViewTables& tables = m_framework->GetUserParameter()->GetPerfTables();
    // The handler is optional and gets the engine id, so that it can tell which view the
    // resolution is for.
    if (tables.resolutionHandler) tables.resolutionHandler(m_framework->GetEngineId(), performance.resolution);
  }
  if (vitrel::StateMachine* states = PerfStates(m_framework)) {
    states->SetBool(vitrel::kBoolStateRaiseBuilding2D, performance.raiseBuilding2d);
    states->SetBool(vitrel::kBoolStateBuildHAnimationSwitch, performance.buildingAnimation);
    // Ids 191, 192 and 195 take the tree animation, the building corners and
    // the POI depth culling.
    states->SetBool(vitrel::kBoolStateHeightAnimationAlt, performance.treeAnimation);
    states->SetBool(vitrel::kBoolStateCustomModelAllowed, performance.buildingCorner);
    states->SetBool(vitrel::kBoolStatePbr, performance.pbr);
    states->SetBool(vitrel::kBoolStateQuadTree, performance.quadTree);
    states->SetBool(vitrel::kBoolStateModeRules, performance.poiDepthCulling);
    states->SetBool(vitrel::kBoolStateIndexModel, performance.indexModel);
    // The state machine controller turns it into the frame-buffer switch.
    states->SetInt(vitrel::kIntStateLowMemory, performance.lowMemory ? 1 : 0);
  }
  if (m_framework != nullptr) {
    // Both lists replace the earlier ones as a whole, so an empty list from the cloud removes the
    // old entries.
    veld::PerfViewTables& tables = m_framework->GetUserParameter()->GetPerfTables();
    tables.ignorePixels = performance.ignorePixels;
    tables.finalPasses = performance.finalPasses;
  }
  VELD_LOGI(kPerfControlerTag, "[this=%p]perf config %f, %f, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d",
            static_cast<void*>(this), static_cast<double>(performance.farPlane),
            static_cast<double>(performance.resolution), performance.fps, performance.raiseBuilding2d,
            performance.buildingAnimation, performance.treeAnimation, performance.buildingCorner, performance.pbr,
            performance.quadTree, performance.poiDepthCulling, performance.simple3d, performance.lowMemory,
            performance.indexModel);
}

void PerformanceControler::SetLodConfig(const std::vector<veld::DisplayLodCloudConfig>& lods) {
  maco::LodRecord precision;
  maco::LodRecord display;
  // Each entry lands in one of two slots, and a later entry of the same kind overwrites an earlier
  // one. For precision, display, display the first and the third are kept. A kind that does not
  // occur goes on as a default record.
  for (const veld::DisplayLodCloudConfig& entry : lods) {
    (entry.precision ? precision : display) = PerfLodRecord(entry);
  }
  if (maco::LodControler* lod = PerfLodControler(m_framework)) lod->SetLodConfig(precision, display);
}

void PerformanceControler::UpdateLod() {
  if (maco::LodControler* lod = PerfLodControler(m_framework)) lod->Update();
}

// Only marks the LOD state as stale; the evaluation itself belongs to Update, reached through
// UpdateLod.
void PerformanceControler::MarkLodDirty() {
  if (maco::LodControler* lod = PerfLodControler(m_framework)) lod->MarkDirty();
}
