// Stage data the lit lane surface passes share: the pipeline parameter
// blocks (set 1) of each pass with the instance labels of their block
// references, the pipeline textures of the lit pixel stages, the material
// sampler, the shared pre-pass and shadow pixel texts, and the record
// helpers of the lane and road stage sources.
//
// Pass variants of a lit surface:
//   _PASSLIGHTPS  forward-lit colour: direct light, up to four omni lights,
//                 spherical-harmonics ambient, screen-space shadow, ambient
//                 occlusion, fog and planar reflection; FragColor and
//                 EmissionColor
//   _PASSLIGHTVS  as _PASSLIGHTPS with the light summed per vertex
//   _PASSPREZ     packed depth, mask and view-space normal
//   _PASSSHADOW   depth into the shadow map
#pragma once

#include <stdint.h>

#include "render/shading/generated_technique.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_builder.h"
#include "techniques/technique_records.h"

namespace vitrel {

// A reference to pipeline uniform block `block` under instance label `label`.
#define LR_BLOCK_REF(block, label) \
  GeneratedParamMember { kGeneratedBlockReference, #block, label, 1, 0, &renderer_tech::block, 0 }

// Vertex, forward-lit (84 bytes).
#define LR_LIT_VERT_PS_PIPELINE(l_vp, l_viewport, l_sh)                                                  \
  LR_BLOCK_REF(PipelineVPMatrix, l_vp), LR_BLOCK_REF(PipelineViewport, l_viewport),                      \
      LR_BLOCK_REF(PipelineSHParams, l_sh), GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0), \
      GeneratedUniform(kShaderParamVec4, "plane_reflection_config", 1, 64),                              \
      GeneratedUniform(kShaderParamFloat, "plane_reflection_base_z", 1, 80)
inline constexpr uint32_t kLrLitVertPsPipelineSize = 84;
inline constexpr uint32_t kLrLitVertPsPipelineCount = 6;

// Vertex, pre-pass and shadow (64 bytes).
#define LR_LIT_VERT_DEPTH_PIPELINE(l_vp, l_viewport, l_depth)                       \
  LR_BLOCK_REF(PipelineVPMatrix, l_vp), LR_BLOCK_REF(PipelineViewport, l_viewport), \
      LR_BLOCK_REF(PipelineDepthMapParam, l_depth), GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0)
inline constexpr uint32_t kLrLitVertDepthPipelineSize = 64;
inline constexpr uint32_t kLrLitVertDepthPipelineCount = 4;

// Pixel, forward-lit (460 bytes).
#define LR_LIT_FRAG_PS_PIPELINE(l_vp, l_viewport, l_env, l_light)                        \
  LR_BLOCK_REF(PipelineVPMatrix, l_vp), LR_BLOCK_REF(PipelineViewport, l_viewport),      \
      LR_BLOCK_REF(PipelineEnvParam, l_env), LR_BLOCK_REF(PipelineDirectLight, l_light), \
      GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0),                       \
      GeneratedUniform(kShaderParamFloat, "radiance_ambient_contribution", 1, 64),       \
      GeneratedUniform(kShaderParamVec4, "shadow_color", 1, 80),                         \
      GeneratedUniform(kShaderParamMat4, "ominiLightData", 4, 96),                       \
      GeneratedUniform(kShaderParamInt, "omni_light_indices", 4, 352),                   \
      GeneratedUniform(kShaderParamInt, "omni_light_count", 1, 416),                     \
      GeneratedUniform(kShaderParamVec4, "plane_reflection_config", 1, 432),             \
      GeneratedUniform(kShaderParamVec2, "reflection_general_param", 1, 448),            \
      GeneratedUniform(kShaderParamFloat, "useEmissiveForBloom", 1, 456)
inline constexpr uint32_t kLrLitFragPsPipelineSize = 460;
inline constexpr uint32_t kLrLitFragPsPipelineCount = 13;

// Pixel, pre-pass (68 bytes; labels "_74", "_80", "_83" in every stage).
#define LR_LIT_FRAG_PREZ_PIPELINE                                                                                      \
  LR_BLOCK_REF(PipelineVPMatrix, "_74"), LR_BLOCK_REF(PipelineViewport, "_80"), LR_BLOCK_REF(PipelineEnvParam, "_83"), \
      GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0),                                                     \
      GeneratedUniform(kShaderParamFloat, "mask_type", 1, 64)
inline constexpr uint32_t kLrLitFragPrezPipelineSize = 68;
inline constexpr uint32_t kLrLitFragPrezPipelineCount = 5;
inline const GeneratedParamMember kLrLitFragPrezPipeline[] = {LR_LIT_FRAG_PREZ_PIPELINE};

// Vertex, per-vertex-lit (420 bytes).
#define LR_LIT_VERT_VS_PIPELINE(l_vp, l_viewport, l_sh, l_light)                        \
  LR_BLOCK_REF(PipelineVPMatrix, l_vp), LR_BLOCK_REF(PipelineViewport, l_viewport),     \
      LR_BLOCK_REF(PipelineSHParams, l_sh), LR_BLOCK_REF(PipelineDirectLight, l_light), \
      GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0),                      \
      GeneratedUniform(kShaderParamMat4, "ominiLightData", 4, 64),                      \
      GeneratedUniform(kShaderParamInt, "omni_light_indices", 4, 320),                  \
      GeneratedUniform(kShaderParamInt, "omni_light_count", 1, 384),                    \
      GeneratedUniform(kShaderParamVec4, "plane_reflection_config", 1, 400),            \
      GeneratedUniform(kShaderParamFloat, "plane_reflection_base_z", 1, 416)
inline constexpr uint32_t kLrLitVertVsPipelineSize = 420;
inline constexpr uint32_t kLrLitVertVsPipelineCount = 10;

// Pixel, per-vertex-lit (124 bytes).
#define LR_LIT_FRAG_VS_PIPELINE(l_vp, l_viewport, l_env)                                                  \
  LR_BLOCK_REF(PipelineVPMatrix, l_vp), LR_BLOCK_REF(PipelineViewport, l_viewport),                       \
      LR_BLOCK_REF(PipelineEnvParam, l_env), GeneratedUniform(kShaderParamMat4, "world_transform", 1, 0), \
      GeneratedUniform(kShaderParamFloat, "radiance_ambient_contribution", 1, 64),                        \
      GeneratedUniform(kShaderParamVec4, "shadow_color", 1, 80),                                          \
      GeneratedUniform(kShaderParamVec4, "plane_reflection_config", 1, 96),                               \
      GeneratedUniform(kShaderParamVec2, "reflection_general_param", 1, 112),                             \
      GeneratedUniform(kShaderParamFloat, "useEmissiveForBloom", 1, 120)
inline constexpr uint32_t kLrLitFragVsPipelineSize = 124;
inline constexpr uint32_t kLrLitFragVsPipelineCount = 9;

// Pipeline textures of the lit colour pixel stages.
inline constexpr GeneratedTextureSlot kLrLitPipelineTextureSlots[] = {
    {"pre_fog", 0}, {"pre_shadow", 1}, {"ssao_map", 2}, {"plane_reflection_atlas", 3}};
inline constexpr GeneratedTextureTableDesc kLrLitPipelineTextures = {kLrLitPipelineTextureSlots, 4};

// The material sampler of every lit pixel stage.
inline constexpr GeneratedTextureSlot kLrLitMaterialTextureSlots[] = {{"m_g_texSampler", 0}};
inline constexpr GeneratedTextureTableDesc kLrLitMaterialTextures = {kLrLitMaterialTextureSlots, 1};
// The unlit one.
inline constexpr GeneratedTextureSlot kLrTextureSlots[] = {{"g_texSampler", 0}};
inline constexpr GeneratedTextureTableDesc kLrTextures = {kLrTextureSlots, 1};

// The shared level-3 texts of the pre-pass and shadow pixel stages.
extern const char kLrLitPrezFragText3[];
extern const char kLrLitShadowFragText3[];

// --- states -----------------------------------------------------------------------------

// Presets of the lane and road passes (render/system/render_states.h).
inline constexpr int32_t kLrBlendAlpha = 2;        // source alpha, one minus source alpha
inline constexpr int32_t kLrSamplerRepeat = 3;     // linear, mipmapped, repeat
inline constexpr int32_t kLrRasterizerBack = 4;    // back faces culled, clockwise front
inline constexpr int32_t kLrRasterizerNone = 0;    // no face culled
inline constexpr int32_t kLrDepthTestNoWrite = 1;  // depth test less, no write, no stencil

// The road stencil: each pixel takes one road fragment per frame (the first
// that passes depth writes 4; later ones fail while 4 > stored & 0xFF is
// false).
inline constexpr uint16_t kLrRoadStencilReference = 4;
extern const DepthStencilDesc kLrRoadStencil;

// Pipeline feature masks of the lit variants.
inline constexpr uint32_t kLrLitFeaturesPS =
    LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightPS, false);
inline constexpr uint32_t kLrLitFeaturesVS =
    LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightVS, false);

// --- record helpers ------------------------------------------------------------------------

// An attribute of `components` floats at `location` with usage `usage`.
#define LR_ATTR(name, usage, components, location)                               \
  RendererAttribute(name, usage,                                                 \
                    RendererFormatAt((components) == 4   ? kRendererFormatVec4   \
                                     : (components) == 3 ? kRendererFormatVec3   \
                                     : (components) == 2 ? kRendererFormatVec2   \
                                                         : kRendererFormatFloat, \
                                     location))
// The name pair of a stage whose base name is `base` ("LR_RENDERER_" base, base).
#define LR_STAGE_NAMES(base) "LR_RENDERER_" base, base
// A stage record; `base` without the "LR_RENDERER_" prefix.
#define LR_STAGE(base, tag, attributes, attribute_count, textures, pipeline_textures, params, pipeline_params, text2, \
                 text3)                                                                                               \
  GeneratedStageDesc {                                                                                                \
    LR_STAGE_NAMES(base), tag, attributes, attribute_count, textures, pipeline_textures, params, pipeline_params,     \
        text2, text3                                                                                                  \
  }
// The unlit stage pair V##Vert, V##Frag of a technique whose texts
// LR_TEXTS(V, ...) wrote: the vertex stage reads `attributes` and its own
// block, the pixel stage its own textures and block; neither reads pipeline
// textures or blocks.
#define LR_UNLIT_STAGES(V, vert_base, frag_base, tag, attributes, vert_params, textures, frag_params)        \
  const GeneratedStageDesc V##Vert =                                                                         \
      GeneratedVertexStage(LR_STAGE_NAMES(vert_base), tag, attributes, RecordCount(attributes), vert_params, \
                           kGeneratedNoParams, V##VertText2, V##VertText3);                                  \
  const GeneratedStageDesc V##Frag =                                                                         \
      GeneratedPixelStage(LR_STAGE_NAMES(frag_base), tag, textures, kGeneratedNoTextures, frag_params,       \
                          kGeneratedNoParams, V##FragText2, V##FragText3);
// The four forward-lit stages of a lit material, V##VertPs, V##VertPrez,
// V##FragPs and V##FragPrez: vertex stages `base_v`_VERT_L_PASS..., pixel
// stages `base_f`_FRAG_L_PASS...; `vps`, `vprez`, `fps` are the pipeline
// members of the light and pre-pass stages, `tvps`, `tvprez`, `tfps` their
// texts (the pre-pass pixel stage runs kLrLitPrezFragText3).
#define LR_LIT_STAGES(V, base_v, base_f, tag, attrs, n, vmem, vsize, fmem, fsize, vps, vprez, fps, tvps, tvprez, tfps) \
  const GeneratedStageDesc V##VertPs =                                                                                 \
      LR_STAGE(base_v "_VERT_L_PASSLIGHTPS", tag, attrs, n, kGeneratedNoTextures, kGeneratedNoTextures,                \
               OwnParams(vsize, vmem), OwnParams(kLrLitVertPsPipelineSize, vps), nullptr, tvps);                       \
  const GeneratedStageDesc V##VertPrez =                                                                               \
      LR_STAGE(base_v "_VERT_L_PASSPREZ", tag, attrs, n, kGeneratedNoTextures, kGeneratedNoTextures,                   \
               OwnParams(vsize, vmem), OwnParams(kLrLitVertDepthPipelineSize, vprez), nullptr, tvprez);                \
  const GeneratedStageDesc V##FragPs =                                                                                 \
      LR_STAGE(base_f "_FRAG_L_PASSLIGHTPS", tag, nullptr, 0, kLrLitMaterialTextures, kLrLitPipelineTextures,          \
               OwnParams(fsize, fmem), OwnParams(kLrLitFragPsPipelineSize, fps), nullptr, tfps);                       \
  const GeneratedStageDesc V##FragPrez =                                                                               \
      LR_STAGE(base_f "_FRAG_L_PASSPREZ", tag, nullptr, 0, kLrLitMaterialTextures, kGeneratedNoTextures,               \
               OwnParams(fsize, fmem), OwnParams(kLrLitFragPrezPipelineSize, kLrLitFragPrezPipeline), nullptr,         \
               kLrLitPrezFragText3);
// A technique: pixel samplers of `sampler` preset, blend, depth-stencil
// preset or descriptor, rasterizer preset; -1 / null: none.
#define LR_TECHNIQUE(name, vert, frag, features, sampler, blend, depth_preset, depth_desc, rasterizer)       \
  RendererTechniqueDesc {                                                                                    \
    name, &vert, &frag, features, sampler, nullptr, -1, blend, depth_preset, depth_desc, rasterizer, nullptr \
  }

}  // namespace vitrel
