/*
 * Assembles two facade shaders from one pair of GLSL string macros, with BW_FRESNEL choosing
 * between the lines in which they differ. The vertex material works out picture coordinates,
 * heights and a view-space tangent frame and hands them through BW_VARYINGS to the pixel material,
 * which fills in albedo, emission, alpha and the mapped normal for the light framework. The tables
 * after the texts describe the same attributes, uniforms and samplers to the renderer, so a change
 * in the GLSL must be repeated there. Stage descriptions join texts and tables, and the two
 * exported techniques point at those stages.
 */
#include "techniques/buildings/tech_building_window.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// The 92 bytes of default-light varyings with fade-away (see tech_roof_light.cpp) plus 64 for
// BW_VARYINGS: four vec3 at 12, one vec2 at 8 and two floats at 4. A varying added there changes
// this sum for all four stages.
constexpr int32_t kBwStageValue = 156;

// Option: BW_FRESNEL (the Fresnel variant); the other is the default.
#define BW_VARYINGS                                                              \
  "VARYING highp vec3 tangent_interp;\n"                                         \
  "VARYING highp vec3 binormal_interp;\n"                                        \
  "VARYING highp vec2 m_uv0;\n"                                                  \
  "VARYING highp vec3 m_inVertex;\n"                                             \
  "VARYING highp vec3 m_normalTs;\n"                                             \
  "VARYING highp float m_buildingHeight;\n"                                      \
  "VARYING highp float m_texHeight;\n"

// The height is flattened before it is copied to m_inVertex, so the pixel stage works with the
// flattened one. With a picture size of 512 and m_u_texScale.x 0.01 a picture is 5.12 wide, so a
// wall 12 long takes floor(12 / 5.12) = 2 pictures, each stretched to 6. Heights work alike once
// the building reaches one picture height; a lower one shows only part of the picture,
// unstretched. m_texHeight is one floor's share of the unstretched height; in the default variant
// 0.0 means no floor count. `normal` stays in model space, the tangent frame is in view space.
#define BW_VERT_MATERIAL                                                         \
  "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_in_TEXCOORD0;\n"                       \
  "#ifdef BW_FRESNEL\n"                                                          \
  "LIT_LOCATION(2) ATTRIBUTE highp vec3 m_in_NORMAL;\n"                          \
  "const highp float m_picture_size = 500.0;\n"                                  \
  "#else\n"                                                                      \
  "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_in_NORMAL;\n"                          \
  "const highp float m_picture_size = 512.0;\n"                                  \
  "#endif\n"                                                                     \
  "LIT_LOCATION(3) ATTRIBUTE highp vec3 m_in_TANGENT;\n"                         \
  "uniform highp mat4 m_u_modelviewMatrix;\n"                                    \
  "uniform highp mat4 m_u_normalMatrix;\n"                                       \
  "uniform highp vec2 m_u_texScale;\n"                                           \
  "uniform highp float m_u_texfloorNum;\n"                                       \
  VITREL_CB_GLSL_FLATTEN_2D                                                      \
  BW_VARYINGS                                                                    \
  VITREL_LIT_GLSL_UPPER3                                                         \
  "void m_vertex_main() {\n"                                                     \
  "  vertex.z = m_flatten_2d(vertex.z);\n"                                       \
  "  m_inVertex = vertex.xyz;\n"                                                 \
  "  m_buildingHeight = m_in_TEXCOORD0.y;\n"                                     \
  "  highp float w = m_picture_size * m_u_texScale.x;\n"                         \
  "  highp float p = m_picture_size * m_u_texScale.y;\n"                         \
  "#ifdef BW_FRESNEL\n"                                                          \
  "  m_texHeight = m_picture_size / max(m_u_texfloorNum, 0.001) * m_u_texScale.y;\n" \
  "  highp vec3 n = m_in_NORMAL;\n"                                              \
  "#else\n"                                                                      \
  "  m_texHeight = m_u_texfloorNum > 0.5 ? m_picture_size / m_u_texfloorNum * m_u_texScale.y : 0.0;\n" \
  "  highp vec3 n = vec3(m_in_NORMAL, 0.0);\n"                                   \
  "  plane_reflection_primitive_height = m_buildingHeight;\n"                    \
  "#endif\n"                                                                     \
  "  highp float l = max(m_in_TANGENT.z, 0.001);\n"                              \
  "  highp float repeats = l >= w ? floor(l / w) : 1.0;\n"                       \
  "  highp float h = m_buildingHeight;\n"                                        \
  "  highp float picture = h >= p ? h / max(floor(h / p), 1.0) : p;\n"           \
  "  m_uv0 = vec2(m_in_TEXCOORD0.x * repeats / l, m_inVertex.z / max(picture, 0.001));\n" \
  "  m_normalTs = normalize(m_upper3(m_u_normalMatrix) * n);\n"                  \
  "  highp vec3 t = normalize(m_upper3(m_u_modelviewMatrix) * vec3(m_in_TANGENT.xy, 0.0));\n" \
  "  tangent_interp = t;\n"                                                      \
  "  binormal_interp = cross(m_normalTs, t);\n"                                  \
  "  normal = n;\n"                                                              \
  "}\n"

// d points from the surface to the eye in world space; limiting d.z changes its length, hence the
// second normalize. f is 0 when the wall faces the eye and 1 at grazing angles, so the rim grows
// with it and the specular tint shrinks. With a height of 12, floors of 1.28 and m_u_spacefloorNum
// 1, nine whole floors end at 11.52 and `top` is 10.24. The 99999.0 keeps the height test false
// when there are no floors. u must be settled before the texture reads, so that colour, mask and
// normal come from the same spot.
#define BW_FRAG_MATERIAL                                                         \
  "uniform mediump vec4 m_u_bottomColor;\n"                                      \
  "uniform mediump vec4 m_u_topColor;\n"                                         \
  "uniform mediump vec4 m_u_emissionColor;\n"                                    \
  "uniform mediump vec4 m_u_falseA0Color1;\n"                                    \
  "uniform mediump vec4 m_u_falseA0Color2;\n"                                    \
  "uniform highp vec4 m_u_param0;\n"                                             \
  "uniform highp float m_u_spacefloorNum;\n"                                     \
  "#ifndef BW_FRESNEL\n"                                                         \
  "uniform highp float m_u_spacefloorColorU;\n"                                  \
  "#endif\n"                                                                     \
  "uniform mediump vec4 m_u_rimColor;\n"                                         \
  "uniform mediump float m_u_rimPower;\n"                                        \
  "uniform mediump float m_u_rimStrength;\n"                                     \
  "uniform mediump vec4 m_u_specColor;\n"                                        \
  "uniform mediump float m_u_specStrength;\n"                                    \
  "uniform sampler2D m_texColor;\n"                                              \
  "uniform sampler2D m_texNormal;\n"                                             \
  "uniform sampler2D m_texCombinedMRE;\n"                                        \
  BW_VARYINGS                                                                    \
  "vec3 m_normal;\n"                                                             \
  "void m_fragment_main() {\n"                                                   \
  "  highp vec3 d = normalize((camera_matrix * vec4(-normalize(vertex_interp), 0.0)).xyz);\n" \
  "  d.z = clamp(d.z, 0.0, 0.75 * length(d.xy));\n"                              \
  "  highp vec2 u = m_uv0;\n"                                                    \
  "  highp float floor_height = m_texHeight;\n"                                  \
  "#ifdef BW_FRESNEL\n"                                                          \
  "  highp float top = (m_buildingHeight - mod(m_buildingHeight, floor_height)) - floor_height * m_u_spacefloorNum;\n" \
  "  if (m_inVertex.z > top) u.y = 0.0;\n"                                       \
  "#else\n"                                                                      \
  "  highp float top = floor_height > 0.0\n"                                     \
  "      ? floor(m_buildingHeight / floor_height) * floor_height - floor_height * m_u_spacefloorNum : 99999.0;\n" \
  "  if (m_inVertex.z >= top) u.x = m_u_spacefloorColorU;\n"                     \
  "#endif\n"                                                                     \
  "  highp vec3 nw = (camera_matrix * vec4(m_normalTs, 0.0)).xyz;\n"             \
  "  float f = max(1.0 - dot(normalize(nw), normalize(d)), 0.0);\n"              \
  "  vec3 rim = clamp(m_u_rimStrength * pow(f, m_u_rimPower), 0.0, 100.0) * m_u_rimColor.rgb;\n" \
  "  vec3 spec = clamp(1.0 - m_u_specStrength * f, 0.0, 1.0) * m_u_specColor.rgb;\n" \
  "  vec4 g = mix(m_u_bottomColor, m_u_topColor, m_inVertex.z / max(m_buildingHeight, 0.001));\n" \
  "  vec4 a = mix(m_u_falseA0Color1, m_u_falseA0Color2,\n"                       \
  "               clamp(m_inVertex.z / max(m_u_param0.x, 0.001), 0.0, 1.0)) * m_u_param0.y;\n" \
  "  vec3 base = texture(m_texColor, u).rgb;\n"                                  \
  "  vec4 mask = texture(m_texCombinedMRE, u);\n"                                \
  "  albedo = base * g.rgb * a.rgb + rim + spec;\n"                              \
  "  emission = mask.b * m_u_emissionColor.rgb;\n"                               \
  "#ifdef BW_FRESNEL\n"                                                          \
  "  alpha = m_u_param0.w;\n"                                                    \
  "#else\n"                                                                      \
  "  alpha = m_u_param0.w * g.a;\n"                                              \
  "  alpha_scissor = 0.01;\n"                                                    \
  "#endif\n"                                                                     \
  "  vec3 m = texture(m_texNormal, u).rgb * 2.0 - 1.0;\n"                        \
  "  m.y *= m_u_param0.z;\n"                                                     \
  "  m_normal = mat3(normalize(tangent_interp), normalize(binormal_interp), m_normalTs) * normalize(m);\n" \
  "}\n"

// Goes into the vertex and pixel texts of both variants, and has to agree with the fade parameter
// tables and kLitFeaturesPSFade used further down.
#define BW_L "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n"
// Needed in both stages of a pair: it changes the type of m_in_NORMAL and the picture size in the
// vertex text, and the top-floor rule, the alpha and one uniform in the pixel text.
#define BW_F "#define BW_FRESNEL\n"
// For the pixel texts alone, since BW_FRAG_MATERIAL is where m_normal is computed from the normal
// map.
#define BW_FRAG_OPTIONS "#define LIT_MATERIAL_NORMAL\n"

// Defines kBwFresnelVertText3 and kBwFresnelFragText3; the next call does the same for kBw. The
// options have to precede the material, or its #ifdef lines would not see them. Alpha scissor is
// switched on for the second pair only, because only that branch of the material sets
// alpha_scissor.
VITREL_LIT_L_PAIR_TEXTS(kBwFresnel, BW_L BW_F, BW_VERT_MATERIAL, BW_L BW_F BW_FRAG_OPTIONS, BW_FRAG_MATERIAL)
VITREL_LIT_L_PAIR_TEXTS(kBw, BW_L, BW_VERT_MATERIAL, BW_L BW_FRAG_OPTIONS "#define LIT_ALPHA_SCISSOR\n", BW_FRAG_MATERIAL)

constexpr auto kBwFresnelAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_in_TEXCOORD0", kAttributeUsageTexcoord),
    AttributeVec3("m_in_NORMAL", kAttributeUsageNormal), AttributeVec3("m_in_TANGENT", kAttributeUsageTangent)
});
// Same order as LIT_LOCATION 1 to 3, after the position row. m_in_NORMAL has two components here
// because the default branch of the GLSL reads a vec2 and sets z to 0.0; the Fresnel table above
// needs three.
constexpr auto kBwAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_in_TEXCOORD0", kAttributeUsageTexcoord),
    AttributeVec2("m_in_NORMAL", kAttributeUsageNormal), AttributeVec3("m_in_TANGENT", kAttributeUsageTangent)
});
// std140 puts the matrices at 0 and 64, the vec2 at 128 and the three floats at 136, 140 and 144.
// BW_FRESNEL changes no vertex uniform, so both vertex stages use this layout.
constexpr auto kBwVertMembers = LayOutStd140({
    UniformMat4("m_u_modelviewMatrix"), UniformMat4("m_u_normalMatrix"), UniformVec2("m_u_texScale"),
    UniformFloat("m_g_build_scale"), UniformFloat("m_g_2d_height"), UniformFloat("m_u_texfloorNum")
});
// Six vec4 fill bytes 0 to 95 and m_u_spacefloorNum sits at 96, in the order in which
// BW_FRAG_MATERIAL declares them.
#define BW_FRAG_HEAD \
  UniformVec4("m_u_bottomColor"), UniformVec4("m_u_topColor"), UniformVec4("m_u_emissionColor"), \
      UniformVec4("m_u_falseA0Color1"), UniformVec4("m_u_falseA0Color2"), UniformVec4("m_u_param0"), \
      UniformFloat("m_u_spacefloorNum")
// Starts with a vec4, which std140 aligns to 16 bytes, so m_u_rimColor lands at 112 whether the
// data before it ends at 100 or at 104.
#define BW_FRAG_TAIL \
  UniformVec4("m_u_rimColor"), UniformFloat("m_u_rimPower"), UniformFloat("m_u_rimStrength"), \
      UniformVec4("m_u_specColor"), UniformFloat("m_u_specStrength")
// Leaves out m_u_spacefloorColorU, which the GLSL declares only without BW_FRESNEL; bytes 100 to
// 111 are padding.
constexpr auto kBwFresnelFragMembers = LayOutStd140({BW_FRAG_HEAD, BW_FRAG_TAIL});
// The extra float takes bytes 100 to 103, inside the padding of the Fresnel layout, so the other
// members keep the same offsets in both. It belongs between head and tail, where the GLSL declares
// it.
constexpr auto kBwFragMembers = LayOutStd140({BW_FRAG_HEAD, UniformFloat("m_u_spacefloorColorU"), BW_FRAG_TAIL});
// The names must match the sampler uniforms in BW_FRAG_MATERIAL. The light framework's own
// textures are passed separately, as kLitLFragTextures.
const GeneratedTextureSlot kBwTextures[] = {{"m_texColor", 0}, {"m_texNormal", 1}, {"m_texCombinedMRE", 2}};

// The nullptr stands where kRlHighlightVertStage in tech_roof_light.cpp passes its Text2; the
// window stages have a Text3 only.
constexpr GeneratedStageDesc kBwFresnelVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kBwStageValue, kBwFresnelAttributes, kBwVertMembers, kLitLVertPSParamsFade, nullptr, kBwFresnelVertText3);
constexpr GeneratedStageDesc kBwFresnelFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kBwStageValue, OwnTextures(kBwTextures), kLitLFragTextures, kBwFresnelFragMembers, kLitLFragPSParamsFade, nullptr, kBwFresnelFragText3);
// Differs from the Fresnel vertex stage in name, attribute table and text; uniform layout and
// light parameters are shared.
constexpr GeneratedStageDesc kBwVertStage = GeneratedVertexStage(RENDERER_STAGE_NAMES("BUILDING_WINDOW_UNITY_LIGHT_VERT_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kBwStageValue, kBwAttributes, kBwVertMembers, kLitLVertPSParamsFade, nullptr, kBwVertText3);
// The layout has to follow the text: kBwFragMembers holds the m_u_spacefloorColorU that the GLSL
// declares in this variant.
constexpr GeneratedStageDesc kBwFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("BUILDING_WINDOW_UNITY_LIGHT_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS"), kBwStageValue, OwnTextures(kBwTextures), kLitLFragTextures, kBwFragMembers, kLitLFragPSParamsFade, nullptr, kBwFragText3);

}  // namespace

// A constexpr object at namespace scope has internal linkage unless it was declared extern before,
// so the header must stay included for other sources to link against this one. The repeat sampler
// is needed because m_uv0 runs past 1 on walls with several pictures, from 0 to 2 on a wall of
// two.
constexpr RendererTechniqueDesc kBuildingWindowUnityFresnelLightPassLightPSTechnique = PresetTechnique("TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS", &kBwFresnelVertStage, &kBwFresnelFragStage, kLitFeaturesPSFade, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// The blended alpha varies with height here: m_u_param0.w 0.8 and a gradient alpha of 0.5 give
// 0.4.
constexpr RendererTechniqueDesc kBuildingWindowUnityLightPassLightPSTechnique = PresetTechnique("TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS", &kBwVertStage, &kBwFragStage, kLitFeaturesPSFade, kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, -1);
// clang-format on

}  // namespace vitrel
