#include "demo/host/demo_effects.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "map_base/core/config/default_map_config.h"
#include "map_base/core/state/state_constants.h"
#include "qtk/path.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/shock_wave_control.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_pipeline.h"

namespace demo_host {

namespace {

constexpr size_t kDemoEffectCount = sizeof(kDemoEffectNames) / sizeof(kDemoEffectNames[0]);
// The demo's shock wave lasts ten minutes: it is in every frame of a run.
constexpr float kDemoShockWaveMs = 600000.0f;
// Frame-flag bits of the pipeline's requested features.
constexpr uint32_t kDemoLightingFlags = vitrel::kPipelineFlagShadow | vitrel::kPipelineFlagOcclusion |
                                        vitrel::kPipelineFlagFog | vitrel::kPipelineFlagReflection;
constexpr uint32_t kDemoScreenFlags = vitrel::kPipelineFlagDepthNormal | vitrel::kPipelineFlagScreenEffects;
// The effects that read the scene's depth.
constexpr uint32_t kDemoEffectsSceneDepth = kDemoEffectsLighting | kDemoEffectDof | kDemoEffectShockWave;

void DemoSetFlag(uint32_t* flags, uint32_t bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

// Depth of field focuses on the camera's target, where the view's ray meets
// the ground: sharp within a quarter of that distance before and after it,
// blurring over half of it beyond the band and a quarter before it.
void DemoFocusOnTarget(const vitrel::Camera* camera, vitrel::DepthOfFieldSettings* dof) {
  if (camera == nullptr) return;
  const vitrel::Vector3f& eye = camera->GetEyePosition();
  const vitrel::Vector3f& dir = camera->GetDirection();
  if (dir.z > -1e-4f) return;
  const float distance = -eye.z / dir.z;
  if (!(distance > camera->GetNear()) || !(distance < camera->GetFar())) return;
  dof->focus_distance = distance * 0.75f;
  dof->focus_range = distance * 0.5f;
  dof->near_transition = distance * 0.25f;
  dof->far_transition = distance * 0.5f;
}

}  // namespace

bool DemoParseEffects(const char* text, uint32_t* mask) {
  if (text == nullptr || text[0] == '\0') return false;
  if (strcmp(text, "all") == 0) {
    *mask = kDemoEffectsAll;
    return true;
  }
  if (strcmp(text, "none") == 0) {
    *mask = 0;
    return true;
  }
  uint32_t out = 0;
  std::string list(text);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool found = false;
    for (size_t i = 0; i < kDemoEffectCount; ++i) {
      if (name == kDemoEffectNames[i]) {
        out |= 1u << i;
        found = true;
      }
    }
    for (const DemoEffectAlias& alias : kDemoEffectAliases) {
      if (name == alias.name) {
        out |= alias.bit;
        found = true;
      }
    }
    if (!found) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *mask = out;
  return true;
}

std::string DemoEffectsText(uint32_t mask) {
  std::string text;
  for (size_t i = 0; i < kDemoEffectCount; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    if (!text.empty()) text += ",";
    text += kDemoEffectNames[i];
  }
  return text.empty() ? "none" : text;
}

std::string DemoDayMapConfig(const std::string& builtin) {
  std::string config = builtin;
  const std::pair<const char*, const char*> switches[] = {
      {"<effect enable=\"false\"", "<effect enable=\"true\""},
      {"enable_light_config=\"false\"", "enable_light_config=\"true\""},
  };
  for (const auto& on : switches) {
    const size_t at = config.find(on.first);
    if (at == std::string::npos) return std::string();
    config.replace(at, strlen(on.first), on.second);
  }
  return config;
}

bool DemoWriteDayMapConfig(const std::string& mapDataDir) {
  const std::string config =
      DemoDayMapConfig(std::string(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength()));
  if (config.empty() || mapDataDir.empty()) return false;
  const qtk::Path dir(mapDataDir);
  if (!dir.IsDirectory() && !dir.CreateDirectory(false)) return false;
  const std::string path = mapDataDir + "/" + kDemoMapConfigFile;
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(config.data(), 1, config.size(), file) == config.size();
  return fclose(file) == 0 && written;
}

DemoEffects::~DemoEffects() { Stop(); }

bool DemoEffects::Start(vitrel::Framework* framework, uint32_t mask, uint32_t managed) {
  if (framework == nullptr) return false;
  if (framework_ != nullptr) return framework_ == framework;
  mask_ = mask;
  managed_ = managed;
  if (!framework->AddNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &DemoEffects::Apply))) {
    return false;
  }
  framework_ = framework;
  return true;
}

void DemoEffects::Stop() {
  if (framework_ == nullptr) return;
  framework_->RemoveNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &DemoEffects::Apply));
  framework_ = nullptr;
}

void DemoEffects::Apply() {
  vitrel::RenderView* view = framework_ != nullptr ? framework_->GetRenderView() : nullptr;
  auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  if (pipeline == nullptr) return;
  vitrel::PipelineSettings& s = pipeline->GetSettings();
  vitrel::PostEffectSettings& post = s.post_effects;
  // The scene's renderers draw the depth pre-pass only with the scene's
  // render effects on: the lighting stages need them, and so do depth of
  // field and the shock wave, which read that depth.
  if (!scene_effect_sent_ && scene_effect_ && (managed_ & kDemoEffectsSceneDepth) != 0) {
    scene_effect_sent_ = true;
    scene_effect_((mask_ & managed_ & kDemoEffectsSceneDepth) != 0);
  }
  const auto on = [this](uint32_t bit) { return (mask_ & bit) != 0; };
  const auto managed = [this](uint32_t bit) { return (managed_ & bit) != 0; };
  uint32_t flags = s.frame_flags;
  const std::pair<uint32_t, uint32_t> frameFlags[] = {
      {kDemoEffectBloom, vitrel::kPipelineFlagBloom},           {kDemoEffectFxaa, vitrel::kPipelineFlagFxaa},
      {kDemoEffectRaindrop, vitrel::kPipelineFlagRaindrop},     {kDemoEffectShadows, vitrel::kPipelineFlagShadow},
      {kDemoEffectAo, vitrel::kPipelineFlagOcclusion},          {kDemoEffectFog, vitrel::kPipelineFlagFog},
      {kDemoEffectReflection, vitrel::kPipelineFlagReflection},
  };
  for (const auto& effect : frameFlags) {
    if (managed(effect.first)) DemoSetFlag(&flags, effect.second, on(effect.first));
  }
  // Depth of field and the shock wave read the pre-pass depth; the
  // screen-space lighting stages need it too.
  if ((mask_ & managed_ & (kDemoEffectDof | kDemoEffectShockWave)) != 0 || (flags & kDemoLightingFlags) != 0) {
    flags |= kDemoScreenFlags;
  }
  s.frame_flags = flags;
  s.multisample_flag = samples_.load(std::memory_order_relaxed);
  if (managed(kDemoEffectBloom) && post.GetSceneBloom() != on(kDemoEffectBloom)) {
    post.SetSceneBloom(on(kDemoEffectBloom) ? 1 : 0);
  }
  if (managed(kDemoEffectGrading)) post.SetColorAdjustment(on(kDemoEffectGrading) ? 1 : 0);
  if (managed(kDemoEffectFxaa)) post.SetFxaa(on(kDemoEffectFxaa) ? 1 : 0);
  if (managed(kDemoEffectFsr1)) post.SetFsr1(on(kDemoEffectFsr1) ? 1 : 0);
  vitrel::DepthOfFieldSettings* dof = post.DepthOfField();
  if (dof != nullptr && managed(kDemoEffectDof)) {
    dof->enabled = on(kDemoEffectDof) ? 1 : 0;
    if (on(kDemoEffectDof)) {
      DemoFocusOnTarget(view->GetCamera(), dof);
      // The blur follows the scene's depth, which the screen-space layers
      // (labels, cards) have none of: they are drawn after the post chain,
      // as a style's pick switch draws the layers above the pick distance.
      post.SetPick(1);
      s.renderer_feature_limit = maco::state_rules::kPickDistance;
    }
  }
  // The wave starts when it is turned on and stops when a later mask turns
  // it off (the message's cleared enable byte).
  if (managed(kDemoEffectShockWave) && on(kDemoEffectShockWave) != shock_wave_sent_) {
    const bool start = on(kDemoEffectShockWave);
    vitrel::ShockWaveParams params;
    params.duration_ms = kDemoShockWaveMs;
    std::vector<uint8_t> message(vitrel::kShockWaveMessageBytes, 0);
    memcpy(message.data(), &params, sizeof params);
    message[vitrel::kShockWaveRecordBytes] = start ? 1 : 0;
    if (vitrel::HandleShockWaveMessage(framework_, message.data(), message.size())) shock_wave_sent_ = start;
  }
  applied_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace demo_host
