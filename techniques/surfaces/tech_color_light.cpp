/*
 * Builds four lit colour techniques, each going from shader text through attribute, uniform and
 * texture tables to stage descriptors and, at the end, one exported technique record. The batch
 * and reflection techniques write only m_vertex_main and m_fragment_main, which the lit text
 * macros join with a string of defines. The wall technique writes a vertex material alone and
 * borrows its fragment stage, while the common technique brings whole shaders with their own
 * main(). The tables repeat the names, types and array sizes declared in the GLSL strings, so a
 * uniform or attribute has to be changed in both places.
 */
#include "techniques/surfaces/tech_color_light.h"

#include "render/system/render_state_presets.h"
#include "techniques/buildings/tech_roof_light.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/surfaces/tech_color_index.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

constexpr int32_t kClNormalStageValue = 92;

// Heads the defines of both stages of the three lit techniques. The closing newline matters:
// further #define lines are appended by string concatenation, and a preprocessor directive must
// start on its own line.
#define CL_PS "#define LIT_PASS_LIGHTPS\n"

// --- TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS ------------------------------------------------
#define CL_BATCH_VERT_MATERIAL                                                   \
  VITREL_CI_GLSL_BUILDING_BATCH_VERT                                             \
  "VARYING mediump vec4 m_vColorBloom;\n"                                        \
  "void m_vertex_main() {\n"                                                     \
  "  highp float world_z = (world_transform * vertex).z;\n"                      \
  "  int index = m_building_batch_vertex();\n"                                   \
  "  m_vColorBloom = m_uSubKeyBloomcolors[index];\n"                             \
  "  if (m_is3dView > 0) plane_reflection_primitive_height = world_z * m_height_ratio;\n" \
  "}\n"
// alpha_scissor is set beside an alpha that already holds the palette alpha, the far fade and
// m_g_alphaRatio, so a body can drop out through any of the three: an unfaded alpha of 0.5 with a
// ratio of 0.01 gives 0.005, below the limit of 0.01. The bloom colour goes to emission without
// passing through the fade.
#define CL_BATCH_FRAG_MATERIAL                                                   \
  "uniform mediump float m_g_alphaRatio;\n"                                      \
  "VARYING mediump vec4 m_vColor;\n"                                             \
  "VARYING mediump vec4 m_vColorBloom;\n"                                        \
  VITREL_CB_GLSL_FAR_FADE_FRAG                                                   \
  "void m_fragment_main() {\n"                                                   \
  "  vec4 c = m_apply_far_fade_alpha(m_vColor.rgb, m_vColor.a);\n"               \
  "  albedo = c.rgb;\n"                                                          \
  "  alpha = c.a * m_g_alphaRatio;\n"                                            \
  "  emission = m_vColorBloom.rgb;\n"                                            \
  "  alpha_scissor = 0.01;\n"                                                    \
  "}\n"

// The vertex material reads world_z before it calls m_building_batch_vertex(), because that call
// overwrites vertex.z; read afterwards, the height would be reduced twice. Example: a local height
// of 20 cut to 10 gives m_height_ratio 0.5, so a world_z of 30 becomes a reflection height of 15.
// LIT_ALPHA_SCISSOR goes to the fragment side alone, where alpha_scissor is written.
VITREL_LIT_L_PAIR_TEXTS(kClBatch, CL_PS "#define LIT_MATERIAL_VIEW_NORMAL\n", CL_BATCH_VERT_MATERIAL, CL_PS "#define LIT_ALPHA_SCISSOR\n", CL_BATCH_FRAG_MATERIAL)

constexpr auto kClBatchAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeFloat("m_colorIndex", kAttributeUsageTexcoord)
});

// --- TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS -----------------------------------------------
#define CL_NORMAL_VERT_MATERIAL                                                  \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_normal;\n"                             \
  "void m_vertex_main() {\n"                                                     \
  "  normal = vec3(m_normal.xy, 0.0);\n"                                         \
  "}\n"
// Only a vertex text is made here. The normal is stored as it arrives and LIT_MATERIAL_VIEW_NORMAL
// stays unset, whereas the batch material sets it and rotates the normal into view space itself.
// LIT_FADE_AWAY has to agree with the fade parameters, fade features and fade fragment stage
// chosen further down.
VITREL_LIT_L_VERT_TEXT(kClNormalVert, CL_PS "#define LIT_FADE_AWAY\n", CL_NORMAL_VERT_MATERIAL)
constexpr auto kClNormalAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_normal", kAttributeUsageNormal)
});

// --- TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS --------------------------------------
#define CL_REFLECTION_VARYINGS                                                   \
  "VARYING highp vec3 m_positionV;\n"                                            \
  "VARYING highp vec3 m_normalV;\n"                                              \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                       \
  "VARYING highp vec4 m_far_fade_clip_range;\n"
// In view space the eye is the origin, so m_positionV doubles as the direction from the eye to the
// surface. The up axis has w = 0, which keeps the camera's translation out of it. The mesh normal
// plays no part, so the mirror stays level whatever the shape of the surface.
#define CL_REFLECTION_VERT_MATERIAL                                              \
  VITREL_CB_GLSL_FAR_FADE_VERT                                                   \
  CL_REFLECTION_VARYINGS                                                         \
  "void m_vertex_main() {\n"                                                     \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n" \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "  highp vec4 e = modelview * vertex;\n"                                       \
  "  m_positionV = e.xyz / e.w;\n"                                               \
  "  m_normalV = normalize((camera_inverse_matrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n" \
  "}\n"
// reflect() needs an incident vector pointing at the surface and a unit normal, so both varyings
// are normalized again after interpolation. A view straight down, (0, 0, -1) in world terms, is
// mirrored to (0, 0, 1). m_g_iblRoughness is used directly as the mip level: 0 reads the sharpest
// one. The far fade changes albedo and alpha but not emission; radiance 0.5 at weight 0.3 adds
// 0.15 to the bloom colour.
#define CL_REFLECTION_FRAG_MATERIAL                                              \
  "uniform mediump vec4 m_g_color;\n"                                            \
  "uniform mediump vec4 m_g_bloomColor;\n"                                       \
  "uniform mediump vec4 m_far_fade_color;\n"                                     \
  "uniform highp mat4 m_g_iblMatrix;\n"                                          \
  "uniform mediump float m_g_iblRoughness;\n"                                    \
  "uniform mediump float m_g_iblWeight;\n"                                       \
  "uniform samplerCube m_g_texSampler;\n"                                        \
  CL_REFLECTION_VARYINGS                                                         \
  VITREL_CB_GLSL_FAR_FADE_COMMON                                                 \
  "void m_fragment_main() {\n"                                                   \
  "  float af = m_far_fade_clamp(m_far_fade_alpha.x, m_far_fade_clip_range.x, m_far_fade_clip_range.y);\n" \
  "  vec3 rgb = m_g_color.rgb;\n"                                                \
  "  if (m_far_fade_alpha.z > 0.5) {\n"                                          \
  "    float c = m_far_fade_clamp(m_far_fade_alpha.y, m_far_fade_clip_range.z, m_far_fade_clip_range.w);\n" \
  "    rgb = mix(m_far_fade_color.rgb, rgb, m_easeInOutQuad(c));\n"              \
  "  }\n"                                                                        \
  "  albedo = rgb;\n"                                                            \
  "  alpha = m_g_color.a * af;\n"                                                \
  "  highp vec3 d = normalize(reflect(normalize(m_positionV), m_normalV));\n"    \
  "  d = normalize((m_g_iblMatrix * vec4(d, 0.0)).xyz);\n"                       \
  "  vec4 radiance = textureLod(m_g_texSampler, d, m_g_iblRoughness);\n"         \
  "  emission = m_g_bloomColor.rgb + radiance.rgb * m_g_iblWeight;\n"            \
  "}\n"

VITREL_LIT_L_PAIR_TEXTS(kClReflection, CL_PS, CL_REFLECTION_VERT_MATERIAL, CL_PS, CL_REFLECTION_FRAG_MATERIAL)

constexpr auto kClReflectionVertMembers = LayOutStd140({VITREL_CB_FAR_FADE_VERT_ROWS});
// Under std140 the three vec4 take offsets 0, 16 and 32 from the start of this list, the matrix
// 48, and the two floats 112 and 116. Putting a float before the matrix would move everything
// behind it.
constexpr auto kClReflectionFragMembers = LayOutStd140({
    UniformVec4("m_g_color"), UniformVec4("m_g_bloomColor"), UniformVec4("m_far_fade_color"),
    UniformMat4("m_g_iblMatrix"), UniformFloat("m_g_iblRoughness"), UniformFloat("m_g_iblWeight")
});
const GeneratedTextureSlot kClReflectionTextures[] = {{"m_g_texSampler", 0}};

// --- TECH_COLOR_LIGHT_COMMON ------------------------------------------------------------
// Nine fixed spherical-harmonics terms (basis constant x coefficient) give
// the ambient strength, unclamped.
#define CL_COMMON_VERT_BODY                                                      \
  "uniform highp mat4 uModel;\n"                                                 \
  "uniform highp mat4 uViewProjection;\n"                                        \
  "void main() {\n"                                                              \
  "  vPos = (uModel * vec4(aPos, 1.0)).xyz;\n"                                   \
  "  gl_Position = uViewProjection * vec4(vPos, 1.0);\n"                         \
  "}\n"
// The normal comes from derivatives of the world position, so each flat triangle has one normal
// and uLightDirs must be in world space too. The directions are not normalized here, so their
// length scales the light. The ambient term is about 0.40 for n = (0, 0, 1) and about -2.20 for
// (0, 0, -1); a negative value takes away from the diffuse light before the model colour is
// applied.
#define CL_COMMON_FRAG_BODY                                                      \
  "uniform highp vec4 uModelColor;\n"                                            \
  "uniform highp vec4 uLightDirs[2];\n"                                          \
  "uniform highp vec4 ulightColors[2];\n"                                        \
  "void main() {\n"                                                              \
  "  highp vec3 n = -normalize(cross(dFdx(vPos), dFdy(vPos)));\n"                \
  "  highp float a = 0.282095 * -1.44119819 + 0.488603 * n.y * -0.45205417 +\n"  \
  "                  0.488603 * n.z * 2.65969994 + 0.488603 * n.x * 0.30191855 +\n" \
  "                  1.092548 * n.x * n.y * 0.00658159 + 1.092548 * n.y * n.z * 0.33198596 +\n" \
  "                  (0.946176 * n.z * n.z - 0.315392) * -0.78831863 +\n"        \
  "                  1.092548 * n.x * n.z * -0.18915172 + 0.546274 * (n.x * n.x - n.y * n.y) * 0.03142224;\n" \
  "  highp vec4 diffuse = vec4(0.0);\n"                                          \
  "  for (int i = 0; i < 2; ++i) diffuse += ulightColors[i] * max(dot(n, uLightDirs[i].xyz), 0.0);\n" \
  "  highp vec4 result = (vec4(a, a, a, 1.0) + diffuse) * uModelColor;\n"        \
  "  out_color = vec4(result.rgb, 1.0);\n"                                       \
  "}\n"

// With no #version line the text is read as GLSL ES 1.00, which has attribute and varying but no
// layout locations.
const char kClCommonVertText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute highp vec3 aPos;\n"
    "varying highp vec3 vPos;\n" CL_COMMON_VERT_BODY;
// #version must be the very first line, so no newline or define may be put before it. Location 0
// matches the single row of kClCommonAttributes.
const char kClCommonVertText3[] =
    "#version 300 es\n"
    "layout(location = 0) in highp vec3 aPos;\n"
    "out highp vec3 vPos;\n" CL_COMMON_VERT_BODY;
// GLSL ES 1.00 has dFdx and dFdy only through this extension, and the directive must come before
// any ordinary code, hence before the precision line. Mapping out_color to gl_FragColor lets both
// versions share one body.
const char kClCommonFragText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "#extension GL_OES_standard_derivatives : enable\n"
    "precision highp float;\n"
    "#define out_color gl_FragColor\n"
    "varying highp vec3 vPos;\n" CL_COMMON_FRAG_BODY;
// Derivatives are built into ES 3.00, but gl_FragColor is gone, so the output is declared. It has
// no precision of its own and relies on the default set above it; fragment shaders have none for
// float otherwise.
const char kClCommonFragText3[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "in highp vec3 vPos;\n"
    "layout(location = 0) out vec4 out_color;\n" CL_COMMON_FRAG_BODY;

constexpr auto kClCommonAttributes = AttributesInOrder({AttributeVec3("aPos")});
constexpr auto kClCommonVertMembers = LayOutStd140({UniformMat4("uModel"), UniformMat4("uViewProjection")});
// Each array element takes 16 bytes, which puts the directions at 16 and the colours at 48. The
// count 2 is repeated in the GLSL arrays and in the loop bound; change all of them together.
constexpr auto kClCommonFragMembers = LayOutStd140({
    UniformVec4("uModelColor"), UniformVec4("uLightDirs", 2), UniformVec4("ulightColors", 2)
});

// --- stages -------------------------------------------------------------------------------

constexpr StagePair kClBatch = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_LIGHT_BATCH", "L_PASSLIGHTPS"), kLitPassPS, {148, kClBatchAttributes, kColorBatchVertMembers, kGeneratedNoTextures, kColorBatchFragMembers, STAGE_PAIR_TEXTS3(kClBatchVert, kClBatchFrag)});
// The ES2 text is null because only an ES3 text is generated above. The material declares no
// uniforms, hence kGeneratedNoParams.
constexpr GeneratedStageDesc kClNormalVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("COLOR_LIGHT_NORMAL_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kClNormalStageValue, kClNormalAttributes, kGeneratedNoParams, kLitLVertPSParamsFade, nullptr, kClNormalVertText3);
// The material declares no attributes, since its normal is the world's up axis, so the shared
// attribute list is enough.
constexpr StagePair kClReflection = StagePairOf(LIT_STAGE_PAIR_NAMES("COLOR_LIGHT_WITH_REFLECTION", "L_PASSLIGHTPS"), kLitPassPS, {140, kVertexAttribAttributes, kClReflectionVertMembers, OwnTextures(kClReflectionTextures), kClReflectionFragMembers, STAGE_PAIR_TEXTS3(kClReflectionVert, kClReflectionFrag)});
constexpr StagePair kClCommon = StagePairOf("RENDERER_COLOR_LIGHT_COMMON_VERT", "COLOR_LIGHT_COMMON_VERT", "RENDERER_COLOR_LIGHT_COMMON_FRAG", "COLOR_LIGHT_COMMON_FRAG", kNoPassInputs, {32, kClCommonAttributes, kClCommonVertMembers, kGeneratedNoTextures, kClCommonFragMembers, kClCommonVertText2, kClCommonVertText3, kClCommonFragText2, kClCommonFragText3});

}  // namespace

constexpr RendererTechniqueDesc kColorLightBatchPassLightPSTechnique = PairTechnique("TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS", kClBatch, kPresetNone, -1, -1, -1);
// Joins the local vertex stage to a fragment stage defined elsewhere, so the two are passed
// separately instead of as a StagePair.
constexpr RendererTechniqueDesc kColorLightNormalPassLightPSTechnique = PresetTechnique("TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS", &kClNormalVertStage, &kColorLightNormalFadeFragStage, kLitFeaturesPSFade, kPresetNone, -1, -1, -1);
// The mipmap sampler is what makes the explicit level in textureLod count: without mipmap
// filtering the base level would be read at any roughness. Alpha blending lets the far fade show,
// as it is carried in alpha.
constexpr RendererTechniqueDesc kColorLightWithReflectionPassLightPSTechnique = PairTechnique("TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS", kClReflection, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
constexpr RendererTechniqueDesc kColorLightCommonTechnique = PairTechnique("TECH_COLOR_LIGHT_COMMON", kClCommon, -1, -1, -1, -1);
// clang-format on

}  // namespace vitrel
