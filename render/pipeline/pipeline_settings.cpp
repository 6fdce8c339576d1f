/*
 * Spreads each pipeline setting to the stage settings that use it. Link points this object at the
 * parts of one PipelineStageSettings, and the setters then write straight through those pointers,
 * so a value is in place as soon as the call returns. A setter whose stage is not linked drops the
 * value for that stage without an error, and Link does not replay it later, so stages have to be
 * linked before they are configured. Some reflection values are also kept in light_stage, which
 * belongs to the settings and takes them with or without linked stages.
 */
#include "render/pipeline/pipeline_settings.h"

#include "render/base/log.h"

namespace vitrel {

// The pointers refer into `stages` and nothing is copied, so it must outlive this link or be
// replaced by another Link call. Null unlinks every stage, the post effects included.
void PipelineSettings::Link(PipelineStageSettings* stages) {
  ssao = stages != nullptr ? &stages->ssao : nullptr;
  ssao_blur = stages != nullptr ? &stages->ssao_blur : nullptr;
  reflection = stages != nullptr ? &stages->reflection : nullptr;
  shadow = stages != nullptr ? &stages->shadow : nullptr;
  screen_shadow = stages != nullptr ? &stages->screen_shadow : nullptr;
  post_effects.Link(stages != nullptr ? &stages->post : nullptr);
}

void PipelineSettings::SetViewQuad(const float quad[4][3]) {
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) {
      view_quad[i][c] = quad[i][c];
      // view_quad takes the corners even with no shadow stage linked; the shadow stage's own copy
      // is written only while it is linked.
      if (shadow != nullptr) shadow->points[i][c] = quad[i][c];
    }
  }
}

// Checks everything before the first write, so a false return leaves the earlier cascades intact.
// Only an unsupported count, such as 3, is logged.
bool PipelineSettings::SetShadowCascadeSplits(uint32_t count, const float* fractions) {
  if (shadow == nullptr || fractions == nullptr) return false;
  if (count != 1 && count != 2 && count != static_cast<uint32_t>(kMaxShadowCascades)) {
    VITREL_LOGW(kLogTagCore, "pipeline settings: %u shadow cascades refused (1, 2 or 4)", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const float f = fractions[i];
    // The tests are negated so that a NaN, which fails every comparison, is refused too.
    if (!(f >= kCascadeFractionMin && f <= kCascadeFractionMax)) return false;
    // Each split must lie at least kSettingsEpsilon beyond the one before, which keeps the ends in
    // ascending order.
    if (i > 0 && !(f - fractions[i - 1] >= kSettingsEpsilon)) return false;
  }
  shadow->cascade_count = static_cast<int32_t>(count);
  // Ends past `count` keep their old values: going from 4 cascades to 2 leaves entries 2 and 3
  // stale, so cascade_count decides how many are valid.
  for (uint32_t i = 0; i < count; ++i) shadow->cascade_ends[i] = fractions[i];
  return true;
}

// Indices 1 to 7 select s1 to s7; any other index is ignored.
void PipelineSettings::SetOcclusionValue(int32_t index, float value) {
  if (ssao == nullptr) return;
  switch (index) {
    case 1:
      ssao->s1 = value;
      break;
    case 2:
      ssao->s2 = value;
      break;
    case 3:
      ssao->s3 = value;
      break;
    case 4:
      ssao->s4 = value;
      break;
    case 5:
      ssao->s5 = value;
      break;
    case 6:
      ssao->s6 = value;
      break;
    case 7:
      ssao->s7 = value;
      break;
    default:
      break;
  }
}

void PipelineSettings::SetOcclusionLevel(int32_t level) {
  if (ssao != nullptr) ssao->level = level;
}

// The occlusion and blur stages each hold a copy, written together so that they agree on the
// algorithm.
void PipelineSettings::SetOcclusionAlgorithm(int32_t algorithm) {
  if (ssao != nullptr) ssao->algorithm = algorithm;
  if (ssao_blur != nullptr) ssao_blur->algorithm = algorithm;
}

void PipelineSettings::SetOcclusionBlurSwitch(uint8_t on) {
  if (ssao_blur != nullptr) ssao_blur->enabled = on;
}

void PipelineSettings::SetOcclusionBlurValue(float value) {
  if (ssao != nullptr) ssao->s10 = value;
  if (ssao_blur != nullptr) ssao_blur->blur_factor = value;
}

// The reflection stage and light_stage each hold the plane, so a change made to one copy alone
// would let them disagree.
void PipelineSettings::SetReflectionPlane(const float plane[4]) {
  for (int i = 0; i < 4; ++i) {
    if (reflection != nullptr) reflection->plane[i] = plane[i];
    light_stage.reflection_plane[i] = plane[i];
  }
}

void PipelineSettings::SetReflectionDistance(float distance) {
  if (reflection != nullptr) reflection->distance = distance;
  light_stage.reflection_distance = distance;
}

void PipelineSettings::SetReflectionStrength(float percent) {
  if (reflection != nullptr) reflection->strength = percent;
  light_stage.reflection_strength = percent;
}

void PipelineSettings::SetReflectionHeightRange(float range) {
  if (reflection != nullptr) reflection->height_range = range;
  light_stage.reflection_height_range = range;
}

void PipelineSettings::SetReflectionExponent(float exponent) {
  if (reflection != nullptr) reflection->exponent = exponent;
  light_stage.reflection_exponent = exponent;
}

// From here on, the reflection setters reach the stage alone; light_stage has no part in them.
void PipelineSettings::SetReflectionPerVertex(uint8_t on) {
  if (reflection != nullptr) reflection->per_vertex = on;
}

void PipelineSettings::SetReflectionBlurMode(int32_t mode) {
  if (reflection != nullptr) reflection->blur_mode = mode;
}

void PipelineSettings::SetReflectionResolutionScale(float scale) {
  if (reflection != nullptr) reflection->resolution_scale = scale;
}

void PipelineSettings::SetReflectionBlurRadius(float radius) {
  if (reflection != nullptr) reflection->blur_radius = radius;
}

void PipelineSettings::SetReflectionFadeParameters(const float values[4]) {
  if (reflection == nullptr) return;
  for (int i = 0; i < 4; ++i) reflection->fade_parameters[i] = values[i];
}

void PipelineSettings::SetFragmentLightDistance(float distance) { light_stage.fragment_light_distance = distance; }

void PipelineSettings::SetShadowMapSize(int32_t size) {
  if (shadow != nullptr) shadow->map_size = size;
}

void PipelineSettings::SetShadowDepthBias(float bias) {
  if (shadow != nullptr) shadow->depth_bias = bias;
}

void PipelineSettings::SetShadowNormalBias(float bias) {
  if (shadow != nullptr) shadow->normal_bias = bias;
}

void PipelineSettings::SetShadowFitMode(int32_t mode) {
  if (shadow != nullptr) shadow->fit_mode = mode;
}

void PipelineSettings::SetShadowDistances(float radius_margin, float light_distance) {
  if (shadow == nullptr) return;
  shadow->radius_margin = radius_margin;
  shadow->light_distance = light_distance;
}

// `b` goes to two stages, as the shadow's far_factor and as distance_scale[0] of the screen
// shadow, each with its own null test.
void PipelineSettings::SetScreenShadowValues(float a, float b) {
  if (shadow != nullptr) {
    shadow->near_factor = a;
    shadow->far_factor = b;
  }
  if (screen_shadow != nullptr) screen_shadow->distance_scale[0] = b;
}

void PipelineSettings::SetScreenShadowValue(float value) {
  if (screen_shadow != nullptr) screen_shadow->distance_scale[1] = value;
}

}  // namespace vitrel
