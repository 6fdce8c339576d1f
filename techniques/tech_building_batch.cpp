/*
 * Defines two techniques that colour batched building meshes from a five-entry palette indexed by
 * a per-vertex part number. One inserts material code into the lit framework's ES 3.00 texts and
 * shades with a constant light; the other has complete shaders for both GLSL levels and shades
 * with the fake lights. Each technique record leads to a vertex and a pixel stage record, and
 * these to the texts and tables. The vertex shaders pick the colour and prepare normal and fade
 * values, which the fragment shaders combine. Both vertex stages use one uniform table, so
 * changing it affects both techniques.
 */
#include "techniques/tech_building_batch.h"

#include "techniques/lit_stage_framework.h"
#include "techniques/tech_color_batch.h"

namespace vitrel {

// clang-format off
namespace {

constexpr int32_t kBbNoSamplers = -1;
// BuildRendererTechnique skips SetBlendState for a negative preset, so the pass keeps the blend
// state it was created with.
constexpr int32_t kBbNoBlend = -1;
// The lit framework's vertex outputs (88 bytes) with the part colour,
// bloom colour and the far fade (60 more).
constexpr int32_t kBbStageValue = 148;
constexpr uint32_t kBbFeatures = LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightUnlit, false);

// Pasted straight after the prelude: GLSL ES 3.00 wants #version ahead of everything else, and a
// #define acts only on the text behind it, so it has to come before the framework's declarations
// and main.
#define BB_UNLIT "#define LIT_PASS_UNLIT\n"

// Pasted into both stages, so that the outputs of one and the inputs of the other agree in name
// and type; a type mismatch would keep the program from linking.
#define BB_COLOR_VARYINGS                                                        \
  "VARYING mediump vec4 m_v_color;\n"                                            \
  "VARYING mediump vec4 m_v_bloomColor;\n"                                       \
  "VARYING highp vec3 m_v_normal;\n"

// The key light of the unlit-pass variant: direction towards the light
// (world, z up), ambient share and diffuse share.
#define BB_KEY_LIGHT                                                             \
  "const highp vec3 m_key_light = vec3(0.32, 0.48, 0.82);\n"                    \
  "const mediump float m_key_ambient = 0.45;\n"                                  \
  "const mediump float m_key_diffuse = 0.55;\n"

// The part number arrives as a float, so it is rounded and then clamped to the palette's five
// entries: 1.9999 gives 2, 7 gives 4 and -1 gives 0. Without the clamp, mesh data could index past
// the uniform arrays. m_g_normalZ scales the normal's z here, so (1, 0, 5) becomes (1, 0, 0) at 0
// and stays as it is at 1. m_v_normal is left unnormalised, because the fragment stage normalises
// it after interpolation.
#define BB_VERT_MATERIAL                                                         \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n"                        \
  "uniform mediump vec4 m_uSubKeycolors[5];\n"                                   \
  "uniform mediump vec4 m_uSubKeyBloomcolors[5];\n"                              \
  "uniform int m_is3dView;\n"                                                    \
  "uniform highp mat4 m_g_normalRTS;\n"                                          \
  "uniform highp float m_g_build_scale;\n"                                       \
  "uniform highp float m_g_2d_height;\n"                                         \
  "uniform highp float m_g_normalZ;\n"                                           \
  "uniform highp vec4 m_reduce_heights;\n"                                       \
  "uniform highp vec4 m_reduce_scales;\n"                                        \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  BB_COLOR_VARYINGS                                                              \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "void m_vertex_main() {\n"                                                     \
  "  int index = int(clamp(floor(m_colorIndex + 0.5), 0.0, 4.0));\n"             \
  "  m_v_color = m_uSubKeycolors[index];\n"                                      \
  "  m_v_bloomColor = m_uSubKeyBloomcolors[index];\n"                            \
  "  highp vec3 n = vec3(m_normal.xy, m_normal.z * m_g_normalZ);\n"             \
  "  normal = n;\n"                                                              \
  "  m_v_normal = mat3(world_transform) * n;\n"                                  \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "}\n"

// A normal pointing straight up gives about 0.45 + 0.55 x 0.818 = 0.90, one along +x about 0.63,
// and one facing away from the light stays at the ambient 0.45, since max() cuts negative cosines.
// Shading and the alpha ratio go in before the fade call, so what the fade mixes in is not shaded.
// The bloom colour is added after it and is neither shaded nor faded. Albedo is zero so that the
// framework's own lighting has no surface colour to scale and the emission alone carries the
// result.
#define BB_FRAG_MATERIAL                                                         \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "uniform mediump float m_g_useEmissiveChannel;\n"                              \
  "uniform mediump float m_g_useWallColorTex;\n"                                 \
  "uniform mediump float m_g_useNormalMap;\n"                                    \
  "uniform mediump float m_g_normalIntersity;\n"                                 \
  "uniform mediump vec4 m_u_rimColor;\n"                                         \
  "uniform mediump float m_u_rimPower;\n"                                        \
  "uniform mediump float m_u_rimStrength;\n"                                     \
  "uniform mediump vec4 m_u_specColor;\n"                                        \
  "uniform mediump float m_u_specStrength;\n"                                    \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  BB_COLOR_VARYINGS                                                              \
  BB_KEY_LIGHT                                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec3 n = normalize(m_v_normal);\n"                                    \
  "  float lit = m_key_ambient + m_key_diffuse * max(dot(n, normalize(m_key_light)), 0.0);\n" \
  "  vec4 c = m_apply_far_fade_alpha(m_v_color.rgb * lit, m_v_color.a * m_g_alphaRatio);\n" \
  "  albedo = vec3(0.0);\n"                                                      \
  "  alpha = c.a;\n"                                                             \
  "  emission = c.rgb + (m_g_useEmissiveChannel > 0.5 ? m_v_bloomColor.rgb : vec3(0.0));\n" \
  "}\n"

// The order of the pieces matters: prelude, pass define, framework declarations, material code,
// framework main. The material code uses names it does not declare itself, such as world_transform
// and vertex, and GLSL needs them declared before their first use.
const char kBbVertText3[] =
    VITREL_LIT_ES3_VERT_PRELUDE BB_UNLIT VITREL_LIT_L_VERT_DECLS BB_VERT_MATERIAL VITREL_LIT_L_VERT_MAIN;
const char kBbFragText3[] =
    VITREL_LIT_ES3_FRAG_PRELUDE BB_UNLIT VITREL_LIT_L_FRAG_DECLS BB_FRAG_MATERIAL VITREL_LIT_L_FRAG_MAIN;

// The last argument is the shader location and has to agree with the LIT_LOCATION numbers in the
// text. RendererFormatAt puts it above the 32 format bits, so a float at location 2 packs to
// 0x200400201, which RendererAttribute splits up again.
const VertexAttributeDesc kBbAttributes[] = {
    RendererAttribute("vertex_attrib", 0, RendererFormatAt(kRendererFormatVec3, 0)),
    RendererAttribute("m_normal", 1, RendererFormatAt(kRendererFormatVec3, 1)),
    RendererAttribute("m_colorIndex", 3, RendererFormatAt(kRendererFormatFloat, 2)),
};
// std140 placement.
const GeneratedParamMember kBbFragMembers[] = {
    GeneratedUniform(kShaderParamFloat, "m_g_alphaRatio", 1, 0),
    GeneratedUniform(kShaderParamFloat, "m_g_useEmissiveChannel", 1, 4),
    GeneratedUniform(kShaderParamFloat, "m_g_useWallColorTex", 1, 8),
    GeneratedUniform(kShaderParamFloat, "m_g_useNormalMap", 1, 12),
    GeneratedUniform(kShaderParamFloat, "m_g_normalIntersity", 1, 16),
    GeneratedUniform(kShaderParamVec4, "m_far_fade_color", 1, 32),
    GeneratedUniform(kShaderParamVec4, "m_u_rimColor", 1, 48),
    GeneratedUniform(kShaderParamFloat, "m_u_rimPower", 1, 64),
    GeneratedUniform(kShaderParamFloat, "m_u_rimStrength", 1, 68),
    GeneratedUniform(kShaderParamVec4, "m_u_specColor", 1, 80),
    GeneratedUniform(kShaderParamFloat, "m_u_specStrength", 1, 96),
};

// --- TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS (fake light) ------------------------------

// Vertex outputs: clip position and point size (20), vertex_interp,
// normal_interp, position_interp, the palette colour, the far fade and its
// clip range.
constexpr int32_t kBbUnlitStageValue = 160;

// Shared by both stages of the fake-light variant. vertex_interp and normal_interp are in view
// space, while position_interp repeats the clip position.
#define BB_F_VARYINGS                                                            \
  "VARYING highp vec3 vertex_interp;\n"                                          \
  "VARYING highp vec3 normal_interp;\n"                                          \
  "VARYING highp vec4 position_interp;\n"                                        \
  "VARYING mediump vec4 m_vColor;\n"

// The height is first scaled by the reduction for its original value and only then flattened, so
// m_flatten_2d works on the reduced height; swapping the two would change which heights it
// affects. The fade is computed from the unreduced point v, so it does not shift when heights are
// reduced. The normal's z is replaced by m_g_normalZ, not scaled as in the lit variant: (1, 0, 5)
// with a switch of 1 becomes (1, 0, 1). In the branch without the 3D view, w = 0 keeps the
// camera's translation out of the normal.
#define BB_F_VERT_BODY                                                           \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  VITREL_CB_GLSL_PALETTE_INDEX                                                   \
  VITREL_CB_GLSL_BUILDING_PALETTE                                                \
  "uniform int m_is3dView;\n"                                                    \
  "uniform highp mat4 m_g_normalRTS;\n"                                          \
  "uniform highp float m_g_normalZ;\n"                                           \
  VITREL_CB_GLSL_FLATTEN_2D                                                      \
  VITREL_CB_GLSL_REDUCE_HEIGHT                                                   \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"                        \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                             \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n"                        \
  BB_F_VARYINGS                                                                  \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                  \
  "void main() {\n"                                                              \
  "  highp vec4 v = vec4(vertex_attrib, 1.0);\n"                                 \
  "  highp float z = vertex_attrib.z * m_calc_reduce_scale(vertex_attrib.z);\n"  \
  "  z = m_flatten_2d(z);\n"                                                     \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  "  vertex_interp = (modelview * vec4(vertex_attrib.xy, z, 1.0)).xyz;\n"        \
  "  highp vec3 n = vec3(m_normal.xy, m_g_normalZ);\n"                           \
  "  if (m_is3dView > 0) {\n"                                                    \
  "    normal_interp = normalize(mat3(m_g_normalRTS) * n);\n"                    \
  "  } else {\n"                                                                 \
  "    normal_interp = normalize((camera_inverse_matrix * vec4(n, 0.0)).xyz);\n" \
  "  }\n"                                                                        \
  "  highp vec4 clip = projection_matrix * vec4(vertex_interp, 1.0);\n"          \
  "  position_interp = clip;\n"                                                  \
  "  gl_Position = clip;\n"                                                      \
  "  gl_PointSize = 1.0;\n"                                                      \
  "  m_vColor = m_uSubKeycolors[m_building_palette_index(m_colorIndex)];\n"      \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * v).xyz);\n"     \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "}\n"

// The emission is the faded colour itself, so the switch adds one full share of it to the lit
// result: a channel of 0.4 under a diffuse of 0.5 gives 0.2 with the switch off and 0.6 with it
// on. The normal is normalised again because interpolation between vertices shortens it. Unlike in
// the lit variant, the alpha ratio is applied after the fade call.
#define BB_F_FRAG_BODY                                                           \
  VITREL_CB_GLSL_F_PIPELINE                                                      \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "uniform mediump float m_g_useEmissiveChannel;\n"                              \
  "uniform mediump float m_g_useWallColorTex;\n"                                 \
  "uniform mediump float m_g_useNormalMap;\n"                                    \
  "uniform mediump float m_g_normalIntersity;\n"                                 \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  VITREL_LIT_GLSL_FAKE_LIGHT                                                     \
  BB_F_VARYINGS                                                                  \
  "void main() {\n"                                                              \
  "  vec4 c = m_apply_far_fade_alpha(m_vColor.rgb, m_vColor.a);\n"               \
  "  vec3 emission = m_g_useEmissiveChannel > 0.5 ? c.rgb : vec3(0.0);\n"        \
  "  vec3 diffuse = (lightMatrix * light_result(normalize(normal_interp))).rgb;\n" \
  "  FragColor = vec4(c.rgb * diffuse + emission, c.a * m_g_alphaRatio);\n"      \
  "}\n"

// VARYING, ATTRIBUTE, LIT_LOCATION and FragColor are not GLSL words, so the prelude has to define
// them ahead of the body; that lets one body serve both levels. ES 1.00 writes "varying" in both
// stages, so one prelude is enough for the pair.
const char kBbUnlitVertText2[] = VITREL_CB_ES2_PRELUDE BB_F_VERT_BODY;
// ES 3.00 needs a prelude per stage, because a varying is an "out" in the vertex shader and an
// "in" in the fragment shader.
const char kBbUnlitVertText3[] = VITREL_CB_ES3_VERT_PRELUDE BB_F_VERT_BODY;
const char kBbUnlitFragText2[] = VITREL_CB_ES2_PRELUDE BB_F_FRAG_BODY;
const char kBbUnlitFragText3[] = VITREL_CB_ES3_FRAG_PRELUDE BB_F_FRAG_BODY;

// Formats and locations equal those of the lit variant, so both read the same vertex layout; only
// the usage differs, being -1 (none) throughout.
const VertexAttributeDesc kBbUnlitAttributes[] = {
    RendererAttribute("vertex_attrib", -1, RendererFormatAt(kRendererFormatVec3, 0)),
    RendererAttribute("m_normal", -1, RendererFormatAt(kRendererFormatVec3, 1)),
    RendererAttribute("m_colorIndex", -1, RendererFormatAt(kRendererFormatFloat, 2)),
};
// std140 placement; the vertex block is the lit variant's.
const GeneratedParamMember kBbUnlitFragMembers[] = {
    GeneratedUniform(kShaderParamFloat, "m_g_alphaRatio", 1, 0),
    GeneratedUniform(kShaderParamFloat, "m_g_useEmissiveChannel", 1, 4),
    GeneratedUniform(kShaderParamFloat, "m_g_useWallColorTex", 1, 8),
    GeneratedUniform(kShaderParamFloat, "m_g_useNormalMap", 1, 12),
    GeneratedUniform(kShaderParamFloat, "m_g_normalIntersity", 1, 16),
    GeneratedUniform(kShaderParamVec4, "m_far_fade_color", 1, 32),
};

}  // namespace

// The null ES 1.00 text means that this stage exists only at language level 3. At level 2 the
// technique is still registered, but its pass has no program.
const GeneratedStageDesc kColorTextureLightBatchVertStage = {
    "RENDERER_COLOR_TEXTURE_LIGHT_BATCH_VERT_L_PASSLIGHTUNLIT", "COLOR_TEXTURE_LIGHT_BATCH_VERT_L_PASSLIGHTUNLIT",
    kBbStageValue, kBbAttributes, 3, kGeneratedNoTextures, kGeneratedNoTextures, {352, kColorBatchVertMembers, 13},
    kLitLVertPSParams, nullptr, kBbVertText3};
// The block ends at 100, not at a multiple of 16, because the size is the end of the last member:
// m_u_specStrength at 96 plus 4. Gaps come from vec4 alignment, as with m_g_normalIntersity, which
// ends at 20 while the next vec4 starts at 32.
const GeneratedStageDesc kColorTextureLightBatchFragStage = {
    "RENDERER_COLOR_TEXTURE_LIGHT_BATCH_FRAG_L_PASSLIGHTUNLIT", "COLOR_TEXTURE_LIGHT_BATCH_FRAG_L_PASSLIGHTUNLIT",
    kBbStageValue, nullptr, 0, kGeneratedNoTextures, kLitLFragUnlitTextures, {100, kBbFragMembers, 11},
    kLitLFragUnlitParams, nullptr, kBbFragText3};

const RendererTechniqueDesc kColorTextureLightBatchPassLightUnlitTechnique = {
    "TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT", &kColorTextureLightBatchVertStage,
    &kColorTextureLightBatchFragStage, kBbFeatures, kBbNoSamplers, nullptr, -1, kBbNoBlend, -1, nullptr, -1,
    nullptr};

// The 352 bytes and 13 members describe kColorBatchVertMembers, which is defined elsewhere; if
// that table changes, the numbers here and in the lit vertex stage must follow.
const GeneratedStageDesc kColorTextureBatchVertStage = {
    "RENDERER_COLOR_TEXTURE_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS",
    "COLOR_TEXTURE_BATCH_LOW_VERT_F_FAKE_EFFECT_PASSLIGHTPS", kBbUnlitStageValue, kBbUnlitAttributes, 3,
    kGeneratedNoTextures, kGeneratedNoTextures, {352, kColorBatchVertMembers, 13}, kLitFVertParams, kBbUnlitVertText2,
    kBbUnlitVertText3};
// kLitFVertParams serves the pixel stage as well, because both bodies start with the same
// VITREL_CB_GLSL_F_PIPELINE declarations. The own block ends at 48: the fade colour at 32 plus 16
// bytes.
const GeneratedStageDesc kColorTextureBatchFragStage = {
    "RENDERER_COLOR_TEXTURE_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS",
    "COLOR_TEXTURE_BATCH_LOW_FRAG_F_FAKE_EFFECT_PASSLIGHTPS", kBbUnlitStageValue, nullptr, 0, kGeneratedNoTextures,
    kGeneratedNoTextures, {48, kBbUnlitFragMembers, 6}, kLitFVertParams, kBbUnlitFragText2, kBbUnlitFragText3};

// The fields are positional, so the runs of -1 and null must keep the order of
// RendererTechniqueDesc. With these values the builder sets no blend, depth-stencil or rasterizer
// state.
const RendererTechniqueDesc kColorTextureBatchPassLightPSTechnique = {
    "TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS", &kColorTextureBatchVertStage, &kColorTextureBatchFragStage,
    kLitFeatureFakeLight, kBbNoSamplers, nullptr, -1, kBbNoBlend, -1, nullptr, -1, nullptr};
// clang-format on

}  // namespace vitrel
