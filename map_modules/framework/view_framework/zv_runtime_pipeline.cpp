/*
 * Translates the state controller's calls into writes on the view's current render pipeline: most
 * go to its settings record or the post-effect settings inside it, while lights and far fades go
 * to its frame context. Every call looks the pipeline up again and does nothing, or answers 0 or
 * false, while there is none. Apart from the first light value nothing is remembered here, so
 * values set on one pipeline are not carried over to its successor by this code.
 */
#include "map_modules/framework/view_framework/zv_runtime_pipeline.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/param/core_user_parameter_records.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace {

// SSAO value numbers of the pipeline settings' occlusion setters.
constexpr int32_t kSsaoRadius = 1;
constexpr int32_t kSsaoStrength = 2;
constexpr int32_t kSsaoPower = 3;
constexpr int32_t kSsaoMaximum = 4;
constexpr int32_t kSsaoFadeStart = 5;
constexpr int32_t kSsaoFadeEnd = 6;
constexpr int32_t kSsaoFadeMinimum = 7;

// Lets null through, so a caller can look up the pipeline and test the result in one step.
vitrel::PipelineSettings* SettingsOf(vitrel::RenderPipeline* pipeline) {
  return pipeline != nullptr ? &pipeline->GetSettings() : nullptr;
}

// The result points into the pipeline's own settings record. It lives no longer than the pipeline,
// so use it within the call and do not store it.
vitrel::PostEffectSettings* PostOf(vitrel::RenderPipeline* pipeline) {
  return pipeline != nullptr ? &pipeline->GetSettings().post_effects : nullptr;
}

}  // namespace

// A main pipeline of another type fails the cast and counts as none. Callers therefore need one
// null check for a missing framework, a missing view and a foreign pipeline alike.
vitrel::RenderPipeline* CZvRuntimePipeline::Pipeline() const {
  vitrel::RenderView* view = m_framework != nullptr ? m_framework->GetRenderView() : nullptr;
  return view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
}

// Without a pipeline the answer is 0, which a caller cannot tell from a pipeline with no features
// requested.
uint32_t CZvRuntimePipeline::GetRequestedFeatures() const {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  return s != nullptr ? s->frame_flags : 0;
}

void CZvRuntimePipeline::SetRequestedFeatures(uint32_t word) {
  if (vitrel::PipelineSettings* s = SettingsOf(Pipeline())) s->frame_flags = word;
}

// Reads the word from the pipeline's graph, not from the frame_flags that SetRequestedFeatures
// writes, so a fresh request need not show up here at once.
uint32_t CZvRuntimePipeline::GetRunningFeatures() const {
  vitrel::RenderPipeline* pipeline = Pipeline();
  return pipeline != nullptr ? pipeline->GetGraph()->GetFeatureWord() : 0;
}

void CZvRuntimePipeline::SetGroundPlane(const float plane[4]) {
  if (vitrel::PipelineSettings* s = SettingsOf(Pipeline())) s->SetReflectionPlane(plane);
}

void CZvRuntimePipeline::SetShadowVolume(const float corners[4][3]) {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  if (s == nullptr) return;
  // The view's quadrilateral has its far edge first (the screen corners
  // clockwise from the top left); the shadow fit reads P0-P1 as the near
  // edge and takes the split distance at the end of P2-P3, so the far edge
  // goes second: with it first the one cascade ended at the near edge and
  // nothing beyond it was shadowed.
  const float quad[4][3] = {
      {corners[2][0], corners[2][1], corners[2][2]},
      {corners[3][0], corners[3][1], corners[3][2]},
      {corners[0][0], corners[0][1], corners[0][2]},
      {corners[1][0], corners[1][1], corners[1][2]},
  };
  // The corners went in as 2, 3, 0, 1. That is a rotation by two places, so the quad keeps its
  // winding and only its starting edge changes. Quad and fit mode are set before the split lookup,
  // so they take effect even when no table row is found.
  s->SetViewQuad(quad);
  s->SetShadowFitMode(vitrel::kShadowFitQuad);
  if (m_userParam == nullptr) return;
  CZvMapCameraControl* camera = m_userParam->getCameraControlSet()->mapCamera();
  if (camera == nullptr) return;
  // Rounded down to a whole level because the table's ranges are whole levels with both ends
  // included: zoom 16.7 becomes 16 and still falls in a row for 14 to 16, but not in one that
  // starts at 17.
  const int32_t zoom = static_cast<int32_t>(floorf(camera->param().zoomLevel));
  // The first row that covers the level wins, and later overlapping rows are not read. When no row
  // matches, the pipeline keeps the splits it has. A negative count is passed as 0, because a
  // plain cast would turn -1 into 4294967295.
  for (const PssmConfig& split : m_userParam->GetViewTables().GetShadowSplits()) {
    if (zoom < split.firstLevel || zoom > split.lastLevel) continue;
    // A refused table row (count or fractions) keeps the stored splits.
    s->SetShadowCascadeSplits(static_cast<uint32_t>(split.pssmCount < 0 ? 0 : split.pssmCount), split.weights);
    return;
  }
}

bool CZvRuntimePipeline::SetLightDirection(int32_t id, const float direction[3]) {
  vitrel::RenderPipeline* pipeline = Pipeline();
  if (pipeline == nullptr) return false;
  vitrel::PipelineContext* context = pipeline->GetContext();
  // Directional lights are searched first, so an id present in both lists moves the directional
  // light and leaves the configured one alone.
  vitrel::LightObj* light = context->GetDirectionalLights()->FindById(id);
  if (light == nullptr) light = context->GetConfiguredLights()->FindById(id);
  if (light == nullptr) return false;
  light->SetDirection(direction[0], direction[1], direction[2]);
  return true;
}

// Unlike SetLightDirection, this leaves the search by id to the frame context and returns its
// answer.
bool CZvRuntimePipeline::SetLightValues(int32_t id, const float values[4]) {
  vitrel::RenderPipeline* pipeline = Pipeline();
  if (pipeline == nullptr) return false;
  return pipeline->GetContext()->SetLightValues(id, values);
}

void CZvRuntimePipeline::SetQueueFlags(bool first, bool second) {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  if (s == nullptr) return;
  s->quad_clear_flag = first ? 1 : 0;
  s->overlay_clear_flag = second ? 1 : 0;
}

void CZvRuntimePipeline::SetLightFirstValue(float value) {
  // 1.4 is stored as 1 and -0.2 as 0. The clamped value is kept even without a pipeline, so
  // GetLightFirstValue returns the last request; a pipeline made later receives it only with the
  // next call.
  m_lightFirstValue = std::min(std::max(value, 0.0f), 1.0f);
  if (vitrel::PipelineSettings* s = SettingsOf(Pipeline())) s->SetScreenShadowValue(m_lightFirstValue);
}

void CZvRuntimePipeline::SetShadowRatios(float nearRatio, float farRatio) {
  if (vitrel::PipelineSettings* s = SettingsOf(Pipeline())) s->SetScreenShadowValues(nearRatio, farRatio);
}

void CZvRuntimePipeline::SetModeValue(int32_t mode) {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->SetMode(mode);
}

// The same two switches are also written by SetToneMapping (high dynamic range) and SetColorSpace
// (linear space), so whichever call comes last decides.
void CZvRuntimePipeline::SetGraphicsFlags(bool hdr, bool linearSpace) {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  if (p == nullptr) return;
  p->SetHighDynamicRange(hdr);
  p->SetLinearSpace(linearSpace);
}

// The two values land in different records: the flag in the post-effect settings, the distance in
// the pipeline settings themselves.
void CZvRuntimePipeline::SetPick(bool pick, float distance) {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  if (s == nullptr) return;
  s->post_effects.SetPick(pick ? 1 : 0);
  s->renderer_feature_limit = distance;
}

void CZvRuntimePipeline::SetFxaa(bool fxaa) {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->SetFxaa(fxaa ? 1 : 0);
}

void CZvRuntimePipeline::SetToneMapping(bool hdr, float exposure) {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  if (p == nullptr) return;
  p->SetHighDynamicRange(hdr);
  p->SetPostExposure(exposure);
}

void CZvRuntimePipeline::SetColorSpace(bool linearSpace) {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->SetLinearSpace(linearSpace);
}

void CZvRuntimePipeline::SetColorGrading(const maco::ColorGradingValues& v) {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  if (p == nullptr) return;
  // This is the switch that EnableColorGrading turns on. A later record with enable false turns it
  // off again, so a forced grading has to be enabled after this call.
  p->SetColorAdjustment(v.enable ? 1 : 0);
  p->Grading().SetTemperature(v.temperature);
  p->Grading().SetTint(v.tint);
  p->Grading().SetColorFilter(v.colorFilter);
  p->Grading().SetHueSatCon(v.hueSatCon);
  p->Grading().SetRedMixer(v.red);
  p->Grading().SetGreenMixer(v.green);
  p->Grading().SetBlueMixer(v.blue);
  p->Grading().SetLift(v.lift);
  p->Grading().SetGamma(v.invGamma);
  p->Grading().SetGain(v.gain);
}

// Pending is the grading's own dirty flag, the one MarkColorGradingPending raises; no copy of it
// is kept here.
bool CZvRuntimePipeline::IsColorGradingPending() const {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  return p != nullptr && p->Grading().IsDirty();
}

void CZvRuntimePipeline::MarkColorGradingPending() {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->Grading().SetDirty(1);
}

// Grading counts as forced while the post-effect settings hold a custom table.
bool CZvRuntimePipeline::IsColorGradingForced() const {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  return p != nullptr && p->HasCustomTable();
}

void CZvRuntimePipeline::EnableColorGrading() {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->SetColorAdjustment(1);
}

void CZvRuntimePipeline::SetDitherEnable(bool enable) {
  if (vitrel::PostEffectSettings* p = PostOf(Pipeline())) p->SetDithering(enable ? 1 : 0);
}

bool CZvRuntimePipeline::HasDitherTextures() const {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  return p != nullptr && p->GetNoiseTextureCount() > 0;
}

void CZvRuntimePipeline::SetDitherTextures(const std::vector<vitrel::RefCounted*>& textures) {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  if (p == nullptr) return;
  // Emptied first so that the new list replaces the old one instead of growing it. An empty list
  // therefore leaves no noise textures, and HasDitherTextures answers false again.
  p->ClearNoiseTextures();
  // The view hands texture resources; their GPU texture is the noise.
  for (vitrel::RefCounted* object : textures) {
    // Null entries and objects of other types fail the cast and are skipped, so the noise count
    // can be lower than the size of the list.
    auto* resource = dynamic_cast<vitrel::TextureResource*>(object);
    if (resource != nullptr) p->AddNoiseTexture(resource->GetTexture().Get());
  }
}

void CZvRuntimePipeline::SetBloom(const maco::BloomValues& v) {
  vitrel::PostEffectSettings* p = PostOf(Pipeline());
  if (p == nullptr) return;
  p->SetSceneBloom(v.sceneBloom ? 1 : 0);
  p->SetCustomBloom(v.customBloom ? 1 : 0);
  p->SetBloomIntensity(v.intensity);
  // The record's further field carries the prefilter gain exponent; the other fields go to setters
  // of matching names.
  p->SetBloomPrefilterGainExponent(v.further);
  p->SetBloomThreshold(v.threshold);
  p->SetBloomSoftKnee(v.softKnee);
  p->SetBloomDiffusion(v.diffusion);
  p->SetBloomTint(v.tint);
}

// The record has no fade end, so kSsaoFadeEnd keeps whatever SetSsaoRatios last gave it.
void CZvRuntimePipeline::SetSsao(const maco::SsaoValues& v) {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  if (s == nullptr) return;
  // The record's fields in order: three values, the quality level, the
  // maximum, the algorithm, the fade start and minimum, the blur switch and
  // the blur value (also the occlusion texture's scale).
  s->SetOcclusionValue(kSsaoRadius, v.values[0]);
  s->SetOcclusionValue(kSsaoStrength, v.values[1]);
  s->SetOcclusionValue(kSsaoPower, v.values[2]);
  s->SetOcclusionLevel(v.quality);
  s->SetOcclusionValue(kSsaoMaximum, v.fourth);
  s->SetOcclusionAlgorithm(v.second);
  s->SetOcclusionValue(kSsaoFadeStart, v.levelValues[0]);
  s->SetOcclusionValue(kSsaoFadeMinimum, v.levelValues[1]);
  s->SetOcclusionBlurSwitch(v.flag ? 1 : 0);
  s->SetOcclusionBlurValue(v.last);
}

// Fade start and fade minimum are shared with SetSsao, so the later of the two calls wins for
// them. After ratios of 0.2, 0.8 and 0.5, a SetSsao with level values 0.3 and 0.1 leaves start
// 0.3, end 0.8 and minimum 0.1.
void CZvRuntimePipeline::SetSsaoRatios(float nearRatio, float farRatio, float farScale) {
  vitrel::PipelineSettings* s = SettingsOf(Pipeline());
  if (s == nullptr) return;
  s->SetOcclusionValue(kSsaoFadeStart, nearRatio);
  s->SetOcclusionValue(kSsaoFadeEnd, farRatio);
  s->SetOcclusionValue(kSsaoFadeMinimum, farScale);
}

void CZvRuntimePipeline::SetPixelIgnoreSize(float size) {
  if (vitrel::PipelineSettings* s = SettingsOf(Pipeline())) s->min_screen_size = size;
}

// Adds one entry to the frame context's fade list per call; it does not replace an entry passed
// earlier.
void CZvRuntimePipeline::PassFarFade(const maco::FarFadeBlockEntry& entry) {
  vitrel::RenderPipeline* pipeline = Pipeline();
  if (pipeline == nullptr) return;
  pipeline->GetContext()->GetDistanceFadeList()->Add(entry.alphaEnable, entry.dirEnable, entry.posInCenter, entry.dir,
                                                     entry.disAlpha, entry.further, 0);
}
