/*
 * Assembles the GLSL text, uniform block layouts, vertex attributes and texture slots of a skinned
 * metallic-roughness model into constant stage descriptions, and pairs the stages into one
 * technique per pass. Adjacent string macros and literals join into one shader text at compile
 * time, and the layout tables describe the uniforms those texts declare, so a uniform added to a
 * text needs its table entry too. The three vertex stages share one attribute list and one own
 * block, and the three pixel stages share the material block and textures. What changes between
 * passes is the text and the pipeline block.
 */
#include "techniques/models/tech_skinned_pbr.h"

#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/models/skinned_glsl.h"
#include "techniques/technique_records.h"

namespace vitrel {

namespace {

// clang-format off
// --- GLSL ----------------------------------------------------------------------------

const char kSkinnedPbrLightVertText3[] =
    SKINNED_PBR_VERT_PRELUDE
    VITREL_LIT_GLSL_BLOCK_SH
    SKINNED_PBR_VERT_REFLECTION_DECLS
    "out highp float ambient_interp;\n"
    SKINNED_PBR_VERT_SKINNING
    SKINNED_GLSL_L_VERT_TAIL
    "void main() {\n"
    "  m_skin();\n"
    "  m_clip_and_plane_reflection(m_eye);\n"
    "  highp vec3 wn = normalize((camera_rotate_matrix * vec4(normal_interp, 0.0)).xyz);\n"
    "  highp float x = wn.x;\n"
    "  highp float y = wn.y;\n"
    "  highp float z = wn.z;\n"
    "  ambient_interp = max(iblSH[0] + iblSH[1] * y + iblSH[2] * z + iblSH[3] * x + iblSH[4] * (y * x) +\n"
    "                       iblSH[5] * (y * z) + iblSH[6] * (3.0 * z * z - 1.0) + iblSH[7] * (z * x) +\n"
    "                       iblSH[8] * (x * x - y * y), 0.0);\n"
    "}\n";

// Shared front part of the two depth-only vertex texts, so both skin and bias a vertex with the
// same code. GLSL needs a name declared before it is used, which is why the uniforms and varyings
// stand ahead of the skinning and bias functions. The macro is undefined again once the shader
// texts are complete.
#define SKINNED_PBR_VERT_DEPTH_DECLS                                             \
  SKINNED_PBR_VERT_PRELUDE                                                       \
  SKINNED_PBR_GLSL_BLOCK_DEPTH_MAP                                               \
  "uniform highp mat4 world_transform;\n"                                        \
  SKINNED_PBR_VERT_VARYINGS                                                      \
  SKINNED_PBR_VERT_SKINNING                                                      \
  SKINNED_PBR_VERT_DEPTH_BIAS

// The position is copied to position_interp last, so the fragment stage receives the clip position
// as it stands after the skinning and bias calls.
const char kSkinnedPbrPreZVertText3[] =
    SKINNED_PBR_VERT_DEPTH_DECLS
    "void main() {\n"
    "  m_skin();\n"
    "  m_depth_bias();\n"
    "  position_interp = gl_Position;\n"
    "}\n";

// Differs from the pre-pass text by the depth remap, which stretches a z/w range of 0 to 1 over
// OpenGL's -1 to 1: z = 0 becomes -w, z = w stays w, and z/w = 0.25 becomes -0.5. It follows
// m_depth_bias() so that the position left by that call is remapped as a whole, and comes before
// the copy so that position_interp agrees with gl_Position.
const char kSkinnedPbrShadowVertText3[] =
    SKINNED_PBR_VERT_DEPTH_DECLS
    "void main() {\n"
    "  m_skin();\n"
    "  m_depth_bias();\n"
    "  gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
    "  position_interp = gl_Position;\n"
    "}\n";

// m_surface() must run first, because a false result ends the shader before any lighting. The
// shadow term S scales the directional light alone: a pre_shadow value of 0 gives
// shadow_color.rgb, 1 gives full light, and 0.5 with a shadow colour of 0.4 gives 0.7; with
// shadow_color.w at 0.5 or less the map is not sampled. SSAO darkens the lit sum after the plane
// reflection but leaves emission alone. Fog comes last: F.a is the share of the surface that
// remains and F.rgb is added, so F.a = 0.25 keeps a quarter. The bloom output also scales with
// alpha.
const char kSkinnedPbrLightFragText3[] =
    "#version 300 es\n"
    "#define MAX_LIGHT_DATA_STRUCTS 4\n"
    "#define MAX_FORWARD_LIGHTS 4\n"
    "precision highp float;\n"
    "precision highp int;\n"
    SKINNED_PBR_FRAG_MATERIAL
    VITREL_LIT_GLSL_BLOCK_VPMATRIX
    VITREL_LIT_GLSL_BLOCK_VIEWPORT
    VITREL_LIT_GLSL_BLOCK_ENV
    VITREL_LIT_GLSL_BLOCK_DIRECT_LIGHT
    "uniform highp mat4 world_transform;\n"
    "uniform highp float radiance_ambient_contribution;\n"
    "uniform highp vec4 shadow_color;\n"
    "uniform highp mat4 ominiLightData[MAX_LIGHT_DATA_STRUCTS];\n"
    "uniform int omni_light_indices[MAX_FORWARD_LIGHTS];\n"
    "uniform int omni_light_count;\n"
    "uniform highp vec4 plane_reflection_config;\n"
    "uniform highp vec2 reflection_general_param;\n"
    "uniform highp float useEmissiveForBloom;\n"
    "uniform sampler2D pre_fog;\n"
    "uniform sampler2D pre_shadow;\n"
    "uniform sampler2D ssao_map;\n"
    "uniform sampler2D plane_reflection_atlas;\n"
    SKINNED_PBR_FRAG_VARYINGS
    "in highp float ambient_interp;\n"
    "layout(location = 0) out vec4 FragColor;\n"
    "layout(location = 1) out vec4 EmissionColor;\n"
    VITREL_LIT_GLSL_L_LIGHTS
    SKINNED_PBR_FRAG_SURFACE
    "void main() {\n"
    "  if (!m_surface()) return;\n"
    "  vec3 amb = mix(ambient_light_color.rgb, vec3(ambient_interp), radiance_ambient_contribution) *\n"
    "             ambient_energy.rgb;\n"
    "  vec3 S = vec3(1.0);\n"
    "  if (shadow_color.w > 0.5) S = mix(shadow_color.rgb, vec3(1.0), texture(pre_shadow, screen).r);\n"
    "  vec3 total = albedo * amb + S * lit_directional(n) * albedo + lit_point_lights(vertex_interp, n) * albedo;\n"
    "  total = m_plane_reflection(total);\n"
    "  total *= texture(ssao_map, screen).r;\n"
    "  vec4 F = texture(pre_fog, screen);\n"
    "  FragColor = vec4(emission * F.a + F.rgb + total * F.a, alpha);\n"
    "  EmissionColor = vec4(emission * F.a * alpha * useEmissiveForBloom, 1.0);\n"
    "}\n";

// The main function comes from the shared pre-pass macro, so the uniforms it may use have to be
// declared above it.
const char kSkinnedPbrPreZFragText3[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    VITREL_LIT_GLSL_BLOCK_VPMATRIX
    VITREL_LIT_GLSL_BLOCK_VIEWPORT
    VITREL_LIT_GLSL_BLOCK_ENV
    "uniform highp mat4 world_transform;\n"
    "uniform highp float mask_type;\n"
    VITREL_LIT_GLSL_PREZ_FRAG_MAIN;

// The empty main leaves depth to the rasterizer. Nothing is discarded here, so the material's
// alpha cutoff does not cut holes in the shadow.
const char kSkinnedPbrShadowFragText3[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "void main() {\n"
    "}\n";

#undef SKINNED_PBR_VERT_DEPTH_DECLS

// --- stage data ----------------------------------------------------------------------

constexpr auto kSkinnedPbrVertMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(m_BoneMatrixBlock), UniformFloat("m_g_normMulti"), UniformVec4("m_reflectionFactor")
});
// The SH block and the plane reflection values are listed for this vertex stage and not for the
// depth ones, because it alone evaluates ambient light and calls m_clip_and_plane_reflection().
// The nine iblSH terms give one grey value per vertex, clamped at 0; for a normal along +z they
// reduce to iblSH[0] + iblSH[2] + 2 * iblSH[6].
constexpr auto kSkinnedPbrLightVertPipelineMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineSHParams), UniformMat4("world_transform"), UniformVec4("plane_reflection_config"),
    UniformFloat("plane_reflection_base_z")
});
// Serves both the pre-pass and the shadow vertex stage, so a change here has to suit both texts
// built on the shared depth declarations.
constexpr auto kSkinnedPbrDepthVertPipelineMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineDepthMapParam), UniformMat4("world_transform")
});
// Order matters, since std140 offsets follow from it. The first four scalars fill bytes 0-15 and
// m_u_materialParas starts at 16. m_u_HasNormalMap and m_u_NormalUVSet take 32 and 36, then
// m_u_EmissiveFactor skips to 48 because a vec4 aligns to 16. Four ints follow from 64,
// m_u_BaseColorFactor sits at 80, m_g_uvMatrix at 96, and the last int at 160 ends the block at
// 164. Inserting a member can shift all that follow.
constexpr auto kSkinnedPbrMaterialMembers = LayOutStd140({
    UniformInt("m_u_Debug"), UniformInt("m_u_AlphaMode"), UniformFloat("m_u_AlphaCutoff"),
    UniformFloat("m_u_Exposure"), UniformVec4("m_u_materialParas"), UniformInt("m_u_HasNormalMap"),
    UniformInt("m_u_NormalUVSet"), UniformVec4("m_u_EmissiveFactor"), UniformInt("m_u_EmissiveUVSet"),
    UniformInt("m_u_OcclusionUVSet"), UniformInt("m_u_BaseColorUVSet"), UniformInt("m_u_MetallicRoughnessUVSet"),
    UniformVec4("m_u_BaseColorFactor"), UniformMat4("m_g_uvMatrix"), UniformInt("m_u_BaseColorUseLinear")
});
// Holds the material's own samplers. The screen-space maps and the reflection atlas that the light
// text declares are not material textures and stay out of this table.
const GeneratedTextureSlot kSkinnedPbrMaterialSlots[] = {
    {"m_u_NormalSampler", 0},    {"m_u_EmissiveSampler", 1},          {"m_u_OcclusionSampler", 2},
    {"m_u_BaseColorSampler", 3}, {"m_u_MetallicRoughnessSampler", 4},
};
// Follows the declaration order of the pre-pass fragment text: the three shared blocks, then the
// two loose uniforms.
constexpr auto kSkinnedPbrPreZFragPipelineMembers = LayOutStd140({
    VITREL_LIT_BLOCK_REF(PipelineVPMatrix), VITREL_LIT_BLOCK_REF(PipelineViewport),
    VITREL_LIT_BLOCK_REF(PipelineEnvParam), UniformMat4("world_transform"), UniformFloat("mask_type")
});

constexpr GeneratedParamBlockDesc kSkinnedPbrLightVertPipeline = kSkinnedPbrLightVertPipelineMembers;
constexpr GeneratedParamBlockDesc kSkinnedPbrDepthVertPipeline = kSkinnedPbrDepthVertPipelineMembers;
constexpr GeneratedParamBlockDesc kSkinnedPbrPreZFragPipeline = kSkinnedPbrPreZFragPipelineMembers;

}  // namespace

// A constexpr at namespace scope normally has internal linkage; the extern declarations in the
// header, seen first, are what let other sources link to this array and the three descriptions
// below it. The shader location is the last argument of RendererFormatAt, not the number after the
// name, which stays 3 from m_a_texcoord_0 on. Bone indices use a float vec4 format like the
// weights.
constexpr VertexAttributeDesc kSkinnedPbrAttributes[7] = {
    VertexAttribAttribute(0),
    RendererAttribute("m_a_normal", 1, RendererFormatAt(kRendererFormatVec3, 1)),
    RendererAttribute("m_a_tangent", 2, RendererFormatAt(kRendererFormatVec4, 2)),
    RendererAttribute("m_a_texcoord_0", 3, RendererFormatAt(kRendererFormatVec2, 3)),
    RendererAttribute("m_a_texcoord_1", 3, RendererFormatAt(kRendererFormatVec2, 4)),
    RendererAttribute("m_boneweight", 3, RendererFormatAt(kRendererFormatVec4, 5)),
    RendererAttribute("m_boneindex", 3, RendererFormatAt(kRendererFormatVec4, 6)),
};
// The vec4 m_reflectionFactor aligns to byte 16, past m_g_normMulti, which is how the block
// reaches 32 bytes.
constexpr GeneratedParamBlockDesc kSkinnedPbrVertParams = kSkinnedPbrVertMembers;
constexpr GeneratedParamBlockDesc kSkinnedPbrMaterialParams = kSkinnedPbrMaterialMembers;
constexpr GeneratedTextureTableDesc kSkinnedPbrMaterialTextures = OwnTextures(kSkinnedPbrMaterialSlots);

namespace {

// Level 3 only: the stages read std140 blocks and write located outputs.
constexpr GeneratedStageDesc kSkinnedPbrLightVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_UBO_PBR_VERT_L_PASSLIGHTPS"), 132, kSkinnedPbrAttributes, 7, kSkinnedPbrVertParams, kSkinnedPbrLightVertPipeline, nullptr, kSkinnedPbrLightVertText3);
constexpr GeneratedStageDesc kSkinnedPbrPreZVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_UBO_PBR_VERT_L_PASSPREZ"), 104, kSkinnedPbrAttributes, 7, kSkinnedPbrVertParams, kSkinnedPbrDepthVertPipeline, nullptr, kSkinnedPbrPreZVertText3);
// Takes the same attributes and blocks as the pre-pass vertex stage; the depth remap in its text
// is what sets it apart.
constexpr GeneratedStageDesc kSkinnedPbrShadowVert = GeneratedVertexStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_UBO_PBR_VERT_L_PASSSHADOW"), 104, kSkinnedPbrAttributes, 7, kSkinnedPbrVertParams, kSkinnedPbrDepthVertPipeline, nullptr, kSkinnedPbrShadowVertText3);
constexpr GeneratedStageDesc kSkinnedPbrLightFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_PBR_FRAG_L_PASSLIGHTPS"), 132, kSkinnedPbrMaterialTextures, kLitLFragTextures, kSkinnedPbrMaterialParams, kLitLFragPSParams, nullptr, kSkinnedPbrLightFragText3);
constexpr GeneratedStageDesc kSkinnedPbrPreZFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_PBR_FRAG_L_PASSPREZ"), 104, kSkinnedPbrMaterialTextures, kGeneratedNoTextures, kSkinnedPbrMaterialParams, kSkinnedPbrPreZFragPipeline, nullptr, kSkinnedPbrPreZFragText3);
// Carries the material textures and block like the other pixel stages, although its text declares
// no uniforms, and has no pipeline block or pipeline textures.
constexpr GeneratedStageDesc kSkinnedPbrShadowFrag = GeneratedPixelStage(RENDERER_STAGE_NAMES("PIPELINE_SKELETON_PBR_FRAG_L_PASSSHADOW"), 40, kSkinnedPbrMaterialTextures, kGeneratedNoTextures, kSkinnedPbrMaterialParams, kGeneratedNoParams, nullptr, kSkinnedPbrShadowFragText3);

// Every material texture takes sampler preset 3.

}  // namespace

// name, vertex, pixel, feature mask, sampler preset, blend preset,
// depth-stencil preset, rasterizer preset.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrPassLightPSTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS", &kSkinnedPbrLightVert, &kSkinnedPbrLightFrag, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightPS, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// The pass id in the feature mask and the stage pair describe the same pass and have to be changed
// together.
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrPassPreZTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ", &kSkinnedPbrPreZVert, &kSkinnedPbrPreZFrag, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassPreZ, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
constexpr RendererTechniqueDesc kPipelineSkeletonUboPbrPassShadowTechnique = PresetTechnique("TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW", &kSkinnedPbrShadowVert, &kSkinnedPbrShadowFrag, LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassShadow, false), kSamplerPresetMipmapRepeat, -1, -1, -1);
// clang-format on

}  // namespace vitrel
