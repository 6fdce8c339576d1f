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

// The pipeline blocks (set 1) of the lit passes: those of the default-light
// stages (techniques/lit_stage_framework.h) with the instance labels of
// each stage's block references, and the pre-pass and shadow blocks.

// Vertex, forward-lit (84 bytes) and per-vertex-lit (420 bytes).
#define LR_LIT_VERT_PS_PIPELINE(l_vp, l_viewport, l_sh) VITREL_LIT_L_VERT_PS_ROWS(l_vp, l_viewport, l_sh)
#define LR_LIT_VERT_VS_PIPELINE(l_vp, l_viewport, l_sh, l_light) \
  VITREL_LIT_L_VERT_VS_ROWS(l_vp, l_viewport, l_sh, l_light)
// Pixel, forward-lit (460 bytes) and per-vertex-lit (124 bytes).
#define LR_LIT_FRAG_PS_PIPELINE(l_vp, l_viewport, l_env, l_light) \
  VITREL_LIT_L_FRAG_PS_ROWS(l_vp, l_viewport, l_env, l_light), UniformFloat("useEmissiveForBloom")
#define LR_LIT_FRAG_VS_PIPELINE(l_vp, l_viewport, l_env) \
  VITREL_LIT_L_FRAG_VS_ROWS(l_vp, l_viewport, l_env), UniformFloat("useEmissiveForBloom")

// Vertex, pre-pass and shadow (64 bytes).
#define LR_LIT_VERT_DEPTH_PIPELINE(l_vp, l_viewport, l_depth)                                             \
  VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, l_vp), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, l_viewport), \
      VITREL_LIT_BLOCK_REF_AS(PipelineDepthMapParam, l_depth), UniformMat4("world_transform")
// The same without instance names (the building and area stages).
inline constexpr auto kLrLitVertDepthPipeline = LayOutStd140({LR_LIT_VERT_DEPTH_PIPELINE("", "", "")});

// Pixel, pre-pass (68 bytes; labels "_74", "_80", "_83" in every stage).
inline constexpr auto kLrLitFragPrezPipeline = LayOutStd140(
    {VITREL_LIT_BLOCK_REF_AS(PipelineVPMatrix, "_74"), VITREL_LIT_BLOCK_REF_AS(PipelineViewport, "_80"),
     VITREL_LIT_BLOCK_REF_AS(PipelineEnvParam, "_83"), UniformMat4("world_transform"), UniformFloat("mask_type")});

// The vertex layout of the lit lane and road-stream surfaces.
inline constexpr auto kLrLitSurfaceAttributes =
    AttributesInOrder({AttributeVec3("vertex_attrib"), AttributeVec3("m_texcoord"), AttributeFloat("m_alpha"),
                       AttributeFloat("m_overpassAlpha"), AttributeVec3("m_normal"), AttributeFloat("m_oldAlpha"),
                       AttributeFloat("m_oldOverpassAlpha")});

// Pipeline textures of the lit colour pixel stages.
inline constexpr GeneratedTextureSlot kLrLitPipelineTextureSlots[] = {
    {"pre_fog", 0}, {"pre_shadow", 1}, {"ssao_map", 2}, {"plane_reflection_atlas", 3}};
inline constexpr GeneratedTextureTableDesc kLrLitPipelineTextures = TextureTableOf(kLrLitPipelineTextureSlots);

// The material sampler of every lit pixel stage.
inline constexpr GeneratedTextureSlot kLrLitMaterialTextureSlots[] = {{"m_g_texSampler", 0}};
inline constexpr GeneratedTextureTableDesc kLrLitMaterialTextures = TextureTableOf(kLrLitMaterialTextureSlots);
// The unlit one.
inline constexpr GeneratedTextureSlot kLrTextureSlots[] = {{"g_texSampler", 0}};
inline constexpr GeneratedTextureTableDesc kLrTextures = TextureTableOf(kLrTextureSlots);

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

// The name pair of a stage whose base name is `base` ("LR_RENDERER_" base, base).
#define LR_STAGE_NAMES(base) "LR_RENDERER_" base, base
// A stage record; `base` without the "LR_RENDERER_" prefix.
#define LR_STAGE(base, tag, attributes, attribute_count, textures, pipeline_textures, params, pipeline_params, text2, \
                 text3)                                                                                               \
  GeneratedStageDesc {                                                                                                \
    LR_STAGE_NAMES(base), tag, attributes, attribute_count, textures, pipeline_textures, params, pipeline_params,     \
        text2, text3                                                                                                  \
  }
// The unlit stage pair V##Vert, V##Frag of a technique: the vertex stage
// reads `attributes` and its own block, the pixel stage its own textures
// and block; neither reads pipeline textures or blocks. Their texts are
// the two bodies in the lane and road dialects (lane_road_glsl.h).
#define LR_UNLIT_STAGES(V, vert_base, frag_base, tag, attributes, vert_params, textures, frag_params, vert_body, \
                        frag_body)                                                                               \
  const GeneratedStageDesc V##Vert =                                                                             \
      GeneratedVertexStage(LR_STAGE_NAMES(vert_base), tag, attributes, RecordCount(attributes), vert_params,     \
                           kGeneratedNoParams, STAGE_TEXTS(LR_VERT2, LR_VERT3, vert_body));                      \
  const GeneratedStageDesc V##Frag =                                                                             \
      GeneratedPixelStage(LR_STAGE_NAMES(frag_base), tag, textures, kGeneratedNoTextures, frag_params,           \
                          kGeneratedNoParams, STAGE_TEXTS(LR_FRAG2, LR_FRAG3, frag_body));
// The four forward-lit stages of a lit material, V##VertPs, V##VertPrez,
// V##FragPs and V##FragPrez: vertex stages `base_v`_VERT_L_PASS..., pixel
// stages `base_f`_FRAG_L_PASS...; `vps`, `vprez`, `fps` are the pipeline
// members of the light and pre-pass stages, `tvps`, `tvprez`, `tfps` their
// texts (the pre-pass pixel stage runs kLrLitPrezFragText3).
#define LR_LIT_STAGES(V, base_v, base_f, tag, attrs, n, vparams, fparams, vps, vprez, fps, tvps, tvprez, tfps)         \
  const GeneratedStageDesc V##VertPs = LR_STAGE(base_v "_VERT_L_PASSLIGHTPS", tag, attrs, n, kGeneratedNoTextures,     \
                                                kGeneratedNoTextures, vparams, vps, nullptr, tvps);                    \
  const GeneratedStageDesc V##VertPrez = LR_STAGE(base_v "_VERT_L_PASSPREZ", tag, attrs, n, kGeneratedNoTextures,      \
                                                  kGeneratedNoTextures, vparams, vprez, nullptr, tvprez);              \
  const GeneratedStageDesc V##FragPs = LR_STAGE(base_f "_FRAG_L_PASSLIGHTPS", tag, nullptr, 0, kLrLitMaterialTextures, \
                                                kLrLitPipelineTextures, fparams, fps, nullptr, tfps);                  \
  const GeneratedStageDesc V##FragPrez =                                                                               \
      LR_STAGE(base_f "_FRAG_L_PASSPREZ", tag, nullptr, 0, kLrLitMaterialTextures, kGeneratedNoTextures, fparams,      \
               kLrLitFragPrezPipeline, nullptr, kLrLitPrezFragText3);
// A technique: pixel samplers of `sampler` preset, blend, depth-stencil
// preset or descriptor, rasterizer preset; -1 / null: none.
#define LR_TECHNIQUE(name, vert, frag, features, sampler, blend, depth_preset, depth_desc, rasterizer)       \
  RendererTechniqueDesc {                                                                                    \
    name, &vert, &frag, features, sampler, nullptr, -1, blend, depth_preset, depth_desc, rasterizer, nullptr \
  }

}  // namespace vitrel
