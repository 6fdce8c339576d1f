// The lighting settings of a render view that the map core fills from the
// configuration document and from the light style: the environment block,
// a second environment block, the image-based light, the plane reflection
// and shadow values, the render feature word, the fog values and the two
// light lists (directional lights; point and spot lights).
//
// Placeholder: a plain holder the writers fill and tests read; the render
// view does not hand it out and the pipeline stages do not read it yet.
#pragma once

#include <math.h>
#include <stdint.h>

#include "render/math/math.h"
#include "render/pipeline/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"

namespace vitrel {

// Number of spherical-harmonic coefficients of the image-based light.
inline constexpr int32_t kIblShCoefficients = 9;

// The environment block copied into "PipelineEnvParam", with its changed
// flag.
struct EnvironmentSettings {
  EnvParamBlockData values = EnvironmentParam::DefaultValues();
  uint8_t changed = 0;
};

// The second environment block: its first value and its changed flag.
struct SecondEnvironmentSettings {
  float first = 1.0f;
  uint8_t changed = 0;
};

// The image-based light of the render settings.
struct IblParameters {
  float ambient_contribution = 1.0f;
  Matrix4x4f radiance_transform = Matrix4x4f::Identity();
  float sh[kIblShCoefficients] = {};
  bool has_sh = false;

  void SetRadianceTransform(const Matrix4x4f& m) { radiance_transform = m; }
  void SetShCoefficients(const float values[kIblShCoefficients]) {
    for (int32_t i = 0; i < kIblShCoefficients; ++i) sh[i] = values[i];
    has_sh = true;
  }
  void ResetShCoefficients() {
    for (float& v : sh) v = 0.0f;
    has_sh = false;
  }
};

// Plane reflection and shadow values of the render settings.
struct ReflectionSettings {
  // Plane reflection: each value is written to both reflection blocks.
  float distance[2] = {8438.0f, 8438.0f};
  float min_percent[2] = {0.0f, 0.0f};
  float height[2] = {1265.7f, 1265.7f};
  float value4 = 1.0f;
  int32_t value5 = 0;
  float value6 = 1.0f;
  float value7 = 4.0f;
  float value8[4] = {0.9f, 0.8f, 0.7f, 0.6f};
  float fragment_light_distance = INFINITY;
  // Shadows.
  int32_t shadow_map_size = 0;
  float depth_bias = 0.0f;
  float normal_bias = 0.0f;
  float cascade_near = 0.0f;
  float cascade_far = 0.0f;

  void SetDistance(float v) { distance[0] = distance[1] = v; }
  void SetMinPercent(float v) { min_percent[0] = min_percent[1] = v; }
  void SetHeight(float v) { height[0] = height[1] = v; }
};

struct RenderSettings {
  // Bit 9 bloom; bits 10 and 11 reflection and shadow.
  uint32_t feature_word = 0;
  EnvironmentSettings environment;
  SecondEnvironmentSettings second_environment;
  IblParameters ibl;
  ReflectionSettings reflection;
  FogBlockData fog;
  LightList directional_lights{true, nullptr};
  LightList point_spot_lights{true, nullptr};
};

}  // namespace vitrel
