// The pipeline feature bits of a lit program (ShaderProgram's pipeline
// feature mask): each bit names pipeline inputs the program's stages
// declare. The techniques set the mask (techniques/lit_stage_framework.h);
// the light-pass objects (render/pipeline/lighting/lit_dispatch.h) bind and
// fill exactly the inputs it names, so both sides read these constants and
// no other definition of a bit exists.
#pragma once

#include <stdint.h>

namespace vitrel {

// The light inputs go to the vertex stage (per-vertex light).
inline constexpr uint32_t kLitFeatureLightVS = 0x1;
// "PipelineDirectLight".
inline constexpr uint32_t kLitFeatureDirectLight = 0x2;
// With kLitFeatureDirectLight: "auxilDirectLightData" and
// "auxil_lights_count". The PBR-pro stages that carry it also declare
// "radiance_cube_map".
inline constexpr uint32_t kLitFeatureAuxLights = 0x4;
// "ominiLightData", "omni_light_indices", "omni_light_count".
inline constexpr uint32_t kLitFeaturePointLights = 0x8;
// The spot-light records, index list and count.
inline constexpr uint32_t kLitFeatureSpotLights = 0x10;
// The extra light inputs: for fake-light stages "lightMatrix" and
// "lightDir1"-"lightDir3"; for default-light and PBR-pro stages the light
// arrays (point lights with kLitFeaturePointLights, spot lights with
// kLitFeatureSpotLights).
inline constexpr uint32_t kLitFeatureExtraLights = 0x20;
// "PipelineSHParams" (spherical-harmonics ambient).
inline constexpr uint32_t kLitFeatureSHAmbient = 0x40;
// The fog texture "pre_fog".
inline constexpr uint32_t kLitFeatureFog = 0x80;
// "plane_reflection_config", "reflection_general_param" and the texture
// "plane_reflection_atlas".
inline constexpr uint32_t kLitFeaturePlaneReflection = 0x100;
// Clustered shading: the light arrays are the clustered light manager's
// buffers.
inline constexpr uint32_t kLitFeatureClustered = 0x800;
// "PipelineEnvParam". Only together with kLitFeatureDirectLight do the
// stages also declare "shadow_color" and the texture "pre_shadow"
// (kLitFeatureShadowInputs): an unlit stage carries this bit and declares
// neither.
inline constexpr uint32_t kLitFeatureEnvParam = 0x1000;
// "PipelineIBL" with the PBR-pro cube maps.
inline constexpr uint32_t kLitFeatureIBL = 0x2000;
// "PipelineIBL" with the second pair of cube maps.
inline constexpr uint32_t kLitFeatureIBLAlt = 0x4000;
// The fade-away inputs ("anchor_pos", "look_dir", "fade_away_info",
// "fade_away_color_enable", "fade_away_color").
inline constexpr uint32_t kLitFeatureFadeAway = 0x8000;
// The ambient-occlusion texture "ssao_map".
inline constexpr uint32_t kLitFeatureSSAO = 0x10000;
// Spherical-harmonics ambient evaluated in the vertex stage.
inline constexpr uint32_t kLitFeatureSHInVertex = 0x20000;
// "PipelineThreeChannelSHParams".
inline constexpr uint32_t kLitFeatureThreeChannelSH = 0x40000;
// A second depth-normal pre-pass texture.
inline constexpr uint32_t kLitFeatureDepthNormal2 = 0x100000;

// The bits whose joint presence declares "shadow_color" and "pre_shadow".
inline constexpr uint32_t kLitFeatureShadowInputs = kLitFeatureEnvParam | kLitFeatureDirectLight;

// Whether a mask declares the shadow inputs.
constexpr bool LitDeclaresShadow(uint32_t mask) { return (mask & kLitFeatureShadowInputs) == kLitFeatureShadowInputs; }

}  // namespace vitrel
