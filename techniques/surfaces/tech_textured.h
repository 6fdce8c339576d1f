// The textured modulate techniques of the renderer library: a texel
// multiplied by a uniform colour, discarded at or below an alpha threshold.
// Plain meshes (TECH_TEX_COMMON), glTF meshes whose coordinate passes a
// 4x4 uv matrix first (TECH_TEX_GLTF), external (EGL image) textures
// (TECH_TEX_OES_COMMON), off-screen images drawn back opaque
// (TECH_FBO_TEX), the depth pre-pass of the plain and glTF meshes, and a
// full-screen colour tint (TECH_TONE). The fake-light and default-light
// members of the family live with their pipelines
// (techniques/surfaces/tech_area_texture.h, techniques/surfaces/tech_area_lit.h).
//
// RENDERER_MODULATE_VERT (kModulateVertStage) is the vertex stage of four
// techniques; the first of them to be built compiles it, the others find
// it by name. It passes vTexCoord = texcoord x texscale + texspeed.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const GeneratedStageDesc kModulateVertStage;          // RENDERER_MODULATE_VERT
extern const GeneratedStageDesc kModulateFragStage;          // RENDERER_MODULATE_FRAG
extern const GeneratedStageDesc kModulateVertPreZStage;      // RENDERER_MODULATE_VERT_PASSPREZ
extern const GeneratedStageDesc kModulateFragPreZStage;      // RENDERER_MODULATE_FRAG_PASSPREZ
extern const GeneratedStageDesc kModulateGltfFragStage;      // RENDERER_MODULATE_GLTF_FRAG
extern const GeneratedStageDesc kModulateGltfFragPreZStage;  // RENDERER_MODULATE_GLTF_FRAG_PASSPREZ
extern const GeneratedStageDesc kModulateOesFragStage;       // RENDERER_MODULATE_OES_FRAG
extern const GeneratedStageDesc kFboTexFragStage;            // RENDERER_FBO_TEX_FRAG
extern const GeneratedStageDesc kToneVertStage;              // RENDERER_TONE_VERT
extern const GeneratedStageDesc kToneFragStage;              // RENDERER_TONE_FRAG

extern const RendererTechniqueDesc kTexCommonTechnique;          // TECH_TEX_COMMON
extern const RendererTechniqueDesc kTexCommonPassPreZTechnique;  // TECH_TEX_COMMON_PASSPREZ
extern const RendererTechniqueDesc kTexGltfTechnique;            // TECH_TEX_GLTF
extern const RendererTechniqueDesc kTexGltfPassPreZTechnique;    // TECH_TEX_GLTF_PASSPREZ
extern const RendererTechniqueDesc kTexOesCommonTechnique;       // TECH_TEX_OES_COMMON
extern const RendererTechniqueDesc kFboTexTechnique;             // TECH_FBO_TEX
extern const RendererTechniqueDesc kToneTechnique;               // TECH_TONE
// clang-format on

}  // namespace vitrel
