// The light and environment settings of a render pipeline: one record per
// pipeline through which the map core configures render scale, clear colour,
// the view quad, shadows, reflection, ambient occlusion, the light stages and
// the post effects; and the settings records of the stages it links to.
//
// Logic thread only, no lock: the map-core state controller, the map
// configuration reader and the light-style reader write through the
// setters; the pipeline and its stages read the record at the start of each
// layout, so a change shows in the next frame. The stage records belong to
// the pipeline (PipelineStageSettings); PipelineSettings::Link points the
// record at them when the pipeline is built, so a setter writes straight
// into the stage's settings. Before the links are made a setter of a linked
// record changes nothing (and says so with its answer where it has one).
#pragma once

#include <float.h>
#include <stdint.h>

#include "render/pipeline/stages/post_effect_settings.h"

namespace vitrel {

// World units per metre wherever the settings' writers turn metres into
// world units (2^28 / 40,075,016.686).
inline constexpr float kSettingsWorldUnitsPerMetre = 6.698324f;
// Writer defaults given in metres: the reflection distance (2000 m) and
// height range (300 m), the shadow radius margin (25 m) and light distance
// (500 m).
inline constexpr float kDefaultReflectionDistance = 2000.0f * kSettingsWorldUnitsPerMetre;
inline constexpr float kDefaultReflectionHeight = 300.0f * kSettingsWorldUnitsPerMetre;
inline constexpr float kShadowRadiusMargin = 25.0f * kSettingsWorldUnitsPerMetre;
inline constexpr float kShadowLightDistance = 500.0f * kSettingsWorldUnitsPerMetre;

// Cascade counts that have atlas layouts of their own.
inline constexpr int32_t kMaxShadowCascades = 4;
// Limits of the cascade end fractions.
inline constexpr float kCascadeFractionMin = 1e-8f;
inline constexpr float kCascadeFractionMax = 1.00000001f;
// Fit modes of the cascaded shadows (used with one cascade only).
inline constexpr int32_t kShadowFitRange = 0;
inline constexpr int32_t kShadowFitQuad = 1;
inline constexpr int32_t kShadowFitBox = 2;

// Settings of the cascaded shadow-map stage.
struct ShadowSettings {
  // View quad corners P0-P3 (camera-relative world units).
  float points[4][3] = {};
  int32_t cascade_count = 1;
  int32_t fit_mode = kShadowFitRange;
  // Cumulative end fraction of each cascade.
  float cascade_ends[kMaxShadowCascades] = {1.0f, 0.0f, 0.0f, 0.0f};
  int32_t map_size = 2048;
  float depth_bias = 30.0f;
  float normal_bias = 6.0f;
  float radius_margin = 0.0f;
  float light_distance = 0.0f;
  // Minimum x, y, z, maximum x, y, z; empty until someone fills it.
  double fit_box[6] = {3.4028234663852886e38,  3.4028234663852886e38,  3.4028234663852886e38,
                       -3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  float near_factor = 0.0f;
  float far_factor = 1.0f;
};

// Settings of the screen-space shadow stage: the fractions of the camera's
// far distance where the shadow has faded out (d0) and starts to fade (d1).
struct ScreenShadowSettings {
  float distance_scale[2] = {1.0f, 1.0f};
};

// Settings of the ambient occlusion stage (field meanings by algorithm are
// the stage's).
struct SsaoSettings {
  float s0 = 1.0f;
  float s1 = 20.0f;
  float s2 = 0.5f;
  float s3 = 1.0f;
  float s4 = 1.0f;
  float s5 = 0.9f;
  float s6 = 1.0f;
  float s7 = 0.5f;
  int32_t level = 0;
  int32_t algorithm = 0;
  // Resolution scale of the occlusion texture.
  float s10 = 0.8f;
};

// Settings of the ambient occlusion blur stage.
struct SsaoBlurSettings {
  int32_t algorithm = 0;
  uint8_t enabled = 0;
  float blur_factor = 0.8f;
};

// Reflection blur modes.
inline constexpr int32_t kReflectionBlurNone = 0;
inline constexpr int32_t kReflectionBlurGauss = 1;

// Settings of the planar reflection stage.
struct ReflectionSettings {
  // (nx, ny, nz, d): points p with n.p + d = 0.
  float plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Renderers at this view distance or farther are not reflected.
  float distance = FLT_MAX;
  // Fade in percent.
  float strength = 0.0f;
  float height_range = 300.0f;
  float exponent = 1.0f;
  uint8_t per_vertex = 0;
  int32_t blur_mode = kReflectionBlurNone;
  float resolution_scale = 1.0f;
  float blur_radius = 4.0f;
  float fade_parameters[4] = {0.9f, 0.8f, 0.7f, 0.6f};
};

// The settings the light-pass stages read; the reflection values are copies
// of the reflection settings' (the reflection setters write both).
struct LightStageSettings {
  float fragment_light_distance = FLT_MAX;
  float reflection_plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float reflection_distance = FLT_MAX;
  float reflection_strength = 0.0f;  // percent
  float reflection_height_range = 300.0f;
  float reflection_exponent = 1.0f;
};

// Every stage record a pipeline owns.
struct PipelineStageSettings {
  SsaoSettings ssao;
  SsaoBlurSettings ssao_blur;
  ReflectionSettings reflection;
  ShadowSettings shadow;
  ScreenShadowSettings screen_shadow;
  PostStageSettings post;
};

struct PipelineSettings {
  PipelineSettings() = default;
  PipelineSettings(const PipelineSettings&) = delete;
  PipelineSettings& operator=(const PipelineSettings&) = delete;

  float render_scale = 1.0f;
  float clear_color[4] = {0.95f, 0.95f, 0.95f, 1.0f};
  // Ground corners of the view, world units relative to the camera origin.
  float view_quad[4][3] = {};
  // Every requested feature but the raindrop's (0x4000): the animated rain
  // runs only where the view asks for it.
  uint32_t frame_flags = 0xFFFFBFFFu;
  uint8_t after_flags = 0;
  uint8_t cluster_lighting = 0;
  PostEffectSettings post_effects;
  float min_screen_size = 0.0f;
  uint8_t renderer_feature_switch = 1;
  // A renderer whose depth is at least this minus 1e-8 goes to the late
  // scene pass.
  float renderer_feature_limit = FLT_MAX;
  // Non-zero: the camera's viewport y is used as is; zero: flipped.
  uint32_t top_left_origin = 0;
  // Links to the stage records (null until Link).
  SsaoSettings* ssao = nullptr;
  SsaoBlurSettings* ssao_blur = nullptr;
  ReflectionSettings* reflection = nullptr;
  ShadowSettings* shadow = nullptr;
  ScreenShadowSettings* screen_shadow = nullptr;
  LightStageSettings light_stage;
  uint8_t depth_format_flag = 0;
  uint8_t multisample_flag = 0;
  uint8_t rebuild_flag = 1;
  uint8_t quad_clear_flag = 0;
  uint8_t overlay_clear_flag = 0;
  uint8_t overlay_offscreen_flag = 0;

  // Points the links (and the post-effect links) at `stages`; null unlinks.
  void Link(PipelineStageSettings* stages);

  // Writes the view quad and the shadow settings' P0-P3.
  void SetViewQuad(const float quad[4][3]);
  // Only 1, 2 or 4 cascades are taken; each of the `count` fractions must
  // lie in [1e-8, 1.00000001] and exceed its predecessor by at least 1e-8.
  // Only when all pass are the count and the fractions stored (a refused
  // call keeps the stored ones). True when stored.
  bool SetShadowCascadeSplits(uint32_t count, const float* fractions);
  void SetOcclusionValue(int32_t index, float value);  // index 1 .. 7
  void SetOcclusionLevel(int32_t level);
  void SetOcclusionAlgorithm(int32_t algorithm);
  void SetOcclusionBlurSwitch(uint8_t on);
  void SetOcclusionBlurValue(float value);
  void SetReflectionPlane(const float plane[4]);
  void SetReflectionDistance(float distance);
  void SetReflectionStrength(float percent);
  void SetReflectionHeightRange(float range);
  void SetReflectionExponent(float exponent);
  void SetReflectionPerVertex(uint8_t on);
  void SetReflectionBlurMode(int32_t mode);
  void SetReflectionResolutionScale(float scale);
  void SetReflectionBlurRadius(float radius);
  void SetReflectionFadeParameters(const float values[4]);
  void SetFragmentLightDistance(float distance);
  void SetShadowMapSize(int32_t size);
  void SetShadowDepthBias(float bias);
  void SetShadowNormalBias(float bias);
  void SetShadowFitMode(int32_t mode);
  void SetShadowDistances(float radius_margin, float light_distance);
  // Near factor a and far factor b of the shadow settings; b is also the
  // screen-space shadow's first value.
  void SetScreenShadowValues(float a, float b);
  void SetScreenShadowValue(float value);
};

}  // namespace vitrel
